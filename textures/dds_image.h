// The DDS image as stored: the magic, a 124-byte header that is a
// DDSURFACEDESC2 image, then the pixel data of every face and level. Decodes
// the header byte by byte (the file's 32-bit lpSurface field never lands in a
// native pointer) and works out, with overflow-safe arithmetic, how many
// bytes each level takes, so that readers can check an image against its
// length before they copy anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ddraw.h"

#define DDS_MAGIC 0x20534444u
#define DDS_HEADER_BYTES 124
#define DDS_DATA_OFFSET 128
// Larger images are refused as absurd; devices take at most 2048 texels a side.
#define DDS_MAX_DIMENSION 16384u

struct DdsHeader {
    DWORD size;
    DWORD flags;
    DWORD height;
    DWORD width;
    DWORD pitchOrLinearSize;
    DWORD depth;
    DWORD mipMapCount;
    DWORD alphaBitDepth;
    DWORD reserved;
    DWORD surface;  // the 32-bit lpSurface field, meaningless in a file
    DDCOLORKEY colourKeys[4];  // dest overlay, dest blit, source overlay, source blit
    DDPIXELFORMAT pixelFormat;
    DDSCAPS2 caps;
    DWORD textureStage;
};

// Decodes the 124 header bytes that follow the magic.
void DecodeDdsHeader(const unsigned char* bytes, DdsHeader* header);
// Encodes a header into the 124 bytes that follow the magic.
void EncodeDdsHeader(const DdsHeader& header, unsigned char* bytes);
// The header as a surface description (dwSize 124, lpSurface null).
DDSURFACEDESC2 DdsHeaderToSurfaceDesc(const DdsHeader& header);

// BadPixelFormat: masks that are all zero, reach past the bit count or
// overlap, or both palette flags. BadCaps: dwCaps names a kind of surface no
// texture is (primary, back or front buffer, flipping chain, overlay, Z
// buffer). BadCube: faces that are not square. Truncated: less data than the
// palette, faces and levels take (found by JudgeDdsImage only).
enum class DdsProblem {
    None, BadSize, BadMipCount, Volume, UnsupportedFormat, BadPixelFormat, BadCaps, BadCube, Truncated
};

// Why an image is refused: the header field, its value and the reason, in
// the words every reader and ziggurat-tex info give.
struct DdsFault {
    std::string field;
    std::string value;
    std::string reason;
    // "FIELD VALUE: REASON"
    std::string Text() const;
};

// The kinds of pixel data an image may hold. Palettised images carry their
// palette (16 or 256 PALETTEENTRY: red, green, blue, flags) between the
// header and the first level.
enum class DdsKind { Rgb, Dxt, Raw0888, Yuv, Luminance, BumpMap, Palette4, Palette8 };

// How the data behind the header is laid out.
struct DdsLayout {
    DdsKind kind = DdsKind::Rgb;
    bool compressed = false;  // dwFourCC is DXT1 ... DXT5
    DWORD fourCC = 0;
    DWORD bitsPerPixel = 0;   // of uncompressed images
    uint64_t paletteBytes = 0;  // before the first level
    DWORD width = 0, height = 0;
    DWORD levels = 1;         // levels stored per face
    bool cube = false;
    DWORD faceMask = 0;       // DDSCAPS2_CUBEMAP_* bits of the faces stored (0 for plain textures)
    DWORD faces = 1;          // faces stored
    uint64_t faceBytes = 0;   // bytes of one face, all its levels
    uint64_t totalBytes = 0;  // bytes of all faces (the palette not included)

    DWORD LevelWidth(DWORD level) const;
    DWORD LevelHeight(DWORD level) const;
    uint64_t LevelBytes(DWORD level) const;
};

// Works out the layout of an image; anything other than DdsProblem::None
// means the image cannot be read safely, and *fault (when given) says why.
DdsProblem DescribeDdsLayout(const DdsHeader& header, DdsLayout* layout, DdsFault* fault = nullptr);

// The one verdict on an image: its layout as above, and then whether the
// dataBytes that follow the 128-byte header hold its palette and every face
// and level. The loader, ziggurat-tex info, decode, convert and compare all
// judge with this.
DdsProblem JudgeDdsImage(const DdsHeader& header, uint64_t dataBytes, DdsLayout* layout, DdsFault* fault);

// The six cube faces in the order images store them.
extern const DWORD DdsCubeFaces[6];

bool IsDxtFourCC(DWORD code);

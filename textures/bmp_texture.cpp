// The BMP texture reader and loader.
#include "textures/bmp_texture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "textures/bitmap.h"
#include "textures/bleeding.h"
#include "textures/formats.h"
#include "textures/log.h"
#include "textures/dither.h"
#include "textures/mipmap.h"
#include "textures/upload.h"
#include "textures/writers.h"

namespace {

// The order bits count as a request for the Fourier method on their own, so a caller who passes
// just an order flag still gets Fourier levels.
constexpr DWORD kFourierBits =
    KOVTEXTURE_FOURIERMIPMAP | KOVTEXTURE_FOURIERORDER2 | KOVTEXTURE_FOURIERORDER4 | KOVTEXTURE_FOURIERORDER8;

enum class Mipmaps { None, Box2x2, Box4x4, Fourier };
// The kind picks the surface writer and decides which options apply: Fourier levels and dithering
// need Rgb, and a palette is built and attached just for the two palettised kinds.
enum class Kind { Rgb, Palette4, Palette8, Luminance, BumpMap, Yuv, Compressed };

struct Settled {
    DWORD flags;
    Mipmaps method;
    int order;  // Fourier low-pass filter order
};

// Resolves conflicting requests by fixed priority: 2 x 2 beats 4 x 4, which beats Fourier, and
// KOVTEXTURE_TEXTUREMANAGE beats KOVTEXTURE_D3DTEXTUREMANAGE. The losing bits are cleared, so code
// that tests the settled flags later sees one mipmap method and one kind of management at most.
Settled SettleFlags(DWORD flags) {
    if (flags & KOVTEXTURE_MIPMAP2X2) flags &= ~(KOVTEXTURE_MIPMAP4X4 | kFourierBits);
    if (flags & KOVTEXTURE_MIPMAP4X4) flags &= ~kFourierBits;
    if (flags & KOVTEXTURE_TEXTUREMANAGE) flags &= ~KOVTEXTURE_D3DTEXTUREMANAGE;
    Settled s{flags, Mipmaps::None, 0};
    if (flags & KOVTEXTURE_MIPMAP2X2) s.method = Mipmaps::Box2x2;
    else if (flags & KOVTEXTURE_MIPMAP4X4) s.method = Mipmaps::Box4x4;
    else if (flags & kFourierBits) s.method = Mipmaps::Fourier;
    // The order flags add up, so ORDER2 with ORDER4 gives 2 + 4 = 6, and none of them gives 0,
    // which means no low-pass filter. When a box filter has won, the bits are already cleared and
    // the order is 0.
    s.order = 2 * !!(flags & KOVTEXTURE_FOURIERORDER2) + 4 * !!(flags & KOVTEXTURE_FOURIERORDER4) +
              8 * !!(flags & KOVTEXTURE_FOURIERORDER8);
    return s;
}

struct FormatClass {
    Kind kind = Kind::Rgb;
    bool translucent = false;
    bool custom888 = false;
};

bool IsDxt(DWORD code) {
    return code == FOURCC_DXT1 || code == FOURCC_DXT2 || code == FOURCC_DXT3 || code == FOURCC_DXT4 ||
           code == FOURCC_DXT5;
}

// False for an unknown FOURCC code (logged).
bool Classify(const DDPIXELFORMAT& format, FormatClass* out) {
    // Built in a local and copied out at the end, so *out keeps its old value when the code is
    // unknown.
    FormatClass c;
    c.translucent = (format.dwFlags & DDPF_ALPHAPIXELS) != 0;
    if (format.dwFlags & DDPF_FOURCC) {
        if (IsDxt(format.dwFourCC)) {
            c.kind = Kind::Compressed;
            // DXT formats count as translucent whether or not DDPF_ALPHAPIXELS is set, so an alpha
            // source is accepted for them.
            c.translucent = true;
        } else if (format.dwFourCC == FOURCC_YUY2 || format.dwFourCC == FOURCC_UYVY) {
            c.kind = Kind::Yuv;
        } else if (format.dwFourCC == FOURCC_0888) {
            KovLog("\nKovTextureReadBMP : Using custom 888 FOURCC format\n");
            // The kind stays Rgb, so this format goes through the RGBA writer. Its translucency
            // comes from the alpha mask, replacing the answer taken from DDPF_ALPHAPIXELS above.
            c.custom888 = true;
            c.translucent = format.dwRGBAlphaBitMask != 0;
        } else {
            KovLog("KovTextureReadBMP : Unknown FOURCC code\n");
            return false;
        }
    }
    // These tests run in order and the last match wins: a format with both palette flags becomes
    // Palette8, and each of these flags overrides a kind chosen from the FOURCC code.
    if (format.dwFlags & (DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV)) c.kind = Kind::BumpMap;
    if (format.dwFlags & DDPF_LUMINANCE) c.kind = Kind::Luminance;
    if (format.dwFlags & DDPF_PALETTEINDEXED4) c.kind = Kind::Palette4;
    if (format.dwFlags & DDPF_PALETTEINDEXED8) c.kind = Kind::Palette8;
    *out = c;
    return true;
}

bool IsPalettised(Kind kind) { return kind == Kind::Palette4 || kind == Kind::Palette8; }

struct Widths {
    BYTE red = 0, green = 0, blue = 0, alpha = 0;
    int Sum() const { return red + green + blue + alpha; }
};

// Rounds the sum of the channel widths up to a whole storage size: 5 + 5 + 5 gives 15 and is shown
// as 16, while 8 + 8 + 8 stays 24. Sums above 24 count as 32.
int RoundedBits(int sum) { return sum <= 8 ? 8 : sum <= 16 ? 16 : sum <= 24 ? 24 : 32; }

// Bits per texel and the format's name, as the loading line shows them.
int BitsAndText(const FormatClass& c, const DDPIXELFORMAT& format, const Widths& w, char* text, size_t size) {
    const DWORD code = format.dwFourCC;
    switch (c.kind) {
    case Kind::Palette4: std::snprintf(text, size, "PAL4"); return 4;
    case Kind::Palette8: std::snprintf(text, size, "PAL8"); return 8;
    case Kind::Yuv:
        std::snprintf(text, size, "%s", code == FOURCC_YUY2 ? "YUY2" : code == FOURCC_UYVY ? "UYVY" : "Unknown YUV");
        return 16;
    case Kind::Compressed:
        // A FOURCC holds its first character in the lowest byte, so the top byte is the digit that
        // tells DXT1 to DXT5 apart.
        if (IsDxt(code)) std::snprintf(text, size, "DXT%c", static_cast<char>(code >> 24));
        else std::snprintf(text, size, "Unknown DXT");
        return 4;
    // The kinds that break out of the switch have no fixed size here; theirs is worked out from
    // the channel widths below.
    case Kind::Luminance: std::snprintf(text, size, "LUMA %d%d", w.red, w.alpha); break;
    case Kind::BumpMap: std::snprintf(text, size, "BUMP %d%d%d", w.red, w.green, w.blue); break;
    case Kind::Rgb:
        if (c.custom888) std::snprintf(text, size, "FOURCC 0888\n");
        else std::snprintf(text, size, "%d%d%d%d", w.alpha, w.red, w.green, w.blue);
        break;
    }
    return RoundedBits(w.Sum());
}

// Size in bytes for the loading line; nothing is allocated from it. With mipmaps it adds up levels
// until a side reaches zero: 4 x 4 at 16 bits gives 32 + 8 + 2 = 42 bytes.
uint64_t LogSize(uint64_t width, uint64_t height, int bits, bool mipmapped) {
    if (!mipmapped) return width * height * bits / 8;
    uint64_t size = 0;
    for (; width && height; width >>= 1, height >>= 1) size += (width * height * bits) >> 3;
    return size;
}

// A bitmap record and the block it owns.
struct OwnedBitmap {
    BITMAP bitmap{};
    OwnedBitmap() = default;
    // Copying is forbidden because two records with the same bmBits would free the block twice.
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
    // The block must come from the malloc family. A null pointer is fine, so a record that was
    // never filled needs no special care.
    ~OwnedBitmap() { std::free(bitmap.bmBits); }
    bool Has() const { return bitmap.bmBits != nullptr; }
    // Turns an empty record into a null pointer, the form in which the writers and mipmap filters
    // are told that there is no alpha map.
    BITMAP* get() { return Has() ? &bitmap : nullptr; }
};

// Rows are padded to a multiple of four bytes: a width of 5 takes 15 bytes of texels, and (15 + 3)
// & ~3 gives 16. Step between rows with bmWidthBytes, not with three times the width.
LONG RowBytes(LONG width) { return (3 * width + 3) & ~3; }

// A zero-filled 24-bit block of the given size.
bool Allocate(OwnedBitmap& out, LONG width, LONG height) {
    // The record is overwritten without freeing what it held, so out must be empty on entry or its
    // old block leaks.
    out.bitmap.bmType = 0;
    out.bitmap.bmWidth = width;
    out.bitmap.bmHeight = height;
    out.bitmap.bmWidthBytes = RowBytes(width);
    out.bitmap.bmPlanes = 1;
    out.bitmap.bmBitsPixel = 24;
    out.bitmap.bmBits = std::calloc(static_cast<size_t>(out.bitmap.bmWidthBytes) * height, 1);
    return out.bitmap.bmBits != nullptr;
}

// Texels of exactly the key colour are transparent, every other one opaque.
bool KeyColourAlphaMap(const BITMAP& colour, DWORD key, OwnedBitmap& alpha) {
    if (!Allocate(alpha, colour.bmWidth, colour.bmHeight)) return false;
    for (LONG y = 0; y < colour.bmHeight; ++y) {
        const BYTE* in = static_cast<const BYTE*>(colour.bmBits) + static_cast<size_t>(y) * colour.bmWidthBytes;
        BYTE* out = static_cast<BYTE*>(alpha.bitmap.bmBits) + static_cast<size_t>(y) * alpha.bitmap.bmWidthBytes;
        for (LONG x = 0; x < colour.bmWidth; ++x) {
            // Texels are stored blue, green, red, so they are reassembled as 0x00RRGGBB to compare
            // with the key. The bytes 00 80 FF, for example, match the key 0x00FF8000.
            const DWORD rgb = static_cast<DWORD>(in[3 * x + 2]) << 16 | in[3 * x + 1] << 8 | in[3 * x];
            // Alpha lives in the red byte, as it does in an alpha BMP. Transparent texels need no
            // write because the block starts zero-filled.
            if (rgb != key) out[3 * x + 2] = 255;
        }
    }
    return true;
}

// Makes a palette without looking at the image by splitting the index into channel bits, lowest
// bits first: one red, two green and one blue for 16 entries, otherwise three red, three green and
// two blue.
void FixedPalette(int entries, PALETTEENTRY* palette) {
    for (int i = 0; i < entries; ++i) {
        if (entries == 16) {
            palette[i].peRed = static_cast<BYTE>(255 * (i & 1));
            // Index 13 is binary 1101: red bit 1 gives 255, green bits 10 give 2 * 255 / 4 = 127,
            // and blue bit 1 gives 255.
            palette[i].peGreen = static_cast<BYTE>(((i >> 1) & 3) * 255 / 4);
            palette[i].peBlue = static_cast<BYTE>(255 * ((i >> 3) & 1));
        } else {
            palette[i].peRed = static_cast<BYTE>((i & 7) * 255 / 8);
            palette[i].peGreen = static_cast<BYTE>(((i >> 3) & 7) * 255 / 8);
            palette[i].peBlue = static_cast<BYTE>(((i >> 6) & 3) * 255 / 4);
        }
        palette[i].peFlags = 0;
    }
}

// Everything one call works with.
struct ReadJob {
    IDirectDraw7* directDraw;
    IDirect3DDevice7* device;
    const char* name;
    FormatClass format;
    // Borrowed from the caller, so it must outlive the job; the surface description copies it by
    // value.
    DDPIXELFORMAT* pixelFormat;
    OwnedBitmap colour;
    OwnedBitmap alpha;
    PALETTEENTRY palette[256] = {};
    // Zero means that there is no usable palette yet, which makes the reader build one for a
    // palettised format.
    int nColors = 0;

    // The writer of the format's kind, for level 0 and every mipmap level.
    int Write(IDirectDrawSurface7* surface, BITMAP* bitmap, BITMAP* alphaMap) {
        // Non-zero means success. The palettised, bump map and YUV writers take no alpha map, so
        // alphaMap is ignored for those kinds.
        switch (format.kind) {
        case Kind::Rgb: return CopyBitmapToRGBASurface(surface, bitmap, alphaMap);
        case Kind::Palette4:
        case Kind::Palette8: return CopyBitmapToPALSurface(surface, bitmap, palette, nColors);
        case Kind::Luminance: return CopyBitmapToLuminanceSurface(surface, bitmap, alphaMap);
        case Kind::BumpMap: return CopyBitmapToBumpMapSurface(surface, bitmap);
        case Kind::Yuv: return CopyBitmapToYUVSurface(surface, bitmap);
        case Kind::Compressed: return CopyBitmapToDXTSurface(directDraw, surface, bitmap, alphaMap);
        }
        return 0;
    }
};

// Common exit once a surface may exist: drops the half-made surface, clears the caller's pointer
// so it cannot be released again, and returns the reader's failure value. The line is null when
// the failing helper has already logged the reason.
int Fail(IDirectDrawSurface7** surface, const char* line) {
    if (line) KovLog("%s", line);
    if (*surface) {
        (*surface)->Release();
        *surface = nullptr;
    }
    return 0;
}

// Chooses where the surface lives. The default is system memory, or video memory for the custom
// 888 format; a hardware device may change that to a managed texture. The caller passes settled
// flags, so the two kinds of management cannot both be set.
DDSURFACEDESC2 SurfaceDescription(const ReadJob& job, const DeviceFacts& facts, DWORD flags, bool mipmapped) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(job.colour.bitmap.bmWidth);
    desc.dwHeight = static_cast<DWORD>(job.colour.bitmap.bmHeight);
    desc.ddpfPixelFormat = *job.pixelFormat;
    DWORD& caps = desc.ddsCaps.dwCaps;
    caps = job.format.custom888 ? DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY : DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    if (facts.hardware) {
        // Tested before the management flags, so a YUV texture stays in system memory even when
        // management was requested. KovTextureLoadBMP relies on this when it uploads such a
        // texture itself.
        if (job.format.kind == Kind::Yuv) {
            caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
        } else if (flags & KOVTEXTURE_D3DTEXTUREMANAGE) {
            // A managed texture names no memory pool, since the manager decides where the texels
            // reside.
            caps = DDSCAPS_TEXTURE;
            desc.ddsCaps.dwCaps2 = DDSCAPS2_D3DTEXTUREMANAGE;
        } else if (flags & KOVTEXTURE_TEXTUREMANAGE) {
            caps = DDSCAPS_TEXTURE;
            desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
        }
    }
    // Added last because the branches above assign the caps as a whole and would wipe these bits
    // out.
    if (mipmapped) caps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    return desc;
}

bool AttachPalette(ReadJob& job, IDirectDrawSurface7* surface) {
    // DDPCAPS_ALLOW256 lets all 256 entries be defined by the program. The job's array has 256
    // zeroed entries, so creation can read a full palette even when nColors is smaller.
    const DWORD caps = job.format.kind == Kind::Palette4 ? DDPCAPS_4BIT : DDPCAPS_8BIT | DDPCAPS_ALLOW256;
    IDirectDrawPalette* palette = nullptr;
    if (FAILED(job.directDraw->CreatePalette(caps, job.palette, &palette, nullptr)) || !palette) {
        KovLog("KovTextureReadBMP : CreatePalette() failed\n");
        return false;
    }
    const bool attached = SUCCEEDED(surface->SetPalette(palette));
    if (!attached) KovLog("KovTextureReadBMP : SetPalette() failed\n");
    palette->Release();  // the surface holds it now
    return attached;
}

// Rounds down, and gives 0 for 1 or less: 256 gives 8.
int Log2(LONG value) {
    int levels = 0;
    while (value > 1) value >>= 1, ++levels;
    return levels;
}

// Fills the levels below the top with the 2 x 2 or 4 x 4 box filter.
bool WriteBoxLevels(ReadJob& job, IDirectDrawSurface7* top, Mipmaps method) {
    // The shorter side sets the count, so a 64 x 16 texture gets four levels: 32 x 8, 16 x 4, 8 x
    // 2 and 4 x 1.
    const int levels = Log2(std::min(job.colour.bitmap.bmWidth, job.colour.bitmap.bmHeight));
    BITMAP* previous = &job.colour.bitmap;
    BITMAP* previousAlpha = job.alpha.get();
    // Each level is filtered from the one before it. Two slots used in turn are enough: level k
    // goes into slot k % 2 while its source sits in the other slot, or in the job's own bitmap for
    // level 1.
    OwnedBitmap held[2], heldAlpha[2];  // the last two levels made
    IDirectDrawSurface7* current = top;
    for (int k = 1; k <= levels; ++k) {
        OwnedBitmap& next = held[k % 2];
        OwnedBitmap& nextAlpha = heldAlpha[k % 2];
        // The slot still holds level k - 2, which nothing reads any more. It must be freed here
        // because Allocate overwrites the pointer, and nulled so that a failed step does not leave
        // a dangling one for the destructor.
        std::free(next.bitmap.bmBits), next.bitmap.bmBits = nullptr;
        std::free(nextAlpha.bitmap.bmBits), nextAlpha.bitmap.bmBits = nullptr;
        const LONG width = std::max<LONG>(1, previous->bmWidth / 2), height = std::max<LONG>(1, previous->bmHeight / 2);
        if (!Allocate(next, width, height) || (previousAlpha && !Allocate(nextAlpha, width, height))) {
            KovLog("KovTextureReadBMP : Not enough memory to allocate bitmap\n");
            return false;
        }
        BITMAP* nextAlphaMap = previousAlpha ? &nextAlpha.bitmap : nullptr;
        const int filtered = method == Mipmaps::Box2x2
                                 ? CreateNextMipmapLevel2x2(previous, previousAlpha, &next.bitmap, nextAlphaMap)
                                 : CreateNextMipmapLevel4x4(previous, previousAlpha, &next.bitmap, nextAlphaMap);
        if (!filtered) {
            KovLog(method == Mipmaps::Box2x2 ? "KovTextureReadBMP : CreateNextMipmapLevel2x2() failed.\n"
                                             : "KovTextureReadBMP : CreateNextMipmapLevel4x4() failed.\n");
            return false;
        }
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface7* level = nullptr;
        // Each level is attached to the one above it, so the walk goes down one surface at a time
        // from the level just written.
        if (FAILED(current->GetAttachedSurface(&caps, &level)) || !level) {
            KovLog("KovTextureReadBMP : Failed to get mipmap level %d.\n", k);
            return false;
        }
        const int written = job.Write(level, &next.bitmap, nextAlphaMap);
        level->Release();  // the chain keeps the level alive
        if (!written) {
            KovLog("KovTextureReadBMP : Failed to copy bitmap onto mipmap level %d\n", k);
            return false;
        }
        previous = &next.bitmap;
        previousAlpha = nextAlphaMap;
        // Used in the next round although its reference is already released; this holds while the
        // caller keeps its reference to the top surface.
        current = level;
    }
    return true;
}

}  // namespace

int KovTextureReadBMP(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name, DWORD_PTR alphaSource,
                      int width, int height, DWORD flags, DDPIXELFORMAT* pixelFormat,
                      IDirectDrawSurface7** surface) {
    if (!directDraw || !device || !name || !pixelFormat || !surface) {
        KovLog("KovTextureReadBMP : Bad parameters\n");
        return 0;
    }
    *surface = nullptr;
    // Work with settled from here on, not with flags: the checks below switch options off in it
    // when the format or the device cannot take them.
    Settled settled = SettleFlags(flags);
    ReadJob job{directDraw, device, name, {}, pixelFormat, {}, {}};
    if (!Classify(*pixelFormat, &job.format)) return 0;
    const FormatClass& format = job.format;

    if ((settled.flags & KOVTEXTURE_KEYCOLOR) && !format.translucent) {
        KovLog("KovTextureReadBMP : You must use a translucent format if a key color is specified\n");
        settled.flags &= ~KOVTEXTURE_KEYCOLOR;
    }
    // The Fourier code writes its levels itself instead of going through the job's writer, so
    // other kinds fall back to a box filter.
    if (settled.method == Mipmaps::Fourier && format.kind != Kind::Rgb) {
        KovLog("KovTextureReadBMP : Can't use Fourier MIPMapping with non-RGBA format.\n"
               "KovTextureReadBMP : Using 2 by 2 box filter instead\n");
        settled.method = Mipmaps::Box2x2;
    }
    if (alphaSource && !format.translucent) {
        KovLog("KovTextureReadBMP : Select a translucent format for a translucent texture!\n");
        return 0;
    }
    if (IsPalettised(format.kind) && alphaSource) {
        KovLog("KovTextureReadBMP : Can't use a translucent bitmap with a palettised format\n");
        return 0;
    }
    // The widths stay zero for palettised, YUV and DXT formats, whose text and size do not use
    // them.
    Widths widths;
    if (format.kind == Kind::Rgb || format.kind == Kind::Luminance || format.kind == Kind::BumpMap)
        GetPixelFormatInfo(pixelFormat, &widths.red, &widths.green, &widths.blue, &widths.alpha, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

    // A reference into the job, so the job's destructor frees the texels on every return. The size
    // set here is a request; after the read the fields are used as the real size.
    BITMAP& colour = job.colour.bitmap;
    colour.bmWidth = width;
    colour.bmHeight = height;
    colour.bmPlanes = 1;
    if (!GetRGBBitmapFromBMP(name, &colour, job.palette, &job.nColors)) {
        // Nulled so that the destructor does not free whatever a failed read left in the field.
        colour.bmBits = nullptr;
        KovLog("KovTextureReadBMP : GetRGBBitmapFromBMP() failed\n");
        return 0;
    }
    // A 256-colour palette cannot serve 4-bit indices. Resetting the count makes the code below
    // build a 16-entry palette instead.
    if (job.nColors == 256 && format.kind == Kind::Palette4) job.nColors = 0;

    // The flag is tested as well as the value because black is a valid key colour and its value is
    // 0.
    if (alphaSource || (settled.flags & KOVTEXTURE_KEYCOLOR)) {
        if (settled.flags & KOVTEXTURE_KEYCOLOR) {
            if (!KeyColourAlphaMap(colour, static_cast<DWORD>(alphaSource), job.alpha)) {
                KovLog("KovTextureReadBMP : Not enough memory\n");
                return 0;
            }
        } else {
            BITMAP& alpha = job.alpha.bitmap;
            // The alpha BMP is requested at the size the colour bitmap ended up with, since the
            // two are read texel by texel together.
            alpha.bmWidth = colour.bmWidth;
            alpha.bmHeight = colour.bmHeight;
            alpha.bmPlanes = 1;
            if (!GetRGBBitmapFromBMP(reinterpret_cast<const char*>(alphaSource), &alpha, nullptr, nullptr)) {
                alpha.bmBits = nullptr;
                KovLog("KovTextureReadBMP : GetRGBBitmapFromBMP() failed\n");
                return 0;
            }
        }
    }

    char formatText[32];
    const int bits = BitsAndText(format, *pixelFormat, widths, formatText, sizeof(formatText));
    const bool mipmapAsked = settled.method != Mipmaps::None;
    KovLog("\nKovTextureReadBMP : Loading %s%s(%u*%u%s %s %.1fK\n", name, format.translucent ? "(T) " : " ",
           static_cast<unsigned>(colour.bmWidth), static_cast<unsigned>(colour.bmHeight), mipmapAsked ? " M)" : ")",
           formatText, LogSize(colour.bmWidth, colour.bmHeight, bits, mipmapAsked) / 1024.0);

    // Reached when the image brought no usable palette. An image's own palette therefore takes
    // precedence over KOVTEXTURE_FIXEDPALETTE.
    if (IsPalettised(format.kind) && job.nColors == 0) {
        const int entries = format.kind == Kind::Palette4 ? 16 : 256;
        if (settled.flags & KOVTEXTURE_FIXEDPALETTE) {
            FixedPalette(entries, job.palette);
            job.nColors = entries;
        } else {
            KovLog("KovTextureReadBMP : Computing palette...\n");
            job.nColors = ColourQuantizer(&colour, entries, job.palette);
            if (job.nColors <= 0) {
                KovLog("KovTextureReadBMP : ColourQuantizer() failed\n");
                return 0;
            }
        }
    }

    const DeviceFacts facts = ReadDeviceFacts(device);
    if (settled.method != Mipmaps::None && !facts.canMipmap) {
        KovLog("KovTextureReadBMP : 3D Device does not support MIPMapping : MIPMapping turned OFF\n");
        settled.method = Mipmaps::None;
    }
    // Runs after the mipmap check, so a device without mipmaps gets no message about Fourier
    // levels. Rectangular images fall back to the 2 x 2 filter because the Fourier method works on
    // N x N surfaces.
    if (colour.bmWidth != colour.bmHeight) {
        if (facts.squareOnly) {
            KovLog("KovTextureReadBMP : Device does not support rectangular textures\n");
            return 0;
        }
        if (settled.method == Mipmaps::Fourier) {
            KovLog("KovTextureReadBMP : Fourier MIPMapping requires SQUARE textures.\n");
            KovLog("KovTextureReadBMP : Using 2x2 MIPMapping instead.\n");
            settled.method = Mipmaps::Box2x2;
        }
    }
    const D3DDEVICEDESC7& d = facts.description;
    const DWORD w = static_cast<DWORD>(colour.bmWidth), h = static_cast<DWORD>(colour.bmHeight);
    // Checked after loading because a requested size of 0 means the image's own, which is unknown
    // until then.
    if (w < d.dwMinTextureWidth || w > d.dwMaxTextureWidth || h < d.dwMinTextureHeight || h > d.dwMaxTextureHeight) {
        KovLog("KovTextureReadBMP : This device does not support this texture size.\n");
        return 0;
    }
    if ((settled.flags & KOVTEXTURE_DITHER) && format.kind == Kind::Rgb) {
        if (pixelFormat->dwRGBBitCount > 16) {
            KovLog("KovTextureReadBMP : No need to dither 24 or 32 bits textures\n");
        } else {
            KovLog("KovTextureReadBMP : Dithering texture\n");
            // Changes the colour and alpha texels in place, so level 0 and the mipmap levels are
            // all made from the dithered bitmap.
            DitherBitmap(colour.bmWidth, colour.bmHeight, pixelFormat, static_cast<BYTE*>(colour.bmBits),
                         job.alpha.Has() ? static_cast<BYTE*>(job.alpha.bitmap.bmBits) : nullptr);
        }
    }
    // Must come before the first write: level 0 and the smaller levels are all derived from this
    // bitmap. Without an alpha map there are no transparent texels to treat.
    if (job.alpha.Has() && !(settled.flags & KOVTEXTURE_NOBLEEDINGFIX)) {
        KovLog("KovTextureReadBMP : Eliminating 'Color Bleeding'...\n");
        ComputeTransparentPixels(&colour, &job.alpha.bitmap);
    }

    // The mipmap argument comes from the settled method, not the caller's flags, so a chain is
    // created just when the code below will fill it.
    DDSURFACEDESC2 desc = SurfaceDescription(job, facts, settled.flags, settled.method != Mipmaps::None);
    if (FAILED(directDraw->CreateSurface(&desc, surface, nullptr)) || !*surface)
        return Fail(surface, "KovTextureReadBMP : Failed to create system memory surface\n");
    if (IsPalettised(format.kind) && !AttachPalette(job, *surface)) return Fail(surface, nullptr);
    if (!job.Write(*surface, &colour, job.alpha.get()))
        return Fail(surface, "KovTextureReadBMP : Failed to convert bitmap to texture surface\n");

    switch (settled.method) {
    case Mipmaps::None: return 1;
    case Mipmaps::Fourier:
        if (!CreateFourierMipmapLevels(directDraw, device, &colour, job.alpha.get(), *surface, settled.order))
            return Fail(surface, "KovTextureReadBMP : CreateFourierMipmapLevels() failed.\n");
        return 1;
    // Both box filters. A side of 1 leaves no level to fill, and the surface is already complete.
    default:
        if (std::min(colour.bmWidth, colour.bmHeight) == 1) {
            KovLog("KovTextureReadBMP : No MIPMap level needed for a texture size of 1\n");
            return 1;
        }
        if (!WriteBoxLevels(job, *surface, settled.method)) return Fail(surface, nullptr);
        return 1;
    }
}

// Reads into a surface of its own first, then either uploads it and drops it or hands it over as
// it is. In both cases the caller ends up with one reference in *texture.
int KovTextureLoadBMP(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name, DWORD_PTR alphaSource,
                      int width, int height, DWORD flags, DDPIXELFORMAT* pixelFormat,
                      IDirectDrawSurface7** texture) {
    IDirectDrawSurface7* surface = nullptr;
    if (!KovTextureReadBMP(directDraw, device, name, alphaSource, width, height, flags, pixelFormat, &surface)) {
        KovLog("KovTextureLoadBMP : Failed in KovTextureReadBMP()\n");
        if (surface) surface->Release();
        return 0;
    }
    const DeviceFacts facts = ReadDeviceFacts(device);
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    surface->GetSurfaceDesc(&desc);
    const DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
    // The reader keeps YUV surfaces in system memory whatever management was asked for. Clearing
    // the bits sends them to the upload below on a hardware device.
    if ((flags & KOVTEXTURE_MANAGEMENT_MASK) && (pf.dwFlags & DDPF_FOURCC) &&
        (pf.dwFourCC == FOURCC_UYVY || pf.dwFourCC == FOURCC_YUY2)) {
        KovLog("KovTextureUpload :  Cannot use automatic texture management for a YUV texture.\n");
        flags &= ~KOVTEXTURE_MANAGEMENT_MASK;
    }
    if (facts.hardware && !(flags & KOVTEXTURE_MANAGEMENT_MASK)) {
        if (!KovTextureUpload(directDraw, device, surface, flags, texture)) {
            KovLog("KovTextureLoadBMP : Failed in KovTextureUpload()\n");
            surface->Release();
            return 0;
        }
        // The uploaded texture is now in *texture, so the intermediate surface is no longer
        // needed.
        surface->Release();
        return 1;
    }
    *texture = surface;
    return 1;
}

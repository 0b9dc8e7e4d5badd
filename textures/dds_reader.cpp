// The DDS texture reader. Every image is checked against its length before a
// surface is made, and every copy is bounded by what the resource or file
// holds, so a truncated or inconsistent image is refused with a line instead
// of being read past its end.
#include "textures/dds_reader.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gdi.h"
#include "platform/win32.h"
#include "textures/dds_image.h"
#include "textures/formats.h"
#include "textures/log.h"
#include "textures/upload.h"

namespace {

// Requested formats this reader cannot make: palettised, YUV, luminance and bump maps.
constexpr DWORD kUnsupportedRequest = DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 |
                                      DDPF_PALETTEINDEXED8 | DDPF_RGBTOYUV | DDPF_YUV | DDPF_LUMINANCE |
                                      DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV;

// One reference to a surface, given back when it goes out of scope.
class SurfaceRef {
public:
    SurfaceRef() = default;
    // Takes over a reference the caller already owns and adds none. A borrowed pointer needs
    // AddRef first, as FaceSurface does.
    explicit SurfaceRef(IDirectDrawSurface7* surface) : surface_(surface) {}
    // The source is left null, so its destructor gives nothing back.
    SurfaceRef(SurfaceRef&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}
    // A copy would release the same reference twice.
    SurfaceRef(const SurfaceRef&) = delete;
    SurfaceRef& operator=(const SurfaceRef&) = delete;
    SurfaceRef& operator=(SurfaceRef&& other) noexcept {
        // The old surface moves into the other holder and is released when that one dies. In level
        // = NextLevel(level.get(), ...) this happens at the end of the statement, after the call
        // has finished with the old level.
        std::swap(surface_, other.surface_);
        return *this;
    }
    ~SurfaceRef() {
        if (surface_) surface_->Release();
    }
    IDirectDrawSurface7* get() const { return surface_; }
    // Exposes the bare pointer for calls that write a new reference into it. They overwrite
    // without releasing, so it is meant for an empty holder.
    IDirectDrawSurface7** out() { return &surface_; }
    // Hands the reference to the caller; the holder is then empty and its destructor releases
    // nothing.
    IDirectDrawSurface7* Take() { return std::exchange(surface_, nullptr); }
    explicit operator bool() const { return surface_ != nullptr; }

private:
    IDirectDrawSurface7* surface_ = nullptr;
};

// GetAttachedSurface adds a reference to what it finds, and the returned holder gives it back. An
// empty holder means no such surface.
SurfaceRef AttachedSurface(IDirectDrawSurface7* surface, DWORD caps, DWORD caps2) {
    DDSCAPS2 wanted{};
    wanted.dwCaps = caps;
    wanted.dwCaps2 = caps2;
    SurfaceRef found;
    // The slot is cleared on failure, so that the destructor cannot release whatever the call left
    // there.
    if (FAILED(surface->GetAttachedSurface(&wanted, found.out()))) *found.out() = nullptr;
    return found;
}

// The surface of one cube face (or of the only face): the root for the
// first face, else the face attached to the root.
SurfaceRef FaceSurface(IDirectDrawSurface7* root, bool first, DWORD faceBit) {
    if (first) {
        // Balances the Release of the new holder; without it the root would lose a reference that
        // its owner still counts on.
        root->AddRef();
        return SurfaceRef(root);
    }
    return AttachedSurface(root, 0, DDSCAPS2_CUBEMAP | faceBit);
}

// For a cube the face's own caps2 bits are asked for, so the walk from a face looks for that
// face's next level and not for another face attached to the root. An empty result ends the
// caller's loop.
SurfaceRef NextLevel(IDirectDrawSurface7* level, DWORD faceCaps2) {
    return AttachedSurface(level, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, faceCaps2);
}

// The image's bytes, from a resource in memory or from a file. Reads never
// go past the end of either.
class DdsSource {
public:
    // ShortRead means that the magic or the header is incomplete; whether the pixel data is
    // complete is judged later, from Remaining.
    enum class Opened { Ok, NotFound, ShortRead, BadMagic };

    // Closes the file on the early returns of KovTextureReadDDS.
    ~DdsSource() { Close(); }

    // A resource of type "DDS" in the program's own executable is looked up first, so it hides a
    // file of the same name. On Ok the header is decoded and the source stands at the first byte
    // of data.
    Opened Open(const char* name, DdsHeader* header) {
        HMODULE module = GetModuleHandleA(nullptr);
        if (HRSRC resource = FindResourceA(module, name, "DDS")) return OpenResource(module, resource, header);
        return OpenFile(name, header);
    }

    // Right after Open this is the number of bytes behind the 128-byte header, the figure
    // JudgeDdsImage needs, so the judging has to come before the first Read of pixel data.
    uint64_t Remaining() const { return file_ ? fileRemaining_ : size_ - cursor_; }

    bool Read(void* out, uint64_t count) {
        // Comparing the count with what is left, instead of adding it to the position, cannot
        // overflow. A request that is too long copies nothing.
        if (count > Remaining()) return false;
        if (file_) {
            if (std::fread(out, 1, count, file_) != count) return false;
            fileRemaining_ -= count;
        } else {
            std::memcpy(out, data_ + cursor_, count);
            cursor_ += count;
        }
        return true;
    }

    bool Skip(uint64_t count) {
        // fseek accepts a position past the end of a file, so this test is what keeps the source
        // inside it.
        if (count > Remaining()) return false;
        if (file_) {
            if (count && std::fseek(file_, static_cast<long>(count), SEEK_CUR) != 0) return false;
            fileRemaining_ -= count;
        } else {
            cursor_ += count;
        }
        return true;
    }

    void Close() {
        if (file_) std::fclose(file_);
        // Clearing the pointer lets the destructor run after an explicit Close without closing the
        // file twice.
        file_ = nullptr;
    }

private:
    Opened OpenResource(HMODULE module, HRSRC resource, DdsHeader* header) {
        data_ = static_cast<const unsigned char*>(LockResource(LoadResource(module, resource)));
        // A resource that cannot be loaded counts as empty and ends as ShortRead. The bytes belong
        // to the module and are not freed here.
        size_ = data_ ? SizeofResource(module, resource) : 0;
        // Four bytes are enough to judge the magic, so a 10-byte resource of another kind is
        // reported as BadMagic and not as too short.
        if (size_ < 4) return Opened::ShortRead;
        if (MagicOf(data_) != DDS_MAGIC) return Opened::BadMagic;
        if (size_ < DDS_DATA_OFFSET) return Opened::ShortRead;
        DecodeDdsHeader(data_ + 4, header);
        cursor_ = DDS_DATA_OFFSET;
        return Opened::Ok;
    }

    Opened OpenFile(const char* name, DdsHeader* header) {
        file_ = std::fopen(name, "rb");
        if (!file_) return Opened::NotFound;
        // Must be set before the first Read: the counter starts at 0, and Read would refuse the
        // magic.
        fileRemaining_ = FileLength();
        unsigned char magic[4], bytes[DDS_HEADER_BYTES];
        if (!Read(magic, sizeof(magic))) return Opened::ShortRead;
        if (MagicOf(magic) != DDS_MAGIC) return Opened::BadMagic;
        if (!Read(bytes, sizeof(bytes))) return Opened::ShortRead;
        DecodeDdsHeader(bytes, header);
        return Opened::Ok;
    }

    // Measures by seeking to the end and then returns to the start, where the magic is read next.
    // A failure gives 0, so the first Read refuses and the file ends as ShortRead.
    uint64_t FileLength() {
        if (std::fseek(file_, 0, SEEK_END) != 0) return 0;
        long length = std::ftell(file_);
        std::rewind(file_);
        return length > 0 ? static_cast<uint64_t>(length) : 0;
    }

    static DWORD MagicOf(const unsigned char* bytes) {
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24;
    }

    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    // Stays at or below size_, since it moves after a bounds check; the subtraction in Remaining
    // therefore cannot wrap.
    size_t cursor_ = 0;
    FILE* file_ = nullptr;
    // Counted down by Read and Skip while a file is open; a resource uses size_ and cursor_
    // instead.
    uint64_t fileRemaining_ = 0;
};

// Judges the requested format and not the image's. A FourCC request passes when its code is DXT1
// to DXT5.
bool IsRequestSupported(const DDPIXELFORMAT& format) {
    if (format.dwFlags & kUnsupportedRequest) return false;
    if ((format.dwFlags & DDPF_FOURCC) && !IsDxtFourCC(format.dwFourCC)) return false;
    return true;
}

// True means that opening failed and its line is logged, so the caller can return at once.
bool LogOpenFailure(DdsSource::Opened result, const char* name) {
    switch (result) {
    case DdsSource::Opened::Ok: return false;
    case DdsSource::Opened::NotFound: KovLog("KovTextureReadDDS : File %s not found\n", name); break;
    case DdsSource::Opened::ShortRead: KovLog("KovTextureReadDDS : Error in reading file\n"); break;
    case DdsSource::Opened::BadMagic: KovLog("KovTextureReadDDS : File %s is not a valid DDS file\n", name); break;
    }
    return true;
}

// The image's verdict (the one every reader of DDS images gives); true when
// it is refused, after its line.
bool LogRefusal(const DdsHeader& header, uint64_t dataBytes, const char* name, DdsLayout* layout) {
    // The layout is filled in when this returns false, so the caller must not use it after a
    // refusal.
    DdsFault fault;
    if (JudgeDdsImage(header, dataBytes, layout, &fault) == DdsProblem::None) return false;
    KovLog("KovTextureReadDDS : File %s is refused: %s\n", name, fault.Text().c_str());
    return true;
}

// 32-bit RGB with red, green and blue in the bytes GDI expects.
bool IsPlain32Bit(const DDPIXELFORMAT& f) {
    // Rows of this format can be copied byte for byte. An alpha mask without DDPF_ALPHAPIXELS is
    // ignored, but a flagged one must fill the top byte.
    return f.dwRGBBitCount == 32 && f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0xFF00 && f.dwBBitMask == 0xFF &&
           (!(f.dwFlags & DDPF_ALPHAPIXELS) || f.dwRGBAlphaBitMask == 0xFF000000u);
}

// The format of the surface an uncompressed image is first copied into: the
// image's own when it is plain 32-bit RGB, else 32-bit RGB it is widened to.
// The format is written afresh rather than copied, so that no other flag of
// the file's (a palette flag beside DDPF_RGB, say) changes what the surface is.
DDPIXELFORMAT SourceSurfaceFormat(const DDPIXELFORMAT& image) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_RGB;
    f.dwRGBBitCount = 32;
    f.dwRBitMask = 0xFF0000;
    f.dwGBitMask = 0xFF00;
    f.dwBBitMask = 0xFF;
    // Alpha needs both the flag and a mask with bits in it; otherwise the surface is made without
    // an alpha channel.
    if ((image.dwFlags & DDPF_ALPHAPIXELS) && image.dwRGBAlphaBitMask) {
        f.dwFlags |= DDPF_ALPHAPIXELS;
        f.dwRGBAlphaBitMask = 0xFF000000u;
    }
    return f;
}

// Widens one row of any RGB layout to 32-bit texels B, G, R, A.
class RowWidener {
public:
    // Holds the masks in the order red, green, blue, alpha, with alpha as 0 when the flag is
    // missing. The division gives whole bytes because the layout check admits RGB of 8, 16, 24 or
    // 32 bits. For a DXT request the object is built but not handed to CopyImage.
    explicit RowWidener(const DDPIXELFORMAT& f)
        : plain_(IsPlain32Bit(f)), bytes_(f.dwRGBBitCount / 8),
          masks_{f.dwRBitMask, f.dwGBitMask, f.dwBBitMask,
                 (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0u} {}

    void Widen(const unsigned char* in, unsigned char* out, DWORD width) const {
        if (plain_) {
            std::memcpy(out, in, static_cast<size_t>(width) * 4);
            return;
        }
        for (DWORD x = 0; x < width; ++x, in += bytes_, out += 4) {
            DWORD value = 0;
            // Joins the texel's bytes lowest first, the order in which the masks count their bits:
            // the bytes E0 07 become 0x07E0, pure green in a 5-6-5 format.
            for (DWORD b = 0; b < bytes_; ++b) value |= static_cast<DWORD>(in[b]) << (8 * b);
            out[0] = Channel(value, masks_[2]);
            out[1] = Channel(value, masks_[1]);
            out[2] = Channel(value, masks_[0]);
            // Without an alpha mask the byte is 0, and the surface from SourceSurfaceFormat has no
            // alpha channel to read it.
            out[3] = masks_[3] ? Channel(value, masks_[3]) : 0;
        }
    }

private:
    static unsigned char Channel(DWORD value, DWORD mask) {
        // A missing channel becomes 0. The test also guards the shifts, since countr_zero(0) is 32
        // and a shift by that much is undefined.
        if (!mask) return 0;
        // Dividing by the largest value of the mask makes a full channel 255, which a plain shift
        // would not reach. With the green mask 0x07E0 the largest is 63, so a stored 32 becomes 32
        // * 255 / 63 = 129, rounded down.
        const DWORD max = mask >> std::countr_zero(mask);
        return static_cast<unsigned char>(((value & mask) >> std::countr_zero(mask)) * 255u / max);
    }

    bool plain_;
    DWORD bytes_;
    DWORD masks_[4];
};

// The surface description of the image: its header with memory placement,
// level count and flags settled for this device.
DDSURFACEDESC2 PrepareDescription(const DdsHeader& header, const DdsLayout& layout, const DeviceFacts& facts,
                                  DWORD flags, DWORD levels) {
    // Starts from the file's own flags and caps, so each bit that decides placement or the level
    // chain has to be set or cleared below.
    DDSURFACEDESC2 desc = DdsHeaderToSurfaceDesc(header);
    desc.dwFlags |= DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    if (layout.compressed) {
        // The image is DXT by its four-character code alone (as the layout
        // judges it, and ziggurat-tex info with it); the surface is made
        // with the FourCC flag even where the file left it out.
        desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
        desc.ddpfPixelFormat.dwFourCC = layout.fourCC;
    }
    // The stored pitch or size describes the file's rows; DirectDraw works out its own for the
    // surface.
    desc.dwFlags &= ~(DDSD_PITCH | DDSD_LINEARSIZE);
    desc.dwLinearSize = 0;
    DWORD& caps = desc.ddsCaps.dwCaps;
    DWORD& caps2 = desc.ddsCaps.dwCaps2;
    // The file's memory and management bits are cleared before one placement is chosen, so a file
    // cannot ask for two that conflict.
    caps &= ~(DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM);
    caps |= DDSCAPS_TEXTURE;
    caps2 &= ~(DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE);
    // Management takes a hardware device and a flag, and KOVTEXTURE_TEXTUREMANAGE wins when both
    // flags are given. Every other case goes to system memory.
    if (facts.hardware && (flags & KOVTEXTURE_TEXTUREMANAGE)) caps2 |= DDSCAPS2_TEXTUREMANAGE;
    else if (facts.hardware && (flags & KOVTEXTURE_D3DTEXTUREMANAGE)) caps2 |= DDSCAPS2_D3DTEXTUREMANAGE;
    else caps |= DDSCAPS_SYSTEMMEMORY;
    if (layout.cube) {
        // The face bits come from the layout and not from the file, so a cube that names no face
        // is made with all six.
        caps2 = (caps2 & ~DDSCAPS2_CUBEMAP_ALLFACES) | DDSCAPS2_CUBEMAP | layout.faceMask;
        caps |= DDSCAPS_COMPLEX;
    }
    if (levels > 1) {
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = levels;
        caps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    } else {
        // Also reached when the file stores more levels than the device can use. The count and the
        // mipmap bit must go, or the surface would still be described as a chain.
        desc.dwFlags &= ~DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = 0;
        caps &= ~DDSCAPS_MIPMAP;
        // A cube stays complex even with one level, because its other faces are attached surfaces.
        if (!layout.cube) caps &= ~DDSCAPS_COMPLEX;
    }
    return desc;
}

// Bits per texel and the format's name, as the loading line shows them.
void DescribeRequest(const DDPIXELFORMAT& request, const DdsLayout& layout, bool compressed, DWORD* bits,
                     char* text, size_t textSize) {
    if (compressed) {
        *bits = 4;
        // Spells the code from the lowest byte up, the order in which its characters are stored.
        std::snprintf(text, textSize, "%c%c%c%c", static_cast<char>(layout.fourCC),
                      static_cast<char>(layout.fourCC >> 8), static_cast<char>(layout.fourCC >> 16),
                      static_cast<char>(layout.fourCC >> 24));
        return;
    }
    BYTE r = 0, g = 0, b = 0, a = 0;
    GetPixelFormatInfo(&request, &r, &g, &b, &a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
    // The sum is rounded up to a texel size: 5 + 5 + 5 = 15 bits are shown as 16. The text puts
    // alpha first, so one alpha bit with five per colour gives "1555".
    const int sum = r + g + b + a;
    *bits = sum <= 8 ? 8 : sum <= 16 ? 16 : sum <= 24 ? 24 : 32;
    if (a) std::snprintf(text, textSize, "%d%d%d%d", a, r, g, b);
    else std::snprintf(text, textSize, "%d%d%d", r, g, b);
}

void LogLoading(const char* name, const DdsHeader& header, const DDSURFACEDESC2& desc,
                IDirectDrawSurface7* surface, DWORD bits, const char* formatText) {
    // Taken from the prepared description and not from the file, so the line tells whether the
    // surface has a mipmap chain on this device.
    const bool mipmapped = (desc.ddsCaps.dwCaps & DDSCAPS_MIPMAP) != 0;
    uint64_t width = header.width, height = header.height, size = 0;
    if (mipmapped) {
        for (; width && height; width >>= 1, height >>= 1) size += width * height * bits / 8;
    } else {
        size = width * height * bits / 8;
    }
    char cubeText[32] = "(";
    if (header.caps.dwCaps2 & DDSCAPS2_CUBEMAP) {
        // Starts at 1 because the root itself stands for one face; the loop adds those found
        // attached to it.
        int faces = 1;
        for (int face = 1; face < 6; ++face)
            if (AttachedSurface(surface, 0, DDSCAPS2_CUBEMAP | DdsCubeFaces[face])) ++faces;
        size *= faces;
        std::snprintf(cubeText, sizeof(cubeText), "(%d faces Cube Map ", faces);
    }
    // The bracket opened in cubeText is closed by the text after the sizes, either " M)" or ")".
    // The size in this line is for the log alone; no copy depends on it.
    KovLog("\nKovTextureReadDDS : Loading %s %s%u*%u%s %s %.1fK\n", name, cubeText, header.width, header.height,
           mipmapped ? " M)" : ")", formatText, static_cast<double>(size) / 1024.0);
}

// Copies one level's bytes from the image into the locked level.
bool CopyLevel(DdsSource& source, IDirectDrawSurface7* level, const DdsLayout& layout, DWORD index,
               const RowWidener* widener) {
    DDSURFACEDESC2 locked{};
    locked.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    if (FAILED(level->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr)) || !locked.lpSurface) {
        KovLog("KovTextureReadDDS : Failed to lock surface\n");
        return false;
    }
    const DWORD width = layout.LevelWidth(index), height = layout.LevelHeight(index);
    const char* problem = nullptr;
    // The copy below writes as much as the layout says, so the locked level must have exactly
    // these sides before a byte is written. A DXT level must also match in bytes, as it is filled
    // by one read.
    if (locked.dwWidth != width || locked.dwHeight != height ||
        (layout.compressed && locked.dwLinearSize != layout.LevelBytes(index))) {
        problem = "KovTextureReadDDS : Surface level does not match the image\n";
    } else if (layout.compressed) {
        if (!source.Read(locked.lpSurface, layout.LevelBytes(index)))
            problem = "KovTextureReadDDS : Error while reading file\n";
    } else {
        // Rows in the file are packed without padding: 5 texels of 24 bits take 15 bytes.
        std::vector<unsigned char> row((static_cast<size_t>(width) * layout.bitsPerPixel + 7) / 8);
        auto* out = static_cast<unsigned char*>(locked.lpSurface);
        // The target advances by its own pitch, which may be longer than width * 4, while the
        // source runs on from row to row. This path needs a widener; the DXT path above does not
        // use it.
        for (DWORD y = 0; y < height && !problem; ++y, out += locked.lPitch) {
            if (!source.Read(row.data(), row.size())) problem = "KovTextureReadDDS : Error while reading file\n";
            else widener->Widen(row.data(), out, width);
        }
    }
    // The level is unlocked below even after a problem, because a locked surface could not be used
    // further. An unlock failure gets its own line when nothing else was logged.
    if (problem) KovLog("%s", problem);
    if (FAILED(level->Unlock(nullptr))) {
        if (!problem) KovLog("KovTextureReadDDS : Failed to unlock surface\n");
        return false;
    }
    return problem == nullptr;
}

// Copies every stored face and level into the surface. Levels the surface
// does not hold (a device without mipmapping) are stepped over.
bool CopyImage(DdsSource& source, IDirectDrawSurface7* root, const DdsLayout& layout, DWORD levels,
               const RowWidener* widener) {
    // The source is read strictly forward, so faces and levels must be visited in stored order.
    // Each face leaves the source at the start of the next one, whatever part of it was copied.
    bool first = true;
    for (int face = 0; face < 6; ++face) {
        // A face the file lacks is passed over without moving the source, as no bytes are stored
        // for it. A plain texture runs through once, with face 0.
        if (layout.cube ? !(layout.faceMask & DdsCubeFaces[face]) : face > 0) continue;
        const DWORD faceCaps2 = layout.cube ? DDSCAPS2_CUBEMAP | DdsCubeFaces[face] : 0;
        SurfaceRef level = FaceSurface(root, first, DdsCubeFaces[face]);
        first = false;
        uint64_t consumed = 0;
        // Ends at the requested count or when the surface has no further level, whichever comes
        // first.
        for (DWORD index = 0; index < levels && level; ++index) {
            if (!CopyLevel(source, level.get(), layout, index, widener)) return false;
            consumed += layout.LevelBytes(index);
            level = NextLevel(level.get(), faceCaps2);
        }
        // Steps over the levels that were not copied, so that the next face starts at its own
        // data. If one level of a three-level 4x4 DXT1 face was copied, 8 of its 24 bytes are
        // consumed and 16 are skipped.
        if (!source.Skip(layout.faceBytes - consumed)) {
            KovLog("KovTextureReadDDS : Error while reading file\n");
            return false;
        }
    }
    return true;
}

bool BlitLevel(IDirectDrawSurface7* from, IDirectDrawSurface7* to, DWORD width, DWORD height) {
    HDC source = nullptr, dest = nullptr;
    if (FAILED(from->GetDC(&source)) || !source) {
        KovLog("KovTextureReadDDS : GetDC() failed for source surface\n");
        return false;
    }
    if (FAILED(to->GetDC(&dest)) || !dest) {
        KovLog("KovTextureReadDDS : GetDC() failed for dest surface\n");
        // The source's device context has to be returned on this path too, since GetDC keeps the
        // surface locked until ReleaseDC.
        from->ReleaseDC(source);
        return false;
    }
    // GDI converts between the two pixel formats as it copies. Both surfaces have the same sides
    // at this level, so nothing is scaled.
    const bool copied = BitBlt(dest, 0, 0, static_cast<int>(width), static_cast<int>(height), source, 0, 0, SRCCOPY);
    if (!copied) KovLog("KovTextureReadDDS : BitBlt() failed\n");
    to->ReleaseDC(dest);
    from->ReleaseDC(source);
    return copied;
}

// Converts every face and level of the source into the final surface through GDI.
bool ConvertImage(IDirectDrawSurface7* sourceRoot, IDirectDrawSurface7* finalRoot, const DdsLayout& layout,
                  DWORD levels) {
    // Walks the faces as CopyImage does, with both surfaces advancing together, so that each level
    // meets its counterpart. Both were made from one description and differ in pixel format.
    bool first = true;
    for (int face = 0; face < 6; ++face) {
        if (layout.cube ? !(layout.faceMask & DdsCubeFaces[face]) : face > 0) continue;
        const DWORD faceCaps2 = layout.cube ? DDSCAPS2_CUBEMAP | DdsCubeFaces[face] : 0;
        SurfaceRef from = FaceSurface(sourceRoot, first, DdsCubeFaces[face]);
        SurfaceRef to = FaceSurface(finalRoot, first, DdsCubeFaces[face]);
        first = false;
        for (DWORD index = 0; index < levels && from && to; ++index) {
            if (!BlitLevel(from.get(), to.get(), layout.LevelWidth(index), layout.LevelHeight(index)))
                return false;
            from = NextLevel(from.get(), faceCaps2);
            // Both chains step together; if one ends sooner, the loop stops there without an
            // error.
            to = NextLevel(to.get(), faceCaps2);
        }
    }
    return true;
}

}  // namespace

// Checks the request, then the file, then the image, before any surface is made. An image goes
// into a first surface; a DXT request is done with that, while an RGB request is blitted into a
// second surface of the wanted format. The holders release the surfaces on every early return, and
// on success the caller owns one reference.
int KovTextureReadDDS(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name, DWORD flags,
                      const DDPIXELFORMAT* format, IDirectDrawSurface7** texture) {
    if (!directDraw || !device || !name || !format || !texture) {
        KovLog("KovTextureReadDDS : Bad parameters\n");
        return 0;
    }
    if (!IsRequestSupported(*format)) {
        KovLog("KovTextureReadDDS : Pixel format not supported by this function.\n");
        return 0;
    }
    const DeviceFacts facts = ReadDeviceFacts(device);

    DdsSource source;
    DdsHeader header{};
    if (LogOpenFailure(source.Open(name, &header), name)) return 0;

    const bool compressed = IsDxtFourCC(format->dwFourCC);
    // Nothing here compresses, so a DXT request needs a DXT file; the opposite case is refused
    // further down, once the layout is known.
    if (compressed && !IsDxtFourCC(header.pixelFormat.dwFourCC)) {
        KovLog("KovTextureReadDDS : Source texture is not compressed\n");
        return 0;
    }
    if (header.width != header.height && facts.squareOnly) {
        KovLog("KovTextureReadDDS : 3D device does not support rectangular textures\n");
        return 0;
    }
    DdsLayout layout;
    if (LogRefusal(header, source.Remaining(), name, &layout)) return 0;
    if (layout.kind != DdsKind::Rgb && layout.kind != DdsKind::Dxt) {
        // A sound image, but this reader makes RGB(A) and DXT textures only.
        KovLog("KovTextureReadDDS : File %s has a pixel format this function cannot read\n", name);
        return 0;
    }
    if (!compressed && layout.compressed) {
        KovLog("KovTextureReadDDS : Cannot convert compressed texture %s to an uncompressed format\n", name);
        return 0;
    }

    // On a device without mipmapping the surface gets the top level, and CopyImage steps over the
    // rest.
    const DWORD levels = facts.canMipmap ? layout.levels : 1;
    DDSURFACEDESC2 desc = PrepareDescription(header, layout, facts, flags, levels);
    // The first surface of an RGB image is 32-bit whatever the file holds, which gives GDI a
    // format it can read from.
    if (!compressed) desc.ddpfPixelFormat = SourceSurfaceFormat(header.pixelFormat);
    SurfaceRef sourceSurface;
    if (FAILED(directDraw->CreateSurface(&desc, sourceSurface.out(), nullptr)) || !sourceSurface) {
        *sourceSurface.out() = nullptr;
        KovLog("KovTextureReadDDS : Failed to create system memory surface\n");
        return 0;
    }

    DWORD bits = 0;
    char formatText[16];
    DescribeRequest(*format, layout, compressed, &bits, formatText, sizeof(formatText));
    LogLoading(name, header, desc, sourceSurface.get(), bits, formatText);

    const RowWidener widener(header.pixelFormat);
    if (!CopyImage(source, sourceSurface.get(), layout, levels, compressed ? nullptr : &widener)) {
        *texture = nullptr;
        return 0;
    }
    // All pixel data is in the surface by now, so the file need not stay open during the
    // conversion.
    source.Close();
    // The surface keeps the DXT code of the file, whichever DXT code was asked for.
    if (compressed) {
        *texture = sourceSurface.Take();
        return 1;
    }

    // Only the pixel format changes; the sides, levels, faces and placement stay the same, which
    // ConvertImage relies on.
    desc.ddpfPixelFormat = *format;
    SurfaceRef finalSurface;
    if (FAILED(directDraw->CreateSurface(&desc, finalSurface.out(), nullptr)) || !finalSurface) {
        *finalSurface.out() = nullptr;
        KovLog("KovTextureReadDDS : Failed to create final system memory surface\n");
        *texture = nullptr;
        return 0;
    }
    if (!ConvertImage(sourceSurface.get(), finalSurface.get(), layout, levels)) {
        *texture = nullptr;
        return 0;
    }
    *texture = finalSurface.Take();
    return 1;
}

int KovTextureLoadDDS(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name, DWORD flags,
                      const DDPIXELFORMAT* format, IDirectDrawSurface7** texture) {
    // Starts as null, so the failure path can tell whether there is a reference to give back.
    IDirectDrawSurface7* surface = nullptr;
    if (!KovTextureReadDDS(directDraw, device, name, flags, format, &surface)) {
        KovLog("KovTextureLoadDDS : Failed in KovTextureReadDDS()\n");
        if (surface) surface->Release();
        return 0;
    }
    const DeviceFacts facts = ReadDeviceFacts(device);
    // A managed texture is moved to video memory by the runtime or driver, and a software device
    // draws from system memory, so neither needs the upload.
    if (facts.hardware && !(flags & KOVTEXTURE_MANAGEMENT_MASK)) {
        const int uploaded = KovTextureUpload(directDraw, device, surface, flags, texture);
        // The system memory copy has served its purpose whether or not the upload worked; the
        // uploader's result is what the caller gets.
        surface->Release();
        return uploaded;
    }
    *texture = surface;
    return 1;
}

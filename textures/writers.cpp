// The six bitmap-to-surface writers. Every writer turns the bitmap upside
// down (surface row r takes bitmap row height - 1 - r) except the raw "0888"
// copy, honours the surface's pitch and reads no texel outside the bitmap.
#include "textures/writers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "textures/formats.h"
#include "textures/log.h"
#include "textures/dither.h"

namespace {

// Texels of a 24-bit RGB bitmap.
struct Texels {
    // Borrowed, not owned. It is null when wrapped around a missing alpha map, so callers test the
    // map before asking for a row.
    const BITMAP* bitmap;
    const BYTE* Row(LONG y) const {
        return static_cast<const BYTE*>(bitmap->bmBits) + static_cast<size_t>(y) * bitmap->bmWidthBytes;
    }
    // Row r counted from the top of the picture.
    const BYTE* ImageRow(LONG r) const { return Row(bitmap->bmHeight - 1 - r); }
};

DDSURFACEDESC2 Describe(IDirectDrawSurface7* surface, bool* ok) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    *ok = SUCCEEDED(surface->GetSurfaceDesc(&desc));
    return desc;
}

// Rejects null, empty and negative sizes, and rows too short for their texels. A 4-bit bitmap 5
// texels wide needs (20 + 7) / 8 = 3 bytes a row.
bool Usable(const BITMAP* bitmap) {
    return bitmap && bitmap->bmBits && bitmap->bmWidth > 0 && bitmap->bmHeight > 0 &&
           bitmap->bmWidthBytes >= (bitmap->bmWidth * bitmap->bmBitsPixel + 7) / 8;
}

bool SameSize(const BITMAP* a, const BITMAP* b) { return a->bmWidth == b->bmWidth && a->bmHeight == b->bmHeight; }

// The size check every writer makes before it locks: the bitmap (and alpha
// map) must be usable and exactly the size of the surface.
bool SizesMatch(IDirectDrawSurface7* surface, const BITMAP* bitmap, const BITMAP* alphaMap, const char* writer,
                DDSURFACEDESC2* desc) {
    bool described = false;
    *desc = Describe(surface, &described);
    // The order of the tests matters: Usable must pass before the bitmap's fields are read, and
    // the alpha map must be usable before SameSize looks at it. Since Usable demands positive
    // sizes, the casts to DWORD lose nothing.
    const bool match = described && Usable(bitmap) && (!alphaMap || (Usable(alphaMap) && SameSize(bitmap, alphaMap))) &&
                       desc->dwWidth == static_cast<DWORD>(bitmap->bmWidth) &&
                       desc->dwHeight == static_cast<DWORD>(bitmap->bmHeight);
    if (!match) KovLog("%s : Bitmap and surface dimensions do not match. Aborting copy.\n", writer);
    return match;
}

// On success the caller holds the lock and must unlock on each way out. The structure is cleared
// and given its size first because Lock checks dwSize.
bool LockLevel(IDirectDrawSurface7* surface, DDSURFACEDESC2* locked, DWORD flags) {
    std::memset(locked, 0, sizeof(*locked));
    locked->dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    return SUCCEEDED(surface->Lock(nullptr, locked, flags, nullptr)) && locked->lpSurface;
}

// The pitch is the distance in bytes between rows and may exceed the width of the texels, so rows
// are found through it and not by multiplying widths.
BYTE* SurfaceRow(const DDSURFACEDESC2& locked, DWORD r) {
    return static_cast<BYTE*>(locked.lpSurface) + static_cast<size_t>(r) * locked.lPitch;
}

// One channel's contribution to a packed pixel.
DWORD Pack(BYTE value, BYTE loss, BYTE shift) {
    // A loss of 8 or more leaves no bits of the value, and shifting a DWORD by 32 or more is
    // undefined, so both contribute 0.
    if (loss >= 8 || shift >= 32) return 0;
    // For a 6-bit green at bit 5, loss is 2 and shift is 5: 255 becomes 63, then 2016 (0x07E0).
    return static_cast<DWORD>(value >> loss) << shift;
}

struct Packer {
    // Indexed red, green, blue, alpha, whereas the bitmap's texels run blue, green, red; Colour
    // pairs them up by reading bgr[2] with index 0.
    BYTE bits[4] = {}, shift[4] = {}, loss[4] = {};
    explicit Packer(const DDPIXELFORMAT& format) {
        GetPixelFormatInfo(&format, &bits[0], &bits[1], &bits[2], &bits[3], &shift[0], &shift[1], &shift[2],
                           &shift[3], &loss[0], &loss[1], &loss[2], &loss[3]);
    }
    DWORD Colour(const BYTE* bgr) const {
        return Pack(bgr[2], loss[0], shift[0]) | Pack(bgr[1], loss[1], shift[1]) | Pack(bgr[0], loss[2], shift[2]);
    }
    DWORD Alpha(BYTE alpha) const { return Pack(alpha, loss[3], shift[3]); }
};

// Writes the low byte first, so 0xF800 in two bytes becomes 00 F8. Going byte by byte also avoids
// any need for aligned texel addresses.
void StoreTexel(BYTE* at, DWORD value, int bytes) {
    for (int b = 0; b < bytes; ++b) at[b] = static_cast<BYTE>(value >> (8 * b));
}

// Turns the outcome of the unlock into the writer's own result, so a failed Unlock makes the whole
// copy report 0.
int Unlocked(IDirectDrawSurface7* surface, const char* failure) {
    if (FAILED(surface->Unlock(nullptr))) {
        KovLog("%s", failure);
        return 0;
    }
    return 1;
}

}  // namespace

int CopyBitmapToRGBASurface(IDirectDrawSurface7* surface, const BITMAP* bitmap, const BITMAP* alphaMap) {
    DDSURFACEDESC2 desc;
    if (!surface || !SizesMatch(surface, bitmap, alphaMap, "CopyBitmapToRGBASurface", &desc)) return 0;
    const Packer packer(desc.ddpfPixelFormat);
    // The bit count plus 1 when an alpha map is given. The two cases of a pair, such as 16 and 17,
    // take the same number of bytes; the alpha is added later in the texel loop.
    const DWORD layout = desc.ddpfPixelFormat.dwRGBBitCount + (alphaMap ? 1 : 0);
    const bool raw888 = (desc.ddpfPixelFormat.dwFlags & DDPF_FOURCC) && desc.ddpfPixelFormat.dwFourCC == FOURCC_0888;
    DDSURFACEDESC2 locked;
    if (!LockLevel(surface, &locked, 0)) {
        KovLog("CopyBitmapToRGBASurface : Failed to lock texture surface\n");
        return 0;
    }
    const Texels colour{bitmap}, alpha{alphaMap};
    const LONG width = bitmap->bmWidth, height = bitmap->bmHeight;
    if (raw888) {
        // Uses Row and not ImageRow, so the rows keep their memory order, and it ignores the alpha
        // map. Only the 3 * width bytes of texels are copied, because the two sides may pad their
        // rows differently.
        for (LONG y = 0; y < height; ++y) std::memcpy(SurfaceRow(locked, y), colour.Row(y), 3 * static_cast<size_t>(width));
        return Unlocked(surface, "CopyBitmapToRGBASurface : Unlock() failed\n");
    }
    int bytes = 0;
    switch (layout) {
    case 8: case 9: bytes = 1; break;
    case 16: case 17: bytes = 2; break;
    case 32: case 33: bytes = 4; break;
    default:
        // The surface is already locked by now, so this exit has to unlock it before reporting the
        // format.
        surface->Unlock(nullptr);
        KovLog("CopyBitmapToRGBASurface : Unknown pixel format\n");
        return 0;
    }
    for (LONG r = 0; r < height; ++r) {
        const BYTE* in = colour.ImageRow(r);
        const BYTE* inAlpha = alphaMap ? alpha.ImageRow(r) : nullptr;
        BYTE* out = SurfaceRow(locked, r);
        for (LONG x = 0; x < width; ++x) {
            DWORD value = packer.Colour(in + 3 * x);
            // Alpha comes from byte 2 of the map's texel. Without a map the alpha bits of the
            // pixel stay 0.
            if (inAlpha) value |= packer.Alpha(inAlpha[3 * x + 2]);
            StoreTexel(out + bytes * x, value, bytes);
        }
    }
    return Unlocked(surface, "CopyBitmapToRGBASurface : Unlock() failed\n");
}

int CopyBitmapToPALSurface(IDirectDrawSurface7* surface, const BITMAP* bitmap, PALETTEENTRY* palette, int nColors) {
    DDSURFACEDESC2 desc;
    if (!surface || !SizesMatch(surface, bitmap, nullptr, "CopyBitmapToPALSurface", &desc)) return 0;
    const bool fourBit = (desc.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED4) != 0;
    const bool eightBit = (desc.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8) != 0;
    const int depth = bitmap->bmBitsPixel;
    // Indices are stored as bytes, hence the limit of 256 colours. The palette matters only for a
    // 24-bit bitmap; index bitmaps never look at it.
    if (depth == 24 && (!palette || nColors < 1 || nColors > 256)) {
        KovLog("CopyBitmapToPALSurface : A palette must be specified if the source bitmap is 24 bits\n");
        return 0;
    }
    // Index bitmaps are copied as they are, so they must be as deep as the surface.
    if ((!fourBit && !eightBit) || (depth != 24 && depth != (fourBit ? 4 : 8))) {
        KovLog("CopyBitmapToPALSurface : Unknown pixel format\n");
        return 0;
    }
    DDSURFACEDESC2 locked;
    if (!LockLevel(surface, &locked, 0)) {
        KovLog("CopyBitmapToPALSurface : Failed to lock texture surface\n");
        return 0;
    }
    const LONG width = bitmap->bmWidth, height = bitmap->bmHeight;
    // Bytes in a 4-bit row, rounded up: 5 texels take 3 bytes.
    const LONG packed = (width + 1) / 2;
    if (depth == 24) {
        // Holds one index byte per texel with no padding between rows, whatever the depth of the
        // surface. It is freed once the rows are copied.
        BYTE* indices = static_cast<BYTE*>(std::malloc(static_cast<size_t>(width) * height));
        if (!indices) {
            KovLog("CopyBitmapToPALSurface : Not enough memory\n");
            // The lock was taken before the allocation, so it must be given back here too.
            surface->Unlock(nullptr);
            return 0;
        }
        MapBitmapToPalette(bitmap, palette, nColors, indices);
        for (LONG r = 0; r < height; ++r) {
            // The indices are in the bitmap's bottom-up row order, so the flip happens here, using
            // width as the row stride.
            const BYTE* in = indices + static_cast<size_t>(height - 1 - r) * width;
            BYTE* out = SurfaceRow(locked, r);
            if (fourBit) {
                // The left texel goes in the low nibble; an odd row's last byte holds one texel.
                for (LONG j = 0; j < packed; ++j) {
                    const BYTE right = 2 * j + 1 < width ? in[2 * j + 1] : 0;
                    // Indices 3 (left) and 10 (right) pack to 0xA3.
                    out[j] = static_cast<BYTE>(right << 4 | (in[2 * j] & 0x0F));
                }
            } else {
                std::memcpy(out, in, static_cast<size_t>(width));
            }
        }
        std::free(indices);
    } else {
        const Texels index{bitmap};
        for (LONG r = 0; r < height; ++r) {
            const BYTE* in = index.ImageRow(r);
            BYTE* out = SurfaceRow(locked, r);
            // Both layouts hold two texels a byte but in opposite nibble order, so each byte is
            // swapped: 0x3A in the bitmap becomes 0xA3 on the surface.
            if (fourBit) {
                // A BMP keeps its left texel in the high nibble.
                for (LONG j = 0; j < packed; ++j) out[j] = static_cast<BYTE>(in[j] << 4 | in[j] >> 4);
            } else {
                std::memcpy(out, in, static_cast<size_t>(width));
            }
        }
    }
    return Unlocked(surface, "CopyBitmapToPALSurface : Unlock() failed.\n");
}

namespace {

struct LuminanceWeights {
    float red, green, blue;
};

// Colour images take the usual luminance weights; grey images equal ones.
LuminanceWeights WeightsFor(const BITMAP* bitmap) {
    const Texels texels{bitmap};
    for (LONG y = 0; y < bitmap->bmHeight; ++y) {
        const BYTE* row = texels.Row(y);
        for (LONG x = 0; x < bitmap->bmWidth; ++x)
            if (row[3 * x] != row[3 * x + 1] || row[3 * x + 1] != row[3 * x + 2]) return {0.299f, 0.587f, 0.114f};
    }
    KovLog("CopyBitmapToLuminanceSurface : black & white image used\n");
    return {0.333f, 0.333f, 0.333f};
}

BYTE Luminance(const BYTE* bgr, const LuminanceWeights& w) {
    // Adding 0.5 rounds to nearest. The equal weights sum to 0.999, yet grey values survive: 200
    // gives 199.8 + 0.5 = 200.3, stored as 200. With either set of weights the result stays within
    // a byte.
    return static_cast<BYTE>(static_cast<int>(bgr[2] * w.red + bgr[1] * w.green + bgr[0] * w.blue + 0.5f));
}

}  // namespace

int CopyBitmapToLuminanceSurface(IDirectDrawSurface7* surface, const BITMAP* bitmap, const BITMAP* alphaMap) {
    DDSURFACEDESC2 desc;
    if (!surface || !SizesMatch(surface, bitmap, alphaMap, "CopyBitmapToLuminanceSurface", &desc)) return 0;
    const LuminanceWeights weights = WeightsFor(bitmap);
    BYTE lumBits = 0, alphaBits = 0;
    // The luminance depth is returned in the red slot; null is passed for the outputs that are not
    // needed.
    GetPixelFormatInfo(&desc.ddpfPixelFormat, &lumBits, nullptr, nullptr, &alphaBits, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr);
    // Accepts luminance of 4 or 8 bits, alone or with alpha of the same depth. Testing this before
    // the lock lets the failure return without an unlock.
    const bool known = (lumBits == 4 || lumBits == 8) && (alphaBits == 0 || alphaBits == lumBits);
    if (!known) {
        KovLog("CopyBitmapToLuminanceSurface : Invalid Luminance format\n");
        return 0;
    }
    DDSURFACEDESC2 locked;
    if (!LockLevel(surface, &locked, 0)) return 0;
    const Texels colour{bitmap}, alpha{alphaMap};
    const LONG width = bitmap->bmWidth, height = bitmap->bmHeight;
    for (LONG r = 0; r < height; ++r) {
        const BYTE* in = colour.ImageRow(r);
        const BYTE* inAlpha = alphaMap ? alpha.ImageRow(r) : nullptr;
        BYTE* out = SurfaceRow(locked, r);
        for (LONG x = 0; x < width; ++x) {
            const BYTE l = Luminance(in + 3 * x, weights);
            const BYTE a = inAlpha ? inAlpha[3 * x + 2] : 255;  // no alpha map: opaque
            if (lumBits == 4 && alphaBits == 0) {
                // Two texels a byte, the left one in the low nibble.
                BYTE& byte = out[x / 2];
                // Relies on x running left to right: the even texel overwrites the whole byte,
                // clearing old surface contents, and the odd one fills the high nibble. Luminances
                // 0x70 then 0xC0 give 0x07, then 0xC7. In an odd row the last high nibble stays 0.
                byte = (x % 2 == 0) ? static_cast<BYTE>(l >> 4) : static_cast<BYTE>((l >> 4) << 4 | (byte & 0x0F));
            } else if (lumBits == 4) {
                // One byte per texel, with alpha in the high nibble: alpha 255 and luminance 0x70
                // give 0xF7.
                out[x] = static_cast<BYTE>((a >> 4) << 4 | l >> 4);
            } else if (alphaBits == 0) {
                out[x] = l;
            } else {
                out[2 * x] = l;
                out[2 * x + 1] = a;
            }
        }
    }
    return Unlocked(surface, "CopyBitmapToLuminanceSurface : Unlock() failed\n");
}

namespace {

// The clamp must come before the cast, because converting an out-of-range float to a byte is
// undefined. It is needed: pure blue gives ChromaU 128 + 130.8 + 0.5 = 259.3, stored as 255.
BYTE Clamp255(float value) { return static_cast<BYTE>(std::clamp(value, 0.0f, 255.0f)); }
BYTE LumaY(const BYTE* bgr) { return Clamp255(0.294f * bgr[2] + 0.588f * bgr[1] + 0.118f * bgr[0] + 0.5f); }
// The three colour weights cancel out, here and in ChromaV, so a grey texel lands on the neutral
// value 128.
BYTE ChromaU(const BYTE* bgr) { return Clamp255(128.0f - 0.171f * bgr[2] - 0.342f * bgr[1] + 0.513f * bgr[0] + 0.5f); }
BYTE ChromaV(const BYTE* bgr) { return Clamp255(128.0f + 0.513f * bgr[2] - 0.428f * bgr[1] - 0.085f * bgr[0] + 0.5f); }

}  // namespace

int CopyBitmapToYUVSurface(IDirectDrawSurface7* surface, const BITMAP* bitmap) {
    DDSURFACEDESC2 desc;
    if (!surface || !SizesMatch(surface, bitmap, nullptr, "CopyBitmapToYUVSurface", &desc)) return 0;
    DDSURFACEDESC2 locked;
    if (!LockLevel(surface, &locked, DDLOCK_WAIT)) {
        KovLog("CopyBitmapToYUVSurface : Failed to lock texture surface\n");
        return 0;
    }
    const DWORD code = desc.ddpfPixelFormat.dwFourCC;
    const bool yuy2 = code == FOURCC_YUY2, uyvy = code == FOURCC_UYVY;
    const Texels colour{bitmap};
    const LONG width = bitmap->bmWidth, height = bitmap->bmHeight;
    for (LONG r = 0; r < height && (yuy2 || uyvy); ++r) {
        const BYTE* in = colour.ImageRow(r);
        BYTE* out = SurfaceRow(locked, r);
        // Each step turns two texels into four bytes. An odd width rounds up, so 5 texels write 12
        // bytes and the surface's pitch must have room for them.
        for (LONG x = 0; x < width; x += 2, out += 4) {
            // An odd row's last pair repeats its one texel.
            const BYTE* left = in + 3 * x;
            const BYTE* right = x + 1 < width ? left + 3 : left;
            // Each texel keeps its own luma, while the pair shares its chroma: U is sampled from
            // the left texel and V from the right, with no averaging.
            const BYTE y0 = LumaY(left), y1 = LumaY(right), u = ChromaU(left), v = ChromaV(right);
            const BYTE yuy2Bytes[4] = {y0, u, y1, v}, uyvyBytes[4] = {u, y0, v, y1};
            std::memcpy(out, yuy2 ? yuy2Bytes : uyvyBytes, 4);
        }
    }
    return Unlocked(surface, "CopyBitmapToYUVSurface  : Unlock() failed\n");
}

int CopyBitmapToDXTSurface(IDirectDraw7* directDraw, IDirectDrawSurface7* surface, const BITMAP* bitmap,
                           const BITMAP* alphaMap) {
    if (!directDraw || !surface || !Usable(bitmap)) {
        KovLog("CopyBitmapToDXTSurface : Failed to create system memory surface\n");
        return 0;
    }
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    // The staging surface takes the bitmap's size, so the size check in CopyBitmapToRGBASurface
    // tests the alpha map against the bitmap, not against the destination.
    desc.dwWidth = static_cast<DWORD>(bitmap->bmWidth);
    desc.dwHeight = static_cast<DWORD>(bitmap->bmHeight);
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
    pf.dwSize = sizeof(DDPIXELFORMAT);
    // The flag and the alpha mask below are set together, so the staging format declares alpha
    // exactly when there is a map to fill it.
    pf.dwFlags = DDPF_RGB | (alphaMap ? DDPF_ALPHAPIXELS : 0);
    pf.dwRGBBitCount = 32;
    pf.dwRBitMask = 0x00FF0000;
    pf.dwGBitMask = 0x0000FF00;
    pf.dwBBitMask = 0x000000FF;
    pf.dwRGBAlphaBitMask = alphaMap ? 0xFF000000u : 0;
    IDirectDrawSurface7* staging = nullptr;
    if (FAILED(directDraw->CreateSurface(&desc, &staging, nullptr)) || !staging) {
        KovLog("CopyBitmapToDXTSurface : Failed to create system memory surface\n");
        return 0;
    }
    int result = 1;
    if (!CopyBitmapToRGBASurface(staging, bitmap, alphaMap)) {
        KovLog("CopyBitmapToDXTSurface : Failed to copy bitmap to system memory surface\n");
        result = 0;
    } else if (FAILED(surface->Blt(nullptr, staging, nullptr, DDBLT_WAIT, nullptr))) {
        KovLog("CopyBitmapToDXTSurface : Blt() failed\n");
        result = 0;
    }
    // Reached after success and after both failures above, so the staging surface does not outlive
    // the call.
    staging->Release();
    return result;
}

int CopyBitmapToBumpMapSurface(IDirectDrawSurface7* surface, const BITMAP* bitmap) {
    DDSURFACEDESC2 desc;
    if (!surface || !SizesMatch(surface, bitmap, nullptr, "CopyBitmapToBumpMapSurface", &desc)) return 0;
    DDSURFACEDESC2 locked;
    if (!LockLevel(surface, &locked, 0)) {
        KovLog("CopyBitmapToBumpMapSurface : Failed to lock texture surface\n");
        return 0;
    }
    // Folds the depth and the luminance flag into one number: 16 is du dv, while 116 and 124 are
    // the 16-bit and 24-bit forms with luminance.
    const DWORD key =
        desc.ddpfPixelFormat.dwBumpBitCount + ((desc.ddpfPixelFormat.dwFlags & DDPF_BUMPLUMINANCE) ? 100 : 0);
    if (key != 16 && key != 116 && key != 124) {
        KovLog("CopyBitmapToBumpMapSurface : Unknown bump map format\n");
        surface->Unlock(nullptr);
        return 0;
    }
    const Texels heights{bitmap};
    const LONG width = bitmap->bmWidth, height = bitmap->bmHeight;
    for (LONG r = 0; r < height; ++r) {
        const BYTE* row = heights.ImageRow(r);
        // The row below in the picture, which lies earlier in the bitmap's memory. The last row is
        // compared with itself.
        const BYTE* below = r + 1 < height ? heights.ImageRow(r + 1) : row;  // bottom row: dv = 0
        BYTE* out = SurfaceRow(locked, r);
        for (LONG x = 0; x < width; ++x) {
            const int h = row[3 * x];
            const int right = x + 1 < width ? row[3 * (x + 1)] : h;  // last column: du = 0
            // Slopes are the height minus its right and lower neighbours, so ground falling to the
            // right gives a positive du. Heights 100 and 110 give du = -10, stored as the byte
            // 0xF6 in the 8-bit layouts.
            const int du = h - right, dv = h - below[3 * x];
            // Luminance has two levels, chosen by height: 120 and below gets 255, anything higher
            // gets 128.
            const int l = h <= 120 ? 255 : 128;
            if (key == 16) {
                out[2 * x] = static_cast<BYTE>(du);
                out[2 * x + 1] = static_cast<BYTE>(dv);
            } else if (key == 116) {
                // Luminance takes the top 6 bits, dv the next 5 and du the lowest 5; the masks
                // keep a negative slope's sign bits out of its neighbours. With l = 255, dv = 16
                // and du = -10 the parts are 63, 2 and 30, giving 0xFC5E.
                const int value = (l >> 2) << 10 | ((dv >> 3) & 0x1F) << 5 | ((du >> 3) & 0x1F);
                StoreTexel(out + 2 * x, static_cast<DWORD>(value), 2);
            } else {
                out[3 * x] = static_cast<BYTE>(du);
                out[3 * x + 1] = static_cast<BYTE>(dv);
                out[3 * x + 2] = static_cast<BYTE>(l);
            }
        }
    }
    return Unlocked(surface, "CopyBitmapToBumpMapSurface  : Unlock() failed\n");
}

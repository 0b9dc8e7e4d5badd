// Mipmap generation: alpha-weighted 2 x 2 and 4 x 4 box filters between RGB
// bitmaps, and the Fourier method that writes every level of a square
// surface from the band-limited spectrum of the top level.
#include "textures/mipmap.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "textures/formats.h"
#include "textures/log.h"

namespace {

// Texels are three bytes wide and rows are stepped by bmWidthBytes, which may include padding.
// Coordinates are not checked, so callers must keep them non-negative and inside the bitmap.
const BYTE* Texel(const BITMAP* b, LONG x, LONG y) {
    return static_cast<const BYTE*>(b->bmBits) + (size_t)y * b->bmWidthBytes + 3 * (size_t)x;
}

BYTE* Texel(BITMAP* b, LONG x, LONG y) {
    return static_cast<BYTE*>(b->bmBits) + (size_t)y * b->bmWidthBytes + 3 * (size_t)x;
}

// 1/36 as the filters use it, rounded to single precision.
constexpr float kInverse36 = 1.0f / 36.0f;

}  // namespace

// Averages each block of 2 x 2 source texels into one destination texel, weighting colours by
// alpha so that fully transparent texels do not bleed in. The destination's size drives the loops
// and source coordinates are not clamped, so the source must be at least twice as large in both
// directions.
int CreateNextMipmapLevel2x2(const BITMAP* source, const BITMAP* sourceAlpha, BITMAP* destination,
                             BITMAP* destinationAlpha) {
    const bool alpha = sourceAlpha && destinationAlpha;
    for (LONG y = 0; y < destination->bmHeight; ++y)
        for (LONG x = 0; x < destination->bmWidth; ++x) {
            const BYTE* c[4] = {Texel(source, 2 * x, 2 * y), Texel(source, 2 * x + 1, 2 * y),
                                Texel(source, 2 * x, 2 * y + 1), Texel(source, 2 * x + 1, 2 * y + 1)};
            BYTE* out = Texel(destination, x, y);
            int a[4] = {0, 0, 0, 0}, total = 0;
            if (alpha) {
                // Alpha maps are read and written through byte 2 of each texel only; the other two
                // bytes of the destination map are left as they were.
                a[0] = Texel(sourceAlpha, 2 * x, 2 * y)[2];
                a[1] = Texel(sourceAlpha, 2 * x + 1, 2 * y)[2];
                a[2] = Texel(sourceAlpha, 2 * x, 2 * y + 1)[2];
                a[3] = Texel(sourceAlpha, 2 * x + 1, 2 * y + 1)[2];
                total = a[0] + a[1] + a[2] + a[3];
            }
            // Covers both a missing alpha map and a fully transparent block, where dividing by the
            // total would be a division by zero; the plain mean is used instead.
            if (total == 0) {
                for (int ch = 0; ch < 3; ++ch) out[ch] = (BYTE)((c[0][ch] + c[1][ch] + c[2][ch] + c[3][ch]) >> 2);
            } else {
                double reciprocal = 1.0 / total;
                for (int ch = 0; ch < 3; ++ch) {
                    // With alphas 192, 64, 0, 0 and values 100, 20, 0, 0 the sum is 20480, which
                    // over the total of 256 gives 80. The alpha stored below is 256 >> 2 = 64.
                    int weighted = c[0][ch] * a[0] + c[1][ch] * a[1] + c[2][ch] * a[2] + c[3][ch] * a[3];
                    out[ch] = (BYTE)(LONG)(weighted * reciprocal);
                }
            }
            if (alpha) Texel(destinationAlpha, x, y)[2] = (BYTE)(total >> 2);
        }
    return 1;
}

// Weights a 4 x 4 neighbourhood by the products of 1, 2, 2, 1, which add up to 36, so neighbouring
// destination texels share source texels. The alpha map is addressed with coordinates clamped to
// the colour bitmap's size and must be at least as large.
int CreateNextMipmapLevel4x4(const BITMAP* source, const BITMAP* sourceAlpha, BITMAP* destination,
                             BITMAP* destinationAlpha) {
    static const int kWeight[4] = {1, 2, 2, 1};
    const bool alpha = sourceAlpha && destinationAlpha;
    const LONG sw = source->bmWidth, sh = source->bmHeight;
    for (LONG y = 0; y < destination->bmHeight; ++y)
        for (LONG x = 0; x < destination->bmWidth; ++x) {
            long sum[3] = {0, 0, 0}, weightedAlpha = 0;
            // The largest possible sum is 36 * 255 * 255 = 2340900, which fits a 32-bit long.
            long alphaSum[3] = {0, 0, 0};
            for (int j = 0; j < 4; ++j) {
                // The window starts one texel before the 2 x 2 block, so edges need clamping: for
                // y = 0 the rows are 0, 0, 1, 2, the edge row counting twice.
                LONG sy = std::clamp<LONG>(2 * y - 1 + j, 0, sh - 1);
                for (int i = 0; i < 4; ++i) {
                    LONG sx = std::clamp<LONG>(2 * x - 1 + i, 0, sw - 1);
                    int w = kWeight[i] * kWeight[j];
                    const BYTE* c = Texel(source, sx, sy);
                    int a = alpha ? Texel(sourceAlpha, sx, sy)[2] : 0;
                    weightedAlpha += w * a;
                    for (int ch = 0; ch < 3; ++ch) {
                        sum[ch] += w * c[ch];
                        alphaSum[ch] += (long)w * a * c[ch];
                    }
                }
            }
            BYTE* out = Texel(destination, x, y);
            if (weightedAlpha == 0) {
                // The single-precision constant lies slightly above 1/36, so truncation does not
                // darken a uniform area: a sum of 36 * 255 = 9180 still gives 255.
                for (int ch = 0; ch < 3; ++ch) out[ch] = (BYTE)(LONG)((float)sum[ch] * kInverse36);
            } else {
                double reciprocal = 1.0 / (double)weightedAlpha;
                for (int ch = 0; ch < 3; ++ch) out[ch] = (BYTE)(LONG)((double)alphaSum[ch] * reciprocal);
            }
            if (alpha) Texel(destinationAlpha, x, y)[2] = (BYTE)(LONG)((float)weightedAlpha * kInverse36);
        }
    return 1;
}

// ---- Fourier method ----------------------------------------------------------

namespace {

// A square array of floats and its nyquist values. The arrays are left
// uninitialised: whoever fills a plane writes every element.
struct Plane {
    // nyquist holds one complex value per row, hence two floats for each. The level planes are
    // allocated once for the largest level and reused, so size can exceed what a smaller level
    // occupies.
    std::unique_ptr<float[]> data, nyquist;
    size_t size = 0;  // floats in data
    void Allocate(size_t rows) {
        data.reset(new float[rows * rows]);
        nyquist.reset(new float[2 * rows]);
        size = rows * rows;
    }
};

// Which bitmap row (or column) a row (column) of the extended grid repeats.
// The image sits in the middle, rows as stored and columns reversed; the
// borders mirror it with the edge repeated.
LONG GridRowSource(LONG g, LONG n) {
    // For n = 4 the eight grid rows repeat bitmap rows 1 0 0 1 2 3 3 2. The sequence also
    // continues smoothly from its end to its start, which matters because the transform treats the
    // grid as periodic.
    if (g < n / 2) return n / 2 - 1 - g;
    if (g < 3 * n / 2) return g - n / 2;
    return n - 1 - (g - 3 * n / 2);
}

// For n = 4 the grid columns repeat bitmap columns 2 3 3 2 1 0 0 1, the mirror image of the row
// order. WriteLevel relies on this reversal when it reads columns backwards.
LONG GridColumnSource(LONG g, LONG n) {
    if (g < n / 2) return n / 2 + g;
    if (g < 3 * n / 2) return 3 * n / 2 - 1 - g;
    return g - 3 * n / 2;
}

// One plane of the extended grid from byte `channel` of every texel.
void BuildGrid(const BITMAP* bitmap, int channel, LONG n, Plane& plane) {
    const LONG m = 2 * n;
    std::vector<LONG> columns(m);
    for (LONG g = 0; g < m; ++g) columns[g] = GridColumnSource(g, n);
    for (LONG gy = 0; gy < m; ++gy) {
        const BYTE* row = static_cast<const BYTE*>(bitmap->bmBits) + (size_t)GridRowSource(gy, n) * bitmap->bmWidthBytes;
        float* out = plane.data.get() + (size_t)gy * m;
        for (LONG gx = 0; gx < m; ++gx) out[gx] = row[3 * columns[gx] + channel];
    }
}

// The spectrum of a level of size n cut out of the level-0 spectrum (size m).
void CutSpectrum(const Plane& top, LONG m, LONG n, Plane& level) {
    const LONG s = 2 * n;
    for (LONG r = 0; r < s; ++r) {
        // Rows below n hold the non-negative vertical frequencies; the rest hold negative ones,
        // stored at the end of the spectrum. With m = 16 and n = 2, rows 0 1 2 3 come from rows 0
        // 1 14 15.
        LONG from = r < n ? r : r + m - s;
        std::copy_n(top.data.get() + (size_t)from * m, s, level.data.get() + (size_t)r * s);
        level.nyquist[2 * r] = top.nyquist[2 * from];
        level.nyquist[2 * r + 1] = top.nyquist[2 * from + 1];
    }
}

// Cutting off high frequencies makes values overshoot near sharp edges, so they are clamped before
// the cast; values in range are rounded to nearest.
BYTE ToByte(float v) {
    if (v < 0.0f) return 0;
    if (v > 255.0f) return 255;
    return (BYTE)(LONG)(v + 0.5f);
}

struct Packing {
    // The shifts must start at 0 because GetPixelFormatInfo leaves the shift of a zero mask
    // untouched. Such a channel has a loss of 8, which shifts its whole byte away.
    BYTE shift[4] = {0, 0, 0, 0}, loss[4] = {0, 0, 0, 0};
    int pixelCase = 0;
};

Packing PackingOf(const DDPIXELFORMAT& format, bool alpha) {
    Packing p;
    GetPixelFormatInfo(&format, nullptr, nullptr, nullptr, nullptr, &p.shift[0], &p.shift[1], &p.shift[2],
                       &p.shift[3], &p.loss[0], &p.loss[1], &p.loss[2], &p.loss[3]);
    // The bit count plus one marks the presence of an alpha map: 16 becomes 17. WriteLevel accepts
    // both forms for 8, 16 and 32 bits and refuses other depths.
    p.pixelCase = (int)format.dwRGBBitCount + (alpha ? 1 : 0);
    return p;
}

// Writes one level from its inverse-transformed planes; false for a pixel
// size it cannot write.
bool WriteLevel(const DDSURFACEDESC2& locked, const std::vector<Plane>& planes, LONG n, float scale,
                const Packing& packing) {
    int bytes = 0;
    switch (packing.pixelCase) {
        case 8: case 9: bytes = 1; break;
        case 16: case 17: bytes = 2; break;
        case 32: case 33: bytes = 4; break;
        default: return false;
    }
    // p is the last grid row and column of the centred image. Reading backwards from it undoes the
    // column reversal but flips the rows: for n = 4, p is 5, so surface row 0 takes grid row 5,
    // which corresponds to the last stored row.
    const LONG s = 2 * n, p = n + n / 2 - 1;
    for (LONG y = 0; y < n; ++y) {
        BYTE* row = static_cast<BYTE*>(locked.lpSurface) + (size_t)y * locked.lPitch;
        for (LONG x = 0; x < n; ++x) {
            size_t at = (size_t)(p - y) * s + (size_t)(p - x);
            uint32_t value = 0;
            // Planes are red, green, blue and alpha; bitmaps hold blue, green, red.
            for (size_t c = 0; c < planes.size(); ++c) {
                BYTE v = ToByte(planes[c].data.get()[at] * scale);
                // In a 5-6-5 format, red 255, green 128, blue 0 become 31 << 11 | 32 << 5 =
                // 0xFC00, written low byte first. Without an alpha plane the alpha bits stay 0.
                value |= (uint32_t)(v >> packing.loss[c]) << packing.shift[c];
            }
            for (int b = 0; b < bytes; ++b) row[x * bytes + b] = (BYTE)(value >> (8 * b));
        }
    }
    return true;
}

// Drops the reference obtained from GetAttachedSurface but never the caller's own top surface, and
// clears the pointer in either case.
void ReleaseIfHeld(IDirectDrawSurface7*& s, IDirectDrawSurface7* top) {
    if (s && s != top) s->Release();
    s = nullptr;
}

}  // namespace

// Transforms the mirrored top-level image once, then for each smaller level cuts out the low
// frequencies, filters them, transforms back and writes the surface. Level 0 is never written. A
// failure inside the level loop returns 0 with the earlier levels already filled.
int CreateFourierMipmapLevels(IDirectDraw7* directDraw, IDirect3DDevice7* device, const BITMAP* bitmap,
                              const BITMAP* alphaMap, IDirectDrawSurface7* surface, int order) {
    if (!surface || !bitmap || !directDraw || !device) {
        KovLog("CreateFourierMipmapLevels : Invalid parameters.\n");
        return 0;
    }
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    if (FAILED(surface->GetSurfaceDesc(&desc))) {
        KovLog("CreateFourierMipmapLevels : GetSurfaceDesc() failed.\n");
        return 0;
    }
    if (!(desc.dwFlags & DDSD_WIDTH) || !(desc.dwFlags & DDSD_HEIGHT)) {
        KovLog("CreateFourierMipmapLevels : Texture size must be specified.\n");
        return 0;
    }
    if (desc.dwWidth != desc.dwHeight) {
        KovLog("CreateFourierMipmapLevels : Mipmapping require SQUARE textures.\n");
        return 0;
    }
    const DWORD size = desc.dwWidth;
    // Memory grows with the square of the size: at 2048 the grid is 4096 x 4096 floats, 64 MiB for
    // each plane of the top spectrum alone.
    if (size > 2048) {
        KovLog("CreateFourierMipmapLevels : Texture size too large.\n");
        return 0;
    }
    // A 1 x 1 texture has nothing to generate, yet the result is 0, the same as for a failure.
    if (size == 1) {
        KovLog("CreateFourierMipmapLevels : No mipmap level needed for a texture size of 1\n");
        return 0;
    }
    if (size == 0 || (size & (size - 1)) != 0) {
        KovLog("CreateFourierMipmapLevels : Texture size is not a power of 2\n");
        return 0;
    }
    const LONG n0 = (LONG)size, m = 2 * n0;
    // The bitmaps are read as N x N pictures: anything smaller would be read past its end.
    auto fits = [&](const BITMAP* b) {
        // Larger bitmaps are accepted but not scaled: only their first N stored rows and first N
        // columns are used.
        return b->bmBits && b->bmWidth >= n0 && b->bmHeight >= n0 && b->bmWidthBytes >= 3 * n0;
    };
    if (!fits(bitmap) || (alphaMap && !fits(alphaMap))) {
        KovLog("CreateFourierMipmapLevels : Invalid parameters.\n");
        return 0;
    }
    const Packing packing = PackingOf(desc.ddpfPixelFormat, alphaMap != nullptr);

    std::vector<Plane> top, levelPlanes;
    try {
        top.resize(alphaMap ? 4 : 3);
        levelPlanes.resize(top.size());
        for (Plane& p : top) p.Allocate((size_t)m);
        for (Plane& p : levelPlanes) p.Allocate((size_t)n0);  // the largest level's S = N
    } catch (const std::bad_alloc&) {
        KovLog("CreateFourierMipmapLevels : Not enough memory\n");
        return 0;
    }
    for (int c = 0; c < 3; ++c) BuildGrid(bitmap, 2 - c, n0, top[c]);
    if (alphaMap) BuildGrid(alphaMap, 2, n0, top[3]);
    KovLog("Generating mipmap level : 0");
    KovLog(".");
    for (Plane& p : top) RealFFT2D(p.data.get(), p.size, p.nyquist.get(), m, m, 1);
    KovLog(".");
    // The inverse does not normalise, so the gain depends only on the forward size and one factor
    // serves every level. A uniform 100 with m = 8 has a zero-frequency value of 6400, comes back
    // as 3200 at any level size, and 3200 / 32 is 100.
    const float scale = 1.0f / ((float)m * (float)m / 2.0f);

    IDirectDrawSurface7* current = surface;
    int levels = 0;
    while ((n0 >> (levels + 1)) > 0) ++levels;
    for (int t = 1; t <= levels; ++t) {
        const LONG n = n0 >> t, s = 2 * n;
        KovLog("%d", t);
        DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, {0}};
        IDirectDrawSurface7* level = nullptr;
        if (FAILED(current->GetAttachedSurface(&caps, &level)) || !level) {
            KovLog("CreateFourierMipmapLevels : Failed to get mipmap level %d.\n", t);
            ReleaseIfHeld(current, surface);
            return 0;
        }
        // The previous level is released only now because the next one had to be fetched through
        // it.
        ReleaseIfHeld(current, surface);
        current = level;

        std::vector<Plane>& planes = levelPlanes;
        for (size_t c = 0; c < top.size(); ++c) CutSpectrum(top[c], m, n, planes[c]);
        KovLog(".");
        // The cutoff is relative to the level's own grid, so the response reaches zero at its
        // highest frequency, 0.5. With order 2, a frequency of 0.25 keeps 1 - 0.0625 / 0.25 =
        // 0.75. Orders below 2 change nothing.
        if (order != 0)
            for (Plane& p : planes) ApplyLowPassFilter(p.data.get(), p.nyquist.get(), (unsigned)s, 0.5f, order);
        KovLog(".");
        // The count is s * s rather than p.size, since RealFFT2D returns without transforming when
        // the count differs from rows times columns.
        for (Plane& p : planes) RealFFT2D(p.data.get(), (size_t)s * s, p.nyquist.get(), s, s, -1);
        KovLog(".");

        DDSURFACEDESC2 locked{};
        locked.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
        if (FAILED(level->Lock(nullptr, &locked, 0, nullptr))) {
            KovLog("CreateFourierMipmapLevels : Failed to lock texture surface\n");
            ReleaseIfHeld(current, surface);
            return 0;
        }
        bool written = WriteLevel(locked, planes, n, scale, packing);
        // Unlocking comes before the result is tested so that an unsupported pixel size does not
        // leave the surface locked.
        level->Unlock(nullptr);
        if (!written) {
            KovLog("CreateFourierMipmapLevels : Unknown pixel format\n");
            ReleaseIfHeld(current, surface);
            return 0;
        }
        KovLog(".");
    }
    ReleaseIfHeld(current, surface);
    KovLog("\n");
    return 1;
}

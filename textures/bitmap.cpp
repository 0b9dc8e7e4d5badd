// Bitmap acquisition: loading a BMP by name, converting indexed images to
// 24 bits, resampling to the size asked for, and the media file search.
#include "textures/bitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bmp_file.h"
#include "platform/ddraw.h"
#include "platform/win32.h"
#include "textures/log.h"

namespace {

// Turns a BMP known by name into a malloc'd block of 24-bit texels at the size the caller wants.
// GetRGBBitmapFromBMP drives the work: FindImage looks in the program's resources and then along
// the media path, indexed pictures are expanded through their palette, and FillFrom copies or
// resamples the result. ResizeBitmap picks one of four routines by whether each axis shrinks or
// grows, and these share the span and line helpers at the top. Failures are logged and reported as
// 0, except in FindMediaFile, where 0 means found. WhyNotLoaded runs only after a failed load, to
// word the log line.
constexpr size_t kPathSize = 256;

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, but 96 & 95 is
// 64. The sign test comes first, so zero and negative sizes are refused.
bool IsPowerOfTwo(LONG v) { return v > 0 && (v & (v - 1)) == 0; }

// Valid for 24-bit bitmaps only. Rows are bmWidthBytes apart, padding included, and the widening
// to size_t comes before the multiplication so that the offset is not computed in LONG.
// Coordinates are not checked here.
const BYTE* Texel(const BITMAP* b, LONG x, LONG y) {
    return static_cast<const BYTE*>(b->bmBits) + (size_t)y * b->bmWidthBytes + 3 * (size_t)x;
}

BYTE* Texel(BITMAP* b, LONG x, LONG y) {
    return static_cast<BYTE*>(b->bmBits) + (size_t)y * b->bmWidthBytes + 3 * (size_t)x;
}

// ---- ResizeBitmap building blocks -------------------------------------------

// The source texels [start, start + length) that destination index k averages
// on a reduced axis. The running sum advances one index per call.
struct ReduceSpans {
    // Source length over destination length, at least 1 on a reduced axis.
    float ratio;
    LONG sourceLength;
    float sum = 0.0f;
    // Must be called with k = 0, 1, 2, ... on a fresh object, because the length comes from the
    // running sum. Reducing 5 texels to 2 gives ratio 2.5: k = 0 yields start 0, length 2, and k =
    // 1 yields start 2, length 5 - 2 = 3, so the five texels are covered once.
    void Next(LONG k, LONG& start, LONG& length) {
        start = (LONG)((float)k * ratio);
        length = (LONG)(sum + ratio) - (LONG)sum;
        sum += ratio;
        // Rounding must not reach past the source.
        start = std::min(start, sourceLength - 1);
        // Relies on start being limited already: the upper bound is then at least 1, as clamp
        // requires. The lower bound of 1 keeps BlockAverage from dividing by zero.
        length = std::clamp<LONG>(length, 1, sourceLength - start);
    }
};

// Destination indices [first, last] covered by source cell i on an enlarged
// axis (source s, destination d). A source of one texel has one cell over
// the whole destination, both of its ends being that texel.
void EnlargeSpan(LONG i, LONG s, LONG d, LONG& first, LONG& count) {
    // Handled apart because the divisions below are by s - 1.
    if (s == 1) {
        first = 0;
        count = d;
        return;
    }
    // For s = 3 and d = 8 the step is 3.5: cell 0 covers indices 0 to 3 and cell 1 covers 3 to 7.
    // Neighbouring cells meet on the index of the source texel they share, which the later cell
    // writes again.
    float step = (float)(d - 1) / (float)(s - 1);
    first = (LONG)((float)i * step);
    // Integer arithmetic makes the final cell, i = s - 2, end exactly on d - 1, so no destination
    // texel is left unwritten at the edge.
    LONG last = ((i + 1) * (d - 1)) / (s - 1);
    count = last - first + 1;
}

// A cell lies between two adjacent source texels, hence one fewer than the texels.
LONG Cells(LONG s) { return s == 1 ? 1 : s - 1; }
// The limit matters for a one-texel axis, where the far end of the cell is texel 0 again.
LONG Next(LONG i, LONG s) { return std::min(i + 1, s - 1); }

// Per-channel average of a block, sum times the reciprocal of the count.
void BlockAverage(const BITMAP* src, LONG x0, LONG w, LONG y0, LONG h, float out[3]) {
    double sum[3] = {0, 0, 0};
    for (LONG y = y0; y < y0 + h; ++y)
        for (LONG x = x0; x < x0 + w; ++x) {
            const BYTE* t = Texel(src, x, y);
            for (int c = 0; c < 3; ++c) sum[c] += t[c];
        }
    double reciprocal = 1.0 / ((double)w * h);
    // The average is cut to a whole number, so 1 and 2 average to 1. Line therefore starts from
    // whole colours.
    for (int c = 0; c < 3; ++c) out[c] = (float)(LONG)(sum[c] * reciprocal);
}

// Writes n texels from colour a to colour b, stepping (dx, dy) each texel.
void Line(BITMAP* dst, LONG x, LONG y, LONG dx, LONG dy, LONG n, const float a[3], const float b[3]) {
    // A single texel keeps a zero step, which avoids dividing by n - 1 = 0, and simply takes
    // colour a.
    float delta[3] = {0, 0, 0};
    if (n > 1) {
        float reciprocal = 1.0f / (float)(n - 1);
        for (int c = 0; c < 3; ++c) delta[c] = (b[c] - a[c]) * reciprocal;
    }
    float v[3] = {a[0], a[1], a[2]};
    for (LONG j = 0; j < n; ++j) {
        BYTE* t = Texel(dst, x + j * dx, y + j * dy);
        for (int c = 0; c < 3; ++c) {
            // Only the stored byte is truncated; v keeps its fraction, so the loss does not add
            // up. From 0 to 10 over 5 texels the step is 2.5 and the bytes are 0, 2, 5, 7, 10.
            t[c] = (BYTE)(LONG)v[c];
            v[c] += delta[c];
        }
    }
}

void ReduceBoth(const BITMAP* src, BITMAP* dst, float xr, float yr) {
    ReduceSpans rows{yr, src->bmHeight};
    for (LONG y = 0; y < dst->bmHeight; ++y) {
        LONG y0, h;
        rows.Next(y, y0, h);
        // The column spans start afresh for each row, since their running sum belongs to one pass
        // across; the row spans live through the whole picture.
        ReduceSpans cols{xr, src->bmWidth};
        for (LONG x = 0; x < dst->bmWidth; ++x) {
            LONG x0, w;
            cols.Next(x, x0, w);
            float avg[3];
            BlockAverage(src, x0, w, y0, h, avg);
            BYTE* t = Texel(dst, x, y);
            for (int c = 0; c < 3; ++c) t[c] = (BYTE)avg[c];
        }
    }
}

// Bilinear: within a cell the colours of the left and right edges are stepped downwards between
// the corner texels, and Line blends across from one edge to the other. Source cells drive the
// loops, so destination texels on shared borders are written more than once.
void EnlargeBoth(const BITMAP* src, BITMAP* dst) {
    const LONG sw = src->bmWidth, sh = src->bmHeight, dw = dst->bmWidth, dh = dst->bmHeight;
    for (LONG j = 0; j < Cells(sh); ++j) {
        LONG y0, n;
        EnlargeSpan(j, sh, dh, y0, n);
        for (LONG i = 0; i < Cells(sw); ++i) {
            LONG x0, m;
            EnlargeSpan(i, sw, dw, x0, m);
            const BYTE* c00 = Texel(src, i, j);
            const BYTE* c10 = Texel(src, Next(i, sw), j);
            const BYTE* c01 = Texel(src, i, Next(j, sh));
            const BYTE* c11 = Texel(src, Next(i, sw), Next(j, sh));
            float left[3], right[3], stepLeft[3] = {0, 0, 0}, stepRight[3] = {0, 0, 0};
            // A cell one row high has no step down, and n - 1 would be zero.
            float reciprocal = n > 1 ? 1.0f / (float)(n - 1) : 0.0f;
            for (int c = 0; c < 3; ++c) {
                left[c] = c00[c];
                right[c] = c10[c];
                stepLeft[c] = (float)(c01[c] - c00[c]) * reciprocal;
                stepRight[c] = (float)(c11[c] - c10[c]) * reciprocal;
            }
            for (LONG q = 0; q < n; ++q) {
                Line(dst, x0, y0 + q, 1, 0, m, left, right);
                for (int c = 0; c < 3; ++c) {
                    left[c] += stepLeft[c];
                    right[c] += stepRight[c];
                }
            }
        }
    }
}

// Horizontal axis reduced, vertical enlarged.
void ReduceAcrossEnlargeDown(const BITMAP* src, BITMAP* dst, float xr) {
    // Columns are the outer loop because Next must advance once per destination column, while the
    // cells down that column reuse the same source span.
    ReduceSpans cols{xr, src->bmWidth};
    for (LONG x = 0; x < dst->bmWidth; ++x) {
        LONG x0, w;
        cols.Next(x, x0, w);
        for (LONG j = 0; j < Cells(src->bmHeight); ++j) {
            float a[3], b[3];
            // Blocks one row high: the span is averaged in row j and in the row below, and the
            // line runs down between the two averages.
            BlockAverage(src, x0, w, j, 1, a);
            BlockAverage(src, x0, w, Next(j, src->bmHeight), 1, b);
            LONG y0, n;
            EnlargeSpan(j, src->bmHeight, dst->bmHeight, y0, n);
            Line(dst, x, y0, 0, 1, n, a, b);
        }
    }
}

// Horizontal axis enlarged, vertical reduced.
void EnlargeAcrossReduceDown(const BITMAP* src, BITMAP* dst, float yr) {
    // The same scheme with the axes exchanged: the span of rows is fixed per destination row, and
    // blocks one column wide supply the two ends of the horizontal line.
    ReduceSpans rows{yr, src->bmHeight};
    for (LONG y = 0; y < dst->bmHeight; ++y) {
        LONG y0, h;
        rows.Next(y, y0, h);
        for (LONG i = 0; i < Cells(src->bmWidth); ++i) {
            float a[3], b[3];
            BlockAverage(src, i, 1, y0, h, a);
            BlockAverage(src, Next(i, src->bmWidth), 1, y0, h, b);
            LONG x0, m;
            EnlargeSpan(i, src->bmWidth, dst->bmWidth, x0, m);
            Line(dst, x0, y, 1, 0, m, a, b);
        }
    }
}

// Frees a bitmap's block and forgets it.
void FreeBits(BITMAP* b) {
    std::free(b->bmBits);
    // GetRGBBitmapFromBMP calls this on the caller's bitmap when filling fails, so the caller is
    // left with a null pointer and not a dangling one.
    b->bmBits = nullptr;
}

}  // namespace

// Tests that the file opens for reading, so one that exists but may not be read counts as absent.
int FileExists(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}

// The order sets the precedence: the name as given, the D3DPATH folder, then two places under the
// samples folder from the registry. The path buffer must hold kPathSize bytes.
HRESULT FindMediaFile(const char* name, const char* subfolder, char* path) {
    // Tries one candidate; one that does not fit the buffer is passed over.
    auto tryPath = [&](auto... parts) {
        char candidate[kPathSize];
        int n = std::snprintf(candidate, sizeof candidate, parts...);
        // snprintf returns the length without the terminator, so 255 characters fit and 256 do
        // not.
        if (n < 0 || (size_t)n >= sizeof candidate) return false;
        // Copied before the existence test, so after a failure path still holds the last candidate
        // that fitted. The extra byte is the terminator.
        std::memcpy(path, candidate, (size_t)n + 1);
        return FileExists(path) == 1;
    };
    if (tryPath("%s", name)) return 0;
    if (const char* d3dPath = std::getenv("D3DPATH"))
        if (tryPath("%s/%s", d3dPath, name)) return 0;

    HKEY key = nullptr;
    char samples[512];
    DWORD size = sizeof samples;
    DWORD type = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return DDERR_NOTFOUND;
    LONG read = RegQueryValueExA(key, "DXSDK Samples Path", nullptr, &type, (LPBYTE)samples, &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return DDERR_NOTFOUND;
    // Ends the text even when the registry value fills the whole buffer.
    samples[sizeof samples - 1] = '\0';
    if (tryPath("%s/D3DIM/Media/%s", samples, name)) return 0;
    // No slash between the last two parts: subfolder must bring its own, as "MEDIA/" does.
    if (tryPath("%s/%s%s", samples, subfolder, name)) return 0;
    return DDERR_NOTFOUND;
}

int PaletteFromBitmap(HBITMAP image, PALETTEENTRY* palette) {
    BITMAP bm{};
    GetObjectA(image, sizeof bm, &bm);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        KovLog("PaletteFromBitmap : CreateCompatibleDC() failed\n");
        return 0;
    }
    // GetDIBColorTable reads the table of the DIB section selected into the DC, so the image has
    // to go in first.
    HGDIOBJ previous = SelectObject(dc, image);
    if (!previous) {
        KovLog("PaletteFromBitmap : SelectObject() failed\n");
        DeleteDC(dc);
        return 0;
    }
    RGBQUAD table[256];
    UINT count;
    if (bm.bmBitsPixel == 4) {
        count = GetDIBColorTable(dc, 0, 16, table);
        // A short table is only logged. Entries beyond count are not written below, so the
        // caller's array should be initialised, as GetRGBBitmapFromBMP does with zeros.
        if (count != 16) KovLog("PaletteFromBitmap : nColors should have been 16\n");
    } else {
        count = GetDIBColorTable(dc, 0, 256, table);
    }
    // The image goes back out of the DC before the DC goes, so that the
    // caller can delete it.
    SelectObject(dc, previous);
    if (count == 0) {
        KovLog("PaletteFromBitmap : GetDIBColorTable() failed\n");
        DeleteDC(dc);
        return 0;
    }
    DeleteDC(dc);
    for (UINT i = 0; i < count; ++i) palette[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    return 1;
}

int CopyPALBitmapToRGBBitmap(const BITMAP* source, const PALETTEENTRY* palette, BITMAP* destination) {
    for (LONG y = 0; y < source->bmHeight; ++y) {
        const BYTE* row = static_cast<const BYTE*>(source->bmBits) + (size_t)y * source->bmWidthBytes;
        for (LONG x = 0; x < source->bmWidth; ++x) {
            // Two 4-bit pixels share a byte, the left one in the high half: 0x3A gives index 3 for
            // even x and 10 for odd x. An 8-bit index can reach 255, so the palette then needs 256
            // entries.
            BYTE index = source->bmBitsPixel == 4 ? ((x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4) : row[x];
            BYTE* t = Texel(destination, x, y);
            t[0] = palette[index].peBlue;
            t[1] = palette[index].peGreen;
            t[2] = palette[index].peRed;
        }
    }
    return 1;
}

int ResizeBitmap(const BITMAP* source, BITMAP* destination) {
    if (!source || !destination) {
        KovLog("ResizeBitmap : NULL parameters\n");
        return 0;
    }
    // Besides null blocks, this keeps zero sizes away from the ratio divisions below.
    if (!source->bmWidth || !source->bmHeight || !source->bmBitsPixel || !destination->bmWidth ||
        !destination->bmHeight || !destination->bmBitsPixel || source->bmWidth < 0 || source->bmHeight < 0 ||
        destination->bmWidth < 0 || destination->bmHeight < 0 || !source->bmBits || !destination->bmBits) {
        KovLog("ResizeBitmap : Bad parameters\n");
        return 0;
    }
    if (source->bmType != destination->bmType || source->bmPlanes != destination->bmPlanes ||
        source->bmBitsPixel != destination->bmBitsPixel) {
        KovLog("ResizeBitmap : Different types for Source and Destination Bitmap\n");
        return 0;
    }
    if (source->bmBitsPixel != 24) {
        KovLog("ResizeBitmap : Bitmap color depth must be 24 bpp\n");
        return 0;
    }
    float xr = (float)source->bmWidth / (float)destination->bmWidth;
    float yr = (float)source->bmHeight / (float)destination->bmHeight;
    // An unchanged axis has ratio 1 and counts as reduced, with spans of one texel. Going from 256
    // x 32 to 64 x 64 gives ratios 4 and 0.5, so the width is averaged and the height
    // interpolated.
    bool reduceX = xr >= 1.0f, reduceY = yr >= 1.0f;
    if (reduceX && reduceY)
        ReduceBoth(source, destination, xr, yr);
    else if (!reduceX && !reduceY)
        EnlargeBoth(source, destination);
    else if (reduceX)
        ReduceAcrossEnlargeDown(source, destination, xr);
    else
        EnlargeAcrossReduceDown(source, destination, yr);
    return 1;
}

namespace {

HBITMAP FindImage(const char* name) {
    HANDLE image = LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (image) return image;
    char path[kPathSize] = "";
    // The result is not checked: if nothing was found, path names no readable file and the load
    // below returns null.
    FindMediaFile(name, "MEDIA/", path);
    return LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE);
}

// Why an image that LoadImageA did not give could not be had: the reader's
// reason when a resource or file of that name exists but is no readable BMP
// (truncated, a pixel offset past the end, zero planes, an impossible
// height, ...), or an empty text when nothing of that name exists.
std::string WhyNotLoaded(const char* name) {
    // Searches in the same order as FindImage, so the reason concerns the image that failed to
    // load.
    std::vector<uint8_t> bytes;
    HMODULE module = GetModuleHandleA(nullptr);
    if (HRSRC resource = FindResourceA(module, name, RT_BITMAP)) {
        HGLOBAL loaded = LoadResource(module, resource);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        if (!data) return "its resource cannot be loaded";
        const auto* first = static_cast<const uint8_t*>(data);
        bytes.assign(first, first + SizeofResource(module, resource));
    } else {
        char path[kPathSize] = "";
        if (FindMediaFile(name, "MEDIA/", path) != 0) return "";
        FILE* file = std::fopen(path, "rb");
        if (!file) return "";
        uint8_t buffer[65536];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            bytes.insert(bytes.end(), buffer, buffer + got);
            // Bounds the memory spent on a huge file, while what is kept is still longer than
            // kMaxReaderBytes.
            if (bytes.size() > zg::bmp::kMaxReaderBytes + 65536) break;
        }
        std::fclose(file);
    }
    const std::string refusal = zg::bmp::ReaderRefusal(bytes.data(), bytes.size());
    // An empty text would tell the caller that nothing of that name exists, so a image the reader
    // accepts gets a general reason.
    return refusal.empty() ? "it cannot be loaded" : refusal;
}

// Fills the caller's block from a 24-bit picture: a copy at equal size,
// else a resampling.
bool FillFrom(const BITMAP& picture, BITMAP* bitmap) {
    // Rows are copied one at a time because the two blocks have their own strides.
    if (picture.bmWidth == bitmap->bmWidth && picture.bmHeight == bitmap->bmHeight) {
        for (LONG y = 0; y < bitmap->bmHeight; ++y)
            std::memcpy(static_cast<BYTE*>(bitmap->bmBits) + (size_t)y * bitmap->bmWidthBytes,
                        static_cast<const BYTE*>(picture.bmBits) + (size_t)y * picture.bmWidthBytes,
                        (size_t)bitmap->bmWidthBytes);
        return true;
    }
    if (!ResizeBitmap(&picture, bitmap)) {
        KovLog("GetRGBBitmapFromBMP : ResizeBitmap() failed\n");
        return false;
    }
    return true;
}

}  // namespace

int GetRGBBitmapFromBMP(const char* name, BITMAP* bitmap, PALETTEENTRY* palette, int* nColors) {
    if (!name || !bitmap || (palette && !nColors)) {
        KovLog("GetRGBBitmapFromBMP : Bad parameters\n");
        return 0;
    }
    // Zero passes and is replaced by the image's own size further down, after this test, so an
    // image loaded at its own size need not be a power of two.
    if ((bitmap->bmWidth != 0 && !IsPowerOfTwo(bitmap->bmWidth)) ||
        (bitmap->bmHeight != 0 && !IsPowerOfTwo(bitmap->bmHeight))) {
        KovLog("GetRGBBitmapFromBMP : Texture dimensions must be a power of two\n");
        return 0;
    }
    HBITMAP image = FindImage(name);
    if (!image) {
        const std::string why = WhyNotLoaded(name);
        if (why.empty()) KovLog("GetRGBBitmapFromBMP : File %s not found\n", name);
        else KovLog("GetRGBBitmapFromBMP : File %s is not a readable BMP: %s\n", name, why.c_str());
        return 0;
    }
    BITMAP picture{};
    // picture.bmBits points into the DIB section, so image must stay undeleted until the texels
    // have been copied.
    GetObjectA(image, sizeof picture, &picture);
    PALETTEENTRY local[256] = {};
    const int depth = picture.bmBitsPixel;
    if (depth == 4 || depth == 8) {
        if (!PaletteFromBitmap(image, local)) {
            KovLog("GetRGBBitmapFromBMP : PaletteFromBitmap() failed\n");
            DeleteObject(image);
            return 0;
        }
    } else if (depth != 24) {
        KovLog("GetRGBBitmapFromBMP : %d bpp bitmaps not supported\n", depth);
        DeleteObject(image);
        return 0;
    }
    if (bitmap->bmWidth == 0) bitmap->bmWidth = picture.bmWidth;
    if (bitmap->bmHeight == 0) bitmap->bmHeight = picture.bmHeight;
    // Checked after the zeros are replaced, so it also limits the image's own size. The largest
    // block is then 6144 x 2048 = 12,582,912 bytes.
    if (bitmap->bmWidth > KOVTEXTURE_MAX_BITMAP_SIZE || bitmap->bmHeight > KOVTEXTURE_MAX_BITMAP_SIZE) {
        KovLog("GetRGBBitmapFromBMP : Requested size is too large (%d * %d)\n", (int)bitmap->bmWidth,
               (int)bitmap->bmHeight);
        DeleteObject(image);
        return 0;
    }
    bitmap->bmWidthBytes = RGBBitmapRowBytes(bitmap->bmWidth);
    // bmType and bmPlanes stay as the caller set them. ResizeBitmap compares them with the
    // picture's, so they must match whenever resampling is needed.
    bitmap->bmBitsPixel = 24;
    bitmap->bmBits = std::malloc((size_t)bitmap->bmWidthBytes * bitmap->bmHeight);
    if (!bitmap->bmBits) {
        KovLog("GetRGBBitmapFromBMP : Not enough memory\n");
        DeleteObject(image);
        return 0;
    }

    bool filled;
    if (depth == 24) {
        filled = FillFrom(picture, bitmap);
    } else {
        // Indexed pictures are expanded at their own size first, because ResizeBitmap averages
        // colours and palette indices cannot be averaged.
        BITMAP rgb{0, picture.bmWidth, picture.bmHeight, RGBBitmapRowBytes(picture.bmWidth), picture.bmPlanes, 24,
                   nullptr};
        rgb.bmBits = std::malloc((size_t)rgb.bmWidthBytes * rgb.bmHeight);
        if (!rgb.bmBits) {
            KovLog("GetRGBBitmapFromBMP : Not enough memory\n");
            filled = false;
        } else {
            CopyPALBitmapToRGBBitmap(&picture, local, &rgb);
            filled = FillFrom(rgb, bitmap);
            FreeBits(&rgb);
        }
    }
    if (!filled) {
        FreeBits(bitmap);
        DeleteObject(image);
        return 0;
    }
    if (palette) {
        *nColors = depth == 4 ? 16 : depth == 8 ? 256 : 0;
        // Copies 16 or 256 entries; for a 24-bit image the count is 0 and the caller's palette is
        // left alone.
        std::copy(local, local + *nColors, palette);
    }
    DeleteObject(image);
    return 1;
}

// Dithering towards 16-bit formats, colour quantisation by splitting the box
// of largest squared error along its main axis, and palette mapping with
// clamped error diffusion through cached per-cell candidate lists.
#include "textures/dither.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "textures/formats.h"
#include "textures/log.h"

namespace {

// Reworks 24-bit blue-green-red bitmaps in system memory for targets with fewer colours. One path
// spreads each texel's truncation error over its neighbours in place and leaves the truncation
// itself to whoever writes the surface. The other takes two calls: ColourQuantizer fills a
// palette, then MapBitmapToPalette turns the texels into indices into it, diffusing the error as
// it goes. The calls share no state, so the caller carries the palette and its entry count from
// one to the other. Rows here are padded to a multiple of four bytes, so a width of 5 takes 16
// bytes, not 15.
LONG RowBytes(LONG width) { return (3 * width + 3) & ~3; }

// The quantisation error of one channel: the value minus the middle of the
// interval the writer's truncation maps it into.
int Error(int v, int bits) {
    switch (bits) {
        case 6: return v - ((v & 0xFC) | 2);
        case 5: return v - ((v & 0xF8) | 4);
        case 4: return v - ((v & 0xF0) | 8);
        default: return 0;
    }
}

}  // namespace

void DitherBitmap(int width, int height, const DDPIXELFORMAT* pixelFormat, BYTE* colour, BYTE* alpha) {
    if (width == 1 || height == 1) return;
    if (width < 1 || height < 1 || !pixelFormat || !colour) return;
    BYTE r = 0, g = 0, b = 0, a = 0;
    GetPixelFormatInfo(pixelFormat, &r, &g, &b, &a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
    // Alpha is not tested here, so 1555 passes as well as 555 and 565.
    const bool sixteen = r == 5 && (g == 5 || g == 6) && b == 5;
    const bool fourFour = r == 4 && g == 4 && b == 4 && a == 4;
    if (!sixteen && !fourFour) {
        KovLog("DitherBitmap : Texture format not supported\n");
        return;
    }
    // Bits per channel in the order blue, green, red, alpha; alpha keeps its
    // value in the 16-bit formats (error 0).
    const int bits[4] = {b, g, r, fourFour ? 4 : 0};
    const int channels = alpha ? 4 : 3;
    // Four running errors per column: each holds what the row above left for that texel until it
    // is read, then what this texel leaves for the row below.
    std::vector<int> cells(4 * (size_t)width, 0);
    // Both arrays live outside the loops and are not cleared between rows, so what the last texel
    // of a row passes on reaches the start of the next one.
    int carry[4] = {0, 0, 0, 0}, remainder[4] = {0, 0, 0, 0};
    const LONG rowBytes = RowBytes(width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            BYTE* texel[4];
            texel[0] = colour + (size_t)y * rowBytes + 3 * (size_t)x;
            texel[1] = texel[0] + 1;
            texel[2] = texel[0] + 2;
            // The alpha bitmap has the same 24-bit layout as the colour bitmap, and its value is
            // read from the third byte of each texel.
            texel[3] = alpha ? alpha + (size_t)y * rowBytes + 3 * (size_t)x + 2 : nullptr;
            for (int ch = 0; ch < channels; ++ch) {
                int& cell = cells[4 * (size_t)x + ch];
                // Clamping comes before the error is taken, so the error belongs to the byte
                // really stored. That byte is the adjusted value at full 8 bits, not yet a
                // truncated one.
                int v = std::clamp(*texel[ch] + cell + carry[ch], 0, 255);
                *texel[ch] = (BYTE)v;
                int e = Error(v, bits[ch]);
                // Three eighths of the error, rounded to nearest; the arithmetic shift handles
                // negative errors too. An error of 7 gives 25 >> 3 = 3, and -4 gives -8 >> 3 = -1.
                int c = (3 * e + 4) >> 3;
                // The cell was already read for this texel, so it can now collect for the row
                // below: this texel's share plus the remainder its left neighbour sends
                // diagonally. The remainder must be used before the next line replaces it.
                cell = remainder[ch] + c;
                // What the right and lower shares leave over goes below right, so nothing is lost
                // to rounding: an error of 7 splits into 3, 3 and 1.
                remainder[ch] = e - 2 * c;
                carry[ch] = c;
            }
        }
}

// ---- colour quantiser -------------------------------------------------------

namespace {

// One texel of the source. The key is scratch space that SplitBox rewrites for each box it sorts.
struct ColourRecord {
    BYTE red, green, blue;
    float key;
};

// A box is a contiguous run of records. Splitting reorders records only inside the box's own run,
// so the other boxes' ranges stay valid. The score is the squared error around the mean, and an
// empty box scores 0.
struct Box {
    size_t first, count;
    float score;
    int parent;  // the box split to make this one (-1 for box 0)
};

// Squared error of a run of records around its mean, in double precision.
double Sse(double sumSquares, double sr, double sg, double sb, size_t count) {
    // Avoids dividing by zero for an empty part. For other runs the sums suffice: red values 0 and
    // 10 give 100 - 10 * 10 / 2 = 50, the same as 25 + 25.
    if (count == 0) return 0.0;
    double n = (double)count;
    return sumSquares - sr * sr / n - sg * sg / n - sb * sb / n;
}

int CompareKeys(const void* a, const void* b) {
    float ka = static_cast<const ColourRecord*>(a)->key, kb = static_cast<const ColourRecord*>(b)->key;
    // Compares instead of subtracting, since a key difference below 1 would become 0 when
    // converted to int.
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// Sorts a box along the main axis of its colours and splits it where the two
// parts' squared errors add up least; returns the first part's size.
size_t SplitBox(ColourRecord* r, size_t n, double& firstSse, double& secondSse) {
    double sum[3] = {0, 0, 0}, srg = 0, srb = 0, sgg = 0, srr = 0;
    float sbg = 0, sbb = 0;  // these two sums run in single precision
    for (size_t i = 0; i < n; ++i) {
        double red = r[i].red, green = r[i].green, blue = r[i].blue;
        sum[0] += red, sum[1] += green, sum[2] += blue;
        srr += red * red, srg += red * green, srb += red * blue, sgg += green * green;
        sbg += (float)(blue * green);
        sbb += (float)(blue * blue);
    }
    // Needs at least one record. The caller keeps to this because an empty box scores 0 and a top
    // score of 0 ends its loop.
    const double inv = 1.0 / (double)n;
    const float mean[3] = {(float)(sum[0] * inv), (float)(sum[1] * inv), (float)(sum[2] * inv)};
    // Covariance as the mean of the products minus the product of the means.
    auto cov = [&](double s, int a, int b) { return (float)(s * inv - (double)mean[a] * mean[b]); };
    const float covariance[3][3] = {{cov(srr, 0, 0), cov(srg, 0, 1), cov(srb, 0, 2)},
                                    {cov(srg, 0, 1), cov(sgg, 1, 1), cov(sbg, 1, 2)},
                                    {cov(srb, 0, 2), cov(sbg, 1, 2), cov(sbb, 2, 2)}};
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (covariance[c][c] > covariance[axis][axis]) axis = c;
    // The covariance row of the channel that varies most stands in for the main axis, which saves
    // an eigenvector computation. Projecting the colours onto it gives the sort keys.
    const float* d = covariance[axis];
    for (size_t i = 0; i < n; ++i)
        r[i].key = (float)((double)r[i].blue * d[2] + (double)r[i].red * d[0] + (double)r[i].green * d[1]);
    std::qsort(r, n, sizeof(ColourRecord), CompareKeys);

    // Prefix sums make every split's cost one step.
    double total[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        total[0] += r[i].red, total[1] += r[i].green, total[2] += r[i].blue;
        total[3] += (double)r[i].red * r[i].red + (double)r[i].green * r[i].green + (double)r[i].blue * r[i].blue;
    }
    double head[4] = {0, 0, 0, 0};
    size_t best = 1;
    double bestCost = 0, bestFirst = 0, bestSecond = 0;
    // Tries each size of the first part from 1 to n - 1. With a single record the bound is still
    // 1, so the second part comes out empty with error 0.
    for (size_t f = 1; f <= std::max<size_t>(n - 1, 1); ++f) {
        const ColourRecord& c = r[f - 1];
        head[0] += c.red, head[1] += c.green, head[2] += c.blue;
        head[3] += (double)c.red * c.red + (double)c.green * c.green + (double)c.blue * c.blue;
        double first = Sse(head[3], head[0], head[1], head[2], f);
        double second = Sse(total[3] - head[3], total[0] - head[0], total[1] - head[1], total[2] - head[2], n - f);
        // The first size seeds the minimum, and the strict comparison keeps the smaller first part
        // on a tie. Sorted reds 0, 1 and 10 cost 40.5 when split after one record and 0.5 after
        // two, so the result is 2.
        if (f == 1 || first + second < bestCost) {
            best = f, bestCost = first + second, bestFirst = first, bestSecond = second;
        }
    }
    firstSse = bestFirst;
    secondSse = bestSecond;
    return best;
}

}  // namespace

int ColourQuantizer(const BITMAP* bitmap, int colours, PALETTEENTRY* palette) {
    if (!bitmap || !palette || colours < 1) {
        KovLog("ColourQuantizer : Bad parameters\n");
        return 0;
    }
    if (bitmap->bmWidth <= 0 || bitmap->bmHeight <= 0 || !bitmap->bmBits) {
        KovLog("ColourQuantizer : Source Bitmap not set up correctly\n");
        return 0;
    }
    // Palette indices are stored in single bytes, so more than 256 entries could not be addressed.
    colours = std::min(colours, 256);
    const size_t count = (size_t)bitmap->bmWidth * bitmap->bmHeight;
    auto* records = static_cast<ColourRecord*>(std::malloc(count * sizeof(ColourRecord)));
    if (!records) {
        KovLog("ColourQuantizer : Not enough memory\n");
        return 0;
    }
    size_t k = 0;
    for (LONG y = 0; y < bitmap->bmHeight; ++y) {
        const BYTE* row = static_cast<const BYTE*>(bitmap->bmBits) + (size_t)y * bitmap->bmWidthBytes;
        for (LONG x = 0; x < bitmap->bmWidth; ++x, ++k) records[k] = {row[3 * x + 2], row[3 * x + 1], row[3 * x], 0.0f};
    }

    // The starting score is a placeholder: being non-zero, it gets the first box split without its
    // error being computed. A bitmap of one colour therefore still yields two equal entries when
    // two or more are requested.
    std::vector<Box> boxes{{0, count, 1.0f, -1}};
    while ((int)boxes.size() < colours) {
        size_t chosen = 0;
        for (size_t i = 1; i < boxes.size(); ++i)
            if (boxes[i].score > boxes[chosen].score) chosen = i;
        // The highest score is 0, so no further split is worthwhile and the palette stays smaller
        // than requested.
        if (boxes[chosen].score == 0.0f) break;
        Box& box = boxes[chosen];
        double firstSse, secondSse;
        size_t f = SplitBox(records + box.first, box.count, firstSse, secondSse);
        // Must be built before the box's count is reduced below. A box at 10 with 5 records and f
        // = 2 leaves 2 records there and puts 3 at 12.
        Box second{box.first + f, box.count > f ? box.count - f : 0, (float)secondSse, (int)chosen};
        box.count = std::min(f, box.count);
        box.score = (float)firstSse;
        // This may move the vector's storage and invalidate the box reference, so the box has to
        // be updated first.
        boxes.push_back(second);
    }

    for (size_t i = 0; i < boxes.size(); ++i) {
        // An empty part (a box of one record split in two) repeats the colour
        // of the box it came from.
        const Box* box = &boxes[i];
        while (box->count == 0 && box->parent >= 0) box = &boxes[(size_t)box->parent];
        double sum[3] = {0, 0, 0};
        for (size_t r = box->first; r < box->first + box->count; ++r)
            sum[0] += records[r].red, sum[1] += records[r].green, sum[2] += records[r].blue;
        double n = (double)std::max<size_t>(box->count, 1);
        // Adding 0.5 rounds the mean to nearest, so 127.5 becomes 128. The peFlags byte is not
        // written.
        palette[i].peRed = (BYTE)(int)(sum[0] / n + 0.5);
        palette[i].peGreen = (BYTE)(int)(sum[1] / n + 0.5);
        palette[i].peBlue = (BYTE)(int)(sum[2] / n + 0.5);
    }
    std::free(records);
    return (int)boxes.size();
}

// ---- palette mapping --------------------------------------------------------

namespace {

struct Rgb {
    int r, g, b;
};

int SquaredDistance(const Rgb& a, const Rgb& b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// The palette entries that can be nearest to some colour of an 8 x 8 x 8
// cell: those closer to the cell than the best entry's farthest corner.
std::vector<BYTE> Candidates(const std::vector<Rgb>& palette, const Rgb& v) {
    // The bounds depend only on the upper five bits of each channel, so one list serves every
    // colour in the cell. A red of 77 gives the range 72 to 79.
    const Rgb lo{v.r & ~7, v.g & ~7, v.b & ~7}, hi{v.r | 7, v.g | 7, v.b | 7};
    auto farthest = [&](int c, int l, int h) { int d = std::max(c - l, h - c); return d * d; };
    auto nearest = [&](int c, int l, int h) { int d = c < l ? l - c : c > h ? c - h : 0; return d * d; };
    // Some entry lies within this distance of every colour in the cell, so an entry whose nearest
    // point is no closer can never beat it. For the range 72 to 79, a palette red of 100 has a
    // nearest distance of 21 and a farthest of 28.
    int threshold = INT_MAX;
    for (const Rgb& p : palette)
        threshold = std::min(threshold, farthest(p.r, lo.r, hi.r) + farthest(p.g, lo.g, hi.g) + farthest(p.b, lo.b, hi.b));
    std::vector<BYTE> list;
    for (size_t i = 0; i < palette.size(); ++i) {
        const Rgb& p = palette[i];
        if (nearest(p.r, lo.r, hi.r) + nearest(p.g, lo.g, hi.g) + nearest(p.b, lo.b, hi.b) < threshold)
            list.push_back((BYTE)i);
    }
    // Never empty for a non-empty palette: the entry that set the threshold is strictly nearer at
    // its closest point than at its farthest corner. The caller's front() relies on this.
    return list;
}

}  // namespace

void MapBitmapToPalette(const BITMAP* bitmap, const PALETTEENTRY* palette, int nColors, BYTE* indices) {
    if (!bitmap || !bitmap->bmBits || !indices || bitmap->bmWidth <= 0 || bitmap->bmHeight <= 0) return;
    const LONG width = bitmap->bmWidth, height = bitmap->bmHeight;
    if (!palette || nColors < 1) {
        std::fill(indices, indices + (size_t)width * height, 0);
        return;
    }
    std::vector<Rgb> colours(std::min(nColors, 256));
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = {palette[i].peRed, palette[i].peGreen, palette[i].peBlue};
    // One candidate list per 8 x 8 x 8 cell, built when a texel first falls in it.
    std::vector<std::vector<BYTE>> cells(32768);
    std::vector<bool> built(32768, false);
    // The extra element takes the below-right share of the last texel in a row, so the inner loop
    // needs no border test.
    std::vector<Rgb> rowA((size_t)width + 1, Rgb{0, 0, 0}), rowB((size_t)width + 1, Rgb{0, 0, 0});
    std::vector<Rgb>* current = &rowB;
    std::vector<Rgb>* next = &rowA;
    for (LONG y = 0; y < height; ++y) {
        // The errors collected for the row below become the current ones. The old buffer needs
        // only its first slot cleared, because each later slot is assigned by the texel to its
        // left before anything is added to it.
        std::swap(current, next);
        (*next)[0] = {0, 0, 0};
        Rgb carry{0, 0, 0};
        const BYTE* row = static_cast<const BYTE*>(bitmap->bmBits) + (size_t)y * bitmap->bmWidthBytes;
        for (LONG x = 0; x < width; ++x) {
            const Rgb& in = (*current)[x];
            Rgb v{std::clamp(row[3 * x + 2] + in.r + carry.r, 0, 255), std::clamp(row[3 * x + 1] + in.g + carry.g, 0, 255),
                  std::clamp(row[3 * x] + in.b + carry.b, 0, 255)};
            // Five bits per channel give a key from 0 to 32767, which holds because the values
            // were clamped. Red 200, green 100 and blue 50 give 25 + 12 * 32 + 6 * 1024 = 6553.
            int key = (v.b >> 3) << 10 | (v.g >> 3) << 5 | (v.r >> 3);
            if (!built[key]) {
                cells[key] = Candidates(colours, v);
                built[key] = true;
            }
            BYTE chosen = cells[key].front();
            int best = INT_MAX;
            for (BYTE c : cells[key]) {
                int d = SquaredDistance(v, colours[c]);
                // Lists run in ascending index order, so among equally near candidates the lowest
                // index wins.
                if (d < best) best = d, chosen = c;
            }
            indices[(size_t)y * width + x] = chosen;
            const Rgb& p = colours[chosen];
            auto spread = [](int e, int& below, int& belowRight, int& carryOut) {
                // Limits what one texel passes on, so a colour far from every palette entry does
                // not smear widely over its neighbours.
                e = std::clamp(e, -32, 32);
                int c = 3 * e / 8, d = e / 4;
                below += c;
                belowRight = d;
                // The right neighbour gets whatever the two truncated shares leave, so the limited
                // error is passed on whole: 20 splits into 7 below, 5 below right and 8 to the
                // right.
                carryOut = e - c - d;
            };
            spread(v.r - p.r, (*next)[x].r, (*next)[x + 1].r, carry.r);
            spread(v.g - p.g, (*next)[x].g, (*next)[x + 1].g, carry.g);
            spread(v.b - p.b, (*next)[x].b, (*next)[x + 1].b, carry.b);
        }
    }
}

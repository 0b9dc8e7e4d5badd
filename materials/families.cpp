/*
 * Renders square n x n pictures of materials from a parameter struct, one free function per
 * family. Each one first builds whole-picture noise or cell fields from seeds derived from the
 * struct's seed, then visits every pixel, mixing a colour from layers and, except for granite,
 * recording a height. The relief step comes after the pixel loop because it takes the finished
 * colour and height pictures together. Families laid out in rows and columns share one grid
 * helper, whose cell id drives the per-cell random choices. Nothing is kept between calls.
 */
#include "materials/families.h"

#include <algorithm>
#include <cmath>

namespace materials {
namespace {

constexpr float kTwoPi = 6.2831853f;

// The id is a hash of the wrapped column, the row and the seed, so pixels of one cell agree on
// every random choice made from it, even when the cell is cut by the picture's border.
struct GridCell {
    uint32_t id;
    int col, row;
    float lx, ly;  // position inside the cell, 0..1
    float edge;    // distance to the cell's border in pixels
    float cw, ch;  // cell size in pixels
};

// A cell of a grid of rows x cols, each row shifted by half a cell, by a
// random amount, or not at all. The grid wraps around the picture.
GridCell Grid(int x, int y, int n, int rows, int cols, Shift shift, uint32_t seed) {
    float ch = static_cast<float>(n) / static_cast<float>(rows);
    float cw = static_cast<float>(n) / static_cast<float>(cols);
    float fy = (static_cast<float>(y) + 0.5f) / ch;
    // The min keeps the last row valid if rounding brings fy up to rows.
    int row = std::min(rows - 1, static_cast<int>(fy));
    float ly = fy - static_cast<float>(row);
    float s = shift == Shift::Half ? static_cast<float>(row & 1) * 0.5f
              : shift == Shift::Random ? Hash01(static_cast<uint32_t>(row), seed, 7) : 0.0f;
    // Subtracting the shift can make fx negative at the left border, hence floor rather than a
    // plain cast. With n 1024, 8 columns and a half shift, x = 0 in row 1 gives fx of about
    // -0.496, so col is -1 and lx 0.504. It wraps to column 7, the same cell that ends at the
    // right border with lx 0.496.
    float fx = (static_cast<float>(x) + 0.5f) / cw - s;
    int col = static_cast<int>(std::floor(fx));
    float lx = fx - static_cast<float>(col);
    int wrapped = Wrap(col, cols);
    // The fractions are scaled to pixels before they are compared, so in cells that are not square
    // the border has the same width on all sides.
    float edge = std::min(std::min(lx, 1.0f - lx) * cw, std::min(ly, 1.0f - ly) * ch);
    return {Hash(static_cast<uint32_t>(wrapped), static_cast<uint32_t>(row), seed), wrapped, row, lx, ly, edge, cw, ch};
}

float Luma(Rgb c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// A field shifted by a per-cell amount, so that neighbouring cells show
// different parts of it.
float Shifted(const Field& f, int x, int y, uint32_t id) {
    // The offset depends on the id alone, so the pattern stays continuous within a cell and breaks
    // only at its border. The sum may pass the field's size, which is why the wrapping read is
    // used.
    return f.wrapped(x + static_cast<int>(Hash01(id, 91) * static_cast<float>(f.size)),
                     y + static_cast<int>(Hash01(id, 92) * static_cast<float>(f.size)));
}

}  // namespace

Image Masonry(int n, const MasonryP& p) {
    const float k = static_cast<float>(n) / 1024.0f;
    // The small offsets added to s below give each noise field its own seed, so the layers do not
    // repeat one another.
    const uint32_t s = p.seed * 31u;
    Field edgeNoise = Fbm(n, {16, 16, 5, 0.5f, NoiseKind::Plain, s + 1});
    Field fine = Fbm(n, {128, 128, 3, 0.6f, NoiseKind::Plain, s + 2});
    Field low = Fbm(n, {4, 4, 5, 0.55f, NoiseKind::Plain, s + 3});
    Field grain = Fbm(n, {16, 16, 6, 0.6f, NoiseKind::Plain, s + 4});
    Image img(n, n);
    Field height(n);
    const float mortar = p.mortar * k;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            GridCell c = Grid(x, y, n, p.rows, p.cols, p.shift, s);
            float fn = fine.at(x, y);
            // Noise moves the border distance by a few pixels, which makes the brick outline
            // ragged. Both masks below use this same e, so colour and relief follow one outline.
            float e = c.edge + edgeNoise.at(x, y) * p.chip * k;
            // The colour edge is 1.5 pixels wide at any picture size, enough to smooth it. With
            // the defaults at 1024 it runs from 4.25 to 5.75 pixels, while the bevel rises from 5
            // to 9. Distance counts from the cell border, so a joint takes mortar pixels from each
            // of the two bricks beside it.
            float inside = SmoothStep(mortar - 0.75f, mortar + 0.75f, e);
            float bevel = SmoothStep(mortar, mortar + p.bevel * k, e);
            float g = Shifted(grain, x, y, c.id);
            // Two different salts keep the colour pick and the brightness independent. Jitter 0.12
            // gives a factor between 0.88 and 1.12.
            Rgb base = p.brick(Hash01(c.id, 11)) * (1.0f + p.jitter * (Hash01(c.id, 12) - 0.5f) * 2.0f);
            Rgb brick = base * (1.0f + p.grain * g + p.speckle * fn);
            Rgb mortarC = p.mortarColour * (1.0f + 0.12f * fn + 0.06f * low.at(x, y));
            Rgb col = Mix(mortarC, brick, inside);
            float lo = low.at(x, y);
            // Grime gathers where the bevel is low, in the joints and along brick edges. With
            // grime 0.3 and no broad stain, a joint is multiplied by 1 - 0.3 * 0.45 = 0.865.
            col = col * (1.0f - p.grime * (0.45f * (1.0f - bevel) + 0.12f * std::max(0.0f, lo)));
            if (p.moss > 0.0f) {
                // The low field is read at an offset so that moss patches do not line up with the
                // stains taken from the same field above. The bevel term makes moss start in the
                // joints.
                float m = low.wrapped(x + n / 2, y + n / 3) + (1.0f - bevel) * 1.3f + 0.35f * fn;
                // More moss lowers the threshold: 0.5 puts the transition at 0.6 to 1.1, and 1.0
                // puts it at -0.4 to 0.1, which covers much of the brick faces too.
                float mask = SmoothStep(1.6f - 2.0f * p.moss, 2.1f - 2.0f * p.moss, m);
                col = Mix(col, p.mossColour * (0.75f + 0.35f * (0.5f + 0.5f * fn)), mask);
            }
            img.at(x, y) = col;
            // Heights scale with k just as the widths do, so slopes keep their steepness at other
            // picture sizes. Multiplying the roughness by the inside mask leaves the mortar
            // smooth.
            height.at(x, y) = (bevel * p.depth + p.rough * (0.4f * g + 0.25f * fn) * inside) * k;
        }
    ApplyRelief(img, height, p.relief);
    return img;
}

Image Planks(int n, const PlankP& p) {
    const float k = static_cast<float>(n) / 1024.0f;
    const uint32_t s = p.seed * 37u;
    // Few noise cells along x and many along y draw the noise out into thin lines running the
    // length of the boards.
    Field streak = Fbm(n, {2, 96, 5, 0.6f, NoiseKind::Plain, s + 1});
    Field warp = Fbm(n, {3, 12, 5, 0.5f, NoiseKind::Plain, s + 2});
    Field fine = Fbm(n, {16, 256, 3, 0.6f, NoiseKind::Plain, s + 3});
    Field paint = Fbm(n, {6, 6, 7, 0.6f, NoiseKind::Plain, s + 4});
    Image img(n, n);
    Field height(n);
    const float gap = p.gap * k;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            GridCell c = Grid(x, y, n, p.rows, p.cols, Shift::Random, s);
            float hv = Hash01(c.id, 1);
            float w = Shifted(warp, x, y, c.id);
            float st = Shifted(streak, x, y, c.id);
            float fn = fine.at(x, y);
            // Counts growth rings across the board: the pixel position, bent by noise, divided by
            // the ring spacing. The hash term starts each board at a different point of the
            // pattern.
            float ring = (c.ly * c.ch + w * p.warp * k + hv * 100.0f) / (p.ringPx * k);
            float r = Fract(ring);
            // The dark band builds up slowly from 0.5 to 0.9 and falls off quickly from 0.93 to 1.
            // It has to be back at zero by 1, where Fract jumps to 0, or each ring would end in a
            // hard step.
            float late = SmoothStep(0.5f, 0.9f, r) * (1.0f - SmoothStep(0.93f, 1.0f, r));
            // For a board with hv 0.5 and no streak, t runs from 0.3 between the dark bands to
            // 0.75 on them. The clamp keeps strong jitter and streaks within the ramp.
            float t = Clamp01(0.3f + 0.45f * late + p.streak * 0.35f * st + (hv - 0.5f) * p.jitter * 2.0f);
            Rgb col = p.wood(t) * (1.0f + 0.05f * fn);
            float open = SmoothStep(gap - 0.6f, gap + 0.6f, c.edge);
            if (p.grey > 0.0f) {
                // Only the brightness of the wood is carried over to the silver tone, so rings and
                // streaks stay visible however grey the board is.
                float l = Luma(col);
                Rgb silver = Rgb{0.55f, 0.54f, 0.5f} * (0.6f + 0.8f * l);
                col = Mix(col, silver, p.grey);
            }
            if (p.paintAmt > 0.0f) {
                // A paint share of 0.5 leaves the noise centred on the threshold, and 1.0 lifts it
                // by 1. Subtracting the late band makes paint wear away first along the dark
                // rings.
                float pm = SmoothStep(-0.08f, 0.08f, paint.at(x, y) + 2.0f * (p.paintAmt - 0.5f) - 0.3f * late);
                col = Mix(col, p.paint * (0.92f + 0.08f * fn), pm);
            }
            // The gap is mixed in after greying and painting so that neither of them covers it.
            col = Mix(p.wood(1.0f) * 0.25f, col, open);
            img.at(x, y) = col;
            height.at(x, y) = (open * 2.5f + late * 0.3f + 0.15f * st) * k;
        }
    ApplyRelief(img, height, p.relief);
    return img;
}

Image Marble(int n, const MarbleP& p) {
    const uint32_t s = p.seed * 41u;
    Field turb = Fbm(n, {3, 3, 6, 0.5f, NoiseKind::Plain, s + 1});
    Field low = Fbm(n, {3, 3, 6, 0.5f, NoiseKind::Plain, s + 2});
    Field ridge = Fbm(n, {6, 6, 7, 0.55f, NoiseKind::Ridged, s + 3});
    Field fine = Fbm(n, {64, 64, 4, 0.6f, NoiseKind::Plain, s + 4});
    Image img(n, n);
    Field height(n);
    const float inv = 1.0f / static_cast<float>(n);
    const float grout = 1.5f * static_cast<float>(n) / 1024.0f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool second = false;
            float open = 1.0f;
            if (p.tiles > 0) {
                GridCell c = Grid(x, y, n, p.tiles, p.tiles, Shift::None, s);
                // Colours alternate across the picture's border only when the tile count is even.
                second = ((c.col + c.row) & 1) != 0;
                open = SmoothStep(grout - 0.5f, grout + 0.5f, c.edge);
            }
            float u = (static_cast<float>(x) + 0.5f) * inv, v = (static_cast<float>(y) + 0.5f) * inv;
            // Whole kx and ky let the veins tile. With kx = 1 the phase grows by a full turn
            // across the picture, so the half phase below grows by half a turn. That only flips
            // the sign of the sine, and fabs removes the sign.
            float phase = kTwoPi * (static_cast<float>(p.kx) * u + static_cast<float>(p.ky) * v) +
                          p.warp * 0.5f * turb.at(x, y);
            // Peaks at 1 where the sine is zero, and the power narrows the peak into a line. With
            // sharp 10, a sine of 0.1 already drops the vein to about 0.35.
            float vein = std::pow(1.0f - std::fabs(std::sin(phase * 0.5f)), p.sharp);
            float sv = SmoothStep(1.2f, 3.0f, ridge.at(x, y)) * p.second;
            const Ramp& base = second ? p.base2 : p.base;
            Rgb veinC = second ? p.vein2 : p.vein;
            Rgb col = base(Clamp01(0.5f + 0.22f * low.at(x, y) + 0.05f * fine.at(x, y)));
            // The clamp matters where both vein kinds cross: with the defaults the sum can reach
            // 0.85 + 0.35 = 1.2.
            col = Mix(col, veinC, Clamp01(vein * p.veinAmt + sv * 0.7f));
            col = col * (1.0f + 0.02f * fine.at(x, y));
            img.at(x, y) = Mix(Hex(0x6E6A64), col, open);
            height.at(x, y) = open * 1.5f;
        }
    // Without tiles the height is 1.5 everywhere, so there would be no relief to apply.
    if (p.tiles > 0) ApplyRelief(img, height, 1.0f, 0.5f);
    return img;
}

Image Granite(int n, const GraniteP& p) {
    const uint32_t s = p.seed * 43u;
    Cells small = Worley(n, p.cells, p.cells, 1.0f, s + 1);
    Cells big = Worley(n, p.bigCells, p.bigCells, 0.9f, s + 2);
    Field fine = Fbm(n, {96, 96, 3, 0.6f, NoiseKind::Plain, s + 3});
    Field mica = Fbm(n, {256, 256, 2, 0.5f, NoiseKind::Plain, s + 4});
    Field low = Fbm(n, {4, 4, 5, 0.5f, NoiseKind::Plain, s + 5});
    Image img(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float id = small.id.at(x, y);
            Rgb col = p.grains(id) * (1.0f + 0.08f * fine.at(x, y) + 0.04f * low.at(x, y));
            // The two nearest centres are equally far away on a border between grains, so this
            // difference is 0 there and grows inwards. The next line uses it to darken the borders
            // by up to 15 percent.
            float edge = small.f2.at(x, y) - small.f1.at(x, y);
            col = col * (0.85f + 0.15f * SmoothStep(0.0f, 2.0f, edge));
            // The id is one random value per cell, so comparing it with bigAmt turns about that
            // share of the large cells into crystals.
            if (big.id.at(x, y) < p.bigAmt) {
                float be = big.f2.at(x, y) - big.f1.at(x, y);
                // Crystal ids all lie below bigAmt, so using one directly would give a narrow
                // range of brightness. It is scaled to an integer and hashed again to vary by 5
                // percent either way.
                Rgb b = p.big * (1.0f + 0.1f * fine.at(x, y) + 0.1f * (Hash01(static_cast<uint32_t>(big.id.at(x, y) * 1e6f)) - 0.5f));
                col = Mix(col, b, SmoothStep(0.5f, 2.0f, be));
            }
            float m = SmoothStep(2.4f - 8.0f * p.micaAmt, 2.8f - 8.0f * p.micaAmt, mica.at(x, y));
            col = Mix(col, p.mica, m * 0.9f);
            img.at(x, y) = col;
        }
    return img;
}

Image CellSurface(int n, const CellP& p) {
    const float k = static_cast<float>(n) / 1024.0f;
    const uint32_t s = p.seed * 47u;
    Cells cells = Worley(n, p.cells, p.cells, p.jitter, s + 1, p.hex);
    Field wx = Fbm(n, {4, 4, 5, 0.5f, NoiseKind::Plain, s + 2});
    Field wy = Fbm(n, {4, 4, 5, 0.5f, NoiseKind::Plain, s + 3});
    Field low = Fbm(n, {8, 8, 6, 0.55f, NoiseKind::Plain, s + 4});
    Field fine = Fbm(n, {128, 128, 3, 0.6f, NoiseKind::Plain, s + 5});
    Field hot = Fbm(n, {3, 3, 5, 0.5f, NoiseKind::Plain, s + 6});
    Image img(n, n);
    Field height(n);
    Field edgeOf(n);
    // The lower limits keep both transitions from shrinking to nothing in small pictures or with
    // zero parameters. At n = 256 a soft of 1.5 would be 0.375 pixels and is raised to 0.5.
    const float gap = p.gap * k, soft = std::max(0.5f, p.soft * k), dome = std::max(1.0f, p.dome * k);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float sx = static_cast<float>(x) + p.warp * k * wx.at(x, y);
            float sy = static_cast<float>(y) + p.warp * k * wy.at(x, y);
            // Reading the distances at a displaced position bends the cell borders. The id is read
            // at the same position, so colours follow the bent outline, but from the nearest
            // pixel, because a blend of two ids would belong to neither cell.
            float f1 = cells.f1.Sample(sx, sy), f2 = cells.f2.Sample(sx, sy);
            float id = cells.id.wrapped(static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy)));
            // Scaling by 2 to the 24th is exact in a float and turns the fractional id into an
            // integer fit for hashing.
            uint32_t uid = static_cast<uint32_t>(id * 16777216.0f);
            float fn = fine.at(x, y);
            // Half the difference is the distance to the border, exact on the line between two
            // centres. With centres 100 pixels apart and a point 30 from the nearer one, (70 - 30)
            // / 2 = 20. Kept in edgeOf for the glow pass.
            float e = (f2 - f1) * 0.5f + 0.8f * k * fn;
            edgeOf.at(x, y) = e;
            float inside = SmoothStep(gap - soft * 0.5f, gap + soft * 0.5f, e);
            // The square root makes the stone rise steeply at its edge and flatten towards the
            // top, like a dome.
            float d = std::sqrt(SmoothStep(gap, gap + dome, e));
            float lo = Shifted(low, x, y, uid);
            Rgb stone = p.stone(Hash01(uid, 3)) * (1.0f + p.bright * (Hash01(uid, 4) - 0.5f) * 2.0f) *
                        (1.0f + p.surface * lo + p.fine * fn);
            Rgb gapC = p.gapColour * (1.0f + 0.2f * fn);
            img.at(x, y) = Mix(gapC, stone, inside);
            height.at(x, y) = (d * p.domeHeight + p.rough * (0.6f * lo + 0.4f * fn)) * k;
        }
    ApplyRelief(img, height, p.relief);
    // Glow is added after the relief so that shading does not darken the light. An empty ramp
    // turns it off even if a width is set.
    if (p.glowWidth > 0.0f && !p.glow.stops.empty()) {
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Heat is 1 on the border and fades to 0 at glowWidth. It both picks the ramp
                // colour and scales it, so the light ends without a visible edge.
                float heat = 1.0f - SmoothStep(0.0f, p.glowWidth * k, edgeOf.at(x, y));
                heat *= 0.75f + 0.25f * Clamp01(0.5f + 0.5f * hot.at(x, y));
                Rgb g = p.glow(heat);
                Rgb& c = img.at(x, y);
                c = {std::min(1.0f, c.r + g.r * heat), std::min(1.0f, c.g + g.g * heat), std::min(1.0f, c.b + g.b * heat)};
            }
    }
    return img;
}

Image Metal(int n, const MetalP& p) {
    const float k = static_cast<float>(n) / 1024.0f;
    const uint32_t s = p.seed * 53u;
    Field low = Fbm(n, {4, 4, 6, 0.55f, NoiseKind::Plain, s + 1});
    Field streak = Fbm(n, {2, 256, 3, 0.6f, NoiseKind::Plain, s + 2});
    Field fine = Fbm(n, {128, 128, 3, 0.6f, NoiseKind::Plain, s + 3});
    Field rustN = Fbm(n, {6, 6, 7, 0.6f, NoiseKind::Plain, s + 4});
    Field rustFine = Fbm(n, {64, 64, 4, 0.6f, NoiseKind::Plain, s + 5});
    // Left empty when there is no hammering, and read below only under the same condition.
    Cells dimples = p.hammer > 0 ? Worley(n, p.hammer, p.hammer, 0.8f, s + 6) : Cells{};
    Image img(n, n);
    Field height(n);
    const float inv = 1.0f / static_cast<float>(n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float fn = fine.at(x, y);
            Rgb col = p.base * (1.0f + p.mottle * low.at(x, y) + p.brushed * 0.09f * streak.at(x, y) + 0.03f * fn);
            float h = 0.0f;
            float seamDepth = 0.0f;
            if (p.panelRows > 0) {
                // Grid divides by both counts, so panelCols must be set whenever panelRows is.
                GridCell c = Grid(x, y, n, p.panelRows, p.panelCols, Shift::None, s);
                float open = SmoothStep(p.seam * k - 0.5f, p.seam * k + 1.5f, c.edge);
                seamDepth = 1.0f - open;
                h += open * 2.0f;
                col = col * (1.0f + 0.06f * (Hash01(c.id) - 0.5f));
                if (p.rivets) {
                    // Five rivets sit along each side, the end ones pulled in by the inset: a
                    // 256-pixel panel at 1024 has them at 14, 64, 128, 192 and 242. The clamp
                    // needs its lower bound not to exceed the upper, so a riveted panel must
                    // measure at least 28 * k pixels both ways. Corner rivets come up in both
                    // loops, which does not change the minimum.
                    float inset = 14.0f * k, spacing = c.cw / 4.0f;
                    float px = c.lx * c.cw, py = c.ly * c.ch;
                    float best = 1e9f;
                    for (float ry : {inset, c.ch - inset})
                        for (int i = 0; i <= 4; ++i) {
                            float rx = std::clamp(static_cast<float>(i) * spacing, inset, c.cw - inset);
                            best = std::min(best, std::hypot(px - rx, py - ry));
                        }
                    for (float rx : {inset, c.cw - inset})
                        for (int i = 0; i <= 4; ++i) {
                            float ry = std::clamp(static_cast<float>(i) * c.ch / 4.0f, inset, c.ch - inset);
                            best = std::min(best, std::hypot(px - rx, py - ry));
                        }
                    float r = 6.0f * k;
                    if (best < r) h += 3.0f * k * std::sqrt(1.0f - (best / r) * (best / r)) / k;
                }
            }
            if (p.diamond) {
                float cw = static_cast<float>(n) / static_cast<float>(p.diamondCells);
                float fx = (static_cast<float>(x) + 0.5f) / cw, fy = (static_cast<float>(y) + 0.5f) / cw;
                int cx = static_cast<int>(fx), cy = static_cast<int>(fy);
                float lx = fx - static_cast<float>(cx) - 0.5f, ly = fy - static_cast<float>(cy) - 0.5f;
                // The sign alternates like a checkerboard and turns the raised bar to one diagonal
                // or the other. The bar is half an ellipsoid with half-axes of 0.3 and 0.07 of a
                // cell.
                float a = ((cx + cy) & 1) ? 1.0f : -1.0f;
                float along = (lx + a * ly) * 0.7071f, across = (lx - a * ly) * 0.7071f;
                float r = (along * along) / (0.3f * 0.3f) + (across * across) / (0.07f * 0.07f);
                h += r < 1.0f ? 6.0f * std::sqrt(1.0f - r) : 0.0f;
            }
            if (p.hammer > 0) {
                // The distance is measured in cells instead of pixels, so the bowls are equally
                // deep at any picture size. Half a cell from the centre the surface has risen by
                // 2.5.
                float q = dimples.f1.at(x, y) * static_cast<float>(p.hammer) / static_cast<float>(n);
                h += 10.0f * q * q;  // shallow bowls left by the hammer
            }
            // The amplitude is 56 divided by the number of waves, 7 for 8 waves, so the slopes are
            // equally steep however many there are. A whole number of waves lets the picture tile.
            if (p.corrugate > 0)
                h += 14.0f * std::sin(kTwoPi * static_cast<float>(p.corrugate) * (static_cast<float>(x) + 0.5f) * inv) /
                     static_cast<float>(p.corrugate) * 4.0f;
            float rustMask = 0.0f;
            if (p.rust > 0.0f) {
                // The seam term makes rust begin along the panel joints. In the next line a rust
                // of 0.5 adds nothing to the noise, while 0.1 lowers it by 0.96.
                float r = rustN.at(x, y) + 0.45f * rustFine.at(x, y) + 1.6f * seamDepth + 0.5f * fn;
                rustMask = SmoothStep(0.1f, 0.5f, r + 2.4f * (p.rust - 0.5f));
                Rgb rc = p.rustRamp(Clamp01(0.5f + 0.3f * rustFine.at(x, y) + 0.2f * fn));
                col = Mix(col, rc, rustMask);
                h += rustMask * (0.6f + 0.5f * rustFine.at(x, y) + 0.3f * fn);
            }
            if (p.patina > 0.0f) {
                // Reading the noise a third of the picture further along keeps patina from growing
                // exactly where the rust is. Being mixed in later, it lies over the rust where
                // they meet.
                float r = rustN.wrapped(x + n / 3, y) + 0.5f * rustFine.at(x, y) + 0.8f * streak.at(x, y) + 0.4f * fn;
                float m = SmoothStep(0.0f, 0.6f, r + 2.4f * (p.patina - 0.5f));
                col = Mix(col, p.patinaColour * (0.85f + 0.2f * rustFine.at(x, y) + 0.1f * fn), m);
                h += m * 0.5f * (1.0f + fn);
            }
            col = col * (1.0f - 0.5f * seamDepth);
            img.at(x, y) = col;
            height.at(x, y) = h * k;
        }
    ApplyRelief(img, height, p.relief);
    return img;
}

Image Weave(int n, const WeaveP& p) {
    const uint32_t s = p.seed * 59u;
    // A whole number of pixels, at least 2, so the real thread count can differ from the requested
    // one. At n = 128, 128 threads become 64 of 2 pixels each.
    const int pitch = std::max(2, n / p.threads);
    Field alongY = Fbm(n, {256, 8, 3, 0.6f, NoiseKind::Plain, s + 1});
    Field alongX = Fbm(n, {8, 256, 3, 0.6f, NoiseKind::Plain, s + 2});
    Field low = Fbm(n, {4, 4, 5, 0.5f, NoiseKind::Plain, s + 3});
    Field fleckN = Fbm(n, {128, 128, 2, 0.5f, NoiseKind::Plain, s + 4});
    int settLength = 0;
    for (const auto& stripe : p.sett) settLength += stripe.second;
    // Walks the stripes until the thread number falls inside one. For stripes of 4 and 2 threads,
    // thread 10 becomes 10 % 6 = 4, passes the first stripe and lands in the second. It may be
    // called only when settLength is not 0, because of the modulo.
    auto settColour = [&](int thread) {
        int t = thread % settLength;
        for (const auto& stripe : p.sett) {
            if (t < stripe.second) return stripe.first;
            t -= stripe.second;
        }
        return p.sett.back().first;
    };
    const int threads = n / pitch;
    Image img(n, n);
    Field height(n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int i = x / pitch, j = y / pitch;
            float fx = (static_cast<float>(x % pitch) + 0.5f) / static_cast<float>(pitch);
            float fy = (static_cast<float>(y % pitch) + 0.5f) / static_cast<float>(pitch);
            bool warpOnTop;
            switch (p.pattern) {
                // Each warp thread runs over two wefts and under two, moving by one from row to
                // row, which draws the diagonal. Wrap is needed as i - j can be negative.
                case WeavePattern::Twill: warpOnTop = Wrap(i - j, 4) < 2; break;
                case WeavePattern::Basket: warpOnTop = ((i / 2 + j / 2) & 1) == 0; break;
                default: warpOnTop = ((i + j) & 1) == 0; break;
            }
            // Slubs: each thread is a little thicker or thinner here and there.
            float wWarp = p.width * (1.0f + 0.08f * alongY.wrapped(i * pitch, y / 4));
            float wWeft = p.width * (1.0f + 0.08f * alongX.wrapped(x / 4, j * pitch));
            float dWarp = std::fabs(fx - 0.5f) * 2.0f, dWeft = std::fabs(fy - 0.5f) * 2.0f;
            bool inWarp = dWarp < wWarp, inWeft = dWeft < wWeft;
            Rgb warpC = settLength ? settColour(i) : p.warpC;
            Rgb weftC = settLength ? settColour(j) : p.weftC;
            // When the pitch does not divide n, the cut thread at the far border has index threads
            // and wraps to 0, so it matches the thread it meets in the next tile.
            warpC = warpC * (1.0f + p.jitter * (Hash01(static_cast<uint32_t>(Wrap(i, threads)), s, 1) - 0.5f) * 2.0f);
            weftC = weftC * (1.0f + p.jitter * (Hash01(static_cast<uint32_t>(Wrap(j, threads)), s, 2) - 0.5f) * 2.0f);
            Rgb col = p.gapC;
            float h = 0.0f;
            // A thread that passes below still shows where the upper one is too narrow to cover
            // it, and gapC remains where neither reaches.
            bool showWarp = inWarp && (warpOnTop || !inWeft);
            bool showWeft = inWeft && !showWarp;
            if (showWarp) {
                float across = std::cos(dWarp / wWarp * 1.5707963f);
                col = warpC * (0.55f + 0.45f * across) * (1.0f + p.fibre * alongY.at(x, y));
                h = 1.0f + across * (warpOnTop ? 1.0f : 0.4f);
            } else if (showWeft) {
                float across = std::cos(dWeft / wWeft * 1.5707963f);
                col = weftC * (0.55f + 0.45f * across) * (1.0f + p.fibre * alongX.at(x, y));
                h = 1.0f + across * (warpOnTop ? 0.4f : 1.0f);
            }
            if (p.fleck > 0.0f && (showWarp || showWeft)) {
                float f = fleckN.at(x, y);
                // Dividing by 3 gives each 3 x 3 block of pixels one fleck colour.
                if (f > 2.6f - 3.0f * p.fleck) col = p.fleckRamp(Hash01(static_cast<uint32_t>(x / 3), static_cast<uint32_t>(y / 3), s));
            }
            img.at(x, y) = col * (1.0f + 0.06f * low.at(x, y));
            // Height follows the thread pitch, not k, so coarse and fine threads look equally
            // round.
            height.at(x, y) = h * static_cast<float>(pitch) * 0.25f;
        }
    ApplyRelief(img, height, p.relief, 0.5f);
    return img;
}

Image Banded(int n, const BandP& p) {
    const float k = static_cast<float>(n) / 1024.0f;
    const uint32_t s = p.seed * 61u;
    Field warp = Fbm(n, {4, 4, 6, 0.55f, NoiseKind::Plain, s + 1});
    Field streak = Fbm(n, {4, 128, 4, 0.6f, NoiseKind::Plain, s + 2});
    Field fine = Fbm(n, {128, 128, 3, 0.6f, NoiseKind::Plain, s + 3});
    Cells centres = p.radial ? Worley(n, p.cells, p.cells, 0.8f, s + 4) : Cells{};
    Image img(n, n);
    Field height(n);
    const float inv = 1.0f / static_cast<float>(n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Position counted in bands: the whole part names the band and the fraction is the
            // place within it.
            float t;
            if (p.radial) {
                float d = centres.f1.at(x, y) + p.warp * k * warp.at(x, y);
                t = d / (static_cast<float>(p.bands) * k);
            } else {
                float v = (static_cast<float>(y) + 0.5f) * inv + p.warp * inv * k * warp.at(x, y);
                t = v * static_cast<float>(p.bands);
            }
            float band = std::floor(t);
            float f = t - band;
            float value;
            float h;
            if (p.perBand) {
                // Straight bands wrap at their count, so a pixel warped above the top edge joins
                // the last band and the picture tiles. Rings have no such period. There the large
                // modulus only makes negative numbers usable, such as band -1 where warp pushes
                // the distance below zero.
                uint32_t b = static_cast<uint32_t>(Wrap(static_cast<int>(band), p.radial ? 1 << 20 : p.bands));
                value = Hash01(b, s, 5);
                h = Hash01(b, s, 6) * p.height + SmoothStep(0.0f, 0.15f, f) * 0.3f;
            } else {
                float wave = 0.5f + 0.5f * std::sin(kTwoPi * t);
                value = wave;
                h = wave * p.height;
            }
            value = Clamp01(value + p.grain * (0.6f * streak.at(x, y) + 0.4f * fine.at(x, y)));
            img.at(x, y) = p.palette(value) * (1.0f + 0.05f * fine.at(x, y));
            height.at(x, y) = (h + 0.3f * fine.at(x, y)) * k;
        }
    ApplyRelief(img, height, p.relief);
    return img;
}

Image Rough(int n, const RoughP& p) {
    const float k = static_cast<float>(n) / 1024.0f;
    const uint32_t s = p.seed * 67u;
    Field mainN = Fbm(n, {p.cellsX, p.cellsY, p.octaves, p.gain, p.kind, s + 1});
    Field fine = Fbm(n, {128, 128, 3, 0.6f, NoiseKind::Plain, s + 2});
    // This and the optional fields below are built only when their effect is on, and the loop
    // reads each one under the same condition. Any change to one test has to be made to the other.
    Field ridge = p.cracks != 0.0f ? Fbm(n, {5, 5, 7, 0.5f, NoiseKind::Ridged, s + 3}) : Field();
    Field wx = p.warp > 0.0f ? Fbm(n, {3, 3, 5, 0.5f, NoiseKind::Plain, s + 4}) : Field();
    Field wy = p.warp > 0.0f ? Fbm(n, {3, 3, 5, 0.5f, NoiseKind::Plain, s + 5}) : Field();
    Cells pores = p.pores > 0.0f ? Worley(n, p.poreCells, p.poreCells, 1.0f, s + 6) : Cells{};
    Field fleckN = p.flecks > 0.0f ? Fbm(n, {256, 256, 2, 0.5f, NoiseKind::Plain, s + 7}) : Field();
    Image img(n, n);
    Field height(n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float m = p.warp > 0.0f ? mainN.Sample(static_cast<float>(x) + p.warp * k * wx.at(x, y),
                                                   static_cast<float>(y) + p.warp * k * wy.at(x, y))
                                    : mainN.at(x, y);
            float fn = fine.at(x, y);
            float t = 0.5f + p.contrast * m;
            // Snaps t to the centre of one of four steps: 0.6 becomes step 2, which is 0.625. The
            // factor stays just under 4 so that t = 1 falls into the last step instead of a fifth.
            if (p.posterize) t = (std::floor(Clamp01(t) * 3.999f) + 0.5f) / 4.0f;
            Rgb col = p.colour(Clamp01(t)) * (1.0f + p.speckle * fn);
            // Uses the noise itself rather than t, so hard colour steps do not cut terraces into
            // the relief.
            float h = m * p.height;
            if (p.cracks != 0.0f) {
                float c = SmoothStep(2.2f, 3.4f, ridge.at(x, y));
                col = Mix(col, p.crackColour, c * std::fabs(p.cracks));
                h -= c * 1.5f;
            }
            // The id picks about the given share of the cells to hold a pore. A pore is solid
            // within 1 pixel of the centre and gone at 2.2, both scaled by k.
            if (p.pores > 0.0f && pores.id.at(x, y) < p.pores) {
                float r = SmoothStep(1.0f * k, 2.2f * k, pores.f1.at(x, y));
                col = Mix(p.poreColour, col, r);
                h -= (1.0f - r) * 1.5f;
            }
            if (p.flecks > 0.0f) {
                // More flecks lower the threshold: 0.1 puts the transition at 2.5 to 2.8, so only
                // the highest noise peaks show.
                float f = SmoothStep(2.9f - 4.0f * p.flecks, 3.2f - 4.0f * p.flecks, fleckN.at(x, y));
                col = Mix(col, p.fleckColour * (1.0f + 0.2f * fn), f);
            }
            img.at(x, y) = col;
            height.at(x, y) = (h + 0.4f * fn) * k;
        }
    ApplyRelief(img, height, p.relief);
    return img;
}

}  // namespace materials

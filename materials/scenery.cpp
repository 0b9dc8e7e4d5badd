/*
 * Paints the scene's pictures texel by texel from noise fields, colour ramps and distance
 * formulas, each maker working on its own from the size n alone. Each of them except the path
 * picture is laid out for one design size and multiplied by a scale factor, so another n gives the
 * same composition at another resolution. The arrow gets its outline and fill from one signed
 * polygon distance, while the sky's stars and the cube's light are added on top of finished colour
 * with a ceiling at white. The icon alone hands back its coverage separately, through the caller's
 * vector.
 */
#include "materials/scenery.h"

#include <algorithm>
#include <cmath>

namespace materials {
namespace {

struct Vec2 {
    float x, y;
};

// Projects p onto the line through a and b and clamps the position to the segment, so that beyond
// either end the distance is to the end point. a and b must differ, because the squared length is
// the divisor.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    float dx = b.x - a.x, dy = b.y - a.y;
    float t = Clamp01(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy));
    float ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// Signed distance to a closed polygon: negative inside.
float PolygonDistance(Vec2 p, const std::vector<Vec2>& poly) {
    float d = 1e30f;
    bool inside = false;
    // j trails i by one and starts at the last corner, which brings in the closing edge.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        d = std::min(d, SegmentDistance(p, poly[j], poly[i]));
        // Even-odd rule: each edge crossed to the right of p flips the result. The two strict
        // comparisons count a corner shared by two edges once and skip horizontal edges, so the
        // division below never has a zero divisor.
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            inside = !inside;
    }
    return inside ? -d : d;
}

void AddClamped(Rgb& c, Rgb add) {
    c = {std::min(1.0f, c.r + add.r), std::min(1.0f, c.g + add.g), std::min(1.0f, c.b + add.b)};
}

// Splats a round star with a soft glow, wrapping around the edges.
void Star(Image& img, float cx, float cy, float radius, float glow, Rgb colour) {
    // Beyond this reach the light is negligible: the disc has fallen to exp(-4.5), about 0.011, at
    // three radii, and the glow to 0.25 * exp(-4), about 0.005, at four glow lengths.
    int reach = static_cast<int>(std::ceil(radius * 3.0f + glow * 4.0f));
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            int x = static_cast<int>(std::floor(cx)) + dx, y = static_cast<int>(std::floor(cy)) + dy;
            // Distances use the unwrapped x and y and only the write is wrapped, so a star cut by
            // one edge continues on the opposite one.
            float ex = static_cast<float>(x) + 0.5f - cx, ey = static_cast<float>(y) + 0.5f - cy;
            float r2 = ex * ex + ey * ey;
            float v = std::exp(-r2 / (2.0f * radius * radius));
            // Faint stars pass a glow of 0, which must not become a divisor.
            if (glow > 0.0f) v += 0.25f * std::exp(-std::sqrt(r2) / glow);
            AddClamped(img.at(Wrap(x, img.width), Wrap(y, img.height)), colour * v);
        }
}

}  // namespace

Image MakeSky(int n) {
    const float k = static_cast<float>(n) / 1024.0f;
    Field wx = Fbm(n, {3, 3, 5, 0.5f, NoiseKind::Plain, 9001});
    Field wy = Fbm(n, {3, 3, 5, 0.5f, NoiseKind::Plain, 9002});
    Field gas = Fbm(n, {3, 3, 9, 0.58f, NoiseKind::Plain, 9003});
    Field dust = Fbm(n, {4, 4, 8, 0.6f, NoiseKind::Turbulent, 9004});
    Field tint = Fbm(n, {2, 2, 6, 0.5f, NoiseKind::Plain, 9005});
    Image img(n, n);
    const Ramp nebula = {{{0.0f, Hex(0x020308)}, {0.45f, Hex(0x0A0A22)}, {0.62f, Hex(0x2A1448)},
                          {0.78f, Hex(0x6A2A70)}, {0.9f, Hex(0xC05A80)}, {1.0f, Hex(0xF0B0A0)}}};
    const Ramp cold = {{{0.0f, Hex(0x000000)}, {0.6f, Hex(0x06182A)}, {0.85f, Hex(0x1A5A7A)}, {1.0f, Hex(0x70C0D0)}}};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // The noise bends the lookup position by 90 texels per unit at n = 1024, scaled by k
            // to stay the same share of the picture. The bent position can leave 0..n, so the
            // seamless tiling relies on Sample wrapping.
            float sx = static_cast<float>(x) + 90.0f * k * wx.at(x, y);
            float sy = static_cast<float>(y) + 90.0f * k * wy.at(x, y);
            float g = gas.Sample(sx, sy);
            float d = dust.Sample(sx * 1.0f, sy);
            float t = tint.at(x, y);
            // With both noises at 0 the ramp is read at 0.42, still in the dark blues; only strong
            // gas reaches the pinks, as g = 2 gives 0.76.
            Rgb warm = nebula(Clamp01(0.42f + 0.17f * g + 0.06f * t));
            // The cold layer reuses the gas field, shifted by half and a third of the picture and
            // unbent, so its clouds don't coincide with the warm ones. The tint raises the warm
            // layer and lowers this one, which varies the hue across the sky.
            Rgb blue = cold(Clamp01(0.45f + 0.17f * gas.wrapped(x + n / 2, y + n / 3) - 0.08f * t));
            Rgb c = warm + blue;
            // Dark dust lanes.
            c = c * (0.55f + 0.45f * SmoothStep(-0.8f, 0.8f, d));
            img.at(x, y) = c;
        }
    // Stars: many faint ones, fewer bright ones with a glow.
    const int faint = static_cast<int>(5000 * k * k), bright = static_cast<int>(90 * k * k) + 4;
    const Ramp starColour = {{{0.0f, Hex(0xA8C0FF)}, {0.5f, Hex(0xFFFFFF)}, {1.0f, Hex(0xFFD8A0)}}};
    // Indices below faint are small stars, the rest bright ones. Counts follow the area: 5000 and
    // 94 at n = 1024, 312 and 9 at n = 256.
    for (int i = 0; i < faint + bright; ++i) {
        uint32_t u = static_cast<uint32_t>(i);
        float cx = Hash01(u, 1, 77) * static_cast<float>(n), cy = Hash01(u, 2, 77) * static_cast<float>(n);
        float m = Hash01(u, 3, 77);
        bool big = i >= faint;
        // The cube favours dim stars: m = 0.5 gives 0.225 and m = 1 gives 0.75, still below the
        // 0.8 where bright stars start.
        float intensity = big ? 0.8f + 0.2f * m : 0.15f + 0.6f * m * m * m;
        // The lower limits on the radius keep stars about a texel wide in small pictures, where
        // scaling alone would make them vanish.
        Star(img, cx, cy, big ? 0.9f * std::max(1.0f, k * 1.4f) : 0.55f * std::max(1.0f, k), big ? 2.5f * k + 0.5f : 0.0f,
             starColour(Hash01(u, 4, 77)) * intensity);
    }
    return img;
}

Image MakePath(int n) {
    Image img(n, n);
    const float inv = 1.0f / static_cast<float>(n);
    // Must be a whole number, or the pattern would not join up from v = 1 to v = 0.
    const int chevrons = 4;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = (static_cast<float>(x) + 0.5f) * inv, v = (static_cast<float>(y) + 0.5f) * inv;
            float across = std::fabs(u - 0.5f) * 2.0f;  // 0 at the middle, 1 at the sides
            float fade = 1.0f - SmoothStep(0.7f, 1.0f, across);
            float core = std::exp(-across * across * 18.0f);
            float local = Fract(v * static_cast<float>(chevrons));
            // A chevron: a band whose position along v bends back towards the sides.
            float d = std::fabs(local - 0.35f - 0.3f * across);
            float chevron = std::exp(-d * d * 900.0f) * (1.0f - SmoothStep(0.75f, 0.95f, across));
            // The trail lies only on the larger-v side of the band and has nearly died out when
            // the next chevron's cell begins: exp(-0.65 * 9) is about 0.003 at the middle.
            float trail = std::exp(-std::max(0.0f, local - 0.35f - 0.3f * across) * 9.0f) *
                          (local > 0.35f + 0.3f * across ? 1.0f : 0.0f) * 0.25f;
            Rgb c = Hex(0x1048C0) * (0.35f * core) + Hex(0x40C8FF) * (0.9f * chevron) +
                    Hex(0xFFFFFF) * (0.6f * chevron * core) + Hex(0x2070E0) * (trail * (1.0f - across));
            img.at(x, y) = c * fade;
        }
    return img;
}

Image MakeCube(int n) {
    const float k = static_cast<float>(n) / 256.0f;
    Field fine = Fbm(n, {32, 32, 3, 0.6f, NoiseKind::Plain, 7001});
    Field brushed = Fbm(n, {2, 64, 3, 0.6f, NoiseKind::Plain, 7002});
    Image img(n, n);
    Field height(n);
    const float c = static_cast<float>(n) * 0.5f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Folding by the absolute value makes the four quadrants mirror images, so one screw
            // and one half trace below stand for all of them.
            float dx = std::fabs(static_cast<float>(x) + 0.5f - c), dy = std::fabs(static_cast<float>(y) + 0.5f - c);
            float box = std::max(dx, dy) / k;  // 0 at the centre, 128 at the edge
            float round = std::sqrt(dx * dx + dy * dy) / k;
            Rgb col = Hex(0x5A6068) * (1.0f + 0.08f * fine.at(x, y) + 0.06f * brushed.at(x, y));
            float h = 0.0f;
            // Outer frame with a bevel and a groove.
            if (box > 112.0f) h = 3.0f;
            else if (box > 104.0f) h = 3.0f * (box - 104.0f) / 8.0f;
            if (std::fabs(box - 96.0f) < 2.0f) col = col * 0.45f;
            // Screw heads in the corners.
            float sx = dx / k - 100.0f, sy = dy / k - 100.0f;
            float sr = std::sqrt(sx * sx + sy * sy);
            if (sr < 7.0f) {
                // A dome two units high; sr < 7 keeps the root's argument positive.
                h += 2.0f * std::sqrt(1.0f - (sr / 7.0f) * (sr / 7.0f));
                if (std::fabs(sx - sy) < 1.2f) col = col * 0.5f;
            }
            // The core: a hot centre in rings, with circuit traces out to the frame.
            float glow = std::exp(-round * round / (2.0f * 26.0f * 26.0f));
            float ring = std::exp(-std::pow((round - 58.0f) / 3.0f, 2.0f));
            bool trace = (std::fabs(dx / k - 0.0f) < 2.0f || std::fabs(dy / k) < 2.0f) && round > 62.0f && box < 96.0f;
            Rgb energy = Hex(0xFFF4C0) * glow * 1.2f + Hex(0xFFB040) * (ring * 0.9f) + Hex(0x6090FF) * (trace ? 0.5f : 0.0f);
            // The metal under the core is dimmed to 40% and returns to full by radius 50, so no
            // edge shows where the condition ends.
            if (round < 50.0f) col = Mix(col * 0.4f, col, SmoothStep(44.0f, 50.0f, round));
            img.at(x, y) = col;
            // Heights grow with k like the widths do, which keeps the bevel's slope the same at
            // every size.
            height.at(x, y) = h * k;
            AddClamped(img.at(x, y), energy);
        }
    ApplyRelief(img, height, 1.0f, 0.5f);
    return img;
}

Image MakeArrow(int n) {
    const float s = static_cast<float>(n) / 128.0f;
    const std::vector<Vec2> arrow = {{64 * s, 10 * s},  {114 * s, 62 * s}, {82 * s, 62 * s}, {82 * s, 118 * s},
                                     {46 * s, 118 * s}, {46 * s, 62 * s},  {14 * s, 62 * s}};
    // Measured inwards from the polygon, so the outline does not enlarge the arrow.
    const float outline = 4.0f * s;
    const Rgb edge = Hex(0x141C34);
    Image img(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            float d = PolygonDistance(p, arrow);
            // The cut is hard on purpose of the key: a texel blended with black here would be
            // neither key nor arrow.
            if (d > 0.0f) continue;  // outside: the key colour, pure black
            float t = (p.y - 10.0f * s) / (108.0f * s);
            Rgb fill = Mix(Hex(0xFFF08A), Hex(0xF07818), Clamp01(t));
            // A lighter rim inside the outline gives the arrow some depth.
            float rim = 1.0f - SmoothStep(0.0f, 5.0f * s, -d - outline);
            fill = Mix(fill, Hex(0xFFFFE0), 0.45f * rim * (1.0f - Clamp01(t)));
            // The blend is 1.5 texels wide whatever the scale, so the inner edge stays equally
            // sharp at any n.
            Rgb c = Mix(edge, fill, SmoothStep(outline - 0.75f, outline + 0.75f, -d));
            // Never pure black inside the arrow.
            c = {std::max(c.r, 2.0f / 255.0f), std::max(c.g, 2.0f / 255.0f), std::max(c.b, 2.0f / 255.0f)};
            img.at(x, y) = c;
        }
    return img;
}

Image MakeIcon(int n, std::vector<float>* alpha) {
    const float s = static_cast<float>(n) / 64.0f;
    Image img(n, n);
    // Replaces whatever the caller's vector held; the pointer must not be null.
    alpha->assign(static_cast<size_t>(n) * n, 0.0f);
    constexpr int kTiers = 4;
    constexpr int kSamples = 4;  // per axis, for smooth edges
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            Rgb sum;
            float cover = 0.0f;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    float px = (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSamples) / s;
                    float py = (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSamples) / s;
                    // Tier i spans rows 56 - 12(i+1) .. 56 - 12i, half width 28 - 6i.
                    for (int i = 0; i < kTiers; ++i) {
                        // Tier 0 covers rows 44 to 56 with half width 28, tier 3 rows 8 to 20 with
                        // half width 10. The lower bound is exclusive, so a sample on a boundary
                        // belongs to one tier.
                        float top = 56.0f - 12.0f * static_cast<float>(i + 1), bottom = top + 12.0f;
                        float half = 28.0f - 6.0f * static_cast<float>(i);
                        if (py < top || py >= bottom || std::fabs(px - 32.0f) > half) continue;
                        float shade = px < 32.0f ? 1.0f : 0.72f;  // lit from the left
                        Rgb c = Mix(Hex(0xE8C070), Hex(0xB07830), (py - top) / 12.0f) * shade;
                        if (py - top < 1.5f) c = Hex(0xFFE8A8) * shade;  // the step's edge catches light
                        if (i == kTiers - 1 && std::fabs(px - 32.0f) < 4.0f && py > top + 5.0f) c = Hex(0x2A1A10);
                        sum = sum + c;
                        cover += 1.0f;
                        break;
                    }
                }
            float a = cover / (kSamples * kSamples);
            (*alpha)[static_cast<size_t>(y) * n + x] = a;
            // The colour averages the covered samples only, so edges are not darkened: 4 of 16
            // samples give alpha 0.25 with the full tier colour. An uncovered texel avoids the
            // division by zero.
            img.at(x, y) = cover > 0.0f ? sum * (1.0f / cover) : Rgb{};
        }
    return img;
}

}  // namespace materials

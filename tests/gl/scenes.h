// Scenes drawn by both renderers. Each is a template over the renderer (the
// rasterizer and the OpenGL renderer have the same drawing functions), so
// the two draw exactly the same calls.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dxt/dxt.h"
#include "tests/platform/raster/raster_test_util.h"

namespace zg::gltest {

using namespace zg::raster;
using raster::test::Layout;
using raster::test::LitVertex;
using raster::test::Quad;
using raster::test::Surface;
using raster::test::TestTexture;
using raster::test::TL;
using raster::test::TLVertex;

// Draws pre-transformed vertices with either renderer.
template <class R>
Result DrawTL(R& r, const State& s, Primitive p, const std::vector<TLVertex>& v) {
    // No index list is passed, so the vertices are used in the order of the vector. The scenes
    // below ignore the Result, so a rejected draw shows only as missing pixels.
    return r.Draw(s, p, Layout(raster::test::kFvfTL), v.data(), static_cast<uint32_t>(v.size()));
}

// Row-vector projection with the angle in radians: z' = q·z − q·n and w' = z, so depth is 0 at z =
// n and 1 at z = f. With n = 0.5 and f = 50, q is 50 / 49.5 = 1.0101. The two planes must differ
// or q divides by zero.
inline Matrix Perspective(float fovY, float aspect, float n, float f) {
    Matrix m{};
    float h = 1.0f / std::tan(fovY / 2), w = h / aspect, q = f / (f - n);
    m.m[0][0] = w;
    m.m[1][1] = h;
    m.m[2][2] = q;
    m.m[2][3] = 1;
    m.m[3][2] = -q * n;
    return m;
}

// For row vectors: x' = x·cos a + z·sin a, z' = −x·sin a + z·cos a. With a = 0.35 the point (1, 0,
// 0) goes to about (0.94, 0, −0.34), so a positive angle brings the +x side nearer to a viewer
// looking along +z.
inline Matrix RotationY(float a) {
    Matrix m = Matrix::Identity();
    m.m[0][0] = std::cos(a);
    m.m[0][2] = -std::sin(a);
    m.m[2][0] = std::sin(a);
    m.m[2][2] = std::cos(a);
    return m;
}

// A mipmapped checker with a different tint per level.
inline TestTexture Checker(uint64_t id) {
    // Five levels take 16 down to 1 texel (16 >> 4), the full chain. The size and the count are
    // repeated in the loop, so change them together.
    TestTexture checker(16, 16, 5, id);
    for (uint32_t l = 0; l < 5; ++l) {
        uint32_t size = 16 >> l;
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                bool on = ((x * 4 >> (2 - std::min(l, 2u))) + (y * 4 >> (2 - std::min(l, 2u)))) & 1;
                // The tint steps stay within their channels for these five levels: at level 4 the
                // second colour is 0xFF3080E0. A sixth level would push its blue from 0xE0 past
                // 255 and carry into green.
                checker.At(l, x, y) = on ? 0xFFF0E0C0u - l * 0x00200000u : 0xFF304060u + l * 0x00001020u;
            }
    }
    return checker;
}

// A smooth 32 x 32 texture: red across, green down, alpha along the
// diagonal, blue in rings.
inline TestTexture Gradient(uint64_t id) {
    TestTexture t(32, 32, 1, id);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // Red, green and alpha peak at 248 (31 · 8 and 62 · 4), so none spills into its
            // neighbour. x − 16 wraps below zero as unsigned, but the square comes out right
            // modulo 2^32: x = 4, y = 16 gives 144. The mask folds larger sums back, which makes
            // the rings.
            uint32_t r = x * 8, g = y * 8, a = (x + y) * 4, b = ((x - 16) * (x - 16) + (y - 16) * (y - 16)) & 255;
            t.At(0, x, y) = (a << 24) | (r << 16) | (g << 8) | b;
        }
    return t;
}

// The rasterizer's golden scene: lit, textured, mipmapped, specular floor and
// wall in perspective; additive bars with a texture transform; a
// translucent Gouraud triangle; a DXT1 quad with specular.
template <class R>
void MixedScene(R& r, Surface& surf) {
    uint32_t w = surf.width, h = surf.height;
    r.SetTarget(surf.target, &surf.zbuffer);
    // The stencil flag is added only when the depth format has stencil bits to clear; a D16 buffer
    // has none.
    uint32_t stencil = surf.depthFormat == DepthFormat::D24S8 ? kClearStencil : 0;
    r.Clear(0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), kClearTarget | kClearZ | stencil, 0xFF102040u,
            1.0f, 0);
    TestTexture checker = Checker(901);
    State lit;
    lit.cull = Cull::None;
    lit.projection = Perspective(1.0f, static_cast<float>(w) / static_cast<float>(h), 0.5f, 50);
    lit.world = RotationY(0.35f);
    // The translation sits in row 3 and moves the world 4 units away from the eye. The floor
    // corner (3, −1, −2) turns to z = −2.91 and ends at 1.09, still beyond the near plane at 0.5;
    // a smaller shift would bring near clipping into the scene.
    lit.view.m[3][2] = 4;
    lit.ambient = 0x00303030u;
    lit.material.diffuse = {0.9f, 0.85f, 0.8f, 1};
    lit.material.ambient = {1, 1, 1, 1};
    lit.material.specular = {0.6f, 0.6f, 0.6f, 1};
    lit.material.power = 8;
    lit.specularEnable = true;
    lit.lights[0].enabled = true;
    lit.lights[0].diffuse = {0.8f, 0.8f, 0.7f, 1};
    lit.lights[0].specular = {1, 1, 1, 1};
    // The light travels down and into the screen, so it reaches both the floor's upward normal and
    // the wall's normal, which points towards the viewer.
    lit.lights[0].direction[0] = 0.3f;
    lit.lights[0].direction[1] = -1;
    lit.lights[0].direction[2] = 0.6f;
    lit.stages[0].colorOp = TexOp::Modulate;
    lit.stages[0].colorArg2 = arg::kDiffuse;
    lit.stages[0].texture = &checker.texture;
    lit.stages[0].magFilter = Filter::Linear;
    lit.stages[0].minFilter = Filter::Linear;
    // Point picks one level per pixel, so the tints show as bands where the renderer switches
    // level.
    lit.stages[0].mipFilter = MipFilter::Point;
    // The texture coordinates advance by one per world unit: u by 6 over the width of 6, v by 10
    // over the depth of 10. The floor recedes, so its far end needs smaller levels than its near
    // end.
    const LitVertex floor[] = {{-3, -1, -2, 0, 1, 0, 0, 0},
                               {3, -1, -2, 0, 1, 0, 6, 0},
                               {-3, -1, 8, 0, 1, 0, 0, 10},
                               {3, -1, 8, 0, 1, 0, 6, 10}};
    r.Draw(lit, Primitive::TriangleStrip, Layout(raster::test::kFvfLit), floor, 4);
    const LitVertex wall[] = {{-1.5f, -1, 1, 0, 0, -1, 0, 1},
                              {-1.5f, 1.2f, 1, 0, 0, -1, 0, 0},
                              {1.5f, -1, 1, 0, 0, -1, 1.5f, 1},
                              {1.5f, 1.2f, 1, 0, 0, -1, 1.5f, 0}};
    // Both triangles share the edge 1-2 and wind the same way. This draw goes through the indexed
    // path, unlike the floor.
    const uint16_t wallIndices[] = {0, 1, 2, 2, 1, 3};
    r.Draw(lit, Primitive::TriangleList, Layout(raster::test::kFvfLit), wall, 4, wallIndices, 6);

    // The copy keeps the matrices, the culling mode, the checker and its filters; only what
    // differs is set below.
    State bars = lit;
    bars.lighting = false;
    bars.specularEnable = false;
    bars.alphaBlend = true;
    bars.srcBlend = Blend::One;
    bars.dstBlend = Blend::One;
    // The bars are still tested against the floor and wall but leave the stored depth as it was.
    bars.zWrite = false;
    bars.stages[0].colorOp = TexOp::SelectArg1;
    bars.stages[0].colorArg1 = arg::kTexture;
    // Both blend factors are One, so source alpha has no effect on the colour.
    bars.stages[0].alphaOp = TexOp::Disable;
    bars.stages[0].transformFlags = 2;
    // A two-component coordinate is extended with 1, so row 2 acts as a translation: v' = v + 0.3
    // and u is unchanged.
    bars.stages[0].transform.m[2][1] = 0.3f;
    // The draw reads these as raw bytes, so the fields must keep the order and size that
    // Layout(0x102) describes: a position, then one pair of texture coordinates.
    struct PosTex {
        float x, y, z, u, v;
    };
    // The bar lies at y = −0.95, just above the floor at −1, so the two do not compete at equal
    // depth.
    const PosTex bar[] = {{-0.3f, -0.95f, -1, 0, 0}, {0.3f, -0.95f, -1, 1, 0}, {-0.3f, -0.95f, 6, 0, 4},
                          {0.3f, -0.95f, 6, 1, 4}};
    r.Draw(bars, Primitive::TriangleStrip, Layout(0x102), bar, 4);

    State overlay;
    overlay.lighting = false;
    overlay.cull = Cull::None;
    // Whatever depth the floor and wall left, the overlay is not rejected by it.
    overlay.zFunc = Cmp::Always;
    overlay.alphaBlend = true;
    overlay.srcBlend = Blend::SrcAlpha;
    overlay.dstBlend = Blend::InvSrcAlpha;
    overlay.stages[0].colorOp = TexOp::SelectArg1;
    overlay.stages[0].colorArg1 = arg::kDiffuse;
    overlay.stages[0].alphaOp = TexOp::SelectArg1;
    overlay.stages[0].alphaArg1 = arg::kDiffuse;
    // The overlay positions are laid out for a 96 x 72 surface and scaled to the real one: at a
    // width of 192, sx is 2 and x = 5.5 becomes 11.
    float sx = static_cast<float>(w) / 96, sy = static_cast<float>(h) / 72;
    std::vector<TLVertex> tri = {TL(5.5f * sx, 60.25f * sy, 0x80FF4020u, 0, 0, 0.1f),
                                 TL(40.75f * sx, 40.5f * sy, 0xC020FF40u, 0, 0, 0.1f),
                                 TL(20 * sx, 70 * sy, 0x404080FFu, 0, 0, 0.1f)};
    DrawTL(r, overlay, Primitive::TriangleList, tri);

    uint8_t blocks[4 * 8];
    // The order of the end colours picks the DXT1 mode. Blocks 1 and 3 have the first end larger
    // and get four colours; blocks 0 and 2 have it smaller and get three colours plus a
    // transparent index 3, so both modes are drawn.
    const uint16_t ends[4][2] = {{0x07E0, 0xF800}, {0xFFFF, 0x001F}, {0x001F, 0xFFFF}, {0xF81F, 0x07E0}};
    for (int b = 0; b < 4; ++b) {
        // Two bits per texel, lowest first. For block 0 the low byte 0xE4 gives the first row
        // indices 0, 1, 2, 3 and the next byte 0x93 gives 3, 0, 1, 2. The multiplier gives the
        // other blocks different patterns.
        uint32_t idx = 0x1B6C93E4u * static_cast<uint32_t>(b + 1);
        uint8_t* p = blocks + 8 * b;
        // The ends and indices are written byte by byte, low byte first, so the block does not
        // depend on the machine's byte order.
        p[0] = ends[b][0] & 255;
        p[1] = static_cast<uint8_t>(ends[b][0] >> 8);
        p[2] = ends[b][1] & 255;
        p[3] = static_cast<uint8_t>(ends[b][1] >> 8);
        for (int i = 0; i < 4; ++i) p[4 + i] = (idx >> (8 * i)) & 255;
    }
    Texture arrow;
    arrow.format = TextureFormat::DXT1;
    arrow.levelCount = 1;
    // The pitch counts bytes per row of blocks, not of texels: two 8-byte blocks make 16.
    arrow.levels[0] = {blocks, 16, 8, 8};
    // The OpenGL renderer keeps an upload per content id, so textures with different texels need
    // different ids; 901 is taken by the checker.
    arrow.contentId = 902;
    overlay.stages[0].colorArg1 = arg::kTexture;
    overlay.stages[0].alphaArg1 = arg::kTexture;
    overlay.stages[0].texture = &arrow;
    overlay.specularEnable = true;
    // The offset of 0.0039 is about 1/32 of a texel and moves samples off texel edges. At 96 x 72,
    // pixel 15 of the 30 would otherwise sample at 4.0 texels, exactly between two blocks.
    std::vector<TLVertex> quad = Quad(60 * sx, 4 * sy, 90 * sx, 34 * sy, ~0u, 0.0039f, 0.0039f, 1.0039f, 1.0039f,
                                      0.001f);
    for (TLVertex& v : quad) v.specular = 0xFF200010u;
    DrawTL(r, overlay, Primitive::TriangleStrip, quad);
    // Flush comes while the checker, the blocks and the arrow are still in scope, and the caller
    // can read the surface once it returns.
    r.Flush();
}

// Every texture operation on its own tile, with arguments that mix the
// sources and the modifiers: a point-sampled gradient texture, a Gouraud
// diffuse, the texture factor and the specular colour.
template <class R>
void StageOpsScene(R& r, Surface& surf) {
    // Sixteen tiles fill a row and an operation takes four of them, so a row holds four
    // operations. The surface must be tall enough for all rows of width / 16.
    r.SetTarget(surf.target, nullptr);
    r.Clear(0, 0, static_cast<int32_t>(surf.width), static_cast<int32_t>(surf.height), kClearTarget, 0xFF000000u,
            1.0f, 0);
    TestTexture tex = Gradient(911);
    const uint8_t args[][2] = {{arg::kTexture, arg::kDiffuse},
                               {arg::kTexture | arg::kComplement, arg::kFactor},
                               {arg::kDiffuse | arg::kAlphaReplicate, arg::kTexture},
                               {arg::kSpecular, arg::kTexture | arg::kAlphaReplicate}};
    const float tile = static_cast<float>(surf.width) / 16;
    int n = 0;
    // The cast back to TexOp needs the enumerators from SelectArg1 to BlendCurrentAlpha to be
    // consecutive.
    for (int op = static_cast<int>(TexOp::SelectArg1); op <= static_cast<int>(TexOp::BlendCurrentAlpha); ++op)
        for (const auto& a : args) {
            State s = raster::test::FlatState();
            s.textureFactor = 0x9060A0C0u;
            s.stages[0].colorOp = static_cast<TexOp>(op);
            s.stages[0].colorArg1 = a[0];
            s.stages[0].colorArg2 = a[1];
            s.stages[0].alphaOp = static_cast<TexOp>(op);
            s.stages[0].alphaArg1 = a[0];
            s.stages[0].alphaArg2 = a[1];
            s.stages[0].texture = &tex.texture;
            // A second stage that blends by the current alpha: the first
            // stage's alpha shows in the colour.
            s.stages[1].colorOp = TexOp::BlendCurrentAlpha;
            // Where the first stage leaves alpha 255 its colour stays; where it leaves 0 the
            // factor's 0x60A0C0 replaces it.
            s.stages[1].colorArg1 = arg::kCurrent;
            s.stages[1].colorArg2 = arg::kFactor;
            s.stages[1].alphaOp = TexOp::SelectArg1;
            s.stages[1].alphaArg1 = arg::kCurrent;
            float x = static_cast<float>(n % 16) * tile, y = static_cast<float>(n / 16) * tile;
            std::vector<TLVertex> q = {TL(x, y, 0xFF2080F0u, 0, 0), TL(x + tile, y, 0x80F08020u, 1, 0),
                                       TL(x, y + tile, 0x4040F040u, 0, 1), TL(x + tile, y + tile, 0xC0FFFFFFu, 1, 1)};
            // This feeds the kSpecular argument. Its alpha is 0, so SelectArg1 on it leaves alpha
            // 0 and the tile shows the factor colour.
            for (TLVertex& v : q) v.specular = 0x00406080u;
            DrawTL(r, s, Primitive::TriangleStrip, q);
            ++n;
        }
    r.Flush();
}

// Every pair of blend factors over a striped background, then the alpha
// test with each comparison.
template <class R>
void BlendScene(R& r, Surface& surf) {
    r.SetTarget(surf.target, nullptr);
    int32_t w = static_cast<int32_t>(surf.width), h = static_cast<int32_t>(surf.height);
    // Stripes four rows high. y = 4 gives 148 = 0x94 and the colour 0x30949494. Above 255 the
    // product carries into the next channel and into alpha: y = 8 gives 296 = 0x128 and
    // 0x31292928.
    for (int32_t y = 0; y < h; y += 4)
        r.Clear(0, y, w, y + 4, kClearTarget, 0x30000000u | ((static_cast<uint32_t>(y) * 37u) & 0xFFFFFFu) * 0x010101u,
                1.0f, 0);
    const int factors = static_cast<int>(Blend::SrcAlphaSat);
    // Twelve tiles across and down: the blend pairs start at row 0 and the alpha tests take row
    // 11. The surface must be at least as high as it is wide, and a twelfth blend factor would
    // overlap the last row.
    const float tile = static_cast<float>(surf.width) / 12;
    for (int sf = 1; sf <= factors; ++sf)
        for (int df = 1; df <= factors; ++df) {
            State s = raster::test::FlatState();
            s.alphaBlend = true;
            s.srcBlend = static_cast<Blend>(sf);
            s.dstBlend = static_cast<Blend>(df);
            float x = static_cast<float>(df - 1) * tile, y = static_cast<float>(sf - 1) * tile;
            // The corner alphas differ, so factors built on source alpha vary across the tile.
            std::vector<TLVertex> q = {TL(x, y, 0x20FF8040u), TL(x + tile, y, 0xE040C0FFu),
                                       TL(x, y + tile, 0x9080FF20u), TL(x + tile, y + tile, 0x60FFFFFFu)};
            DrawTL(r, s, Primitive::TriangleStrip, q);
        }
    for (int f = static_cast<int>(Cmp::Never); f <= static_cast<int>(Cmp::Always); ++f) {
        State s = raster::test::FlatState();
        s.alphaTest = true;
        s.alphaFunc = static_cast<Cmp>(f);
        // The corner alphas are 0, 255 and twice 0x80, so a tile holds values below, above and on
        // the reference.
        s.alphaRef = 0x80;
        float x = static_cast<float>(f - 1) * tile, y = 11 * tile;
        std::vector<TLVertex> q = {TL(x, y, 0x00FF0000u), TL(x + tile, y, 0xFF00FF00u), TL(x, y + tile, 0x800000FFu),
                                   TL(x + tile, y + tile, 0x80FFFF00u)};
        DrawTL(r, s, Primitive::TriangleStrip, q);
    }
    r.Flush();
}

// Each depth comparison with and without writes: slanted quads crossing a
// slanted floor, then culling of both windings in each mode.
template <class R>
void DepthScene(R& r, Surface& surf) {
    r.SetTarget(surf.target, &surf.zbuffer);
    int32_t w = static_cast<int32_t>(surf.width), h = static_cast<int32_t>(surf.height);
    r.Clear(0, 0, w, h, kClearTarget | kClearZ, 0xFF000000u, 0.6f, 0);
    float tile = static_cast<float>(surf.width) / 8;
    for (int f = static_cast<int>(Cmp::Never); f <= static_cast<int>(Cmp::Always); ++f)
        for (int write = 0; write < 2; ++write) {
            // A tile is one unit wide and two high: the top row of tiles has writes off, the next
            // has them on, and the culling shapes start below at four units.
            float x = static_cast<float>(f - 1) * tile, y = static_cast<float>(write) * tile * 2;
            State s = raster::test::FlatState();
            s.zEnable = true;
            s.zFunc = Cmp::Always;
            // The floor and the quads meet between pixel centres, never on
            // one (an exact tie is for neither renderer to decide).
            std::vector<TLVertex> floor = {TL(x, y, 0xFF404040u, 0, 0, 0.23f), TL(x + tile, y, 0xFF404040u, 0, 0, 0.23f),
                                           TL(x, y + tile * 2, 0xFF606060u, 0, 0, 0.8f),
                                           TL(x + tile, y + tile * 2, 0xFF606060u, 0, 0, 0.8f)};
            DrawTL(r, s, Primitive::TriangleStrip, floor);
            // From top to bottom the floor goes from 0.23 to 0.8 and this quad from 0.9 to 0.1.
            // They cross at 0.67 / 1.37 = 0.489 of the height, so Less keeps the part below the
            // crossing and Greater the part above.
            s.zFunc = static_cast<Cmp>(f);
            s.zWrite = write != 0;
            std::vector<TLVertex> q = {TL(x, y, 0xFFFF2020u, 0, 0, 0.9f), TL(x + tile, y, 0xFFFF2020u, 0, 0, 0.9f),
                                       TL(x, y + tile * 2, 0xFF2020FFu, 0, 0, 0.1f),
                                       TL(x + tile, y + tile * 2, 0xFF2020FFu, 0, 0, 0.1f)};
            DrawTL(r, s, Primitive::TriangleStrip, q);
            // A third quad tests against what the second left.
            s.zFunc = Cmp::LessEqual;
            // Writes must be switched back on, as the state is reused. The probe at 0.51 reveals
            // the stored depth: after Always it passes in the upper part if the second quad wrote
            // its depth, and in the lower part if the floor's depth remained.
            s.zWrite = true;
            // The inset of 2 pixels leaves a rim of the second quad visible. Tiles must be wider
            // than 4 pixels, so the surface wider than 32, or the probe collapses.
            std::vector<TLVertex> probe = {TL(x + 2, y + 2, 0xFF20FF20u, 0, 0, 0.51f),
                                           TL(x + tile - 2, y + 2, 0xFF20FF20u, 0, 0, 0.51f),
                                           TL(x + 2, y + tile * 2 - 2, 0xFF20FF20u, 0, 0, 0.51f),
                                           TL(x + tile - 2, y + tile * 2 - 2, 0xFF20FF20u, 0, 0, 0.51f)};
            DrawTL(r, s, Primitive::TriangleStrip, probe);
        }
    for (int c = static_cast<int>(Cull::None); c <= static_cast<int>(Cull::CCW); ++c) {
        State s = raster::test::FlatState();
        s.cull = static_cast<Cull>(c);
        float x = static_cast<float>(c - 1) * tile * 2, y = tile * 4;
        // With y down this runs clockwise, and the cyan triangle below it runs the other way. CW
        // removes the yellow one, CCW the cyan one and None neither; they do not overlap, so each
        // result can be seen.
        std::vector<TLVertex> cw = {TL(x, y, 0xFFFFFF00u), TL(x + tile, y, 0xFFFFFF00u), TL(x, y + tile, 0xFFFFFF00u)};
        std::vector<TLVertex> ccw = {TL(x + tile, y + tile, 0xFF00FFFFu), TL(x, y + tile * 2, 0xFF00FFFFu),
                                     TL(x + tile * 2, y + tile * 2, 0xFF00FFFFu)};
        DrawTL(r, s, Primitive::TriangleList, cw);
        DrawTL(r, s, Primitive::TriangleList, ccw);
    }
    r.Flush();
}

// Address modes, filters and mip filters on quads that repeat, stretch and
// shrink the textures; fans and flat shading on the side.
template <class R>
void SamplingScene(R& r, Surface& surf) {
    r.SetTarget(surf.target, nullptr);
    int32_t w = static_cast<int32_t>(surf.width), h = static_cast<int32_t>(surf.height);
    r.Clear(0, 0, w, h, kClearTarget, 0xFF202020u, 1.0f, 0);
    TestTexture grad = Gradient(921);
    TestTexture checker = Checker(922);
    float tile = static_cast<float>(surf.width) / 8;
    int n = 0;
    for (int a = static_cast<int>(Address::Wrap); a <= static_cast<int>(Address::Border); ++a)
        for (int f = 0; f < 2; ++f) {
            State s = raster::test::FlatState();
            s.stages[0].colorOp = TexOp::Modulate;
            s.stages[0].colorArg1 = arg::kTexture;
            s.stages[0].colorArg2 = arg::kDiffuse;
            s.stages[0].texture = &grad.texture;
            s.stages[0].addressU = s.stages[0].addressV = static_cast<Address>(a);
            // Set on all these tiles, but only the Border mode shows it.
            s.stages[0].borderColor = 0xFF3060C0u;
            s.stages[0].magFilter = s.stages[0].minFilter = f ? Filter::Linear : Filter::Point;
            float x = static_cast<float>(n % 8) * tile, y = static_cast<float>(n / 8) * tile;
            // u runs from −1 to 2 and v from −0.5 to 1.75, so the quad leaves the 0 to 1 range on
            // all four sides and the address mode shows on each.
            DrawTL(r, s, Primitive::TriangleStrip, Quad(x, y, x + tile, y + tile, 0xFFFFFFFFu, -1.0f, -0.5f, 2.0f, 1.75f));
            ++n;
        }
    // Minified checkers: each mip filter, and a lod bias.
    for (int m = static_cast<int>(MipFilter::None); m <= static_cast<int>(MipFilter::Linear); ++m)
        for (int bias = 0; bias < 2; ++bias) {
            State s = raster::test::FlatState();
            s.stages[0].colorOp = TexOp::SelectArg1;
            s.stages[0].colorArg1 = arg::kTexture;
            s.stages[0].texture = &checker.texture;
            s.stages[0].minFilter = s.stages[0].magFilter = Filter::Linear;
            s.stages[0].mipFilter = static_cast<MipFilter>(m);
            // Seven repeats of 16 texels cross a tile. On a 32-pixel tile that is 3.5 texels per
            // pixel, about level 1.8, and the bias moves it to 2.8.
            s.stages[0].mipLodBias = bias ? 1.0f : 0.0f;
            float x = static_cast<float>(n % 8) * tile, y = static_cast<float>(n / 8) * tile;
            DrawTL(r, s, Primitive::TriangleStrip, Quad(x, y, x + tile, y + tile, 0xFFFFFFFFu, 0, 0, 7, 7));
            ++n;
        }
    // A flat-shaded fan and a Gouraud fan without perspective.
    for (int i = 0; i < 2; ++i) {
        State s = raster::test::FlatState();
        s.shade = i ? Shade::Gouraud : Shade::Flat;
        s.texturePerspective = i == 0;
        // The fans have a radius of 0.9 tile around y = 3.5 tiles, so they start at 2.6. The tiles
        // counted by n must stay within the first two rows to keep clear of them.
        float cx = tile * (1 + 2 * static_cast<float>(i)), cy = tile * 3.5f;
        std::vector<TLVertex> fan = {TL(cx, cy, 0xFFFFFFFFu, 0, 0, 0.5f, 1.0f)};
        for (int k = 0; k <= 6; ++k) {
            // Seven rim points 0.9 radians apart end at 5.4, short of a full turn, so six
            // triangles leave a gap. In the colour below, the product passes 24 bits for later
            // points (k = 6 gives 0x1B906F9), but the excess lands in alpha bits that are already
            // set.
            float t = static_cast<float>(k) * 0.9f;
            fan.push_back(TL(cx + std::cos(t) * tile * 0.9f, cy + std::sin(t) * tile * 0.9f,
                             0xFF000000u | (0x3F00FFu * static_cast<uint32_t>(k + 1)), 0, 0, 0.5f,
                             0.5f + 0.2f * static_cast<float>(k)));
        }
        DrawTL(r, s, Primitive::TriangleFan, fan);
    }
    r.Flush();
}

}  // namespace zg::gltest

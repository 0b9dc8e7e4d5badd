// Texture decoding, sampling, mip selection, stage operations and the
// texture-coordinate transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/platform/raster/raster_test_util.h"

namespace zg::raster::test {
namespace {

// Draws small quads through Renderer or decodes hand-made texel bytes with DecodeLevel, then
// compares the results with values worked out in the test. A drawing test adjusts a State that
// starts from FlatState, sets the Surface as target, draws, and calls Flush before it reads pixels
// back. Expected colours are mostly recomputed in integer arithmetic with the same rounding as the
// renderer, so nearly all comparisons are exact; the linear mip blend allows a difference of one.
// The decoding tests bypass the renderer, except the one that checks how transparent DXT1 texels
// blend.
uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 255; }

// Stage 0 passes the texel through unchanged in colour and alpha, so the diffuse colour of the
// quad does not affect the result. The state refers to the texture by pointer, so the texture has
// to outlive the draws that use it.
State TexturedState(const Texture* tex) {
  State s = FlatState();
  s.stages[0].colorOp = TexOp::SelectArg1;
  s.stages[0].colorArg1 = arg::kTexture;
  s.stages[0].alphaOp = TexOp::SelectArg1;
  s.stages[0].alphaArg1 = arg::kTexture;
  s.stages[0].texture = tex;
  return s;
}

// A 4×4 texture with a distinct colour per texel.
TestTexture Checker4() {
  TestTexture t(4, 4, 1, 11);
  // Red carries the column and green the row, in steps of 60 that stay within a byte (0, 60, 120,
  // 180). Texel (2, 1) is 0xFF783C11, so a wrong pixel tells which axis was sampled wrongly.
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) t.At(0, x, y) = 0xFF000000u | (x * 60) << 16 | (y * 60) << 8 | 0x11;
  return t;
}

TEST(Sampling, PointTakesFloorOfUTimesWidth) {
  TestTexture t = Checker4();
  Surface surf(8, 8);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  // 8×8 pixels over u, v in [0, 1): pixel centre i samples u = i/8.
  DrawTL(r, TexturedState(&t.texture), Primitive::TriangleStrip, Quad(0, 0, 8, 8, ~0u, 0, 0, 1, 1));
  r.Flush();
  // With u = i/8 and 4 texels, the texel position is i/2 and its floor is x / 2: pixel 5 reads
  // position 2.5, which is texel 2.
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(surf.Pixel(x, y), t.At(0, x / 2, y / 2)) << x << "," << y;
}

TEST(Sampling, BilinearBlendsAroundHalfIntegerTexelCentres) {
  TestTexture t = Checker4();
  // u over the whole texture, where the taps wrap at the edges, and over its
  // middle, where each row's two taps are neighbours for every pixel.
  for (float u1 : {0.0f, 0.2f}) {
    // The second range gives tx = 0.3 + 0.25·i, from 0.3 to 2.05, so the taps stay within texels 0
    // to 3. In 1/256 steps that is 76.8 + 64·i, well away from a whole number, so small
    // floating-point differences cannot change the weight the test expects.
    const float u2 = u1 == 0.0f ? 1.0f : 0.7f;
    Surface surf(8, 8);
    Renderer r(1);
    r.SetTarget(surf.target, nullptr);
    State s = TexturedState(&t.texture);
    s.stages[0].magFilter = Filter::Linear;
    DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 8, 8, ~0u, u1, 0, u2, 1));
    r.Flush();
    // Pixel i samples tx = (u1 + (u2 − u1)·i/8)·4 − 0.5, ty = i/2 − 0.5.
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        // Splits a texel position into two neighbouring taps and an 8-bit weight for the second.
        // Position −0.5 becomes −128 in 1/256 steps: the shift gives −1, which the mask wraps to
        // texel 3, the other tap is texel 0, and the weight is 128. The mask 3 works because the
        // texture is 4 texels wide and high.
        auto tap = [&](double p, int& i0, int& i1, uint32_t& w) {
          int fixed = static_cast<int>(std::floor(p * 256));
          i0 = (fixed >> 8) & 3;
          i1 = ((fixed >> 8) + 1) & 3;
          w = static_cast<uint32_t>(fixed & 255);
        };
        int x0, x1, y0, y1;
        uint32_t wx, wy;
        tap((u1 + (u2 - u1) * x / 8.0) * 4 - 0.5, x0, x1, wx);
        tap(y / 2.0 - 0.5, y0, y1, wy);
        uint32_t expected = 0;
        for (int shift : {0, 8, 16, 24}) {
          // The weights add up to 256 and the 128 rounds the result, so equal inputs come back
          // unchanged; 0 and 60 at weight 128 give 7808 >> 8 = 30. Each row is rounded to 8 bits
          // before the vertical blend, and doing the steps in another order could change the last
          // bit.
          auto lerp = [](uint32_t a, uint32_t b, uint32_t w) { return (a * (256 - w) + b * w + 128) >> 8; };
          uint32_t top = lerp(Channel(t.At(0, x0, y0), shift), Channel(t.At(0, x1, y0), shift), wx);
          uint32_t bottom = lerp(Channel(t.At(0, x0, y1), shift), Channel(t.At(0, x1, y1), shift), wx);
          expected |= lerp(top, bottom, wy) << shift;
        }
        EXPECT_EQ(surf.Pixel(x, y), expected) << x << "," << y << " from u " << u1;
      }
    // A check that does not depend on the tap arithmetic above. Pixel (3, 5) lands on tx = 1 and
    // ty = 2 with both weights 0. This holds only when u covers the whole texture; in the other
    // pass the same column lies at tx = 1.05.
    if (u1 == 0.0f) {
      // Odd pixels sit exactly on texel centres and read the texel unblended.
      EXPECT_EQ(surf.Pixel(3, 5), t.At(0, 1, 2));
    }
  }
}

TEST(Sampling, AddressModesAtTheEdges) {
  TestTexture t = Checker4();
  struct Case {
    Address mode;
    uint32_t texelX;  // the texel that u = 1.125 reads (point sampling)
  };
  // u = 1.125 is texel position 4.5, so column 4, one past the edge. Wrap takes 4 modulo 4 = 0,
  // Clamp stops at 3, and Mirror reflects 4 to 7 − 4 = 3. All corners share the same u and v, so
  // every pixel makes the same lookup; v = 0.1 stays in row 0.
  const Case cases[] = {{Address::Wrap, 0}, {Address::Clamp, 3}, {Address::Mirror, 3}};
  for (const Case& c : cases) {
    Surface surf(4, 1);
    Renderer r(1);
    r.SetTarget(surf.target, nullptr);
    State s = TexturedState(&t.texture);
    s.stages[0].addressU = c.mode;
    DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 4, 1, ~0u, 1.125f, 0.1f, 1.125f, 0.1f));
    r.Flush();
    EXPECT_EQ(surf.Pixel(1, 0), t.At(0, c.texelX, 0)) << static_cast<int>(c.mode);
  }
  Surface surf(4, 1);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  State s = TexturedState(&t.texture);
  s.stages[0].addressU = Address::Border;
  // The blue of every Checker4 texel is 0x11, so full blue can only have come from the border
  // colour.
  s.stages[0].borderColor = 0xFF0000FFu;
  DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 4, 1, ~0u, 1.125f, 0.1f, 1.125f, 0.1f));
  r.Flush();
  EXPECT_EQ(surf.Pixel(1, 0), 0xFF0000FFu);
}

TEST(Sampling, MipLevelFollowsScreenSizeAndFilterSettings) {
  // Level l is a solid colour; a quad of n×n pixels showing the whole texture
  // has ρ = 16/n texels per pixel.
  const uint32_t colors[5] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu};
  TestTexture t(16, 16, 5, 21);
  // With one solid colour per level, the pixel names the level that was read, wherever in that
  // level the sample fell.
  for (uint32_t l = 0; l < 5; ++l) std::fill(t.levels[l].begin(), t.levels[l].end(), colors[l]);
  struct Case {
    float size;  // pixels
    MipFilter mip;
    float bias;
    // Index of the most detailed level that may be read; 0 allows them all. A value of 3 rules out
    // levels 0 to 2, so the 8-pixel quad, whose λ is 1, reads level 3 instead of 1.
    uint32_t maxMip;
    int level;
  };
  const Case cases[] = {
      {16, MipFilter::Point, 0, 0, 0},   // ρ = 1: magnification
      {8, MipFilter::Point, 0, 0, 1},    // ρ = 2: λ = 1
      {4, MipFilter::Point, 0, 0, 2},    // λ = 2
      {11, MipFilter::Point, 0, 0, 1},   // ρ ≈ 1.45: λ ≈ 0.54 rounds to 1
      {13, MipFilter::Point, 0, 0, 0},   // ρ ≈ 1.23: λ ≈ 0.3 rounds to 0
      {1, MipFilter::Point, 0, 0, 4},    // beyond the last level: clamped
      {4, MipFilter::None, 0, 0, 0},     // no mipmapping: level 0
      {8, MipFilter::Point, 1, 0, 2},    // bias +1
      {16, MipFilter::Point, 0, 3, 0},   // magnification ignores MAXMIPLEVEL... see below
      {8, MipFilter::Point, 0, 3, 3},    // MAXMIPLEVEL limits the largest level
  };
  for (const Case& c : cases) {
    Surface surf(16, 16);
    Renderer r(1);
    r.SetTarget(surf.target, nullptr);
    State s = TexturedState(&t.texture);
    s.stages[0].mipFilter = c.mip;
    s.stages[0].mipLodBias = c.bias;
    s.stages[0].maxMipLevel = c.maxMip;
    DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, c.size, c.size, ~0u, 0, 0, 1, 1));
    r.Flush();
    // The table gives level 0 for the 16-pixel quad with maxMip 3; the next line replaces it,
    // because the limit applies under magnification too.
    int expected = c.level;
    if (c.size == 16 && c.maxMip == 3) expected = 3;  // magnification reads the largest allowed level
    // Pixel (0, 0) is the one pixel that every quad size covers, down to the quad of a single
    // pixel.
    EXPECT_EQ(surf.Pixel(0, 0), colors[expected]) << "size " << c.size << " bias " << c.bias;
  }
}

TEST(Sampling, LinearMipBlendsTwoLevels) {
  TestTexture t(16, 16, 3, 22);
  // Black at level 0 and white at level 1 turn the blend weight directly into a grey value. Level
  // 2 is white as well, so blending levels 1 and 2 by mistake would give plain white.
  std::fill(t.levels[0].begin(), t.levels[0].end(), 0xFF000000u);
  std::fill(t.levels[1].begin(), t.levels[1].end(), 0xFFFFFFFFu);
  std::fill(t.levels[2].begin(), t.levels[2].end(), 0xFFFFFFFFu);
  Surface surf(16, 16);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  State s = TexturedState(&t.texture);
  s.stages[0].mipFilter = MipFilter::Linear;
  // ρ = 16/11: λ = log2(16/11) ≈ 0.54 → 46 % of the way to level 1.
  DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 11, 11, ~0u, 0, 0, 1, 1));
  r.Flush();
  double lambda = std::log2(16.0 / 11.0);
  // The fraction of λ in 1/256 steps: 0.5406 · 256 is cut to 138, and (255 · 138 + 128) >> 8 gives
  // an expected grey of 137. The tolerance of one allows for a λ that falls into the neighbouring
  // step.
  uint32_t weight = static_cast<uint32_t>((lambda - std::floor(lambda)) * 256);
  uint32_t expected = (255 * weight + 128) >> 8;
  EXPECT_NEAR(static_cast<double>(Channel(surf.Pixel(2, 2), 16)), expected, 1.0);
}

TEST(Sampling, NoTextureReadsWhite) {
  Surface surf(4, 1);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  State s = FlatState();
  // White is the neutral factor: (255 · 0x33 + 127) / 255 is 0x33 again, so the diffuse colour
  // must come out unchanged. A missing texture that read as black would give black instead.
  s.stages[0].colorOp = TexOp::Modulate;  // TEXTURE (white) × DIFFUSE
  s.stages[0].colorArg1 = arg::kTexture;
  s.stages[0].colorArg2 = arg::kDiffuse;
  DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 4, 1, 0xFF336699u));
  r.Flush();
  EXPECT_EQ(surf.Pixel(2, 0), 0xFF336699u);
}

TEST(Stages, OperationsOnTextureAndDiffuse) {
  // The channels reach different branches of the formulas. Alpha 192 + 128 saturates in Add while
  // red 160 + 64 = 224 does not; Subtract gives 96 in red but stops at 0 in green, where 80 is
  // less than 96.
  const uint32_t tex = 0xC0A05010u, dif = 0x80406090u;
  struct Case {
    TexOp op;
    // Computes one channel: a is the texture's value, b the diffuse one, and ta and da are the two
    // alphas, which stay the same for all four channels. Products are rounded to 8 bits before
    // they are scaled or added: for red, Modulate gives (160 · 64 + 127) / 255 = 40 and Modulate2x
    // gives 80. AddSigned clamps before it subtracts 128, since a smaller unsigned sum would wrap
    // around.
    uint32_t (*f)(uint32_t a, uint32_t b, uint32_t ta, uint32_t da);
  };
  const Case cases[] = {
      {TexOp::SelectArg1, [](uint32_t a, uint32_t, uint32_t, uint32_t) { return a; }},
      {TexOp::SelectArg2, [](uint32_t, uint32_t b, uint32_t, uint32_t) { return b; }},
      {TexOp::Modulate, [](uint32_t a, uint32_t b, uint32_t, uint32_t) { return (a * b + 127) / 255; }},
      {TexOp::Modulate2x, [](uint32_t a, uint32_t b, uint32_t, uint32_t) { return std::min(2 * ((a * b + 127) / 255), 255u); }},
      {TexOp::Modulate4x, [](uint32_t a, uint32_t b, uint32_t, uint32_t) { return std::min(4 * ((a * b + 127) / 255), 255u); }},
      {TexOp::Add, [](uint32_t a, uint32_t b, uint32_t, uint32_t) { return std::min(a + b, 255u); }},
      {TexOp::AddSigned, [](uint32_t a, uint32_t b, uint32_t, uint32_t) { return std::clamp<uint32_t>(a + b, 128, 383) - 128; }},
      {TexOp::Subtract, [](uint32_t a, uint32_t b, uint32_t, uint32_t) { return a > b ? a - b : 0; }},
      {TexOp::BlendDiffuseAlpha, [](uint32_t a, uint32_t b, uint32_t, uint32_t da) { return (a * da + 127) / 255 + (b * (255 - da) + 127) / 255; }},
      {TexOp::BlendTextureAlpha, [](uint32_t a, uint32_t b, uint32_t ta, uint32_t) { return (a * ta + 127) / 255 + (b * (255 - ta) + 127) / 255; }},
  };
  TestTexture t(1, 1, 1, 31);
  t.At(0, 0, 0) = tex;
  for (const Case& c : cases) {
    // The alpha channel is compared too, so the target needs a format that stores it.
    Surface surf(4, 1, PixelFormat::A8R8G8B8);
    Renderer r(1);
    r.SetTarget(surf.target, nullptr);
    State s = FlatState();
    s.stages[0].texture = &t.texture;
    s.stages[0].colorOp = c.op;
    s.stages[0].colorArg1 = arg::kTexture;
    s.stages[0].colorArg2 = arg::kDiffuse;
    // The alpha operation matches the colour operation, which lets one formula predict all four
    // channels.
    s.stages[0].alphaOp = c.op;
    s.stages[0].alphaArg1 = arg::kTexture;
    s.stages[0].alphaArg2 = arg::kDiffuse;
    DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 4, 1, dif));
    r.Flush();
    uint32_t expected = 0;
    for (int shift : {0, 8, 16, 24})
      expected |= c.f(Channel(tex, shift), Channel(dif, shift), tex >> 24, dif >> 24) << shift;
    EXPECT_EQ(surf.Pixel(1, 0), expected) << static_cast<int>(c.op);
  }
}

TEST(Stages, SecondStageSeesFirstAsCurrentAndDisableStops) {
  TestTexture t0(1, 1, 1, 41), t1(1, 1, 1, 42);
  t0.At(0, 0, 0) = 0xFF804020u;
  t1.At(0, 0, 0) = 0xFF102030u;
  Surface surf(4, 1);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  State s = FlatState();
  // This replaces the whole stage, so the texture has to be assigned after it.
  s.stages[0] = State().stages[0];  // MODULATE(TEXTURE, CURRENT = diffuse)
  s.stages[0].texture = &t0.texture;
  s.stages[1].colorOp = TexOp::Add;
  s.stages[1].colorArg1 = arg::kTexture;
  s.stages[1].colorArg2 = arg::kCurrent;
  s.stages[1].alphaOp = TexOp::SelectArg2;
  s.stages[1].alphaArg2 = arg::kCurrent;
  s.stages[1].texture = &t1.texture;
  s.stages[1].texCoordIndex = 0;
  DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 4, 1, 0xFFFFFFFFu));
  r.Flush();
  // Stage 0 multiplies 0x804020 by white and leaves it unchanged; stage 1 then adds 0x102030
  // channel by channel, giving 0x906050. Alpha is taken from the current value, 0xFF, and not
  // added.
  EXPECT_EQ(surf.Pixel(0, 0), 0xFF906050u);
  // COLOROP DISABLE at stage 0 gives the diffuse colour.
  s.stages[0].colorOp = TexOp::Disable;
  // Stage 1 is still set to Add, but disabling stage 0 ends the chain before it. Had stage 1 run
  // on the diffuse colour, the result would be 0x225486.
  DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 4, 1, 0xFF123456u));
  r.Flush();
  EXPECT_EQ(surf.Pixel(0, 0), 0xFF123456u);
}

// A stage that selects its texture takes the texture's colour; its alpha is
// the texture's or the diffuse one, as the alpha operation says, whether the
// diffuse colour is the same at every vertex or not.
TEST(Stages, SelectedTextureTakesTheAlphaTheAlphaOperationNames) {
  const uint32_t tex = 0x40A05010u;
  TestTexture t(1, 1, 1, 51);
  t.At(0, 0, 0) = tex;
  struct Case {
    const char* name;
    TexOp colorOp;
    uint8_t colorArg1, colorArg2;
    TexOp alphaOp;
    uint8_t alphaArg1, alphaArg2;
    // True when the result should carry the texture's alpha, 0x40; false when it should carry the
    // diffuse one. CURRENT at stage 0 is the diffuse colour, so the "current alpha" case expects
    // the diffuse alpha.
    bool textureAlpha;
  };
  const Case cases[] = {
      {"alpha disabled", TexOp::SelectArg1, arg::kTexture, arg::kDiffuse, TexOp::Disable, arg::kTexture, arg::kDiffuse, false},
      {"texture alpha", TexOp::SelectArg1, arg::kTexture, arg::kDiffuse, TexOp::SelectArg1, arg::kTexture, arg::kDiffuse, true},
      {"diffuse alpha", TexOp::SelectArg1, arg::kTexture, arg::kDiffuse, TexOp::SelectArg2, arg::kTexture, arg::kDiffuse, false},
      {"current alpha", TexOp::SelectArg1, arg::kTexture, arg::kDiffuse, TexOp::SelectArg1, arg::kCurrent, arg::kTexture, false},
      {"texture as second argument", TexOp::SelectArg2, arg::kDiffuse, arg::kTexture, TexOp::Disable, arg::kTexture, arg::kDiffuse, false},
  };
  // One diffuse colour everywhere, then an alpha ramp from left to right.
  const std::vector<TLVertex> quads[] = {
      Quad(0, 0, 8, 1, 0x80406090u),
      {TL(0, 0, 0x20406090u), TL(8, 0, 0xE0406090u), TL(0, 1, 0x20406090u), TL(8, 1, 0xE0406090u)}};
  // The constant quad has alpha 0x80, and the ramp rises by about 24 per pixel from 32 (32, 56, 80
  // and so on). Neither meets the texture's 0x40 at a pixel, so taking the wrong alpha shows
  // everywhere.
  for (const std::vector<TLVertex>& quad : quads) {
    // The diffuse alpha of each pixel, drawn without a texture.
    Surface plain(8, 1, PixelFormat::A8R8G8B8);
    Renderer r0(1);
    r0.SetTarget(plain.target, nullptr);
    // Drawing the same quad without a texture gives the reference. Its alpha goes through the
    // renderer's own interpolation, so the test can compare exactly without repeating that
    // rounding.
    DrawTL(r0, FlatState(), Primitive::TriangleStrip, quad);
    r0.Flush();
    // Confirms that the second quad really varies; if the reference were flat, the loop below
    // would not test interpolated alpha.
    if (&quad == &quads[1]) {
      EXPECT_LT(plain.Pixel(0, 0) >> 24, plain.Pixel(7, 0) >> 24) << "the ramp";
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Surface surf(8, 1, PixelFormat::A8R8G8B8);
      Renderer r(1);
      r.SetTarget(surf.target, nullptr);
      State s = FlatState();
      s.stages[0].texture = &t.texture;
      s.stages[0].colorOp = c.colorOp;
      s.stages[0].colorArg1 = c.colorArg1;
      s.stages[0].colorArg2 = c.colorArg2;
      s.stages[0].alphaOp = c.alphaOp;
      s.stages[0].alphaArg1 = c.alphaArg1;
      s.stages[0].alphaArg2 = c.alphaArg2;
      DrawTL(r, s, Primitive::TriangleStrip, quad);
      r.Flush();
      for (uint32_t x = 0; x < 8; ++x) {
        const uint32_t alpha = c.textureAlpha ? tex >> 24 : plain.Pixel(x, 0) >> 24;
        EXPECT_EQ(surf.Pixel(x, 0), (alpha << 24) | (tex & 0x00FFFFFFu)) << x;
      }
    }
  }
}

TEST(TextureTransform, TranslationRowShiftsTwoDimensionalCoordinates) {
  // Texture: left half red, right half green (2×1, point sampled).
  TestTexture t(2, 1, 1, 51);
  t.At(0, 0, 0) = 0xFFFF0000u;
  t.At(0, 1, 0) = 0xFF00FF00u;
  // The order of the fields has to match the layout passed to Draw: position first, then one pair
  // of texture coordinates.
  struct XyzTex {
    float x, y, z, u, v;
  };
  // Untransformed quad over the 4×1 target (identity matrices, viewport).
  std::vector<XyzTex> quad = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 0}};
  for (bool transform : {false, true}) {
    Surface surf(4, 1);
    Renderer r(1);
    r.SetTarget(surf.target, nullptr);
    State s = TexturedState(&t.texture);
    s.viewport = {0, 0, 4, 1, 0, 1};
    if (transform) {
      s.stages[0].transformFlags = 2;  // COUNT2
      // A two-dimensional set has its constant 1 in the third place, so the third row of the
      // matrix holds the translation.
      s.stages[0].transform.m[2][0] = 0.5f;  // _31: u' = u + 0.5
      s.stages[0].transform.m[3][0] = 7.0f;  // row 4 has no effect on 2-D sets
    }
    r.Draw(s, Primitive::TriangleStrip, Layout(0x102), quad.data(), 4);
    r.Flush();
    // u at pixel i (centre) = i/4 (NDC −1 is the centre of column 0).
    for (uint32_t x = 0; x < 4; ++x) {
      float u = x / 4.0f + (transform ? 0.5f : 0.0f);
      // Subtracting the floor repeats the wrap of the sampler. Pixel 2 reads u = 0.5, texel 1,
      // without the transform and u = 1.0, which wraps to texel 0, with it. The shift therefore
      // swaps the halves: red, red, green, green becomes green, green, red, red.
      uint32_t texel = static_cast<uint32_t>(std::floor((u - std::floor(u)) * 2));
      EXPECT_EQ(surf.Pixel(x, 0), t.At(0, texel, 0)) << x << " transform " << transform;
    }
  }
}

// DXT1 block helpers.
void PutBlock(uint8_t* p, uint16_t c0, uint16_t c1, uint32_t indices) {
  // Both colours and the index word are stored low byte first. Indices take two bits per texel
  // from the lowest bit up, so 0xE4 (binary 11 10 01 00) gives the first row 0, 1, 2, 3 and leaves
  // the other rows at index 0.
  p[0] = c0 & 255; p[1] = c0 >> 8; p[2] = c1 & 255; p[3] = c1 >> 8;
  for (int i = 0; i < 4; ++i) p[4 + i] = (indices >> (8 * i)) & 255;
}

TEST(Dxt, Dxt1FourAndThreeColourBlocks) {
  uint8_t data[16];
  // Four-colour block: c0 = 0xF800 (red) > c1 = 0x001F (blue), indices 0,1,2,3.
  PutBlock(data, 0xF800, 0x001F, 0xE4);
  // Three-colour block: c0 = 0x001F ≤ c1 = 0xF800, indices 0,1,2,3.
  PutBlock(data + 8, 0x001F, 0xF800, 0xE4);
  Texture t;
  t.format = TextureFormat::DXT1;
  t.levelCount = 1;
  // Two 8-byte blocks side by side make one 16-byte row of blocks for 8×4 texels. The output runs
  // along whole texel rows, so out[0] to out[3] come from the first block and out[4] to out[7]
  // from the second.
  t.levels[0] = {data, 16, 8, 4};
  uint32_t out[32];
  ASSERT_TRUE(DecodeLevel(t, 0, out));
  EXPECT_EQ(out[0], 0xFFFF0000u);
  EXPECT_EQ(out[1], 0xFF0000FFu);
  EXPECT_EQ(out[2], 0xFFAA0055u);  // (2·255 + 0 + 1)/3 = 170, (0 + 255 + 1)/3 = 85
  EXPECT_EQ(out[3], 0xFF5500AAu);
  EXPECT_EQ(out[4], 0xFF0000FFu);
  EXPECT_EQ(out[5], 0xFFFF0000u);
  EXPECT_EQ(out[6], 0xFF800080u);  // (255 + 0 + 1)/2 = 128
  EXPECT_EQ(out[7], 0x00000000u);  // transparent black
}

TEST(Dxt, ThreeColourTransparencyBlendsAway) {
  uint8_t data[8];
  PutBlock(data, 0x001F, 0xF800, 0xFFFFFFFF);  // every texel index 3
  Texture t;
  t.format = TextureFormat::DXT1;
  t.levelCount = 1;
  t.levels[0] = {data, 8, 4, 4};
  t.contentId = 61;
  Surface surf(4, 4);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  r.Clear(0, 0, 4, 4, kClearTarget, 0xFF336699u, 1, 0);
  State s = TexturedState(&t);
  // Texels with alpha 0 weigh the source by 0 and the target by 1, so the cleared colour must
  // survive. If index 3 decoded to opaque black, the quad would cover it.
  s.alphaBlend = true;
  s.srcBlend = Blend::SrcAlpha;
  s.dstBlend = Blend::InvSrcAlpha;
  DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 4, 4, ~0u));
  r.Flush();
  EXPECT_EQ(surf.Pixel(1, 1), 0xFF336699u);
}

TEST(Dxt, AlphaBlocksOfDxt3AndDxt5) {
  uint8_t dxt3[16] = {};
  // The low nibble is i and the high nibble i + 1, so swapped nibbles would be noticed: byte 3 is
  // 0x43, giving texel 6 alpha 3 and texel 7 alpha 4.
  for (int i = 0; i < 8; ++i) dxt3[i] = static_cast<uint8_t>(0x10 * (i + 1) + i);  // nibbles
  PutBlock(dxt3 + 8, 0xFFFF, 0x0000, 0);
  Texture t;
  t.format = TextureFormat::DXT3;
  t.levelCount = 1;
  t.levels[0] = {dxt3, 16, 4, 4};
  uint32_t out[16];
  ASSERT_TRUE(DecodeLevel(t, 0, out));
  for (int i = 0; i < 16; ++i) {
    uint32_t nibble = (dxt3[i / 2] >> (4 * (i & 1))) & 15;
    // Multiplying by 17 repeats the nibble in both halves of the byte: 4 becomes 0x44 and 15
    // becomes 255.
    EXPECT_EQ(out[i], (nibble * 17) << 24 | 0xFFFFFFu) << i;
  }
  // DXT5: a0 = 200 > a1 = 10; texel i gets index i & 7.
  uint8_t dxt5[16] = {200, 10};
  // Sixteen 3-bit indices need 48 bits, hence the 64-bit value and the cast before the shift.
  // Indices may cross bytes: texel 2 uses bits 6 to 8.
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(i & 7) << (3 * i);
  for (int i = 0; i < 6; ++i) dxt5[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
  PutBlock(dxt5 + 8, 0xFFFF, 0x0000, 0);
  t.format = TextureFormat::DXT5;
  // DXT5 blocks are 16 bytes as well, so the pitch and size set for DXT3 still apply.
  t.levels[0].data = dxt5;
  ASSERT_TRUE(DecodeLevel(t, 0, out));
  for (int i = 0; i < 16; ++i) {
    // Indices 0 and 1 are the end points; the rest step from a0 to a1 in sevenths, rounded by the
    // 3. Index 2 gives (6 · 200 + 10 + 3) / 7 = 173.
    uint32_t k = i & 7, a = k == 0 ? 200 : k == 1 ? 10 : ((8 - k) * 200 + (k - 1) * 10 + 3) / 7;
    EXPECT_EQ(out[i] >> 24, a) << i;
  }
  // a0 ≤ a1: six-value mode with 0 and 255.
  dxt5[0] = 10;
  // Swapping the end points changes the mode while the index bits stay the same. Index 2 is now (4
  // · 10 + 200 + 2) / 5 = 48.
  dxt5[1] = 200;
  ASSERT_TRUE(DecodeLevel(t, 0, out));
  EXPECT_EQ(out[6] >> 24, 0u);
  EXPECT_EQ(out[7] >> 24, 255u);
  EXPECT_EQ(out[2] >> 24, (4u * 10 + 1 * 200 + 2) / 5);
}

TEST(Formats, RgbPalettisedAndLuminanceTexelsExpandByReplication) {
  struct Case {
    TextureFormat format;
    std::vector<uint8_t> bytes;  // one texel
    uint32_t expected;
  };
  const uint32_t palette[2] = {0xFF000000u, 0x80123456u};
  // Texels of more than one byte are stored low byte first: 0x21, 0x43 is the word 0x4321, and
  // repeating each nibble gives 0x44332211. Formats without alpha decode as opaque, while the
  // clear alpha bit in the A1R5G5B5 case gives alpha 0 and keeps the blue.
  const Case cases[] = {
      {TextureFormat::R5G6B5, {0x1F, 0xF8}, 0xFFFF0000u | 0x0000FFu},  // r=31 g=0 b=31
      {TextureFormat::X1R5G5B5, {0x00, 0x7C}, 0xFFFF0000u},
      {TextureFormat::A1R5G5B5, {0x1F, 0x00}, 0x000000FFu},
      {TextureFormat::A4R4G4B4, {0x21, 0x43}, 0x44332211u},
      {TextureFormat::X8R8G8B8, {0x11, 0x22, 0x33, 0x00}, 0xFF332211u},
      {TextureFormat::A8R8G8B8, {0x11, 0x22, 0x33, 0x44}, 0x44332211u},
      {TextureFormat::P8, {0x01}, 0x80123456u},
      {TextureFormat::P4, {0xF1}, 0x80123456u},  // leftmost texel in the low nibble
      {TextureFormat::L8, {0x7F}, 0xFF7F7F7Fu},
      {TextureFormat::A8L8, {0x40, 0x90}, 0x90404040u},
      {TextureFormat::A4L4, {0x3C}, 0x33CCCCCCu},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    // Pads the texel to the 8-byte pitch declared for every format below, so the row it describes
    // really exists.
    bytes.resize(8, 0);
    Texture t;
    t.format = c.format;
    t.levelCount = 1;
    t.levels[0] = {bytes.data(), 8, 1, 1};
    t.palette = palette;
    t.paletteSize = 2;
    uint32_t out = 0;
    ASSERT_TRUE(DecodeLevel(t, 0, &out)) << static_cast<int>(c.format);
    EXPECT_EQ(out, c.expected) << static_cast<int>(c.format);
  }
}

TEST(Formats, BadDescriptionsAreRejected) {
  uint8_t bytes[64] = {};
  uint32_t out[64];
  // Each step below breaks one thing in an otherwise valid description, so a rejection points to
  // that one rule.
  Texture t;
  t.format = TextureFormat::A8R8G8B8;
  t.levelCount = 1;
  t.levels[0] = {bytes, 8, 4, 1};  // pitch too small for 4 texels
  EXPECT_FALSE(DecodeLevel(t, 0, out));
  t.levels[0] = {nullptr, 16, 4, 1};
  EXPECT_FALSE(DecodeLevel(t, 0, out));
  // Restores a valid level 0, which leaves the level index as the only reason for the next call to
  // fail.
  t.levels[0] = {bytes, 16, 4, 1};
  EXPECT_FALSE(DecodeLevel(t, 1, out));  // no such level
  t.format = TextureFormat::P8;  // palettised without a palette
  EXPECT_FALSE(DecodeLevel(t, 0, out));
  t.format = TextureFormat::DXT1;
  t.levels[0] = {bytes, 4, 8, 4};  // two blocks need 16 bytes per row
  EXPECT_FALSE(DecodeLevel(t, 0, out));
}

}  // namespace
}  // namespace zg::raster::test

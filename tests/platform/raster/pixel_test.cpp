// Per-pixel rules: depth test and write, blend factors, specular add,
// pre-transformed vertices, dithering, clears and target formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/platform/raster/raster_test_util.h"

namespace zg::raster::test {
namespace {

// Small pre-transformed quads are drawn through the renderer into in-memory surfaces, and the
// stored pixels and depths are compared with values the tests work out themselves, mostly in 8-bit
// integer arithmetic. Each test starts from the flat state and changes the settings it examines.
// The order is fixed: set the target, clear if a known background is needed, draw, flush, and only
// then read the surface. Surfaces start zeroed, so where no clear is made a pixel that reads 0 was
// not drawn.
uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 255; }
// Rounded a·b/255, the rasterizer's 8-bit product.
uint32_t Mul(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

// Each comparison meets a nearer, an equal and a farther quad, with depth writes off and on. A
// rejected pixel must leave both colour and depth as cleared, and a passing one with writes off
// must change colour alone.
TEST(Depth, EveryComparisonAndWriteSetting) {
  struct Case {
    Cmp func;
    bool passLess, passEqual, passGreater;
  };
  const Case cases[] = {
      {Cmp::Never, false, false, false},       {Cmp::Less, true, false, false},
      {Cmp::Equal, false, true, false},        {Cmp::LessEqual, true, true, false},
      {Cmp::Greater, false, false, true},      {Cmp::NotEqual, true, false, true},
      {Cmp::GreaterEqual, false, true, true},  {Cmp::Always, true, true, true},
  };
  for (const Case& c : cases) {
    for (bool write : {false, true}) {
      Surface surf(12, 4, PixelFormat::X8R8G8B8, DepthFormat::D16);
      Renderer r(1);
      r.SetTarget(surf.target, &surf.zbuffer);
      // Depth 0.5 is stored as 0.5 · 65535 + 0.5 = 32768 in D16, the value expected below wherever
      // nothing is written.
      r.Clear(0, 0, 12, 4, kClearTarget | kClearZ, 0, 0.5f, 0);
      State s = FlatState();
      s.zEnable = true;
      s.zFunc = c.func;
      s.zWrite = write;
      // Columns 0-3 nearer (z 0.25), 4-7 equal, 8-11 farther (0.75).
      const float zs[3] = {0.25f, 0.5f, 0.75f};
      for (int i = 0; i < 3; ++i) {
        // The quads occupy separate columns, so each is compared with the cleared depth and never
        // with another quad's.
        std::vector<TLVertex> q = Quad(4.0f * i, 0, 4.0f * i + 4, 4, 0xFF00FF00u, 0, 0, 1, 1, zs[i]);
        DrawTL(r, s, Primitive::TriangleStrip, q);
      }
      r.Flush();
      const bool pass[3] = {c.passLess, c.passEqual, c.passGreater};
      for (int i = 0; i < 3; ++i) {
        uint32_t x = 4 * i + 1;
        EXPECT_EQ(surf.Pixel(x, 1) == 0xFF00FF00u, pass[i]) << static_cast<int>(c.func) << " col " << i;
        uint32_t stored = static_cast<uint32_t>(zs[i] * 65535 + 0.5f);
        // 0.25 stores as 16384 and 0.75 as 49151. The equal column stores 32768 either way, so
        // only the outer two columns can show whether a write took place.
        uint32_t expected = (pass[i] && write) ? stored : 32768u;
        EXPECT_EQ(surf.Depth(x, 1), expected) << static_cast<int>(c.func) << " write " << write;
      }
    }
  }
}

// A depth of 0.25 is scaled by the format's largest value and rounded: 16383.75 becomes 16384 in
// 16 bits, and 4194303.75 becomes 4194304 in 24 bits. D24S8 keeps depth in the upper 24 bits and
// stencil in the low 8, so the expected word also shows that drawing left the cleared 0x5A alone.
// The comparison and write settings are the State defaults, which must let 0.25 replace 1.0.
TEST(Depth, QuantisesToEachFormatAndKeepsStencil) {
  struct Case {
    DepthFormat format;
    uint32_t expected;  // z = 0.25 stored
  };
  const Case cases[] = {{DepthFormat::D16, 16384u},
                        {DepthFormat::D24S8, (4194304u << 8) | 0x5A},
                        {DepthFormat::D32, 1073741824u}};
  for (const Case& c : cases) {
    Surface surf(8, 2, PixelFormat::X8R8G8B8, c.format);
    Renderer r(1);
    r.SetTarget(surf.target, &surf.zbuffer);
    // Stencil is cleared only for the one format here that has stencil bits.
    r.Clear(0, 0, 8, 2, kClearZ | (c.format == DepthFormat::D24S8 ? kClearStencil : 0), 0, 1.0f, 0x5A);
    State s = FlatState();
    s.zEnable = true;
    DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 8, 2, ~0u, 0, 0, 1, 1, 0.25f));
    r.Flush();
    EXPECT_EQ(surf.Depth(3, 1), c.expected) << static_cast<int>(c.format);
  }
}

TEST(Depth, PretransformedDepthOutsideZeroOneIsDiscarded) {
  Surface surf(8, 2);
  Renderer r(1);
  r.SetTarget(surf.target, &surf.zbuffer);
  r.Clear(0, 0, 8, 2, kClearZ, 0, 1.0f, 0);
  State s = FlatState();
  s.zEnable = true;
  // With Always, the comparison cannot reject a pixel, so the gaps can come only from the range
  // check. Depth at column x is -0.5 + x / 4: columns 2 and 6 give exactly 0 and 1 and must be
  // drawn, while 1 and 7 give -0.25 and 1.25.
  s.zFunc = Cmp::Always;
  // z from -0.5 at x = 0 to 1.5 at x = 8: pixels 2..6 lie inside [0, 1].
  std::vector<TLVertex> v = {TL(0, 0, ~0u, 0, 0, -0.5f), TL(8, 0, ~0u, 0, 0, 1.5f), TL(0, 2, ~0u, 0, 0, -0.5f),
                             TL(8, 2, ~0u, 0, 0, 1.5f)};
  DrawTL(r, s, Primitive::TriangleStrip, v);
  r.Flush();
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(surf.Pixel(x, 0) != 0, x >= 2 && x <= 6) << x;
}

TEST(Depth, ZEnableWithoutDepthBufferIsIgnored) {
  Surface surf(4, 4);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  State s = FlatState();
  s.zEnable = true;
  // Never would reject the whole quad if a depth test ran, so seeing its colour proves the test
  // was skipped.
  s.zFunc = Cmp::Never;
  DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 4, 4, 0xFF123456u));
  r.Flush();
  EXPECT_EQ(surf.Pixel(2, 2), 0xFF123456u);
  // Drawing tolerates the absent depth buffer, but asking to clear it is an error.
  EXPECT_EQ(r.Clear(0, 0, 4, 4, kClearZ, 0, 1, 0), Result::InvalidArgument);
}

// Runs every pairing of the 11 factors. All channels of both colours are neither 0 nor 255, and
// the two alphas differ, so mixed-up factors tend to show.
TEST(Blend, EveryFactorOnBothSides) {
  const uint32_t src = 0x60C08040u;  // alpha 0x60
  const uint32_t dst = 0xA0204080u;  // alpha 0xA0 (target with alpha)
  const Blend all[] = {Blend::Zero, Blend::One, Blend::SrcColor, Blend::InvSrcColor, Blend::SrcAlpha,
                       Blend::InvSrcAlpha, Blend::DestAlpha, Blend::InvDestAlpha, Blend::DestColor,
                       Blend::InvDestColor, Blend::SrcAlphaSat};
  // Factor for channel shift (24 = alpha) from the notes' definitions.
  auto factor = [&](Blend f, int shift) -> uint32_t {
    uint32_t as = src >> 24, ad = dst >> 24;
    switch (f) {
      case Blend::Zero: return 0;
      case Blend::One: return 255;
      case Blend::SrcColor: return Channel(src, shift);
      case Blend::InvSrcColor: return 255 - Channel(src, shift);
      case Blend::SrcAlpha: return as;
      case Blend::InvSrcAlpha: return 255 - as;
      case Blend::DestAlpha: return ad;
      case Blend::InvDestAlpha: return 255 - ad;
      case Blend::DestColor: return Channel(dst, shift);
      case Blend::InvDestColor: return 255 - Channel(dst, shift);
      // Colour channels get min(96, 255 - 160) = 95, so here the destination side sets the limit;
      // alpha uses a factor of one.
      case Blend::SrcAlphaSat: return shift == 24 ? 255 : std::min(as, 255 - ad);
    }
    return 0;
  };
  for (Blend fs : all) {
    for (Blend fd : all) {
      Surface surf(8, 1, PixelFormat::A8R8G8B8);
      Renderer r(1);
      r.SetTarget(surf.target, nullptr);
      r.Clear(0, 0, 8, 1, kClearTarget, dst, 1, 0);
      State s = FlatState();
      s.alphaBlend = true;
      s.srcBlend = fs;
      s.dstBlend = fd;
      DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 8, 1, src));
      r.Flush();
      uint32_t expected = 0;
      for (int shift : {0, 8, 16, 24}) {
        // Each product is rounded on its own before the sum is clamped, so rounding once after
        // adding could differ by one. With One on both sides, red is 192 + 32 = 224, while alpha
        // is 96 + 160 = 256 and clamps to 255.
        uint32_t v = Mul(Channel(src, shift), factor(fs, shift)) + Mul(Channel(dst, shift), factor(fd, shift));
        expected |= std::min(v, 255u) << shift;
      }
      for (uint32_t x = 0; x < 8; ++x)
        ASSERT_EQ(surf.Pixel(x, 0), expected) << static_cast<int>(fs) << "/" << static_cast<int>(fd) << " x " << x;
    }
  }
}

TEST(Blend, TargetWithoutAlphaReadsDestAlphaAsOne) {
  Surface surf(8, 1, PixelFormat::X8R8G8B8);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  // The unused top byte is 0 on purpose. Read as destination alpha, it would give the source
  // factor one and the destination factor zero, and the result would be white.
  r.Clear(0, 0, 8, 1, kClearTarget, 0x00204080u, 1, 0);
  State s = FlatState();
  s.alphaBlend = true;
  s.srcBlend = Blend::InvDestAlpha;  // 0 when Ad reads as 1
  s.dstBlend = Blend::DestAlpha;     // 1
  DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 8, 1, 0xFFFFFFFFu));
  r.Flush();
  // The top byte is masked off because this format gives it no meaning.
  EXPECT_EQ(surf.Pixel(3, 0) & 0xFFFFFF, 0x204080u);
}

TEST(Blend, SixteenBitTargetsBlendWithTheExpandedDestination) {
  // The destination is widened to 8 bits per channel by bit replication, blended
  // with the mostly transparent source, then truncated back. The colours are
  // chosen so that dropping the replicated low bits changes every channel.
  struct Case {
    PixelFormat format;
    int gbits;
  };
  const uint32_t dst = 0x00204028u, src = 0x2014341Cu;
  for (const Case& c : {Case{PixelFormat::R5G6B5, 6}, Case{PixelFormat::X1R5G5B5, 5}}) {
    Surface surf(8, 1, c.format);
    Renderer r(1);
    r.SetTarget(surf.target, nullptr);
    r.Clear(0, 0, 8, 1, kClearTarget, dst, 1, 0);
    State s = FlatState();
    s.alphaBlend = true;
    s.srcBlend = Blend::SrcAlpha;
    s.dstBlend = Blend::InvSrcAlpha;
    DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 8, 1, src));
    r.Flush();
    auto channel = [&](int shift, int bits) {
      uint32_t stored = Channel(dst, shift) >> (8 - bits);
      // Repeats the top bits below the stored ones: red 32 is stored as 4 and widens to 33.
      // Blending gives 3 + 29 = 32, which packs to 4; without the repeated bits it would be 3 + 28
      // = 31, which packs to 3.
      uint32_t widened = (stored << (8 - bits)) | (stored >> (2 * bits - 8));
      uint32_t blended = std::min(255u, Mul(Channel(src, shift), 0x20) + Mul(widened, 0xDF));
      return blended >> (8 - bits);
    };
    uint32_t rr = channel(16, 5), gg = channel(8, c.gbits), bb = channel(0, 5);
    // The formats differ in green's width, which moves red from bit 11 to bit 10.
    uint32_t expected = c.gbits == 6 ? (rr << 11) | (gg << 5) | bb : (rr << 10) | (gg << 5) | bb;
    EXPECT_EQ(surf.Pixel(4, 0), expected) << static_cast<int>(c.format);
  }
}

TEST(Pretransformed, PositionsAndColoursAreUsedAsGiven) {
  Surface surf(16, 16);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  State s = FlatState();
  s.lighting = true;  // ignored for pre-transformed vertices
  // If applied, this shift would carry the quad right off the target.
  s.world.m[3][0] = 100;  // transforms are ignored too
  // The viewport covers the whole target, so it cuts nothing off. The quad's z of 0.5 lies outside
  // the 0.2 to 0.4 depth range and must not matter.
  s.viewport = {0, 0, 16, 16, 0.2f, 0.4f};
  std::vector<TLVertex> v = Quad(3, 5, 9, 12, 0xFF102030u);
  DrawTL(r, s, Primitive::TriangleStrip, v);
  r.Flush();
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      // Left and top edges are included, right and bottom edges are not.
      bool inside = x >= 3 && x < 9 && y >= 5 && y < 12;
      EXPECT_EQ(surf.Pixel(x, y), inside ? 0xFF102030u : 0u) << x << "," << y;
    }
}

TEST(Pretransformed, GouraudInterpolatesPerspectiveCorrectly) {
  Surface surf(9, 1);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  State s = FlatState();
  // Left edge rhw 1, right edge rhw 1/3: the colour at screen fraction f is
  // (f·q1·c1 + (1−f)·q0·c0) / (f·q1 + (1−f)·q0).
  std::vector<TLVertex> v = {TL(0, -1, 0xFF000000u, 0, 0, 0.5f, 1.0f), TL(8, -1, 0xFFFF0000u, 0, 0, 0.5f, 1.0f / 3),
                             TL(0, 2, 0xFF000000u, 0, 0, 0.5f, 1.0f), TL(8, 2, 0xFFFF0000u, 0, 0, 0.5f, 1.0f / 3)};
  DrawTL(r, s, Primitive::TriangleStrip, v);
  r.Flush();
  for (uint32_t x = 0; x < 8; ++x) {
    double f = x / 8.0, q0 = 1, q1 = 1.0 / 3;
    // At x = 4 this gives 42.5 / 0.6667 = 63.75, where plain screen-space interpolation would give
    // 127.5. The tolerance of 0.51 leaves room for rounding to 8 bits.
    double red = f * q1 * 255 / (f * q1 + (1 - f) * q0);
    EXPECT_NEAR(static_cast<double>(Channel(surf.Pixel(x, 0), 16)), red, 0.51) << x;
  }
  // Flat shading takes the first vertex's colour.
  s.shade = Shade::Flat;
  DrawTL(r, s, Primitive::TriangleStrip, v);
  r.Flush();
  // The strip's diagonal crosses row 0 at x = 5.33, so column 5 belongs to the first triangle,
  // whose first vertex is black. The earlier smooth draw left a red of about 91 here.
  EXPECT_EQ(surf.Pixel(5, 0), 0xFF000000u);
}

// Specular is added per channel: red 128 + 160 saturates at 255, green becomes 0x60 + 0x10 = 0x70
// and blue 0x40 + 0x20 = 0x60.
TEST(Specular, AddedOnlyWhenEnabledAndSaturating) {
  struct Case {
    bool enabled;
    uint32_t specular, expected;
  };
  const Case cases[] = {{false, 0xFFA01020u, 0xFF806040u},
                        {true, 0xFFA01020u, 0xFFFF7060u},
                        {true, 0xFF000000u, 0xFF806040u}};  // black adds nothing
  for (const Case& c : cases) {
    Surface surf(4, 1);
    Renderer r(1);
    r.SetTarget(surf.target, nullptr);
    State s = FlatState();
    s.specularEnable = c.enabled;
    std::vector<TLVertex> v = Quad(0, 0, 4, 1, 0xFF806040u);
    // The quad helper leaves specular at 0, so it is filled in on every vertex.
    for (TLVertex& t : v) t.specular = c.specular;
    DrawTL(r, s, Primitive::TriangleStrip, v);
    r.Flush();
    EXPECT_EQ(surf.Pixel(1, 0), c.expected) << c.enabled << " " << std::hex << c.specular;
  }
}

TEST(Dither, SixteenBitPackingWithAndWithoutDither) {
  const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // A mid colour, and black and white, where the dither offset leaves the range.
  for (uint32_t color : {0xFF6B9D2Eu, 0xFF000000u, 0xFFFFFFFFu}) {
    for (PixelFormat f : {PixelFormat::R5G6B5, PixelFormat::X1R5G5B5}) {
      for (bool dither : {false, true}) {
        Surface surf(8, 8, f);
        Renderer r(1);
        r.SetTarget(surf.target, nullptr);
        State s = FlatState();
        s.dither = dither;
        DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 8, 8, color));
        r.Flush();
        int gbits = f == PixelFormat::R5G6B5 ? 6 : 5;
        for (uint32_t y = 0; y < 8; ++y)
          for (uint32_t x = 0; x < 8; ++x) {
            auto quantise = [&](uint32_t c, int bits) -> uint32_t {
              if (!dither) return c >> (8 - bits);
              double step = 1 << (8 - bits);
              // The offset stays within just under half a step either way. Red 107 in 5 bits has a
              // step of 8: matrix entry 0 gives 103.25 / 8, level 12, and entry 15 gives 110.75 /
              // 8, level 13.
              double v = std::floor((c + (bayer[y & 3][x & 3] - 7.5) / 16 * step) / step);
              // Black with entry 0 falls to level -1 and white with entry 15 reaches 32, so both
              // ends need the clamp.
              return static_cast<uint32_t>(std::clamp(v, 0.0, double((1 << bits) - 1)));
            };
            uint32_t rr = quantise(Channel(color, 16), 5), gg = quantise(Channel(color, 8), gbits),
                     bb = quantise(Channel(color, 0), 5);
            uint32_t expected = f == PixelFormat::R5G6B5 ? (rr << 11) | (gg << 5) | bb : (rr << 10) | (gg << 5) | bb;
            ASSERT_EQ(surf.Pixel(x, y), expected) << x << "," << y << " dither " << dither << " colour " << color;
          }
        // Only the mid colour can vary, since black and white clamp to one level everywhere. Red
        // is 12 at (0, 0) and 13 at (1, 1).
        if (dither && color == 0xFF6B9D2Eu) {
          // The pattern actually varies across a 4×4 block.
          EXPECT_NE(surf.Pixel(0, 0), surf.Pixel(1, 1));
        }
      }
    }
  }
}

TEST(Clear, FillsRectangleInTargetFormatByTruncation) {
  struct Case {
    PixelFormat format;
    uint32_t expected;
  };
  // Blue 63 tells truncation from rounding: 63 >> 3 is 7, while the nearest 5-bit level is 8.
  const uint32_t color = 0x80FF7F3Fu;
  const Case cases[] = {{PixelFormat::R5G6B5, (31u << 11) | (31u << 5) | 7u},
                        {PixelFormat::X1R5G5B5, (31u << 10) | (15u << 5) | 7u},
                        {PixelFormat::A8R8G8B8, color}};
  for (const Case& c : cases) {
    Surface surf(70, 5, c.format);
    Renderer r(2);
    r.SetTarget(surf.target, &surf.zbuffer);
    // The last two coordinates are the exclusive right and bottom edges, not a width and height.
    // Colour and depth are cleared together and must cover the same pixels.
    ASSERT_EQ(r.Clear(2, 1, 68, 4, kClearTarget | kClearZ, color, 0.5f, 0), Result::Ok);
    r.Flush();
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 70; ++x) {
        bool inside = x >= 2 && x < 68 && y >= 1 && y < 4;
        ASSERT_EQ(surf.Pixel(x, y), inside ? c.expected : 0u) << x << "," << y;
        ASSERT_EQ(surf.Depth(x, y), inside ? 32768u : 0u);
      }
  }
}

}  // namespace
}  // namespace zg::raster::test

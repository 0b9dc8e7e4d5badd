// A fixed scene of textured, lit and blended triangles compared with a stored
// image. Any change of output fails; ZIGGURAT_REGEN_GOLDEN=1 rewrites the image
// deliberately. The same scene must also come out identical with one or two
// threads and with or without the vector unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/bmp_file.h"
#include "tests/platform/raster/raster_test_util.h"

namespace zg::raster::test {
namespace {

// Draws one scene and checks it in two ways. DrawScene builds its own Renderer, queues four kinds
// of draw over a cleared target and flushes, so a surface is complete when it returns. The first
// test turns the colour buffer into BMP bytes and compares them with a file; the second draws
// three times under different settings and compares the raw colour and depth buffers. Settings
// read from the environment must be in place before DrawScene is called.
constexpr uint32_t kWidth = 96, kHeight = 72;

// For row vectors with the camera looking along +z; fovY is in radians. Clip w becomes the view z,
// and depth is q * (z - n) / z: with n = 0.5 and f = 50, z = 0.5 gives 0 and z = 50 gives 1.
Matrix Perspective(float fovY, float aspect, float n, float f) {
  Matrix m{};
  float h = 1.0f / std::tan(fovY / 2), w = h / aspect, q = f / (f - n);
  m.m[0][0] = w;
  m.m[1][1] = h;
  m.m[2][2] = q;
  m.m[2][3] = 1;
  m.m[3][2] = -q * n;
  return m;
}

// Row-vector rotation, a in radians: a positive angle turns +x towards -z, so the wall's right end
// comes nearer the camera.
Matrix RotationY(float a) {
  Matrix m = Matrix::Identity();
  m.m[0][0] = std::cos(a);
  m.m[0][2] = -std::sin(a);
  m.m[2][0] = std::sin(a);
  m.m[2][2] = std::cos(a);
  return m;
}

// Draws the scene into surf with a renderer made after the environment is set.
void DrawScene(Surface& surf, unsigned threads) {
  Renderer r(threads);
  // ASSERT_EQ returns from the enclosing function on failure, which is why DrawScene must return
  // void.
  ASSERT_EQ(r.SetTarget(surf.target, &surf.zbuffer), Result::Ok);
  r.Clear(0, 0, kWidth, kHeight, kClearTarget | kClearZ | kClearStencil, 0xFF102040u, 1.0f, 0);

  // A mipmapped checker texture with a different tint per level.
  TestTexture checker(16, 16, 5, 901);
  for (uint32_t l = 0; l < 5; ++l) {
    uint32_t size = 16 >> l;
    for (uint32_t y = 0; y < size; ++y)
      for (uint32_t x = 0; x < size; ++x) {
        bool on = ((x * 4 >> (2 - std::min(l, 2u))) + (y * 4 >> (2 - std::min(l, 2u)))) & 1;
        // The tint tells which level was sampled: the darker colour goes from 0xFF304060 at level
        // 0 to 0xFF3080E0 at level 4, with no carry between channels.
        checker.At(l, x, y) = on ? 0xFFF0E0C0u - l * 0x00200000u : 0xFF304060u + l * 0x00001020u;
      }
  }

  // 1. Lit, textured, specular floor and wall in perspective (untransformed).
  State lit;
  lit.cull = Cull::None;
  lit.zFunc = Cmp::LessEqual;
  lit.projection = Perspective(1.0f, static_cast<float>(kWidth) / kHeight, 0.5f, 50);
  lit.world = RotationY(0.35f);
  lit.view.m[3][2] = 4;  // camera 4 units back
  lit.ambient = 0x00303030u;
  lit.material.diffuse = {0.9f, 0.85f, 0.8f, 1};
  lit.material.ambient = {1, 1, 1, 1};
  lit.material.specular = {0.6f, 0.6f, 0.6f, 1};
  lit.material.power = 8;
  lit.specularEnable = true;
  lit.lights[0].enabled = true;
  lit.lights[0].diffuse = {0.8f, 0.8f, 0.7f, 1};
  lit.lights[0].specular = {1, 1, 1, 1};
  // The direction is the way the light travels. Reversed and normalised it is about (-0.25, 0.83,
  // -0.5), so the floor gets a diffuse factor of about 0.83 and the rotated wall about 0.55.
  lit.lights[0].direction[0] = 0.3f;
  lit.lights[0].direction[1] = -1;
  lit.lights[0].direction[2] = 0.6f;
  lit.stages[0].colorOp = TexOp::Modulate;
  lit.stages[0].colorArg2 = arg::kDiffuse;
  lit.stages[0].texture = &checker.texture;
  lit.stages[0].magFilter = Filter::Linear;
  lit.stages[0].minFilter = Filter::Linear;
  lit.stages[0].mipFilter = MipFilter::Point;
  // After rotation and the view shift the nearest corner (3, -2) has a view z of about 1.09, still
  // beyond the near plane at 0.5.
  const LitVertex floor[] = {{-3, -1, -2, 0, 1, 0, 0, 0}, {3, -1, -2, 0, 1, 0, 6, 0},
                             {-3, -1, 8, 0, 1, 0, 0, 10}, {3, -1, 8, 0, 1, 0, 6, 10}};
  ASSERT_EQ(r.Draw(lit, Primitive::TriangleStrip, Layout(kFvfLit), floor, 4), Result::Ok);
  const LitVertex wall[] = {{-1.5f, -1, 1, 0, 0, -1, 0, 1}, {-1.5f, 1.2f, 1, 0, 0, -1, 0, 0},
                            {1.5f, -1, 1, 0, 0, -1, 1.5f, 1}, {1.5f, 1.2f, 1, 0, 0, -1, 1.5f, 0}};
  // Both triangles share edge 1-2 and wind the same way.
  const uint16_t wallIndices[] = {0, 1, 2, 2, 1, 3};
  ASSERT_EQ(r.Draw(lit, Primitive::TriangleList, Layout(kFvfLit), wall, 4, wallIndices, 6), Result::Ok);

  // 2. Additive bars with a scrolling texture transform, no depth writes.
  State bars = lit;
  bars.lighting = false;
  bars.specularEnable = false;
  bars.alphaBlend = true;
  bars.srcBlend = Blend::One;
  bars.dstBlend = Blend::One;
  // Depth is still tested: the bar lies 0.05 above the floor and passes there, but is hidden where
  // the wall stands in front.
  bars.zWrite = false;
  bars.stages[0].colorOp = TexOp::SelectArg1;
  bars.stages[0].colorArg1 = arg::kTexture;
  bars.stages[0].alphaOp = TexOp::Disable;
  bars.stages[0].transformFlags = 2;
  // Row 2 acts as the translation for two-component coordinates, so v from 0 to 4 samples 0.3 to
  // 4.3.
  bars.stages[0].transform.m[2][1] = 0.3f;
  // Field order must match format 0x102 at the draw below: position, then one texture coordinate
  // pair.
  struct PosTex {
    float x, y, z, u, v;
  };
  const PosTex bar[] = {{-0.3f, -0.95f, -1, 0, 0}, {0.3f, -0.95f, -1, 1, 0}, {-0.3f, -0.95f, 6, 0, 4},
                        {0.3f, -0.95f, 6, 1, 4}};
  ASSERT_EQ(r.Draw(bars, Primitive::TriangleStrip, Layout(0x102), bar, 4), Result::Ok);

  // 3. A translucent Gouraud triangle and a DXT1 arrow, pre-transformed.
  State overlay;
  overlay.lighting = false;
  overlay.cull = Cull::None;
  overlay.zFunc = Cmp::Always;
  overlay.alphaBlend = true;
  overlay.srcBlend = Blend::SrcAlpha;
  overlay.dstBlend = Blend::InvSrcAlpha;
  overlay.stages[0].colorOp = TexOp::SelectArg1;
  overlay.stages[0].colorArg1 = arg::kDiffuse;
  // Blending needs the interpolated vertex alpha; 0x80 mixes about half of the triangle with what
  // lies below.
  overlay.stages[0].alphaOp = TexOp::SelectArg1;
  overlay.stages[0].alphaArg1 = arg::kDiffuse;
  std::vector<TLVertex> tri = {TL(5.5f, 60.25f, 0x80FF4020u, 0, 0, 0.1f), TL(40.75f, 40.5f, 0xC020FF40u, 0, 0, 0.1f),
                               TL(20, 70, 0x404080FFu, 0, 0, 0.1f)};
  ASSERT_EQ(DrawTL(r, overlay, Primitive::TriangleList, tri), Result::Ok);

  uint8_t blocks[4 * 8];
  // In DXT1 the order of the endpoints picks the mode. Blocks 0 and 2 have first <= second, so
  // index 3 is transparent; blocks 1 and 3 have four opaque colours.
  const uint16_t ends[4][2] = {{0x07E0, 0xF800}, {0xFFFF, 0x001F}, {0x001F, 0xFFFF}, {0xF81F, 0x07E0}};
  for (int b = 0; b < 4; ++b) {
    // Two bits per texel, lowest first: in block 0 the low byte 0xE4 gives the top row indices 0,
    // 1, 2, 3.
    uint32_t idx = 0x1B6C93E4u * (b + 1);
    uint8_t* p = blocks + 8 * b;
    p[0] = ends[b][0] & 255; p[1] = ends[b][0] >> 8; p[2] = ends[b][1] & 255; p[3] = ends[b][1] >> 8;
    for (int i = 0; i < 4; ++i) p[4 + i] = (idx >> (8 * i)) & 255;
  }
  Texture arrow;
  arrow.format = TextureFormat::DXT1;
  arrow.levelCount = 1;
  // The pitch counts bytes per row of blocks: two 8-byte blocks make 16.
  arrow.levels[0] = {blocks, 16, 8, 8};
  arrow.contentId = 902;
  overlay.stages[0].colorArg1 = arg::kTexture;
  overlay.stages[0].alphaArg1 = arg::kTexture;
  overlay.stages[0].texture = &arrow;
  overlay.specularEnable = true;
  // The 0.0039 offset keeps samples off texel borders: pixel 75 would otherwise land exactly on u
  // = 0.5, between texels 3 and 4.
  std::vector<TLVertex> quad = Quad(60, 4, 90, 34, ~0u, 0.0039f, 0.0039f, 1.0039f, 1.0039f, 0.001f);
  for (TLVertex& v : quad) v.specular = 0xFF200010u;
  ASSERT_EQ(DrawTL(r, overlay, Primitive::TriangleStrip, quad), Result::Ok);
  // Must run while the textures exist: r is declared before them and so is destroyed after them.
  r.Flush();
}

std::string GoldenPath() { return std::string(ZIGGURAT_SOURCE_DIR) + "/tests/platform/raster/golden/scene.bmp"; }

// 32-bit top-down BMP, the surface's four bytes per pixel as they are.
std::vector<uint8_t> ToBmp(const Surface& s) {
  // Reading through Pixel drops the padding at the end of each surface row.
  std::vector<uint32_t> pixels;
  pixels.reserve(size_t{kWidth} * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) pixels.push_back(s.Pixel(x, y));
  return zg::bmp::Encode({kWidth, kHeight, 32, true}, pixels);
}

TEST(Golden, SceneMatchesStoredImage) {
  Surface surf(kWidth, kHeight, PixelFormat::X8R8G8B8, DepthFormat::D24S8);
  DrawScene(surf, 2);
  std::vector<uint8_t> image = ToBmp(surf);
  const char* regen = std::getenv("ZIGGURAT_REGEN_GOLDEN");
  if (regen && std::string(regen) == "1") {
    // The temporary stream closes at the end of this statement, before the skip returns from the
    // test.
    std::ofstream(GoldenPath(), std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                        static_cast<std::streamsize>(image.size()));
    GTEST_SKIP() << "golden image rewritten: " << GoldenPath();
  }
  std::ifstream in(GoldenPath(), std::ios::binary);
  ASSERT_TRUE(in) << "missing " << GoldenPath() << " (ZIGGURAT_REGEN_GOLDEN=1 writes it)";
  std::vector<uint8_t> golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Equal sizes keep the indexing of golden below in range.
  ASSERT_EQ(golden.size(), image.size());
  size_t differing = 0, first = 0;
  // Skips the 54 header bytes and counts bytes, not pixels. The first mismatch is kept as a pixel
  // index: byte 454 gives pixel 100, reported as 4,1.
  for (size_t i = 54; i < image.size(); ++i)
    if (image[i] != golden[i] && differing++ == 0) first = (i - 54) / 4;
  EXPECT_EQ(differing, 0u) << "first differing pixel " << first % kWidth << "," << first / kWidth;
  // The scene is not trivially empty: many distinct colours.
  std::vector<uint32_t> colors;
  for (uint32_t y = 0; y < kHeight; y += 3)
    for (uint32_t x = 0; x < kWidth; x += 3) colors.push_back(surf.Pixel(x, y));
  // unique only removes neighbouring duplicates, so the 768 samples are sorted first.
  std::sort(colors.begin(), colors.end());
  EXPECT_GT(std::unique(colors.begin(), colors.end()) - colors.begin(), 100);
}

TEST(Golden, SameOutputForThreadCountsAndInstructionSets) {
  Surface reference(kWidth, kHeight, PixelFormat::X8R8G8B8, DepthFormat::D24S8);
  DrawScene(reference, 1);
  Surface baseline(kWidth, kHeight, PixelFormat::X8R8G8B8, DepthFormat::D24S8);
  {
    // The inner scope restores the variable before the three-thread draw.
    ScopedEnv baselineOnly("ZIGGURAT_RASTER_SIMD", "0");
    DrawScene(baseline, 2);
  }
  Surface threaded(kWidth, kHeight, PixelFormat::X8R8G8B8, DepthFormat::D24S8);
  DrawScene(threaded, 3);
  // Whole buffers are compared, row padding and stencil bits included.
  EXPECT_EQ(reference.color, baseline.color);
  EXPECT_EQ(reference.depth, baseline.depth);
  EXPECT_EQ(reference.color, threaded.color);
  EXPECT_EQ(reference.depth, threaded.depth);
}

}  // namespace
}  // namespace zg::raster::test

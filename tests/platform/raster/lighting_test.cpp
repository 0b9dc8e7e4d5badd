// Fixed-function lighting of untransformed vertices: ambient, material,
// directional lights, diffuse and specular, normals and their transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/platform/raster/normal_cases.h"
#include "tests/platform/raster/raster_test_util.h"

namespace zg::raster::test {
namespace {

// The tests draw small quads with known normals, materials and lights, then compare a pixel with
// the lighting equation worked out separately. LitState supplies a common baseline that each of
// the first three tests adjusts, so a change to it moves their expected values too. Those tests
// flush the renderer before reading the surface. The last two take their cases, drawing and
// expected green value from the shared normal-case helpers.
uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 255; }
// Clamps first, then rounds half up: 0.5 becomes 127.5 + 0.5 = 128, and 1.07 saturates at 255.
double Quantise(double v) { return std::floor(std::clamp(v, 0.0, 1.0) * 255 + 0.5); }

// One row of the directional-light table; normal is the value stored in the vertices, before the
// world scale acts on it.
struct LightCase {
  const char* name;
  float normal[3];
  bool lightOn;
  bool normalize;
  float worldScale;  // uniform scale in WORLD (normals transformed by its inverse transpose)
};

// Lit state: identity view/projection, a 4×4 viewport, material and light as
// the maze's glass walls use them.
State LitState(const LightCase& c) {
  State s;
  s.cull = Cull::None;
  // The tests using this state bind no depth buffer.
  s.zEnable = false;
  s.viewport = {0, 0, 4, 4, 0, 1};
  // Stage 0 passes the lit diffuse colour and alpha straight through, so the pixel shows the
  // lighting result itself.
  s.stages[0].colorOp = TexOp::SelectArg1;
  s.stages[0].colorArg1 = arg::kDiffuse;
  s.stages[0].alphaOp = TexOp::SelectArg1;
  s.stages[0].alphaArg1 = arg::kDiffuse;
  // Blue (0x85) differs from red and green (0x78), and the material differs by channel too, so
  // mixed-up channels show.
  s.ambient = 0x78787885u;
  s.material.diffuse = {0.9f, 0.8f, 0.7f, 0.5f};
  s.material.ambient = {1, 0.5f, 1, 0};
  s.material.emissive = {0.05f, 0, 0.1f, 0};
  s.lights[0].enabled = c.lightOn;
  s.lights[0].diffuse = {0.5f, 0.5f, 0.5f, 1};
  s.lights[0].ambient = {0.1f, 0.2f, 0, 1};
  // The direction is where the light travels and is not unit length; the expected values use its
  // normalised opposite, (0, 0.707, -0.707).
  s.lights[0].direction[0] = 0;
  s.lights[0].direction[1] = -1;
  s.lights[0].direction[2] = 1;
  s.normalizeNormals = c.normalize;
  for (int i = 0; i < 3; ++i) s.world.m[i][i] = c.worldScale;
  return s;
}

TEST(Lighting, DirectionalLightOnKnownNormals) {
  // With normal (0, 0, -1), N·L is 0.707. Doubling the normal gives 1.414 unless normalising
  // brings it back to 0.707, and a world scale of 2 halves it to 0.354.
  const LightCase cases[] = {
      {"facing the light", {0, 0.70710678f, -0.70710678f}, true, false, 1},
      {"sixty degrees", {0, 0, -1}, true, false, 1},
      {"facing away", {0, -0.70710678f, 0.70710678f}, true, false, 1},
      {"light disabled", {0, 0, -1}, false, false, 1},
      {"long normal, not normalised", {0, 0, -2}, true, false, 1},
      {"long normal, normalised", {0, 0, -2}, true, true, 1},
      {"scaled world shortens the normal", {0, 0, -1}, true, false, 2},
  };
  for (const LightCase& c : cases) {
    Surface surf(4, 4);
    Renderer r(1);
    r.SetTarget(surf.target, nullptr);
    State s = LitState(c);
    // Shrinking the corners by the scale makes the quad land on ±1 and fill the viewport. At scale
    // 2, x = 0.5 returns to 1 and z = 0.5 becomes 1, still within the depth range.
    float p = 1.0f / c.worldScale;
    std::vector<LitVertex> v;
    const float corners[4][2] = {{-p, p}, {p, p}, {-p, -p}, {p, -p}};
    for (const auto& xy : corners) v.push_back({xy[0], xy[1], 0.5f, c.normal[0], c.normal[1], c.normal[2], 0, 0});
    ASSERT_EQ(r.Draw(s, Primitive::TriangleStrip, Layout(kFvfLit), v.data(), 4), Result::Ok);
    r.Flush();

    // Expected from the lighting equation, in double precision.
    double n[3] = {c.normal[0] / c.worldScale, c.normal[1] / c.worldScale, c.normal[2] / c.worldScale};
    if (c.normalize) {
      double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (double& x : n) x /= len;
    }
    double L[3] = {0, 0.70710678, -0.70710678};
    // A surface turned away gets no diffuse light, but the light's ambient term still applies
    // below.
    double nl = std::max(0.0, n[0] * L[0] + n[1] * L[1] + n[2] * L[2]);
    const double ga[3] = {0x78 / 255.0, 0x78 / 255.0, 0x85 / 255.0};
    const double me[3] = {0.05, 0, 0.1}, ma[3] = {1, 0.5, 1}, md[3] = {0.9, 0.8, 0.7};
    const double la[3] = {0.1, 0.2, 0}, ld = 0.5;
    // The corners share one normal and the light is directional, so the colour is uniform across
    // the quad.
    uint32_t got = surf.Pixel(1, 1);
    for (int ch = 0; ch < 3; ++ch) {
      double d = me[ch] + ma[ch] * ga[ch];
      if (c.lightOn) d += ma[ch] * la[ch] + md[ch] * ld * nl;
      // For normal (0, 0, -1), red is 0.05 + 0.471 + 0.1 + 0.318 = 0.939, or 239. The margin of 1
      // allows for float rounding in the renderer.
      EXPECT_NEAR(static_cast<double>(Channel(got, 16 - 8 * ch)), Quantise(d), 1.0) << c.name << " channel " << ch;
    }
    EXPECT_EQ(Channel(got, 24), Quantise(0.5)) << c.name;  // material diffuse alpha
  }
}

TEST(Lighting, SpecularWithAndWithoutLocalViewer) {
  // specularEnable is what varies; localViewer is false in both passes, so one half vector serves
  // the whole quad.
  for (bool specularOn : {false, true}) {
    Surface surf(4, 4);
    Renderer r(1);
    r.SetTarget(surf.target, nullptr);
    LightCase lc{"", {0, 1, 0}, true, false, 1};
    State s = LitState(lc);
    s.ambient = 0;
    // Clears diffuse, ambient and emissive so that specular alone can colour the pixel; it must
    // precede the specular and power settings.
    s.material = {};
    s.material.specular = {1, 0.5f, 0.25f, 1};
    s.material.power = 4;
    s.lights[0].ambient = {};
    s.lights[0].specular = {0.8f, 0.8f, 0.8f, 1};
    s.localViewer = false;
    s.specularEnable = specularOn;
    std::vector<LitVertex> v = {{-1, 1, 0.5f, 0, 1, 0, 0, 0}, {1, 1, 0.5f, 0, 1, 0, 0, 0},
                                {-1, -1, 0.5f, 0, 1, 0, 0, 0}, {1, -1, 0.5f, 0, 1, 0, 0, 0}};
    r.Draw(s, Primitive::TriangleStrip, Layout(kFvfLit), v.data(), 4);
    r.Flush();
    // H = normalize((0,0,1) + L), L = (0, 0.707, -0.707): N·H = 0.924.
    double h[3] = {0, 0.70710678, 1 - 0.70710678};
    double len = std::sqrt(h[1] * h[1] + h[2] * h[2]);
    double nh = h[1] / len;
    const double ms[3] = {1, 0.5, 0.25};
    uint32_t got = surf.Pixel(2, 2);
    for (int ch = 0; ch < 3; ++ch) {
      // Here 0.924 to the fourth power is 0.729, so red is 1 · 0.8 · 0.729 = 0.583, or 149. With
      // specular off the pixel must be black.
      double expected = specularOn ? Quantise(ms[ch] * 0.8 * std::pow(nh, 4)) : 0;
      EXPECT_NEAR(static_cast<double>(Channel(got, 16 - 8 * ch)), expected, 1.0) << specularOn << " " << ch;
    }
  }
}

TEST(Lighting, VertexColoursReplaceMaterialWithColorVertex) {
  // Field order must match layout code 0x052: position, normal, packed colour.
  struct V {
    float x, y, z, nx, ny, nz;
    uint32_t diffuse;
  };
  for (bool colorVertex : {false, true}) {
    Surface surf(4, 4);
    Renderer r(1);
    r.SetTarget(surf.target, nullptr);
    LightCase lc{"", {0, 0, -1}, true, false, 1};
    State s = LitState(lc);
    s.ambient = 0;
    // With the ambient and emissive terms gone, diffuse is the only source of colour.
    s.material.ambient = {};
    s.material.emissive = {};
    s.lights[0].ambient = {};
    s.lights[0].direction[1] = 0;  // straight at the surface: N·L = 1
    s.colorVertex = colorVertex;
    const uint32_t c = 0x40FF0000u;
    std::vector<V> v = {{-1, 1, 0.5f, 0, 0, -1, c}, {1, 1, 0.5f, 0, 0, -1, c}, {-1, -1, 0.5f, 0, 0, -1, c},
                        {1, -1, 0.5f, 0, 0, -1, c}};
    r.Draw(s, Primitive::TriangleStrip, Layout(0x052), v.data(), 4);
    r.Flush();
    // Vertex red is 255 · 0.5 = 127.5, rounded to 0x80, with alpha 0x40 from the vertex. The
    // material gives 0.45, 0.4 and 0.35, or 0x73, 0x66 and 0x59, with alpha 0x80.
    uint32_t expected = colorVertex ? 0x40800000u : 0x80736659u;  // 0.5·vertex colour, or 0.5·material
    EXPECT_EQ(surf.Pixel(1, 1), expected) << colorVertex;
  }
}

// Normals through rotated, scaled and moved world and view matrices: the
// light must follow the world, not the camera.
TEST(Lighting, NormalsFollowTheWorldThroughRotationsScalesAndViews) {
  // One renderer serves all the cases, so state left over from one draw would show up in the next.
  Renderer r(1);
  for (const NormalCase& c : NormalCases())
    EXPECT_NEAR(static_cast<double>(DrawNormalCase(r, c)), ExpectedGreen(c), 2.0) << c.name;
}

// The rotated world of the fault report, with the figures it gives:
// 255·max(0, 0.707·(cos θ − sin θ)) is 180 at 0°, 66 at 30°, 0 at 60° and
// 255 at −45°.
TEST(Lighting, RotatedWorldMatchesTheReportedFigures) {
  Renderer r(1);
  const std::vector<NormalCase> cases = NormalCases();
  // Relies on NormalCases() starting with the 0°, 30°, 60° and -45° rotations in this order.
  const double reported[4] = {180, 66, 0, 255};
  for (int i = 0; i < 4; ++i) {
    // Checks the formula against the fixed figures first, so an error shared by ExpectedGreen and
    // the renderer cannot pass unnoticed.
    EXPECT_NEAR(ExpectedGreen(cases[static_cast<size_t>(i)]), reported[i], 0.5) << cases[static_cast<size_t>(i)].name;
    EXPECT_NEAR(static_cast<double>(DrawNormalCase(r, cases[static_cast<size_t>(i)])), reported[i], 2.0)
        << cases[static_cast<size_t>(i)].name;
  }
}

}  // namespace
}  // namespace zg::raster::test

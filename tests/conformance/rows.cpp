// The conformance table's rows.
#include "tests/conformance/rows.h"

#include <cmath>
#include <cstddef>
#include <functional>

#include "tests/gl/scenes.h"
#include "tests/platform/raster/normal_cases.h"

namespace zg::conformance {
namespace {

using raster::test::kFvfLit;
using raster::test::kFvfTL;
using raster::test::LitVertex;
using raster::test::Rotation;
using raster::test::Scaling;
using raster::test::Shift;
using raster::test::TLVertex;

// Untransformed vertex with a colour and one set of coordinates.
struct ColVertex {
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kFvfCol = 0x142;

// Untransformed vertex with a normal and a colour.
struct LitColVertex {
  float x, y, z, nx, ny, nz;
  uint32_t diffuse;
};
constexpr uint32_t kFvfLitCol = 0x052;

Row Named(std::string name) {
  Row row;
  row.name = std::move(name);
  return row;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
uint32_t Level(float f) { return static_cast<uint32_t>(std::lround(std::fmin(1.0f, std::fmax(0.0f, f)) * 255)); }

// An n × n grid of quads over [−1, 1]², as triangle-list indices.
std::vector<uint16_t> GridIndices(int n) {
  std::vector<uint16_t> out;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      auto at = [&](int i, int j) { return static_cast<uint16_t>(j * (n + 1) + i); };
      for (uint16_t i : {at(x, y), at(x + 1, y), at(x, y + 1), at(x, y + 1), at(x + 1, y), at(x + 1, y + 1)})
        out.push_back(i);
    }
  return out;
}

template <class V>
std::vector<V> GridVertices(int n, const std::function<V(float, float)>& make) {
  std::vector<V> out;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) out.push_back(make(-1 + 2.0f * static_cast<float>(i) / static_cast<float>(n),
                                                    1 - 2.0f * static_cast<float>(j) / static_cast<float>(n)));
  return out;
}

// A camera 3 units back, looking along +z, 1 rad field of view.
State CameraState() {
  State s;
  s.cull = Cull::None;
  s.view = Shift(0, 0, 3);
  s.projection = gltest::Perspective(1.0f, 1.0f, 0.5f, 10.0f);
  return s;
}

// Colours by position, alpha falling to the right.
ColVertex Coloured(float x, float y) {
  return {x, y, 0, Argb(Level(1 - (x + 1) / 4), Level((x + 1) / 2), Level((y + 1) / 2), 0x60), (x + 1) / 2,
          (1 - y) / 2};
}

State UnlitColourState() {
  State s = CameraState();
  s.lighting = false;
  s.stages[0].colorOp = TexOp::SelectArg1;
  s.stages[0].colorArg1 = arg::kDiffuse;
  s.stages[0].alphaOp = TexOp::SelectArg1;
  s.stages[0].alphaArg1 = arg::kDiffuse;
  return s;
}

Row TransformRow(const std::string& name, const Matrix& world, const Matrix& projection, const Viewport& vp = {}) {
  Row row = Named("transform: " + name);
  State s = UnlitColourState();
  s.world = world;
  s.projection = projection;
  s.viewport = vp;
  row.calls.push_back(MakeCall(s, Primitive::TriangleList, kFvfCol, GridVertices<ColVertex>(4, Coloured), GridIndices(4)));
  return row;
}

// A dome of normals over a flat patch facing the camera.
LitVertex Dome(float x, float y) {
  float n[3] = {0.8f * x, 0.8f * y, -1};
  float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return {x, y, 0, n[0] / len, n[1] / len, n[2] / len, (x + 1) / 2, (1 - y) / 2};
}

State LitState() {
  State s = CameraState();
  s.world = Rotation(1, 15);
  s.stages[0].colorOp = TexOp::SelectArg1;
  s.stages[0].colorArg1 = arg::kDiffuse;
  s.stages[0].alphaOp = TexOp::SelectArg1;
  s.stages[0].alphaArg1 = arg::kDiffuse;
  s.ambient = 0x00202020u;
  s.material.diffuse = {0.9f, 0.7f, 0.5f, 1};
  s.material.ambient = {0.5f, 0.5f, 0.8f, 1};
  s.lights[0].enabled = true;
  s.lights[0].diffuse = {1, 0.9f, 0.8f, 1};
  s.lights[0].ambient = {0.1f, 0.1f, 0.1f, 1};
  s.lights[0].specular = {1, 1, 1, 1};
  s.lights[0].direction[0] = 0.5f;
  s.lights[0].direction[1] = -0.4f;
  s.lights[0].direction[2] = 1;
  return s;
}

Row LitRow(const std::string& name, const std::function<void(State&)>& change) {
  Row row = Named("lighting: " + name);
  State s = LitState();
  change(s);
  row.calls.push_back(MakeCall(s, Primitive::TriangleList, kFvfLit, GridVertices<LitVertex>(8, Dome), GridIndices(8)));
  return row;
}

// A pre-transformed quad over most of the target with colours and alpha at
// its corners and the texture coordinates given.
std::vector<TLVertex> TexturedQuad(float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1, float inset = 4) {
  const float a = inset, b = static_cast<float>(kSize) - inset;
  return {TLVertex{a, a, 0.5f, 1, 0xFFFF4020u, 0, u0, v0}, TLVertex{b, a, 0.5f, 1, 0xC020FF40u, 0, u1, v0},
          TLVertex{a, b, 0.5f, 1, 0x804020FFu, 0, u0, v1}, TLVertex{b, b, 0.5f, 1, 0x40E0E0E0u, 0, u1, v1}};
}

std::shared_ptr<TestTexture> GradientTexture(uint64_t id) { return std::make_shared<TestTexture>(gltest::Gradient(id)); }
std::shared_ptr<TestTexture> CheckerTexture(uint64_t id) { return std::make_shared<TestTexture>(gltest::Checker(id)); }

// A state that samples a texture in stage 0 with bilinear filtering.
State TextureState(const TestTexture& t) {
  State s = raster::test::FlatState();
  s.stages[0].colorArg1 = arg::kTexture;
  s.stages[0].alphaArg1 = arg::kTexture;
  s.stages[0].texture = &t.texture;
  s.stages[0].magFilter = Filter::Linear;
  s.stages[0].minFilter = Filter::Linear;
  return s;
}

const char* OpName(TexOp op) {
  static const char* names[] = {"",         "disable",       "select arg1",         "select arg2",
                                "modulate", "modulate 2x",   "modulate 4x",         "add",
                                "add signed", "add signed 2x", "subtract",          "add smooth",
                                "blend diffuse alpha", "blend texture alpha", "blend factor alpha",
                                "blend texture alpha premultiplied", "blend current alpha"};
  return names[static_cast<int>(op)];
}

// A stage-0 operation on the texture and the diffuse colour, in colour and
// alpha, blended over the background by the result's alpha.
Row StageRow(TexOp op, uint8_t a1 = arg::kTexture, uint8_t a2 = arg::kDiffuse, const std::string& suffix = "") {
  Row row = Named(std::string("stage: ") + OpName(op) + suffix);
  auto tex = GradientTexture(2000 + static_cast<uint64_t>(op));
  row.textures.push_back(tex);
  State s = TextureState(*tex);
  s.textureFactor = 0x90C06030u;
  s.stages[0].colorOp = op;
  s.stages[0].colorArg1 = a1;
  s.stages[0].colorArg2 = a2;
  s.stages[0].alphaOp = op;
  s.stages[0].alphaArg1 = a1 & ~arg::kAlphaReplicate;
  s.stages[0].alphaArg2 = a2 & ~arg::kAlphaReplicate;
  s.alphaBlend = true;
  s.srcBlend = Blend::SrcAlpha;
  s.dstBlend = Blend::InvSrcAlpha;
  row.calls.push_back(MakeCall(s, Primitive::TriangleStrip, kFvfTL, TexturedQuad()));
  return row;
}

// Stage 0 modulates the gradient texture by the diffuse colour; stage 1
// applies op to the checker texture and the current colour.
Row TwoStageRow(TexOp op, uint8_t a1 = arg::kTexture, uint8_t a2 = arg::kCurrent) {
  Row row = Named(std::string("two stages: ") + OpName(op));
  auto t0 = GradientTexture(2100 + static_cast<uint64_t>(op)), t1 = CheckerTexture(2200 + static_cast<uint64_t>(op));
  row.textures = {t0, t1};
  State s = TextureState(*t0);
  s.textureFactor = 0x70A0C040u;
  s.stages[0].colorOp = TexOp::Modulate;
  s.stages[0].colorArg2 = arg::kDiffuse;
  s.stages[0].alphaOp = TexOp::Modulate;
  s.stages[0].alphaArg2 = arg::kDiffuse;
  s.stages[1].texture = &t1->texture;
  s.stages[1].texCoordIndex = 0;
  s.stages[1].magFilter = Filter::Linear;
  s.stages[1].minFilter = Filter::Linear;
  s.stages[1].colorOp = op;
  s.stages[1].colorArg1 = a1;
  s.stages[1].colorArg2 = a2;
  s.stages[1].alphaOp = TexOp::SelectArg2;
  s.stages[1].alphaArg2 = arg::kCurrent;
  row.calls.push_back(MakeCall(s, Primitive::TriangleStrip, kFvfTL, TexturedQuad(0, 0, 2, 2)));
  return row;
}

// An opaque background of colours and alphas, then a translucent textured
// quad blended with the factors given, on a target with alpha.
Row BlendRow(Blend src, Blend dst, const std::string& name, PixelFormat format = PixelFormat::A8R8G8B8) {
  Row row = Named("blend: " + name);
  row.format = format;
  auto tex = GradientTexture(2300);
  row.textures.push_back(tex);
  State background = raster::test::FlatState();
  std::vector<TLVertex> back = {TLVertex{0, 0, 0.5f, 1, 0x20FF0000u, 0, 0, 0},
                                TLVertex{64, 0, 0.5f, 1, 0xE000FF00u, 0, 0, 0},
                                TLVertex{0, 64, 0.5f, 1, 0xA00000FFu, 0, 0, 0},
                                TLVertex{64, 64, 0.5f, 1, 0x60FFFFFFu, 0, 0, 0}};
  row.calls.push_back(MakeCall(background, Primitive::TriangleStrip, kFvfTL, back));
  State s = TextureState(*tex);
  s.stages[0].colorOp = TexOp::Modulate;
  s.stages[0].colorArg2 = arg::kDiffuse;
  s.stages[0].alphaOp = TexOp::Modulate;
  s.stages[0].alphaArg2 = arg::kDiffuse;
  s.alphaBlend = true;
  s.srcBlend = src;
  s.dstBlend = dst;
  row.calls.push_back(MakeCall(s, Primitive::TriangleStrip, kFvfTL, TexturedQuad()));
  return row;
}

const char* BlendName(Blend b) {
  static const char* names[] = {"",          "zero",         "one",        "src colour",   "inv src colour",
                                "src alpha", "inv src alpha", "dest alpha", "inv dest alpha", "dest colour",
                                "inv dest colour", "src alpha saturate"};
  return names[static_cast<int>(b)];
}

const char* CmpName(Cmp c) {
  static const char* names[] = {"", "never", "less", "equal", "less-equal", "greater", "not-equal", "greater-equal",
                                "always"};
  return names[static_cast<int>(c)];
}

// Texels with alphas in steps of 16 (0 to 240), point sampled, so every
// comparison with 128 has an exact answer.
Row AlphaTestRow(Cmp func) {
  Row row = Named(std::string("alpha test: ") + CmpName(func));
  auto tex = std::make_shared<TestTexture>(16, 16, 1, 2400);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) tex->At(0, x, y) = Argb(x * 16, 255 - y * 16, 128 + y * 4, x * 16);
  row.textures.push_back(tex);
  State s = TextureState(*tex);
  s.stages[0].magFilter = s.stages[0].minFilter = Filter::Point;
  s.stages[0].colorOp = TexOp::SelectArg1;
  s.stages[0].alphaOp = TexOp::SelectArg1;
  s.alphaTest = true;
  s.alphaFunc = func;
  s.alphaRef = 128;
  row.calls.push_back(MakeCall(s, Primitive::TriangleStrip, kFvfTL, TexturedQuad(0, 0, 1, 1, 0)));
  return row;
}

// Two quads whose depths cross in the middle; the second is drawn with the
// function and write mask given, then a third, flat one with less-equal.
Row DepthRow(Cmp func, bool write) {
  Row row = Named(std::string("depth: ") + CmpName(func) + (write ? "" : ", no writes"));
  State first = raster::test::FlatState();
  first.zEnable = true;
  first.zFunc = Cmp::Always;
  auto quad = [](float zl, float zr, uint32_t c) {
    return std::vector<TLVertex>{TLVertex{4, 4, zl, 1, c, 0, 0, 0}, TLVertex{60, 4, zr, 1, c, 0, 0, 0},
                                 TLVertex{4, 60, zl, 1, c, 0, 0, 0}, TLVertex{60, 60, zr, 1, c, 0, 0, 0}};
  };
  row.calls.push_back(MakeCall(first, Primitive::TriangleStrip, kFvfTL, quad(0.2f, 0.8f, 0xFFC04020u)));
  State second = first;
  second.zFunc = func;
  second.zWrite = write;
  // Equality is asked of the same depths drawn again; the order functions
  // of depths that cross.
  bool equality = func == Cmp::Equal || func == Cmp::NotEqual;
  row.calls.push_back(MakeCall(second, Primitive::TriangleStrip, kFvfTL,
                               equality ? quad(0.2f, 0.8f, 0xFF2080E0u) : quad(0.75f, 0.15f, 0xFF2080E0u)));
  // A band in front of part of what the first two leave. The depths are
  // chosen so that no pixel centre lies within 0.004 of a crossing: a
  // comparison of nearly equal depths decides nothing about the rules.
  State third = first;
  third.zFunc = Cmp::LessEqual;
  const float z = 0.37f;
  std::vector<TLVertex> band = {TLVertex{8, 24, z, 1, 0xFF40FF40u, 0, 0, 0}, TLVertex{56, 24, z, 1, 0xFF40FF40u, 0, 0, 0},
                                TLVertex{8, 40, z, 1, 0xFF40FF40u, 0, 0, 0}, TLVertex{56, 40, z, 1, 0xFF40FF40u, 0, 0, 0}};
  row.calls.push_back(MakeCall(third, Primitive::TriangleStrip, kFvfTL, band));
  return row;
}

Row CullRow(Cull cull, const std::string& name) {
  Row row = Named("cull: " + name);
  State s = raster::test::FlatState();
  s.cull = cull;
  // Left: clockwise on the screen; right: counter-clockwise.
  std::vector<TLVertex> v = {TLVertex{4, 8, 0.5f, 1, 0xFFFF8000u, 0, 0, 0}, TLVertex{28, 8, 0.5f, 1, 0xFFFF8000u, 0, 0, 0},
                             TLVertex{4, 56, 0.5f, 1, 0xFF00FF80u, 0, 0, 0}, TLVertex{36, 8, 0.5f, 1, 0xFF8000FFu, 0, 0, 0},
                             TLVertex{36, 56, 0.5f, 1, 0xFF80FF00u, 0, 0, 0}, TLVertex{60, 56, 0.5f, 1, 0xFF0080FFu, 0, 0, 0}};
  row.calls.push_back(MakeCall(s, Primitive::TriangleList, kFvfTL, v));
  return row;
}

Row ShadeRow(Shade shade, Primitive primitive, const std::string& name) {
  Row row = Named("shading: " + name);
  State s = raster::test::FlatState();
  s.shade = shade;
  std::vector<TLVertex> v = {TLVertex{4, 4, 0.5f, 1, 0xFFFF0000u, 0, 0, 0},  TLVertex{60, 8, 0.5f, 1, 0xFF00FF00u, 0, 0, 0},
                             TLVertex{6, 34, 0.5f, 1, 0xFF0000FFu, 0, 0, 0}, TLVertex{58, 36, 0.5f, 1, 0xFFFFFF00u, 0, 0, 0},
                             TLVertex{4, 60, 0.5f, 1, 0xFF00FFFFu, 0, 0, 0}, TLVertex{60, 60, 0.5f, 1, 0xFFFF00FFu, 0, 0, 0}};
  if (primitive == Primitive::TriangleList)
    row.calls.push_back(MakeCall(s, primitive, kFvfTL, v, {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}));
  else
    row.calls.push_back(MakeCall(s, primitive, kFvfTL, v));
  return row;
}

// A floor in perspective with the mipmapped checker (a tint per level).
Row FloorRow(const std::string& name, const std::function<void(StageState&)>& change, const std::string& rule = "") {
  Row row = Named("texture: " + name);
  row.rule = rule;
  auto tex = CheckerTexture(2500);
  row.textures.push_back(tex);
  State s = CameraState();
  s.lighting = false;
  s.view = Multiply(Shift(0, -1, 0), Rotation(0, -20));  // eyes 1 above the floor, looking down
  s.stages[0].texture = &tex->texture;
  s.stages[0].colorOp = TexOp::SelectArg1;
  s.stages[0].alphaOp = TexOp::SelectArg1;
  change(s.stages[0]);
  std::vector<ColVertex> v = {ColVertex{-4, 0, 0.6f, ~0u, 0, 0}, ColVertex{4, 0, 0.6f, ~0u, 8, 0},
                              ColVertex{-4, 0, 9, ~0u, 0, 12}, ColVertex{4, 0, 9, ~0u, 8, 12}};
  row.calls.push_back(MakeCall(s, Primitive::TriangleStrip, kFvfCol, v));
  return row;
}

// The gradient texture on a pre-transformed quad with coordinates running
// from (u0, v0) to (u1, v1).
Row QuadTextureRow(const std::string& name, float u0, float v0, float u1, float v1,
                   const std::function<void(StageState&)>& change, float inset = 4) {
  Row row = Named("texture: " + name);
  auto tex = GradientTexture(2600);
  row.textures.push_back(tex);
  State s = TextureState(*tex);
  s.stages[0].colorOp = TexOp::SelectArg1;
  s.stages[0].alphaOp = TexOp::SelectArg1;
  change(s.stages[0]);
  row.calls.push_back(MakeCall(s, Primitive::TriangleStrip, kFvfTL, TexturedQuad(u0, v0, u1, v1, inset)));
  return row;
}

// The mipmapped checker (a tint per level) on a quad facing the screen,
// 2.5 texels of level 0 to a pixel.
Row MipRow(const std::string& name, const std::function<void(StageState&)>& change) {
  Row row = Named("texture: " + name);
  auto tex = CheckerTexture(2550);
  row.textures.push_back(tex);
  State s = TextureState(*tex);
  s.stages[0].magFilter = s.stages[0].minFilter = Filter::Point;
  s.stages[0].colorOp = TexOp::SelectArg1;
  s.stages[0].alphaOp = TexOp::SelectArg1;
  change(s.stages[0]);
  row.calls.push_back(MakeCall(s, Primitive::TriangleStrip, kFvfTL, TexturedQuad(0.013f, 0.007f, 8.763f, 8.757f)));
  return row;
}

// DXT1 blocks made by rule: two end colours per block that change across
// the texture, four-colour blocks and three-colour blocks with transparent
// texels in a checker of blocks.
std::shared_ptr<TestTexture> Dxt1Texture(std::vector<uint8_t>& blocks) {
  const uint32_t size = 16, bw = size / 4;
  blocks.clear();
  for (uint32_t by = 0; by < bw; ++by)
    for (uint32_t bx = 0; bx < bw; ++bx) {
      uint16_t a = static_cast<uint16_t>((bx * 7) << 11 | (by * 15) << 5 | 31);
      uint16_t b = static_cast<uint16_t>((31 - bx * 5) << 11 | (63 - by * 9) << 5 | (bx * 8));
      bool threeColour = (bx + by) & 1;
      uint16_t c0 = threeColour ? std::min(a, b) : std::max(a, b), c1 = threeColour ? std::max(a, b) : std::min(a, b);
      if (!threeColour && c0 == c1) c0 = static_cast<uint16_t>(c0 + 1);
      uint32_t indices = 0x1B1B1B1Bu * (1 + (bx + 2 * by) % 3) + 0xE4E4u;
      uint8_t block[8] = {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8), static_cast<uint8_t>(c1),
                          static_cast<uint8_t>(c1 >> 8), static_cast<uint8_t>(indices),
                          static_cast<uint8_t>(indices >> 8), static_cast<uint8_t>(indices >> 16),
                          static_cast<uint8_t>(indices >> 24)};
      blocks.insert(blocks.end(), block, block + 8);
    }
  auto t = std::make_shared<TestTexture>(size, size, 1, 2700);
  t->texture.format = TextureFormat::DXT1;
  t->texture.levels[0] = {blocks.data(), static_cast<int32_t>(bw * 8), size, size};
  return t;
}

}  // namespace

std::vector<Row> ConformanceRows() {
  std::vector<Row> rows;
  const Matrix id = Matrix::Identity();
  const Matrix perspective = gltest::Perspective(1.0f, 1.0f, 0.5f, 10.0f);
  // Transforms.
  for (int axis = 0; axis < 3; ++axis)
    rows.push_back(TransformRow(std::string("rotation about ") + "xyz"[axis], Rotation(axis, 35), perspective));
  rows.push_back(TransformRow("non-uniform scale", Multiply(Scaling(1.4f, 0.6f, 1), Rotation(2, 20)), perspective));
  Matrix ortho = Scaling(0.7f, 0.7f, 0.1f);
  ortho.m[3][2] = 0.2f;
  rows.push_back(TransformRow("orthographic projection", Rotation(1, 30), ortho));
  rows.push_back(TransformRow("viewport rectangle and depth range", Rotation(2, 10), perspective,
                              Viewport{8, 16, 40, 32, 0.2f, 0.8f}));

  // Lighting.
  rows.push_back(LitRow("ambient only", [](State& s) { s.lights[0].enabled = false; }));
  rows.push_back(LitRow("emissive", [](State& s) { s.material.emissive = {0.3f, 0.1f, 0.2f, 0}; }));
  rows.push_back(LitRow("one directional light", [](State&) {}));
  rows.push_back(LitRow("three lights", [](State& s) {
    s.lights[1] = s.lights[0];
    s.lights[1].diffuse = {0.2f, 0.5f, 0.1f, 1};
    s.lights[1].direction[0] = -1;
    s.lights[2] = s.lights[0];
    s.lights[2].diffuse = {0.1f, 0.2f, 0.6f, 1};
    s.lights[2].direction[1] = 1;
  }));
  auto specular = [](bool local) {
    return [local](State& s) {
      s.specularEnable = true;
      s.localViewer = local;
      s.material.specular = {0.8f, 0.8f, 0.6f, 1};
      s.material.power = 12;
      s.lights[0].direction[0] = 0.2f;
      s.lights[0].direction[1] = -0.2f;
    };
  };
  rows.push_back(LitRow("specular, distant viewer", specular(false)));
  rows.push_back(LitRow("specular, local viewer", specular(true)));
  rows.push_back(LitRow("scaled world, normals normalised", [](State& s) {
    s.world = Multiply(Scaling(1.2f, 0.7f, 2), Rotation(1, 15));
    s.normalizeNormals = true;
  }));
  rows.push_back(LitRow("scaled world, normals as transformed", [](State& s) {
    s.world = Multiply(Scaling(1.2f, 0.7f, 2), Rotation(1, 15));
  }));
  rows.push_back(LitRow("rotated world", [](State& s) { s.world = Multiply(Rotation(0, 25), Rotation(1, -30)); }));
  rows.push_back(LitRow("rotated view", [id](State& s) {
    s.world = id;
    s.view = Multiply(Rotation(1, 20), Shift(0, 0, 3));
  }));
  for (bool colorVertex : {true, false}) {
    Row row = Named(std::string("lighting: vertex colours, ") + (colorVertex ? "as the diffuse material" : "material kept"));
    State s = LitState();
    s.colorVertex = colorVertex;
    auto make = [](float x, float y) {
      LitVertex d = Dome(x, y);
      return LitColVertex{d.x, d.y, d.z, d.nx, d.ny, d.nz, Argb(255, Level((x + 1) / 2), 200, Level((y + 1) / 2))};
    };
    row.calls.push_back(MakeCall(s, Primitive::TriangleList, kFvfLitCol, GridVertices<LitColVertex>(8, make), GridIndices(8)));
    rows.push_back(row);
  }

  // Texture stages: every operation, the argument modifiers, two stages.
  for (int op = static_cast<int>(TexOp::SelectArg1); op <= static_cast<int>(TexOp::BlendCurrentAlpha); ++op)
    rows.push_back(StageRow(static_cast<TexOp>(op)));
  rows.push_back(StageRow(TexOp::Modulate, arg::kTexture | arg::kComplement, arg::kDiffuse, ", complement"));
  rows.push_back(StageRow(TexOp::Modulate, arg::kTexture | arg::kAlphaReplicate, arg::kDiffuse, ", alpha replicate"));
  rows.push_back(StageRow(TexOp::Add, arg::kFactor, arg::kDiffuse, ", texture factor"));
  for (TexOp op : {TexOp::Modulate, TexOp::Add, TexOp::BlendCurrentAlpha, TexOp::AddSmooth})
    rows.push_back(TwoStageRow(op));
  rows.push_back(TwoStageRow(TexOp::Modulate2x, arg::kFactor, arg::kCurrent));

  // Texture transform, filters, mipmaps, addressing, DXT1.
  {
    Row row = Named("texture: coordinate transform");
    auto tex = GradientTexture(2800);
    row.textures.push_back(tex);
    State s = UnlitColourState();
    s.stages[0].texture = &tex->texture;
    s.stages[0].magFilter = s.stages[0].minFilter = Filter::Linear;
    s.stages[0].colorOp = TexOp::Modulate;
    s.stages[0].transformFlags = 2;
    s.stages[0].transform = Multiply(Rotation(2, 30), Scaling(1.5f, 0.8f, 1));
    s.stages[0].transform.m[2][0] = 0.25f;  // the offset of two-coordinate sets
    s.stages[0].transform.m[2][1] = -0.1f;
    row.calls.push_back(MakeCall(s, Primitive::TriangleList, kFvfCol, GridVertices<ColVertex>(2, Coloured), GridIndices(2)));
    rows.push_back(row);
  }
  // Coordinate ranges chosen so that no pixel centre falls on a texel
  // boundary (where the choice of texel is a tie either way).
  rows.push_back(QuadTextureRow("magnified, point", 0.01f, 0.02f, 0.24f, 0.245f, [](StageState& st) {
    st.magFilter = st.minFilter = Filter::Point;
  }));
  rows.push_back(QuadTextureRow("magnified, linear", 0.01f, 0.02f, 0.24f, 0.245f, [](StageState&) {}));
  rows.push_back(QuadTextureRow("minified, point, no mipmaps", 0.013f, 0.007f, 2.97f, 2.91f, [](StageState& st) {
    st.magFilter = st.minFilter = Filter::Point;
  }));
  rows.push_back(QuadTextureRow("minified, linear, no mipmaps", 0, 0, 1.5f, 1.5f, [](StageState&) {}));
  // Mipmaps where the two APIs' level-of-detail rules agree: a quad facing
  // the screen, minified by 2.5 in both directions (level of detail
  // log2 2.5 = 1.32, well inside a level, so both pick the same levels).
  rows.push_back(MipRow("mipmaps, point", [](StageState& st) { st.mipFilter = MipFilter::Point; }));
  rows.push_back(MipRow("mipmaps, point, linear texels", [](StageState& st) {
    st.mipFilter = MipFilter::Point;
    st.magFilter = st.minFilter = Filter::Linear;
  }));
  rows.push_back(MipRow("mipmaps, linear (trilinear)", [](StageState& st) {
    st.mipFilter = MipFilter::Linear;
    st.magFilter = st.minFilter = Filter::Linear;
  }));
  rows.push_back(MipRow("mipmaps, lod bias +1", [](StageState& st) {
    st.mipFilter = MipFilter::Point;
    st.mipLodBias = 1;
  }));
  rows.push_back(MipRow("mipmaps, max mip level 2", [](StageState& st) {
    st.mipFilter = MipFilter::Point;
    st.maxMipLevel = 2;
  }));
  // A floor in perspective: reported, not held. Where the level of detail
  // crosses from one level to the next, the device takes it per pixel from
  // the larger derivative, llvmpipe per 2 x 2 block with its own
  // approximation of log2; the rows of pixels at each change of level may
  // show the neighbouring level.
  {
    Row row = FloorRow("mipmaps in perspective (reported only)", [](StageState& st) {
      st.mipFilter = MipFilter::Linear;
      st.magFilter = st.minFilter = Filter::Linear;
    }, "level of detail per pixel (the device) against per 2 x 2 block (llvmpipe): rows at level changes differ");
    row.minPsnr = 20;
    row.worstLevels = 255;
    rows.push_back(row);
  }
  const std::pair<Address, const char*> addresses[] = {
      {Address::Wrap, "wrap"}, {Address::Mirror, "mirror"}, {Address::Clamp, "clamp"}, {Address::Border, "border"}};
  for (const auto& address : addresses) {
    const Address mode = address.first;
    rows.push_back(QuadTextureRow(std::string("address ") + address.second, -1, -0.5f, 2, 1.5f, [mode](StageState& st) {
      st.addressU = st.addressV = mode;
      st.borderColor = 0xFF30C0A0u;
    }));
  }
  {
    Row row = Named("texture: DXT1, four- and three-colour blocks");
    auto blocks = std::make_shared<std::vector<uint8_t>>();
    auto tex = Dxt1Texture(*blocks);
    // The blocks live as long as the row: kept in a texture's level vector.
    tex->levels[0].assign(blocks->size() / 4 + 1, 0);
    std::memcpy(tex->levels[0].data(), blocks->data(), blocks->size());
    tex->texture.levels[0].data = tex->levels[0].data();
    row.textures.push_back(tex);
    State s = TextureState(*tex);
    s.stages[0].magFilter = s.stages[0].minFilter = Filter::Point;
    s.stages[0].colorOp = TexOp::SelectArg1;
    s.stages[0].alphaOp = TexOp::SelectArg1;
    s.alphaBlend = true;
    s.srcBlend = Blend::SrcAlpha;
    s.dstBlend = Blend::InvSrcAlpha;
    row.calls.push_back(MakeCall(s, Primitive::TriangleStrip, kFvfTL, TexturedQuad(0, 0, 1, 1, 0)));
    rows.push_back(row);
  }

  // Alpha test, blending, depth, culling, shading.
  for (int f = static_cast<int>(Cmp::Never); f <= static_cast<int>(Cmp::Always); ++f)
    rows.push_back(AlphaTestRow(static_cast<Cmp>(f)));
  for (int b = static_cast<int>(Blend::Zero); b <= static_cast<int>(Blend::SrcAlphaSat); ++b) {
    Blend f = static_cast<Blend>(b);
    rows.push_back(BlendRow(f, Blend::InvSrcAlpha, std::string("source ") + BlendName(f)));
    if (f != Blend::SrcAlphaSat) rows.push_back(BlendRow(Blend::SrcAlpha, f, std::string("destination ") + BlendName(f)));
  }
  rows.push_back(BlendRow(Blend::DestAlpha, Blend::InvDestAlpha, "dest alpha on a target without alpha",
                          PixelFormat::X8R8G8B8));
  for (int f = static_cast<int>(Cmp::Never); f <= static_cast<int>(Cmp::Always); ++f)
    rows.push_back(DepthRow(static_cast<Cmp>(f), true));
  rows.push_back(DepthRow(Cmp::Less, false));
  rows.push_back(CullRow(Cull::None, "none"));
  rows.push_back(CullRow(Cull::CW, "clockwise"));
  rows.push_back(CullRow(Cull::CCW, "counter-clockwise"));
  rows.push_back(ShadeRow(Shade::Gouraud, Primitive::TriangleList, "Gouraud"));
  rows.push_back(ShadeRow(Shade::Flat, Primitive::TriangleList, "flat, list"));
  rows.push_back(ShadeRow(Shade::Flat, Primitive::TriangleStrip, "flat, strip"));
  for (bool on : {true, false}) {
    // Vertex specular colours added after the stages, or left out.
    Row row = StageRow(TexOp::Modulate);
    row.name = std::string("shading: vertex specular ") + (on ? "added" : "off");
    for (Call& c : row.calls) {
      c.state.specularEnable = on;
      const uint32_t speculars[4] = {0x00602000u, 0x00004080u, 0x00306030u, 0x00000000u};
      for (uint32_t v = 0; v < c.vertexCount; ++v)
        std::memcpy(c.vertices.data() + v * sizeof(TLVertex) + offsetof(TLVertex, specular), &speculars[v], 4);
    }
    rows.push_back(row);
  }

  // 16-bit targets.
  for (PixelFormat f : {PixelFormat::R5G6B5, PixelFormat::X1R5G5B5}) {
    Row row = StageRow(TexOp::Modulate);
    row.name = std::string("target: ") + (f == PixelFormat::R5G6B5 ? "R5G6B5" : "X1R5G5B5") + ", modulated texture";
    row.format = f;
    row.clear = 0xFF2141A5u;
    row.worstLevels = 9;
    row.rule =
        "the device keeps the top bits of each 8-bit channel (c >> 3), OpenGL rounds c·31/255: some colours land "
        "one step (8 levels) apart, bound 9";
    rows.push_back(row);
  }
  return rows;
}

}  // namespace zg::conformance

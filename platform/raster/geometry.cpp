// Vertex transform, lighting, texture coordinates, clipping, triangle setup
// and binning.
#include "platform/raster/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zg::raster::detail {
namespace {

// Copying the bytes lets a field sit at any offset in the vertex; reading it through a float
// pointer would need alignment that a caller's stride need not give.
float LoadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

uint32_t LoadColor(const uint8_t* p) {
  uint32_t c;
  std::memcpy(&c, p, 4);
  return c;
}

// The point is the row vector (x, y, z, 1), so row 3 of m is added unscaled as the translation.
void TransformPoint(const Matrix& m, float x, float y, float z, float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
}

float Sat(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// A lit colour channel becomes an 8-bit vertex colour, as the hardware
// interpolates them.
float Quantise(float v) { return std::floor(Sat(v) * 255.0f + 0.5f); }

// A vector of length 0 is left as it is, which avoids a division by zero; its dot products then
// stay 0.
void Normalise(float v[3]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
}

// Channels come out as r, g, b, a on the 0..255 scale that Quantise also gives, so lit and unlit
// vertices look alike later. 0x80FF4000 becomes 255, 64, 0, 128.
void ColorToAttr(uint32_t c, float* out, int channels) {
  out[0] = static_cast<float>((c >> 16) & 255);
  out[1] = static_cast<float>((c >> 8) & 255);
  out[2] = static_cast<float>(c & 255);
  if (channels == 4) out[3] = static_cast<float>(c >> 24);
}

// Screen-space vertex: x, y, z, q, then attributes premultiplied by q.
constexpr int kScreenFloats = 4 + kMaxAttrs;
// Clipping a convex polygon by one plane adds at most one vertex, so seven planes turn 3 into at
// most 10.
constexpr int kMaxPolygon = 3 + 7;  // a triangle clipped by 7 planes

// The smallest w that counts as inside plane 0. It keeps the 1 / w in toScreen finite, at about
// 1e6 at most.
constexpr float kMinW = 1e-6f;

// Interpolates before the division by w, where attributes are still linear along an edge. It does
// not set out.outside, which the clipping loop does not read from its vertices.
void Lerp(const ClipVertex& a, const ClipVertex& b, float t, int attrCount, ClipVertex& out) {
  out.x = a.x + (b.x - a.x) * t;
  out.y = a.y + (b.y - a.y) * t;
  out.z = a.z + (b.z - a.z) * t;
  out.w = a.w + (b.w - a.w) * t;
  for (int i = 0; i < attrCount; ++i) out.attr[i] = a.attr[i] + (b.attr[i] - a.attr[i]) * t;
}

}  // namespace

void DrawGeometry::From(const State& state, const VertexLayout& vertexLayout, const PreparedDraw& prep,
                        uint32_t pixelAttrMask) {
  layout = vertexLayout;
  pretransformed = vertexLayout.pretransformed;
  lit = prep.lit;
  specular = state.specularEnable;
  colorVertex = state.colorVertex;
  localViewer = state.localViewer;
  normalizeNormals = state.normalizeNormals;
  ambient = state.ambient;
  material = state.material;
  for (int s = 0; s < kMaxStages; ++s) {
    const StageState& st = state.stages[s];
    Stage& out = stages[s];
    out.samples = prep.stages[s].samples;
    // Only the low 16 bits choose the coordinate set; the bits above them are dropped.
    out.set = st.texCoordIndex & 0xFFFF;
    out.transformed = out.samples && (st.transformFlags & 0xFF) != 0 && !pretransformed;
    if (out.transformed) out.transform = st.transform;
  }
  shade = state.shade;
  cull = state.cull;
  perspective = state.texturePerspective;
  attrMask = pixelAttrMask;
  scissor = prep.scissor;

  const ScreenMapping& screen = prep.screen;
  vpX = screen.x0;
  vpY = screen.y0;
  vpHalfW = screen.halfWidth;
  vpHalfH = screen.halfHeight;
  vpMinZ = screen.minZ;
  vpScaleZ = screen.scaleZ;
  worldView = prep.worldView;
  worldViewProj = prep.worldViewProj;
  std::memcpy(normalMatrix, prep.normalMatrix, sizeof normalMatrix);

  // The clip planes in clip space: w, near and far, and the guard band
  // around the viewport.
  const float G = kGuardBand;
  // A plane's index here is also its bit in ClipVertex::outside, and PlaneDistance treats index 0
  // specially, so the w plane must stay first. Clipping by it first also means the later planes
  // only cut edges whose w is already positive.
  planeCount = 0;
  planes[planeCount++] = {0, 0, 0, 1};  // w ≥ kMinW (see PlaneDistance)
  if (!pretransformed) {
    planes[planeCount++] = {0, 0, 1, 0};            // z ≥ 0
    // The small slack keeps a vertex at z = w inside when rounding lifts its z slightly, so it
    // does not set off needless clipping.
    planes[planeCount++] = {0, 0, -1, 1 + 1e-6f};  // z ≤ w(1 + 1e-6)
  }
  // Each guard plane is a pixel bound multiplied by the positive w. vpX + vpHalfW·x/w ≥ -G becomes
  // vpHalfW·x + (vpX + G)·w ≥ 0, and the upper bound G gives the second plane; y works the same
  // way.
  planes[planeCount++] = {vpHalfW, 0, 0, vpX + G};
  planes[planeCount++] = {-vpHalfW, 0, 0, G - vpX};
  planes[planeCount++] = {0, vpHalfH, 0, vpY + G};
  planes[planeCount++] = {0, -vpHalfH, 0, G - vpY};

  lightCount = prep.lightCount;
  for (int i = 0; i < lightCount; ++i) {
    const CameraLight& light = prep.lights[i];
    for (int c = 0; c < 3; ++c) lightDir[i][c] = light.toLight[c];
    lightDiffuse[i] = light.diffuse;
    lightSpecular[i] = light.specular;
    lightAmbient[i] = light.ambient;
  }
}

void Geometry::Transform(const uint8_t* v, ClipVertex& out) const {
  float x = LoadFloat(v), y = LoadFloat(v + 4), z = LoadFloat(v + 8);
  // Multiplying by w here cancels the division in toScreen, so pre-transformed vertices share the
  // path of the others. With x = 100 and rhw = 0.5, w is 2 and out.x is 200; toScreen gets 100
  // back and keeps 0.5 as q. An rhw that is not positive and finite, or whose reciprocal
  // overflows, counts as 1.
  if (d_->pretransformed) {
    float rhw = LoadFloat(v + 12);
    float w = (rhw > 0 && std::isfinite(rhw) && std::isfinite(1.0f / rhw)) ? 1.0f / rhw : 1.0f;
    out.x = x * w;
    out.y = y * w;
    out.z = z * w;
    out.w = w;
    return;
  }
  float c[4];
  TransformPoint(d_->worldViewProj, x, y, z, c);
  out.x = c[0];
  out.y = c[1];
  out.z = c[2];
  out.w = c[3];
}

// The result is signed but not scaled to a true distance. Clipping uses only its sign and the
// ratio of two distances to the same plane, where the scale cancels. Plane 0 needs its own case
// because the linear form has no constant term to hold kMinW.
float Geometry::PlaneDistance(int plane, const ClipVertex& v) const {
  if (plane == 0) return v.w - kMinW;
  const ClipPlane& p = d_->planes[plane];
  return p.cx * v.x + p.cy * v.y + p.cz * v.z + p.cw * v.w;
}

// Sums emissive and global ambient first, then adds each light's ambient, diffuse and, if enabled,
// specular part in floating point. Clamping waits until Quantise at the end, so a sum may pass 1
// on the way. camPos matters only with localViewer.
void Geometry::Light(const uint8_t* v, const float camPos[3], ClipVertex& out) const {
  const DrawGeometry& s = *d_;
  const VertexLayout& l = s.layout;
  const Material& m = s.material;
  ColorF md = m.diffuse, ms = m.specular;
  // A vertex colour replaces the material's diffuse colour, alpha included; material ambient and
  // emissive stay in use. A negative offset means that the layout has no such field.
  if (s.colorVertex && l.diffuse >= 0) {
    uint32_t c = LoadColor(v + l.diffuse);
    md = {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f};
  }
  if (s.colorVertex && l.specular >= 0) {
    uint32_t c = LoadColor(v + l.specular);
    ms = {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f};
  }
  // Without a normal in the layout n stays zero, so nl is 0 for each light and no diffuse light is
  // added.
  float n[3] = {0, 0, 0};
  if (l.normal >= 0) {
    float in[3] = {LoadFloat(v + l.normal), LoadFloat(v + l.normal + 4), LoadFloat(v + l.normal + 8)};
    for (int c = 0; c < 3; ++c)
      n[c] = in[0] * d_->normalMatrix[0][c] + in[1] * d_->normalMatrix[1][c] + in[2] * d_->normalMatrix[2][c];
    if (s.normalizeNormals) Normalise(n);
  }
  float ga[3] = {((s.ambient >> 16) & 255) / 255.0f, ((s.ambient >> 8) & 255) / 255.0f,
                 (s.ambient & 255) / 255.0f};
  float diff[3] = {m.emissive.r + m.ambient.r * ga[0], m.emissive.g + m.ambient.g * ga[1],
                   m.emissive.b + m.ambient.b * ga[2]};
  float specularSum[3] = {0, 0, 0};
  float toEye[3] = {0, 0, 1};
  // The camera is the origin of camera space, so the negated position points from the vertex to
  // it.
  if (s.localViewer) {
    toEye[0] = -camPos[0];
    toEye[1] = -camPos[1];
    toEye[2] = -camPos[2];
    Normalise(toEye);
  }
  for (int i = 0; i < d_->lightCount; ++i) {
    const float* L = d_->lightDir[i];
    float nl = std::max(0.0f, n[0] * L[0] + n[1] * L[1] + n[2] * L[2]);
    diff[0] += m.ambient.r * d_->lightAmbient[i].r + md.r * d_->lightDiffuse[i].r * nl;
    diff[1] += m.ambient.g * d_->lightAmbient[i].g + md.g * d_->lightDiffuse[i].g * nl;
    diff[2] += m.ambient.b * d_->lightAmbient[i].b + md.b * d_->lightDiffuse[i].b * nl;
    if (d_->specular) {
      // The half vector between the directions to the eye and to the light; the highlight peaks
      // where the normal lines up with it.
      float h[3] = {toEye[0] + L[0], toEye[1] + L[1], toEye[2] + L[2]};
      Normalise(h);
      float nh = std::max(0.0f, n[0] * h[0] + n[1] * h[1] + n[2] * h[2]);
      float f = std::pow(nh, m.power);
      specularSum[0] += ms.r * d_->lightSpecular[i].r * f;
      specularSum[1] += ms.g * d_->lightSpecular[i].g * f;
      specularSum[2] += ms.b * d_->lightSpecular[i].b * f;
    }
  }
  // The stored channels are whole numbers from 0 to 255, which lets Triangle compare them exactly
  // and pack them into bytes without loss. Alpha comes from the diffuse colour alone; lights do
  // not change it.
  out.attr[kAttrDiffuse + 0] = Quantise(diff[0]);
  out.attr[kAttrDiffuse + 1] = Quantise(diff[1]);
  out.attr[kAttrDiffuse + 2] = Quantise(diff[2]);
  out.attr[kAttrDiffuse + 3] = Quantise(md.a);
  out.attr[kAttrSpecular + 0] = Quantise(specularSum[0]);
  out.attr[kAttrSpecular + 1] = Quantise(specularSum[1]);
  out.attr[kAttrSpecular + 2] = Quantise(specularSum[2]);
}

// Writes one u, v pair for each stage that samples. Other stages keep whatever the reused vertex
// buffer held, so their pairs must not be in the mask of attributes the pixels read.
void Geometry::TexCoords(const uint8_t* v, ClipVertex& out) const {
  const VertexLayout& l = d_->layout;
  for (int s = 0; s < kMaxStages; ++s) {
    const DrawGeometry::Stage& st = d_->stages[s];
    if (!st.samples) continue;
    const uint32_t set = st.set;
    float in[4] = {0, 0, 0, 0};
    uint32_t size = 2;
    // A set that the layout lacks reads as two zero coordinates.
    if (set < l.texCoordSets) {
      size = l.texCoordSize[set];
      for (uint32_t i = 0; i < size; ++i) in[i] = LoadFloat(v + l.texCoord[set] + 4 * i);
    }
    float u = in[0], t = in[1];
    if (st.transformed) {
      // A set of n < 4 coordinates is extended with a 1 after its last one.
      if (size < 4) in[size] = 1.0f;
      // With two coordinates the input is (u, v, 1, 0), so the translation is taken from row 2 of
      // the matrix; with three it is taken from row 3.
      const float(*m)[4] = st.transform.m;
      u = in[0] * m[0][0] + in[1] * m[1][0] + in[2] * m[2][0] + in[3] * m[3][0];
      t = in[0] * m[0][1] + in[1] * m[1][1] + in[2] * m[2][1] + in[3] * m[3][1];
    }
    out.attr[kAttrTex + 2 * s] = u;
    out.attr[kAttrTex + 2 * s + 1] = t;
  }
}

// Needs Begin first, and must run before Assemble, which looks vertices up in vertices_ by their
// position here. The buffer keeps its storage between draws.
void Geometry::ProcessVertices(const uint8_t* vertices, uint32_t count) {
  vertices_.resize(count);
  const VertexLayout& l = d_->layout;
  const bool lit = d_->lit;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* v = vertices + static_cast<size_t>(i) * l.stride;
    ClipVertex& out = vertices_[i];
    Transform(v, out);
    // The reused element may hold old bits, and the loop only sets bits. The negated test also
    // counts a NaN distance as outside.
    out.outside = 0;
    for (int p = 0; p < d_->planeCount; ++p)
      if (!(PlaneDistance(p, out) >= 0)) out.outside |= 1u << p;
    if (lit) {
      float cam[4] = {0, 0, 0, 1};
      // The camera-space position is needed only for the half vector of a local viewer, so other
      // draws skip this transform.
      if (d_->localViewer && d_->specular)
        TransformPoint(d_->worldView, LoadFloat(v), LoadFloat(v + 4), LoadFloat(v + 8), cam);
      Light(v, cam, out);
    } else {
      // A missing diffuse colour counts as opaque white and a missing specular colour as black.
      ColorToAttr(l.diffuse >= 0 ? LoadColor(v + l.diffuse) : 0xFFFFFFFFu, out.attr + kAttrDiffuse, 4);
      ColorToAttr(l.specular >= 0 ? LoadColor(v + l.specular) : 0u, out.attr + kAttrSpecular, 3);
    }
    TexCoords(v, out);
  }
}

// Indices are not checked here: each must be below the count given to ProcessVertices. PrepareDraw
// rejects calls that break this.
void Geometry::Assemble(Primitive primitive, const uint16_t* indices, uint32_t count, uint32_t draw,
                        TriangleVector& out) {
  auto vertex = [&](uint32_t i) -> const ClipVertex& {
    return vertices_[indices ? indices[i] : i];
  };
  ForEachTriangle(primitive, count, [&](uint32_t i, uint32_t j, uint32_t k) {
    Triangle(vertex(i), vertex(j), vertex(k), draw, out);
  });
}

// Sorts out the trivial cases by the outside bits, settles constant colours from the unclipped
// vertices, then maps the triangle or its clipped polygon to pixels for Setup. A triangle outside
// several planes but not wholly outside one goes through clipping and may vanish there.
void Geometry::Triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, uint32_t draw,
                        TriangleVector& triangles) {
  // Wholly outside one plane: nothing to draw.
  if (a.outside & b.outside & c.outside) return;
  // Outside none: drawn without clipping.
  const uint32_t anyOut = a.outside | b.outside | c.outside;

  const ClipVertex* tri[3] = {&a, &b, &c};
  // Flat shading takes the colours of the triangle's first vertex.
  float flat[7];
  const float* flatColors = nullptr;
  if (d_->shade == Shade::Flat) {
    // Copies the first seven attributes, so the four diffuse and three specular channels must come
    // before the texture coordinates.
    std::memcpy(flat, a.attr, sizeof(flat));
    flatColors = flat;
  }

  // Colours equal at all three vertices stay constant over the triangle.
  uint32_t flags = 0;
  const float* ca = flatColors ? flatColors : a.attr;
  auto same = [&](int first, int count) {
    if (flatColors) return true;
    for (int i = first; i < first + count; ++i)
      if (a.attr[i] != b.attr[i] || a.attr[i] != c.attr[i]) return false;
    return true;
  };
  // The reverse of ColorToAttr; a three-channel colour gets alpha 255.
  auto pack = [&](int first, int count) {
    uint32_t v = count == 4 ? static_cast<uint32_t>(ca[first + 3]) << 24 : 0xFF000000u;
    return v | static_cast<uint32_t>(ca[first]) << 16 | static_cast<uint32_t>(ca[first + 1]) << 8 |
           static_cast<uint32_t>(ca[first + 2]);
  };
  uint32_t diffuse = 0, specular = 0;
  if (same(kAttrDiffuse, 4)) {
    flags |= kConstDiffuse;
    diffuse = pack(kAttrDiffuse, 4);
  }
  if (same(kAttrSpecular, 3)) {
    flags |= kConstSpecular;
    specular = pack(kAttrSpecular, 3);
  }

  float screen[kMaxPolygon][kScreenFloats];
  int n = 0;
  const int attrCount = kMaxAttrs;
  // Only the attributes the pixels read go to the screen and the set-up.
  const uint32_t used = d_->attrMask;
  const bool perspective = d_->perspective;
  // With perspective on, q is 1/w and attributes are stored as a/w, because both vary linearly on
  // screen and their quotient gives the attribute back. With it off, q is 1 and attributes are
  // interpolated straight across the screen.
  auto toScreen = [&](const ClipVertex& v, float* s) {
    float rw = 1.0f / v.w;
    s[0] = d_->vpX + d_->vpHalfW * (v.x * rw);
    s[1] = d_->vpY + d_->vpHalfH * (v.y * rw);
    s[2] = d_->vpMinZ + d_->vpScaleZ * (v.z * rw);
    float q = perspective ? rw : 1.0f;
    s[3] = q;
    // m &= m - 1 clears the lowest set bit, so a mask of binary 10010 visits attributes 1 and 4.
    // The other slots stay unset, and Setup must not read them.
    for (uint32_t m = used; m; m &= m - 1) {
      const int i = __builtin_ctz(m);
      s[4 + i] = v.attr[i] * q;
    }
  };

  if (!anyOut) {
    for (int v = 0; v < 3; ++v) toScreen(*tri[v], screen[v]);
    n = 3;
  } else {
    ClipVertex bufA[kMaxPolygon], bufB[kMaxPolygon];
    ClipVertex* in = bufA;
    ClipVertex* out = bufB;
    int count = 3;
    for (int v = 0; v < 3; ++v) in[v] = *tri[v];
    for (int p = 0; p < d_->planeCount && count >= 3; ++p) {
      // If all three vertices are inside a plane, so is each point between them, and cutting by
      // other planes cannot change that.
      if (!(anyOut & (1u << p))) continue;
      int outN = 0;
      for (int i = 0; i < count; ++i) {
        const ClipVertex& cur = in[i];
        const ClipVertex& next = in[(i + 1) % count];
        float dc = PlaneDistance(p, cur);
        float dn = PlaneDistance(p, next);
        // An inside vertex is kept, and an edge that changes sides adds its crossing point. For dc
        // = 3 and dn = -1, t is 3/4 of the way to next. The signs differ, so dc - dn is not 0;
        // infinite or NaN distances are skipped because t would be meaningless.
        bool cin = dc >= 0, nin = dn >= 0;
        if (cin && outN < kMaxPolygon) out[outN++] = cur;
        if (cin != nin && outN < kMaxPolygon && std::isfinite(dc) && std::isfinite(dn)) {
          float t = dc / (dc - dn);
          Lerp(cur, next, t, attrCount, out[outN++]);
        }
      }
      // The output becomes the next plane's input, so the finished polygon is in `in` whichever
      // buffer that is.
      std::swap(in, out);
      count = outN;
    }
    if (count < 3) return;
    for (int v = 0; v < count; ++v) toScreen(in[v], screen[v]);
    n = count;
  }
  // The polygon is convex, so a fan from vertex 0 covers it: five vertices give three triangles,
  // all with the same flags and constant colours.
  for (int i = 1; i + 1 < n; ++i)
    Setup(screen[0], screen[i], screen[i + 1], flatColors, flags, diffuse, specular, draw, triangles);
}

void Geometry::Setup(const float* v0, const float* v1, const float* v2, const float* flatColors,
                     uint32_t flags, uint32_t diffuse, uint32_t specular, uint32_t draw,
                     TriangleVector& triangles) {
  const float* v[3] = {v0, v1, v2};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    float x = v[i][0], y = v[i][1];
    // The negated comparisons also reject NaN. Bounding the coordinates here keeps the rounding
    // below and the integer products built from it in range.
    if (!(std::fabs(x) <= 2 * kGuardBand) || !(std::fabs(y) <= 2 * kGuardBand)) return;
    // From here coverage is worked out in whole sub-pixel steps. Triangles that share a vertex
    // snap it to the same point, so their common edge matches exactly.
    X[i] = std::lrint(x * kSubPixel);
    Y[i] = std::lrint(y * kSubPixel);
  }
  // Twice the signed area in sub-pixel units. Zero includes slivers that collapsed when snapped,
  // and returning on it keeps the division for inv below valid.
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return;
  // Positive area runs clockwise on screen (y down).
  const Cull cull = d_->cull;
  if ((cull == Cull::CCW && area < 0) || (cull == Cull::CW && area > 0)) return;
  // Makes the area positive so that all three edge functions are positive inside. Vertex data is
  // swapped with the coordinates to stay matched; vertex 0 stays in place as the reference point.
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }

  int64_t minXf = std::min({X[0], X[1], X[2]}), maxXf = std::max({X[0], X[1], X[2]});
  int64_t minYf = std::min({Y[0], Y[1], Y[2]}), maxYf = std::max({Y[0], Y[1], Y[2]});
  // Pixel centres are whole coordinates, so the minimum rounds up and the maximum down. With 16
  // steps per pixel, 17 to 47 gives pixel 2 only. A triangle that falls between centres ends up
  // with min above max and is dropped.
  int64_t minX = std::max<int64_t>((minXf + kSubPixel - 1) >> kSubPixelBits, d_->scissor.x0);
  int64_t maxX = std::min<int64_t>(maxXf >> kSubPixelBits, d_->scissor.x1 - 1);
  int64_t minY = std::max<int64_t>((minYf + kSubPixel - 1) >> kSubPixelBits, d_->scissor.y0);
  int64_t maxY = std::min<int64_t>(maxYf >> kSubPixelBits, d_->scissor.y1 - 1);
  if (minX > maxX || minY > maxY) return;

  // Each test that drops a triangle comes before this, so nothing half-filled is appended.
  detail::Triangle& t = triangles.emplace_back();
  std::memset(&t, 0, sizeof t);  // the planes the draw does not use too
  t.minX = static_cast<int32_t>(minX);
  t.maxX = static_cast<int32_t>(maxX);
  t.minY = static_cast<int32_t>(minY);
  t.maxY = static_cast<int32_t>(maxY);
  t.draw = draw;
  t.flags = flags;
  t.diffuse = diffuse;
  t.specular = specular;
  // The edge value at pixel (x, y) is edgeA·x + edgeB·y + edgeC, which is positive on the inner
  // side. Values are integers, so taking 1 off turns ≥ 0 into > 0. Of two triangles that share an
  // edge, just one sees it as top or left, so a centre exactly on it belongs to one of them.
  for (int e = 0; e < 3; ++e) {
    int a = e, b = (e + 1) % 3;
    int64_t dx = X[b] - X[a], dy = Y[b] - Y[a];
    bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    t.edgeA[e] = -dy * kSubPixel;
    t.edgeB[e] = dx * kSubPixel;
    t.edgeC[e] = dy * X[a] - dx * Y[a] - (topLeft ? 0 : 1);
  }

  // Attribute planes relative to the snapped first vertex.
  t.refX = static_cast<float>(X[0]) / kSubPixel;
  t.refY = static_cast<float>(Y[0]) / kSubPixel;
  double x1 = static_cast<double>(X[1] - X[0]) / kSubPixel, y1 = static_cast<double>(Y[1] - Y[0]) / kSubPixel;
  double x2 = static_cast<double>(X[2] - X[0]) / kSubPixel, y2 = static_cast<double>(Y[2] - Y[0]) / kSubPixel;
  double inv = 1.0 / (x1 * y2 - x2 * y1);
  // Solves f = c + a·(x - refX) + b·(y - refY) through the three vertices. With offsets (4, 0) and
  // (0, 2) and values 10, 18 and 14, inv is 1/8, a is 2, b is 2 and c is 10.
  auto plane = [&](double f0, double f1, double f2, Plane& p) {
    double d1 = f1 - f0, d2 = f2 - f0;
    p.a = static_cast<float>((d1 * y2 - d2 * y1) * inv);
    p.b = static_cast<float>((d2 * x1 - d1 * x2) * inv);
    p.c = static_cast<float>(f0);
  };
  plane(v[0][2], v[1][2], v[2][2], t.z);
  plane(v[0][3], v[1][3], v[2][3], t.q);
  // The planes the pixels read: a constant colour is read from t.diffuse or
  // t.specular instead.
  uint32_t used = d_->attrMask;
  if (flags & kConstDiffuse) used &= ~(0xFu << kAttrDiffuse);
  if (flags & kConstSpecular) used &= ~(0x7u << kAttrSpecular);
  for (uint32_t m = used; m; m &= m - 1) {
    const int i = __builtin_ctz(m);
    if (flatColors && i < kAttrTex) {
      double c = flatColors[i];
      plane(c * v[0][3], c * v[1][3], c * v[2][3], t.attr[i]);
    } else {
      plane(v[0][4 + i], v[1][4 + i], v[2][4 + i], t.attr[i]);
    }
  }
}

// Uses the bounding box, so a tile in a corner that the triangle misses gets the command too. Bins
// keep the order of the calls, so commands must be binned in drawing order. Calls with separate
// row ranges touch separate bins.
void BinTriangle(const Triangle& t, uint32_t index, Frame& frame, int rowBegin, int rowEnd) {
  const int first = std::max(t.minY >> kTileShift, rowBegin), last = std::min(t.maxY >> kTileShift, rowEnd - 1);
  for (int ty = first; ty <= last; ++ty)
    for (int tx = t.minX >> kTileShift; tx <= t.maxX >> kTileShift; ++tx)
      frame.bins[static_cast<size_t>(ty) * frame.tilesX + tx].push_back(BinnedCommand(Command::DrawTriangle, index));
}

// x1 and y1 are exclusive, hence the - 1: with tiles of 64 pixels, x1 = 64 ends in column 0 and
// does not reach column 1.
void BinClear(const ClearCommand& c, uint32_t index, Frame& frame, int rowBegin, int rowEnd) {
  const int first = std::max(c.y0 >> kTileShift, rowBegin), last = std::min((c.y1 - 1) >> kTileShift, rowEnd - 1);
  for (int ty = first; ty <= last; ++ty)
    for (int tx = c.x0 >> kTileShift; tx <= (c.x1 - 1) >> kTileShift; ++tx)
      frame.bins[static_cast<size_t>(ty) * frame.tilesX + tx].push_back(BinnedCommand(Command::Clear, index));
}

}  // namespace zg::raster::detail

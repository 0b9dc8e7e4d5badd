// The geometry half of a draw call: vertex transform and lighting, texture
// coordinate selection and transform, primitive assembly, clipping, triangle
// setup and binning into the frame's tiles.
#pragma once

#include <vector>

#include "platform/raster/draw_preparation.h"
#include "platform/raster/raster_internal.h"

namespace zg::raster::detail {

// A vertex after transform and lighting: clip-space position (screen x, y, z
// and rhw for pre-transformed vertices) and its attributes.
struct ClipVertex {
  float x, y, z, w;
  uint32_t outside;  // bit p: outside clip plane p
  float attr[kMaxAttrs];
};

struct ClipPlane {
  float cx, cy, cz, cw;  // inside when cx·x + cy·y + cz·z + cw·w ≥ 0
};

// What the geometry of one draw reads, taken from its state and preparation
// when the draw is recorded, so that it can be processed after both are gone.
struct DrawGeometry {
  VertexLayout layout;
  bool pretransformed, lit, specular;
  // Lighting.
  bool colorVertex, localViewer, normalizeNormals;
  uint32_t ambient;
  Material material;
  // Texture coordinates: which stages sample, the set each reads and its
  // transform (when transformed).
  struct Stage {
    bool samples, transformed;
    uint32_t set;
    Matrix transform;
  } stages[kMaxStages];
  Shade shade;
  Cull cull;
  bool perspective;
  uint32_t attrMask;  // the attributes the pixels read (DrawState::attrMask)
  Scissor scissor;
  Matrix worldViewProj, worldView;
  float normalMatrix[3][3];
  // Viewport mapping of clip-space positions.
  float vpX, vpY, vpHalfW, vpHalfH, vpMinZ, vpScaleZ;
  // Clip planes in homogeneous space: w > 0, near and far (unless
  // pre-transformed), then the guard band.
  ClipPlane planes[7];
  int planeCount;
  // Lights in camera space.
  int lightCount;
  float lightDir[kMaxLights][3];
  ColorF lightDiffuse[kMaxLights], lightSpecular[kMaxLights], lightAmbient[kMaxLights];

  // Fills every field a draw of this state, layout and preparation reads.
  void From(const State& state, const VertexLayout& layout, const PreparedDraw& prep, uint32_t attrMask);
};

// Turns draws into triangle set-ups; one per recording thread, for its
// buffer of processed vertices.
class Geometry {
 public:
  // Takes the draw's constants (which stay valid until Assemble returns).
  void Begin(const DrawGeometry& draw) { d_ = &draw; }
  void ProcessVertices(const uint8_t* vertices, uint32_t count);
  // Assembles, clips and sets up the triangles of one primitive list,
  // appending them to out in order. Binning is the caller's.
  void Assemble(Primitive primitive, const uint16_t* indices, uint32_t count, uint32_t draw,
                TriangleVector& out);

 private:
  void Transform(const uint8_t* v, ClipVertex& out) const;
  void Light(const uint8_t* v, const float camPos[3], ClipVertex& out) const;
  void TexCoords(const uint8_t* v, ClipVertex& out) const;
  float PlaneDistance(int plane, const ClipVertex& v) const;
  void Triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, uint32_t draw,
                TriangleVector& out);
  void Setup(const float* v0, const float* v1, const float* v2, const float* flatColors,
             uint32_t flags, uint32_t diffuse, uint32_t specular, uint32_t draw,
             TriangleVector& out);

  const DrawGeometry* d_ = nullptr;
  std::vector<ClipVertex> vertices_;
};

// Put a triangle (the one frame.triangles[index] holds or will hold) or a
// clear (frame.clears[index]) into the bins of the tiles it touches in tile
// rows [rowBegin, rowEnd).
void BinTriangle(const Triangle& t, uint32_t index, Frame& frame, int rowBegin, int rowEnd);
void BinClear(const ClearCommand& c, uint32_t index, Frame& frame, int rowBegin, int rowEnd);

}  // namespace zg::raster::detail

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

class Geometry {
 public:
  // Takes the draw's constants from its preparation (which stays valid
  // until Assemble returns).
  void Begin(const State& state, const VertexLayout& layout, const PreparedDraw& prep);
  void ProcessVertices(const uint8_t* vertices, uint32_t count);
  // Assembles, clips, sets up and bins the triangles of one primitive list.
  void Assemble(Primitive primitive, const uint16_t* indices, uint32_t count, Frame& frame,
                uint32_t draw);

 private:
  void Transform(const uint8_t* v, ClipVertex& out) const;
  void Light(const uint8_t* v, const float camPos[3], ClipVertex& out) const;
  void TexCoords(const uint8_t* v, ClipVertex& out) const;
  float PlaneDistance(int plane, const ClipVertex& v) const;
  void Triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, Frame& frame,
                uint32_t draw);
  void Setup(const float* v0, const float* v1, const float* v2, const float* flatColors,
             uint32_t flags, uint32_t diffuse, uint32_t specular, Frame& frame, uint32_t draw);

  const State* state_ = nullptr;
  const VertexLayout* layout_ = nullptr;
  bool pretransformed_ = false;
  bool specular_ = false;
  bool texStage_[kMaxStages] = {};
  Scissor scissor_{};
  Matrix worldViewProj_{}, worldView_{};
  float normalMatrix_[3][3] = {};
  // Viewport mapping of clip-space positions.
  float vpX_ = 0, vpY_ = 0, vpHalfW_ = 0, vpHalfH_ = 0, vpMinZ_ = 0, vpScaleZ_ = 1;
  // Clip planes in homogeneous space: w > 0, near and far (unless
  // pre-transformed), then the guard band.
  ClipPlane planes_[7] = {};
  int planeCount_ = 0;
  // Lighting in camera space.
  int lightCount_ = 0;
  float lightDir_[kMaxLights][3] = {};
  ColorF lightDiffuse_[kMaxLights], lightSpecular_[kMaxLights], lightAmbient_[kMaxLights];
  std::vector<ClipVertex> vertices_;
};

}  // namespace zg::raster::detail

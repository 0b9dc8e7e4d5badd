// Shader variants of the fixed-function pipeline: what a draw's states and
// vertex layout fix in the code (the rest are uniforms), and the GLSL made
// from it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/raster/draw_preparation.h"
#include "platform/raster/raster.h"

namespace zg::gl {

constexpr int kNoTexCoordSet = 0xFF;

struct StageKey {
    uint8_t colorOp = 0, colorArg1 = 0, colorArg2 = 0;
    uint8_t alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;
    uint8_t textured = 0;                // a texture is bound to this stage
    uint8_t texSet = kNoTexCoordSet;     // the vertex's coordinate set, or none
    uint8_t texSize = 2;                 // floats in that set
    uint8_t transform = 0;               // the texture-coordinate transform applies
};

struct ProgramKey {
    uint8_t pretransformed = 0, lit = 0, specularLighting = 0, localViewer = 0, normalize = 0;
    uint8_t vertexDiffuse = 0, vertexSpecular = 0, hasNormal = 0;
    uint8_t flat = 0, perspective = 1;
    uint8_t stageCount = 0;
    StageKey stages[raster::kMaxStages];
    uint8_t specularAdd = 0;
    uint8_t alphaFunc = 0;  // raster::Cmp, 0 = no alpha test

    // The key as bytes, for the cache.
    std::string Bytes() const;
};

// The key of a draw's states and layout, with the facts its preparation
// worked out (which stages sample a texture, whether it is lit).
ProgramKey MakeProgramKey(const raster::State& state, const raster::VertexLayout& layout,
                          const raster::PreparedDraw& prep);

std::string VertexShaderSource(const ProgramKey& key);
std::string FragmentShaderSource(const ProgramKey& key);

// Attribute locations.
constexpr int kAttrPosition = 0, kAttrNormal = 1, kAttrDiffuse = 2, kAttrSpecular = 3, kAttrTex0 = 4;

}  // namespace zg::gl

// The per-tile pixel pipeline, included by one unit per instruction set (inside
// its own namespace). It works on groups of 8 horizontally adjacent pixels with
// GCC vector types; the arithmetic is identical whatever the vector width the
// compiler maps them to, so every build produces the same pixels.
//
// Only builtins are used here (no standard-library templates), so that no
// inline function compiled for one instruction set is shared with another.
//
// The stages, in the order each needs the ones before it: vector helpers,
// output (framebuffer access, blend, dither, depth), texture sampling and the
// block cache, the texture stages with the shading of one group, clears, and
// the rows (edge walk, row-loop variants, the tile's command dispatch).

#include "platform/raster/pipeline_simd.inl"
#include "platform/raster/pipeline_output.inl"
#include "platform/raster/pipeline_sampling.inl"
#include "platform/raster/pipeline_stages.inl"
#include "platform/raster/pipeline_clear.inl"
#include "platform/raster/pipeline_rows.inl"

#undef ZG_INLINE

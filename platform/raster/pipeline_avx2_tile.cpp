// The AVX2 pipeline: the tile loop, the triangle dispatch and clears.
#define ZG_PIPELINE_TILE
#include "platform/raster/pipeline_avx2.inl"

// The AVX2 pipeline: the row loops of untextured triangles.
#define ZG_PIPELINE_UNTEXTURED_ROWS
#include "platform/raster/pipeline_avx2.inl"

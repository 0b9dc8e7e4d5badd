// The AVX2 pipeline: the simple path's row loops with perspective.
#define ZG_PIPELINE_SIMPLE_VARYING_Q
#include "platform/raster/pipeline_avx2.inl"

// The AVX2 pipeline: the simple path's row loops with perspective for an X8R8G8B8 target.
#define ZG_PIPELINE_SIMPLE_ROWS 0
#define ZG_PIPELINE_ROWS_TARGET kTargetX8R8G8B8
#define ZG_PIPELINE_ROWS_TABLE kSimpleRowsVaryingQX8R8G8B8
#include "platform/raster/pipeline_avx2.inl"

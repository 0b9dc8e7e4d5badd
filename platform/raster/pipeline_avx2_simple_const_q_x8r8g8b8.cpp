// The AVX2 pipeline: the simple path's row loops without perspective (one 1/q per row) for an X8R8G8B8 target.
#define ZG_PIPELINE_SIMPLE_ROWS 1
#define ZG_PIPELINE_ROWS_TARGET kTargetX8R8G8B8
#define ZG_PIPELINE_ROWS_TABLE kSimpleRowsConstQX8R8G8B8
#include "platform/raster/pipeline_avx2.inl"

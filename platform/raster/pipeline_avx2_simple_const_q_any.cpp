// The AVX2 pipeline: the simple path's row loops without perspective (one 1/q per row) for any target.
#define ZG_PIPELINE_SIMPLE_ROWS 1
#define ZG_PIPELINE_ROWS_TARGET kTargetAny
#define ZG_PIPELINE_ROWS_TABLE kSimpleRowsConstQAny
#include "platform/raster/pipeline_avx2.inl"

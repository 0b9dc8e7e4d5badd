// The AVX2 pipeline: the simple path's row loops with perspective for any target.
#define ZG_PIPELINE_SIMPLE_ROWS 0
#define ZG_PIPELINE_ROWS_TARGET kTargetAny
#define ZG_PIPELINE_ROWS_TABLE kSimpleRowsVaryingQAny
#include "platform/raster/pipeline_avx2.inl"

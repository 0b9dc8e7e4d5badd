// The AVX2 pipeline: the simple path's row loops with perspective for an R5G6B5 target.
#define ZG_PIPELINE_SIMPLE_ROWS 0
#define ZG_PIPELINE_ROWS_TARGET kTargetR5G6B5
#define ZG_PIPELINE_ROWS_TABLE kSimpleRowsVaryingQR5G6B5
#include "platform/raster/pipeline_avx2.inl"

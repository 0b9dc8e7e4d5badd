// The AVX2 pipeline: the general path's row loop with perspective.
#define ZG_PIPELINE_GENERAL_ROWS 0
#define ZG_PIPELINE_ROWS_TABLE kGeneralRowsVaryingQ
#include "platform/raster/pipeline_avx2.inl"

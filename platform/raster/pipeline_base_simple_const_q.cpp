// The baseline pipeline: the simple path's row loop without perspective (one 1/q per row).
#define ZG_PIPELINE_SIMPLE_ROWS 1
#define ZG_PIPELINE_ROWS_TABLE kSimpleRowsConstQAny
#include "platform/raster/pipeline_base.inl"

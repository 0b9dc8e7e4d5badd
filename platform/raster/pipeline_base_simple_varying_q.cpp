// The baseline pipeline: the simple path's row loop with perspective.
#define ZG_PIPELINE_SIMPLE_ROWS 0
#define ZG_PIPELINE_ROWS_TABLE kSimpleRowsVaryingQAny
#include "platform/raster/pipeline_base.inl"

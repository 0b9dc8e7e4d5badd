// The baseline pipeline: the general path's row loop without perspective (one 1/q per row).
#define ZG_PIPELINE_GENERAL_ROWS 1
#define ZG_PIPELINE_ROWS_TABLE kGeneralRowsConstQ
#include "platform/raster/pipeline_base.inl"

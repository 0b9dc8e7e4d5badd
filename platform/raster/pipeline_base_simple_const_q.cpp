// The baseline pipeline: the simple path's row loops without perspective (one 1/q per row).
#define ZG_PIPELINE_SIMPLE_CONST_Q
#include "platform/raster/pipeline_base.inl"

// The baseline pipeline: the row loops of untextured triangles.
#define ZG_PIPELINE_UNTEXTURED_ROWS
#include "platform/raster/pipeline_base.inl"

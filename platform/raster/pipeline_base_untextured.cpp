// The baseline pipeline: the row loops of untextured triangles.
#define ZG_PIPELINE_UNTEXTURED
#include "platform/raster/pipeline_base.inl"

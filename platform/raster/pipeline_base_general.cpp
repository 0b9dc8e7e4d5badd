// The baseline pipeline: the general path's row loops (every stage, specular, alpha test).
#define ZG_PIPELINE_GENERAL
#include "platform/raster/pipeline_base.inl"

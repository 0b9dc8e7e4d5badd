// The baseline pipeline: the tile loop, the triangle dispatch and clears.
#define ZG_PIPELINE_TILE
#include "platform/raster/pipeline_base.inl"

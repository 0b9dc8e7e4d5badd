// The tile pipeline for the baseline instruction set.
#include <cstddef>
#include <cstdint>

#include "platform/raster/raster_internal.h"

namespace zg::raster::detail::base {
#include "platform/raster/pipeline_impl.inl"
}  // namespace zg::raster::detail::base

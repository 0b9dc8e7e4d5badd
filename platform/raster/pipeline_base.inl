// The tile pipeline for the baseline instruction set. Included by the
// pipeline_base_*.cpp units, each of which names the part it compiles.
// Its 32-byte vector values stay inside this unit (all inlined), so the ABI
// note about passing them without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#include <cstddef>
#include <cstdint>

#include "platform/raster/raster_internal.h"

namespace zg::raster::detail::base {
#include "platform/raster/pipeline_impl.inl"
}  // namespace zg::raster::detail::base

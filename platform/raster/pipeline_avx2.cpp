// The tile pipeline compiled for AVX2, chosen at run time when the processor
// has it. No FMA: fused operations would round differently from the baseline.
#include <cstddef>
#include <cstdint>

#include "platform/raster/raster_internal.h"

#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>
#define ZG_RASTER_AVX2 1

namespace zg::raster::detail::avx2 {
#include "platform/raster/pipeline_impl.inl"
}  // namespace zg::raster::detail::avx2
#pragma GCC pop_options

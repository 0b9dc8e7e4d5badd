// The tile pipeline compiled for AVX2, chosen at run time when the processor
// has it. No FMA: fused operations would round differently from the baseline.
// Included by the pipeline_avx2_*.cpp units, each of which names the part of
// the pipeline it compiles.
#include <cstddef>
#include <cstdint>

#include "platform/raster/raster_internal.h"

// GCC compiles the unit for AVX2 with its target pragma; clang has no such
// pragma and gives every function of the unit the target attribute instead.
#if defined(__clang__)
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>
#endif
#define ZG_RASTER_AVX2 1

namespace zg::raster::detail::avx2 {
#include "platform/raster/pipeline_impl.inl"
}  // namespace zg::raster::detail::avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

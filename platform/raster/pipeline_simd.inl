// The pixel pipeline's vector helpers: 8 lanes of float, int and unsigned in
// GCC vector types, gathers, and packing of 0xAARRGGBB colours. Part of the
// pipeline that pipeline_impl.inl assembles for each instruction set.

#pragma GCC diagnostic ignored "-Wpsabi"

typedef float F __attribute__((vector_size(32)));
typedef int32_t I __attribute__((vector_size(32)));
typedef uint32_t U __attribute__((vector_size(32)));
typedef double D __attribute__((vector_size(64)));

// The sanitizer builds leave inlining to the compiler: forcing every helper
// into every shading variant makes the instrumented unit take many minutes
// to compile.
#if defined(ZG_RASTER_SANITIZED)
#define ZG_INLINE static inline
#else
#define ZG_INLINE static inline __attribute__((always_inline))
#endif

ZG_INLINE I SplatI(int32_t v) { return I{} + v; }
ZG_INLINE U SplatU(uint32_t v) { return U{} + v; }
ZG_INLINE F SplatF(float v) { return F{} + v; }
ZG_INLINE I Lanes() { return I{0, 1, 2, 3, 4, 5, 6, 7}; }

ZG_INLINE bool Any(I m) {
#ifdef ZG_RASTER_AVX2
  return !_mm256_testz_si256(reinterpret_cast<__m256i>(m), reinterpret_cast<__m256i>(m));
#else
  U u = reinterpret_cast<U>(m);
  return (u[0] | u[1] | u[2] | u[3] | u[4] | u[5] | u[6] | u[7]) != 0;
#endif
}
ZG_INLINE bool All(I m) { return !Any(~m); }
// Bit i set where lane i of the mask is.
ZG_INLINE uint32_t LaneBits(I m) {
#ifdef ZG_RASTER_AVX2
  return static_cast<uint32_t>(_mm256_movemask_ps(reinterpret_cast<__m256>(m)));
#else
  uint32_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= (m[i] != 0 ? 1u : 0u) << i;
  return bits;
#endif
}

ZG_INLINE I MinI(I a, I b) { return a < b ? a : b; }
ZG_INLINE I MaxI(I a, I b) { return a > b ? a : b; }
ZG_INLINE I ClampI(I v, int32_t lo, int32_t hi) { return MinI(MaxI(v, SplatI(lo)), SplatI(hi)); }
ZG_INLINE U MinU(U a, U b) { return a < b ? a : b; }
ZG_INLINE I Sel(I m, I a, I b) { return m ? a : b; }
ZG_INLINE U SelU(I m, U a, U b) { return m ? a : b; }
ZG_INLINE F SelF(I m, F a, F b) { return m ? a : b; }

ZG_INLINE F Floor(F x) {
#ifdef ZG_RASTER_AVX2
  return reinterpret_cast<F>(_mm256_floor_ps(reinterpret_cast<__m256>(x)));
#else
  F t = __builtin_convertvector(__builtin_convertvector(x, I), F);
  return t > x ? t - 1.0f : t;
#endif
}

ZG_INLINE I ToInt(F x) { return __builtin_convertvector(x, I); }  // x in int range
ZG_INLINE F ToFloat(I x) { return __builtin_convertvector(x, F); }

// An 8-bit channel from an interpolated float: clamp to [0, 255], round.
ZG_INLINE I ToByte(F v) {
  v = v > 0.0f ? v : 0.0f;  // NaN becomes 0
  v = v < 255.0f ? v : 255.0f;
  return ToInt(v + 0.5f);
}

// Rounded a·b/255 for bytes, exact (see Mul8).
ZG_INLINE I Mul8(I a, I b) {
  return reinterpret_cast<I>((reinterpret_cast<U>(a * b + 127) * 32897u) >> 23);
}

ZG_INLINE U Gather(const uint32_t* base, I index) {
#ifdef ZG_RASTER_AVX2
  return reinterpret_cast<U>(_mm256_i32gather_epi32(reinterpret_cast<const int*>(base),
                                                    reinterpret_cast<__m256i>(index), 4));
#else
  return U{base[index[0]], base[index[1]], base[index[2]], base[index[3]],
           base[index[4]], base[index[5]], base[index[6]], base[index[7]]};
#endif
}

// base[index] and base[index + 1] for each lane. With AVX2 each pair is one
// 64-bit load: half the gathered elements of two 32-bit gathers.
ZG_INLINE void GatherPairs(const uint32_t* base, I index, U& first, U& second) {
#ifdef ZG_RASTER_AVX2
  // Gathering lanes 0,1,4,5 and 2,3,6,7 lets the in-lane shuffles below put
  // the pixels back in order.
  __m256i order = _mm256_permutevar8x32_epi32(reinterpret_cast<__m256i>(index),
                                              _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
  const long long* pairs = reinterpret_cast<const long long*>(base);
  __m256 lo = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(order), 4));
  __m256 hi = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(order, 1), 4));
  first = reinterpret_cast<U>(_mm256_shuffle_ps(lo, hi, 0x88));
  second = reinterpret_cast<U>(_mm256_shuffle_ps(lo, hi, 0xDD));
#else
  first = Gather(base, index);
  second = Gather(base, index + 1);
#endif
}

struct Color4 {
  I r, g, b, a;
};

ZG_INLINE Color4 Unpack(U c) {
  return {reinterpret_cast<I>((c >> 16) & 255u), reinterpret_cast<I>((c >> 8) & 255u),
          reinterpret_cast<I>(c & 255u), reinterpret_cast<I>(c >> 24)};
}
ZG_INLINE U Pack(const Color4& c) {
  return reinterpret_cast<U>((c.a << 24) | (c.r << 16) | (c.g << 8) | c.b);
}

// The per-tile pixel pipeline, included by one unit per instruction set (inside
// its own namespace). It works on groups of 8 horizontally adjacent pixels with
// GCC vector types; the arithmetic is identical whatever the vector width the
// compiler maps them to, so every build produces the same pixels.
//
// Only builtins are used here (no standard-library templates), so that no
// inline function compiled for one instruction set is shared with another.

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

// ---------------------------------------------------------------------------
// Framebuffer access for a group of 8 pixels starting at x (x multiple of 8);
// n is the count of pixels inside the target (8 unless at its right edge).

ZG_INLINE U LoadPixels32(const uint32_t* p, int n) {
  U v{};
  if (n == 8) {
    __builtin_memcpy(&v, p, 32);
  } else {
    for (int i = 0; i < n; ++i) v[i] = p[i];
  }
  return v;
}
ZG_INLINE void StorePixels32(uint32_t* p, int n, I mask, U v) {
  if (n == 8) {
    U old;
    __builtin_memcpy(&old, p, 32);
    v = SelU(mask, v, old);
    __builtin_memcpy(p, &v, 32);
  } else {
    for (int i = 0; i < n; ++i)
      if (mask[i]) p[i] = v[i];
  }
}
ZG_INLINE U LoadPixels16(const uint16_t* p, int n) {
  U v{};
  if (n == 8) {
    typedef uint16_t H __attribute__((vector_size(16)));
    H h;
    __builtin_memcpy(&h, p, 16);
    v = __builtin_convertvector(h, U);
  } else {
    for (int i = 0; i < n; ++i) v[i] = p[i];
  }
  return v;
}
ZG_INLINE void StorePixels16(uint16_t* p, int n, I mask, U v) {
  typedef uint16_t H __attribute__((vector_size(16)));
  if (n == 8) {
    H old;
    __builtin_memcpy(&old, p, 16);
    U merged = SelU(mask, v, __builtin_convertvector(old, U));
    H h = __builtin_convertvector(merged, H);
    __builtin_memcpy(p, &h, 16);
  } else {
    for (int i = 0; i < n; ++i)
      if (mask[i]) p[i] = static_cast<uint16_t>(v[i]);
  }
}

ZG_INLINE I Compare(Cmp f, U a, U b) {
  switch (f) {
    case Cmp::Never: return SplatI(0);
    case Cmp::Less: return a < b;
    case Cmp::Equal: return a == b;
    case Cmp::LessEqual: return a <= b;
    case Cmp::Greater: return a > b;
    case Cmp::NotEqual: return a != b;
    case Cmp::GreaterEqual: return a >= b;
    default: return SplatI(-1);
  }
}

ZG_INLINE I CompareSigned(Cmp f, I a, I b) {
  switch (f) {
    case Cmp::Never: return SplatI(0);
    case Cmp::Less: return a < b;
    case Cmp::Equal: return a == b;
    case Cmp::LessEqual: return a <= b;
    case Cmp::Greater: return a > b;
    case Cmp::NotEqual: return a != b;
    case Cmp::GreaterEqual: return a >= b;
    default: return SplatI(-1);
  }
}

// ---------------------------------------------------------------------------
// Texture sampling.

// A level as the samplers read it: decoded texels, or (texels null) blocks
// through the thread's block cache.
struct LevelView {
  const uint32_t* texels;
  int32_t width, height;
  const TextureEntry* entry;
  uint32_t level;
  const TextureEntry::BlockLevel* blocks;
};

// Bilinear blend of packed 0xAARRGGBB texels with 8-bit weights: two channels
// per 32-bit lane, each product below 2^16, so the halves never interfere.
ZG_INLINE U Lerp8(U a, U b, U w) {
  U iw = 256u - w;
  U rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
  U ag = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u)) & 0xFF00FF00u;
  return rb | ag;
}

// Maps u to [0,1) (wrap, mirror) or bounds it (clamp, border).
ZG_INLINE F AddressCoord(Address mode, F u) {
  u = u == u ? u : 0.0f;
  switch (mode) {
    case Address::Wrap: {
      F f = u - Floor(u);
      return ((f >= 0.0f) & (f < 1.0f)) ? f : 0.0f;
    }
    case Address::Mirror: {
      F h = u * 0.5f;
      F f = (h - Floor(h)) * 2.0f;
      f = f > 1.0f ? 2.0f - f : f;
      return ((f >= 0.0f) & (f <= 1.0f)) ? f : 0.0f;
    }
    default: {
      u = u > -1.0f ? u : -1.0f;
      return u < 2.0f ? u : 2.0f;
    }
  }
}

// Texel index along one axis for a tap that may fall outside [0, size).
// Wrapped taps come from a coordinate in [0, 1), so they lie in [-1, size].
ZG_INLINE I WrapTap(Address mode, I t, int32_t size) {
  if (mode == Address::Wrap) {
    if ((size & (size - 1)) == 0) return t & (size - 1);
    t = t < 0 ? t + size : t;
    t = t >= size ? t - size : t;
  }
  return ClampI(t, 0, size - 1);
}

// ---------------------------------------------------------------------------
// Sampling from blocks. Each lane names the block holding its (first) tap;
// the lines of the active lanes' blocks are made present, then read like a
// decoded level with a row length of 5.

static_assert(BlockCache::kSetBits == 11, "the line index takes 5 + 5 bits of block position and 1 of level");

struct BlockTaps {
  I line;  // index in the cache's texels of the lane's texel (x, y)
  U tagLo;
  I set;
  I bx, by;
};

ZG_INLINE BlockTaps LocateBlocks(const TextureEntry::BlockLevel& b, I x, I y) {
  BlockTaps t;
  t.bx = x >> 2;
  t.by = y >> 2;
  // Neighbouring blocks (32 × 32 of them) get distinct lines.
  t.set = (((t.by & 31) << 5) | (t.bx & 31)) ^ static_cast<int32_t>(b.salt);
  t.tagLo = reinterpret_cast<U>(t.by * b.blocksX + t.bx) | b.keyLo;
  t.line = t.set * BlockCache::kLineTexels + (y & 3) * BlockCache::kRow + (x & 3);
  return t;
}

ZG_INLINE I PresentLanes(const BlockCache& bc, const TextureEntry::BlockLevel& b, const BlockTaps& t) {
  U lo, hi;
  GatherPairs(bc.tags, t.set * 2, lo, hi);
  return (lo == t.tagLo) & (hi == b.keyHi);
}

// A DXT1 line decoded with vector steps: the palettes of the block and of
// its right, lower and diagonal neighbours at once, then every texel of the
// line picked from them by its 2-bit index. The same colours as
// FillBlockLine's (x/3 is (x·43691) >> 17 for the sums that occur).
ZG_INLINE U Expand5v(U v) { return (v << 3) | (v >> 2); }
ZG_INLINE U Expand6v(U v) { return (v << 2) | (v >> 4); }
ZG_INLINE U Argbv(U r, U g, U b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }
ZG_INLINE U Third(U x) { return (x * 43691u) >> 17; }

// table[index] for each lane, index in 0..7.
ZG_INLINE U Permute(U table, U index) {
#ifdef ZG_RASTER_AVX2
  return reinterpret_cast<U>(
      _mm256_permutevar8x32_epi32(reinterpret_cast<__m256i>(table), reinterpret_cast<__m256i>(index)));
#else
  U r;
  for (int i = 0; i < 8; ++i) r[i] = table[index[i] & 7];
  return r;
#endif
}

// Entry index of the 16 in two tables: 0..7 from low, 8..15 from high.
ZG_INLINE U Permute16(U low, U high, U index) {
  return SelU(reinterpret_cast<I>(index) > 7, Permute(high, index & 7u), Permute(low, index & 7u));
}

// Which of the four blocks (main, right, below, diagonal) gives each texel of
// a line (5 × 5, rows of 5, padded to 32), the shift of its index bits, and
// where its block's palette starts among the 16 palette entries.
struct Dxt1LineLayout {
  int32_t block[32], shift[32], palette[32];
  constexpr Dxt1LineLayout() : block(), shift(), palette() {
    for (int p = 0; p < 25; ++p) {
      const int r = p / 5, c = p % 5;
      const int blockRow = r < 4 ? 0 : 2, blockColumn = c < 4 ? 0 : 1;
      block[p] = blockRow + blockColumn;
      shift[p] = 2 * (4 * (r < 4 ? r : 0) + (c < 4 ? c : 0));
      palette[p] = 4 * block[p];
    }
  }
};
constexpr Dxt1LineLayout kDxt1Line;

[[maybe_unused]] static __attribute__((noinline)) void FillDxt1Line(const TextureLevel& level, uint32_t bx, uint32_t by,
                                                   uint32_t* line) {
  const uint8_t* base = static_cast<const uint8_t*>(level.data);
  const uint32_t right = bx + 1 == level.width / 4 ? 0 : bx + 1;
  const uint32_t below = by + 1 == level.height / 4 ? 0 : by + 1;
  const uint8_t* row0 = base + static_cast<ptrdiff_t>(by) * level.pitch;
  const uint8_t* row1 = base + static_cast<ptrdiff_t>(below) * level.pitch;
  const uint8_t* blocks[4] = {row0 + bx * 8, row0 + right * 8, row1 + bx * 8, row1 + right * 8};
  U ends{}, indices{};
  for (int k = 0; k < 4; ++k) {
    uint32_t e, i;
    __builtin_memcpy(&e, blocks[k], 4);
    __builtin_memcpy(&i, blocks[k] + 4, 4);
    ends[k] = ends[k + 4] = e;
    indices[k] = indices[k + 4] = i;
  }
  const U c0 = ends & 0xFFFFu, c1 = ends >> 16;
  const U r0 = Expand5v(c0 >> 11), g0 = Expand6v((c0 >> 5) & 63u), b0 = Expand5v(c0 & 31u);
  const U r1 = Expand5v(c1 >> 11), g1 = Expand6v((c1 >> 5) & 63u), b1 = Expand5v(c1 & 31u);
  const I fourColours = c0 > c1;
  const U p0 = Argbv(r0, g0, b0), p1 = Argbv(r1, g1, b1);
  const U p2 = SelU(fourColours, Argbv(Third(2 * r0 + r1 + 1), Third(2 * g0 + g1 + 1), Third(2 * b0 + b1 + 1)),
                    Argbv((r0 + r1 + 1) >> 1, (g0 + g1 + 1) >> 1, (b0 + b1 + 1) >> 1));
  const U p3 = SelU(fourColours, Argbv(Third(r0 + 2 * r1 + 1), Third(g0 + 2 * g1 + 1), Third(b0 + 2 * b1 + 1)),
                    SplatU(0));
  // Palette entries 4k..4k+3 are block k's colours: the main and right
  // blocks in the first table, the lower two in the second.
  const U upper = {p0[0], p1[0], p2[0], p3[0], p0[1], p1[1], p2[1], p3[1]};
  const U lower = {p0[2], p1[2], p2[2], p3[2], p0[3], p1[3], p2[3], p3[3]};
  for (int v = 0; v < 4; ++v) {
    I block, shift, palette;
    __builtin_memcpy(&block, kDxt1Line.block + 8 * v, 32);
    __builtin_memcpy(&shift, kDxt1Line.shift + 8 * v, 32);
    __builtin_memcpy(&palette, kDxt1Line.palette + 8 * v, 32);
    const U words = Permute(indices, reinterpret_cast<U>(block));
    const U entry = ((words >> reinterpret_cast<U>(shift)) & 3u) + reinterpret_cast<U>(palette);
    const U texels = Permute16(upper, lower, entry);
    __builtin_memcpy(line + 8 * v, &texels, 32);
  }
}

[[maybe_unused]] static __attribute__((noinline)) void FillLine(BlockCache& bc, const LevelView& lv, int32_t bx, int32_t by,
                                               int32_t set, uint32_t tagLo) {
  uint32_t* tag = bc.tags + 2 * set;
  if (tag[0] == tagLo && tag[1] == lv.blocks->keyHi) return;  // another lane of the group filled it
  const Texture& texture = lv.entry->desc;
  const TextureLevel& level = texture.levels[lv.level];
  uint32_t* line = bc.texels + set * BlockCache::kLineTexels;
  if (texture.format == TextureFormat::DXT1 && level.width % 4 == 0 && level.height % 4 == 0)
    FillDxt1Line(level, static_cast<uint32_t>(bx), static_cast<uint32_t>(by), line);
  else
    FillBlockLine(texture, lv.level, static_cast<uint32_t>(bx), static_cast<uint32_t>(by), line);
  tag[0] = tagLo;
  tag[1] = lv.blocks->keyHi;
  ++bc.fills;
}

// Fills the lines of the lanes that missed, then tells whether all active
// lanes' lines are present together (false when two of them need the same
// line: then the caller reads lane by lane).
[[maybe_unused]] static __attribute__((noinline)) bool FillMissing(BlockCache& bc, const LevelView& lv, const BlockTaps& t,
                                                  I missing, I mask) {
  for (int lane = 0; lane < 8; ++lane)
    if (missing[lane]) FillLine(bc, lv, t.bx[lane], t.by[lane], t.set[lane], t.tagLo[lane]);
  return !Any(mask & ~PresentLanes(bc, *lv.blocks, t));
}

ZG_INLINE bool EnsureBlocks(BlockCache& bc, const LevelView& lv, const BlockTaps& t, I mask) {
  I missing = mask & ~PresentLanes(bc, *lv.blocks, t);
  if (__builtin_expect(!Any(missing), 1)) return true;
  return FillMissing(bc, lv, t, missing, mask);
}

// Lane by lane: each lane's line is filled and read before the next lane's.
// taps = 1 reads texel (x, y), taps = 4 also its right, lower and diagonal
// neighbours.
[[maybe_unused]] static __attribute__((noinline)) void ReadLaneByLane(BlockCache& bc, const LevelView& lv, const BlockTaps& t,
                                                     I mask, int taps, U* out) {
  for (int lane = 0; lane < 8; ++lane) {
    if (!mask[lane]) continue;
    FillLine(bc, lv, t.bx[lane], t.by[lane], t.set[lane], t.tagLo[lane]);
    const uint32_t* p = bc.texels + t.line[lane];
    out[0][lane] = p[0];
    if (taps == 4) {
      out[1][lane] = p[1];
      out[2][lane] = p[BlockCache::kRow];
      out[3][lane] = p[BlockCache::kRow + 1];
    }
  }
}

// Texel (x, y) of each lane (x, y inside the level).
ZG_INLINE U PointFromBlocks(BlockCache& bc, const LevelView& lv, I x, I y, I mask) {
  BlockTaps t = LocateBlocks(*lv.blocks, x, y);
  if (__builtin_expect(EnsureBlocks(bc, lv, t, mask), 1)) return Gather(bc.texels, t.line);
  U c[1] = {};
  ReadLaneByLane(bc, lv, t, mask, 1, c);
  return c[0];
}

// The four taps (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1) of each lane,
// the +1 wrapping at the level's edges (x, y inside the level).
ZG_INLINE void QuadFromBlocks(BlockCache& bc, const LevelView& lv, I x, I y, I mask, U& c00, U& c10, U& c01,
                              U& c11) {
  BlockTaps t = LocateBlocks(*lv.blocks, x, y);
  if (__builtin_expect(EnsureBlocks(bc, lv, t, mask), 1)) {
    GatherPairs(bc.texels, t.line, c00, c10);
    GatherPairs(bc.texels, t.line + BlockCache::kRow, c01, c11);
    return;
  }
  U c[4] = {};
  ReadLaneByLane(bc, lv, t, mask, 4, c);
  c00 = c[0], c10 = c[1], c01 = c[2], c11 = c[3];
}

ZG_INLINE U SampleLevel(const StageRuntime& st, BlockCache& bc, const LevelView& lv, bool linear, F u, F v,
                        I mask) {
  F fu = AddressCoord(st.addressU, u), fv = AddressCoord(st.addressV, v);
  float w = static_cast<float>(lv.width), h = static_cast<float>(lv.height);
  bool border = st.addressU == Address::Border || st.addressV == Address::Border;
  if (!linear) {
    I x = ToInt(Floor(fu * w)), y = ToInt(Floor(fv * h));
    I outside = (x < 0) | (x >= lv.width) | (y < 0) | (y >= lv.height);
    x = ClampI(x, 0, lv.width - 1);  // a wrapped u just below 1 may round up to the width
    y = ClampI(y, 0, lv.height - 1);
    U c = lv.texels ? Gather(lv.texels, y * lv.width + x) : PointFromBlocks(bc, lv, x, y, mask);
    return border ? SelU(outside, SplatU(st.borderColor), c) : c;
  }
  I tu = ToInt(Floor(fu * (w * 256.0f) - 128.0f));
  I tv = ToInt(Floor(fv * (h * 256.0f) - 128.0f));
  U wx = reinterpret_cast<U>(tu & 255), wy = reinterpret_cast<U>(tv & 255);
  I x0 = tu >> 8, y0 = tv >> 8;
  I x1 = x0 + 1, y1 = y0 + 1;
  I out00{}, out10{}, out01{}, out11{};
  if (border) {
    I ox0 = (x0 < 0) | (x0 >= lv.width), ox1 = (x1 < 0) | (x1 >= lv.width);
    I oy0 = (y0 < 0) | (y0 >= lv.height), oy1 = (y1 < 0) | (y1 >= lv.height);
    out00 = ox0 | oy0;
    out10 = ox1 | oy0;
    out01 = ox0 | oy1;
    out11 = ox1 | oy1;
  }
  U c00, c10, c01, c11;
  if (lv.texels) {
    x0 = WrapTap(st.addressU, x0, lv.width);
    x1 = WrapTap(st.addressU, x1, lv.width);
    y0 = WrapTap(st.addressV, y0, lv.height) * lv.width;
    y1 = WrapTap(st.addressV, y1, lv.height) * lv.width;
    if (All(x1 == x0 + 1)) {
      GatherPairs(lv.texels, y0 + x0, c00, c10);
      GatherPairs(lv.texels, y1 + x0, c01, c11);
    } else {
      c00 = Gather(lv.texels, y0 + x0), c10 = Gather(lv.texels, y0 + x1);
      c01 = Gather(lv.texels, y1 + x0), c11 = Gather(lv.texels, y1 + x1);
    }
  } else {
    // The lines hold the wrapped neighbours. Without wrapping, both taps of
    // an axis clamp to the same texel where the first lies before the level
    // or on its last texel.
    I sameX{}, sameY{};
    if (st.addressU != Address::Wrap) sameX = (x0 < 0) | (x0 >= lv.width - 1);
    if (st.addressV != Address::Wrap) sameY = (y0 < 0) | (y0 >= lv.height - 1);
    QuadFromBlocks(bc, lv, WrapTap(st.addressU, x0, lv.width), WrapTap(st.addressV, y0, lv.height), mask, c00,
                   c10, c01, c11);
    c10 = SelU(sameX, c00, c10);
    c11 = SelU(sameX, c01, c11);
    c01 = SelU(sameY, c00, c01);
    c11 = SelU(sameY, c10, c11);
  }
  if (border) {
    U b = SplatU(st.borderColor);
    c00 = SelU(out00, b, c00);
    c10 = SelU(out10, b, c10);
    c01 = SelU(out01, b, c01);
    c11 = SelU(out11, b, c11);
  }
  return Lerp8(Lerp8(c00, c10, wx), Lerp8(c01, c11, wx), wy);
}

ZG_INLINE LevelView View(TextureEntry* tex, uint32_t level) {
  if (tex->blockLevelMask & (1u << level)) {
    const TextureEntry::BlockLevel& b = tex->blockLevels[level];
    return {nullptr, b.width, b.height, tex, level, &b};
  }
  const TextureEntry::Level& l = tex->levels[level];
  const uint32_t* texels = __atomic_load_n(&l.texels, __ATOMIC_ACQUIRE);
  if (!texels) texels = tex->Get(level).texels;
  return {texels, static_cast<int32_t>(l.width), static_cast<int32_t>(l.height), tex, level, nullptr};
}

// Samples lanes that may need different levels or filters: one pass per
// distinct (level, filter) pair among the active lanes.
ZG_INLINE U SampleLevels(const StageRuntime& st, BlockCache& bc, I level, I linear, F u, F v, I mask) {
  U result{};
  I remaining = mask;
  while (Any(remaining)) {
    int lane = 0;
    while (!remaining[lane]) ++lane;
    int32_t lev = level[lane], lin = linear[lane];
    I sel = remaining & (level == lev) & (linear == lin);
    U c = SampleLevel(st, bc, View(st.texture, static_cast<uint32_t>(lev)), lin != 0, u, v, sel);
    result = SelU(sel, c, result);
    remaining &= ~sel;
  }
  return result;
}

struct TexDerivs {
  F dudx, dudy, dvdx, dvdy;  // in level-0 texels
};

ZG_INLINE U SampleStage(const StageRuntime& st, BlockCache& bc, F u, F v, const TexDerivs& d, I mask) {
  if (!st.needsLod) {
    return SampleLevel(st, bc, View(st.texture, 0), st.magFilter == Filter::Linear, u, v, mask);
  }
  F rx = d.dudx * d.dudx + d.dvdx * d.dvdx;
  F ry = d.dudy * d.dudy + d.dvdy * d.dvdy;
  F rho2 = (rx > ry ? rx : ry) * st.lodScale;
  I mag = ~(rho2 > 1.0f);  // λ ≤ 0 (NaN too)
  I magLinear = SplatI(st.magFilter == Filter::Linear ? -1 : 0);
  I minLinear = SplatI(st.minFilter == Filter::Linear ? -1 : 0);
  I linear = Sel(mag, magLinear, minLinear);
  int32_t base = st.mipFilter == MipFilter::None ? 0 : static_cast<int32_t>(st.minLevel);
  int32_t top = static_cast<int32_t>(st.maxLevel);
  if (st.mipFilter == MipFilter::Linear) {
    // λ = ½·log2 ρ² + bias; blend floor(λ) and the next level by frac(λ).
    F lambda;
    for (int i = 0; i < 8; ++i) lambda[i] = mask[i] && !mag[i] ? 0.5f * __builtin_log2f(rho2[i]) : 0.0f;
    lambda = lambda == lambda ? lambda : 0.0f;
    lambda = lambda < 64.0f ? lambda : 64.0f;
    F fl = Floor(lambda);
    I l0 = ClampI(ToInt(fl), base, top), l1 = ClampI(ToInt(fl) + 1, base, top);
    I t8 = ToInt((lambda - fl) * 256.0f);
    l0 = Sel(mag, SplatI(base), l0);
    l1 = Sel(mag, SplatI(base), l1);
    t8 = Sel(mag, SplatI(0), t8);
    U c0 = SampleLevels(st, bc, l0, linear, u, v, mask);
    U c1 = SampleLevels(st, bc, l1, linear, u, v, mask & (t8 != 0));
    return Lerp8(c0, c1, reinterpret_cast<U>(t8));
  }
  I level = SplatI(base);
  if (st.mipFilter == MipFilter::Point) {
    // floor(λ + ½) = floor(log2(2ρ²)) >> 1, read from the float's exponent.
    F twice = rho2 * 2.0f;
    I e = ((reinterpret_cast<I>(twice) >> 23) & 255) - 127;
    level = ClampI(e >> 1, base, top);
    level = Sel(mag, SplatI(base), level);
  }
  if (st.magFilter == st.minFilter && All(level == level[0])) {
    return SampleLevel(st, bc, View(st.texture, static_cast<uint32_t>(level[0])),
                       st.magFilter == Filter::Linear, u, v, mask);
  }
  return SampleLevels(st, bc, level, linear, u, v, mask);
}

// ---------------------------------------------------------------------------
// Texture stages.

struct Inputs {
  Color4 diffuse, specular, texture, factor;
};

ZG_INLINE Color4 Argument(uint8_t code, const Inputs& in, const Color4& current) {
  Color4 c;
  switch (code & arg::kSourceMask) {
    case arg::kDiffuse: c = in.diffuse; break;
    case arg::kCurrent: c = current; break;
    case arg::kTexture: c = in.texture; break;
    case arg::kFactor: c = in.factor; break;
    case arg::kSpecular: c = in.specular; break;
    default: c = {SplatI(255), SplatI(255), SplatI(255), SplatI(255)}; break;
  }
  if (code & arg::kComplement) c = {255 - c.r, 255 - c.g, 255 - c.b, 255 - c.a};
  if (code & arg::kAlphaReplicate) c.r = c.g = c.b = c.a;
  return c;
}

ZG_INLINE I Operate(TexOp op, I a, I b, I diffuseA, I textureA, I factorA, I currentA) {
  switch (op) {
    case TexOp::SelectArg1: return a;
    case TexOp::SelectArg2: return b;
    case TexOp::Modulate: return Mul8(a, b);
    case TexOp::Modulate2x: return MinI(Mul8(a, b) * 2, SplatI(255));
    case TexOp::Modulate4x: return MinI(Mul8(a, b) * 4, SplatI(255));
    case TexOp::Add: return MinI(a + b, SplatI(255));
    case TexOp::AddSigned: return ClampI(a + b - 128, 0, 255);
    case TexOp::AddSigned2x: return ClampI((a + b - 128) * 2, 0, 255);
    case TexOp::Subtract: return MaxI(a - b, SplatI(0));
    case TexOp::AddSmooth: return MinI(a + b - Mul8(a, b), SplatI(255));
    case TexOp::BlendDiffuseAlpha: return Mul8(a, diffuseA) + Mul8(b, 255 - diffuseA);
    case TexOp::BlendTextureAlpha: return Mul8(a, textureA) + Mul8(b, 255 - textureA);
    case TexOp::BlendFactorAlpha: return Mul8(a, factorA) + Mul8(b, 255 - factorA);
    case TexOp::BlendCurrentAlpha: return Mul8(a, currentA) + Mul8(b, 255 - currentA);
    case TexOp::BlendTextureAlphaPM: return MinI(a + Mul8(b, 255 - textureA), SplatI(255));
    default: return a;
  }
}

ZG_INLINE Color4 Combine(const StageRuntime& st, const Inputs& in, const Color4& current) {
  Color4 out;
  I da = in.diffuse.a, ta = in.texture.a, fa = in.factor.a, ca = current.a;
  if (st.colorOp == TexOp::SelectArg1 || st.colorOp == TexOp::SelectArg2) {
    Color4 a = Argument(st.colorOp == TexOp::SelectArg1 ? st.colorArg1 : st.colorArg2, in, current);
    out.r = a.r; out.g = a.g; out.b = a.b;
  } else {
    Color4 a1 = Argument(st.colorArg1, in, current), a2 = Argument(st.colorArg2, in, current);
    out.r = Operate(st.colorOp, a1.r, a2.r, da, ta, fa, ca);
    out.g = Operate(st.colorOp, a1.g, a2.g, da, ta, fa, ca);
    out.b = Operate(st.colorOp, a1.b, a2.b, da, ta, fa, ca);
  }
  if (st.alphaOp == TexOp::Disable) {
    out.a = current.a;
  } else if (st.alphaOp == TexOp::SelectArg1 || st.alphaOp == TexOp::SelectArg2) {
    out.a = Argument(st.alphaOp == TexOp::SelectArg1 ? st.alphaArg1 : st.alphaArg2, in, current).a;
  } else {
    I b1 = Argument(st.alphaArg1, in, current).a, b2 = Argument(st.alphaArg2, in, current).a;
    out.a = Operate(st.alphaOp, b1, b2, da, ta, fa, ca);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Blending and output.

ZG_INLINE Color4 BlendFactor(Blend f, const Color4& s, const Color4& d) {
  switch (f) {
    case Blend::Zero: return {SplatI(0), SplatI(0), SplatI(0), SplatI(0)};
    case Blend::SrcColor: return s;
    case Blend::InvSrcColor: return {255 - s.r, 255 - s.g, 255 - s.b, 255 - s.a};
    case Blend::SrcAlpha: return {s.a, s.a, s.a, s.a};
    case Blend::InvSrcAlpha: { I x = 255 - s.a; return {x, x, x, x}; }
    case Blend::DestAlpha: return {d.a, d.a, d.a, d.a};
    case Blend::InvDestAlpha: { I x = 255 - d.a; return {x, x, x, x}; }
    case Blend::DestColor: return d;
    case Blend::InvDestColor: return {255 - d.r, 255 - d.g, 255 - d.b, 255 - d.a};
    case Blend::SrcAlphaSat: { I x = MinI(s.a, 255 - d.a); return {x, x, x, SplatI(255)}; }
    default: return {SplatI(255), SplatI(255), SplatI(255), SplatI(255)};
  }
}

ZG_INLINE I Scale(Blend f, I value, I factor) {
  if (f == Blend::One) return value;
  if (f == Blend::Zero) return SplatI(0);
  return Mul8(value, factor);
}

ZG_INLINE Color4 BlendColors(Blend srcBlend, Blend dstBlend, const Color4& s, const Color4& d) {
  Color4 fs = BlendFactor(srcBlend, s, d), fd = BlendFactor(dstBlend, s, d);
  return {MinI(Scale(srcBlend, s.r, fs.r) + Scale(dstBlend, d.r, fd.r), SplatI(255)),
          MinI(Scale(srcBlend, s.g, fs.g) + Scale(dstBlend, d.g, fd.g), SplatI(255)),
          MinI(Scale(srcBlend, s.b, fs.b) + Scale(dstBlend, d.b, fd.b), SplatI(255)),
          MinI(Scale(srcBlend, s.a, fs.a) + Scale(dstBlend, d.a, fd.a), SplatI(255))};
}

// Blend factors that are one value per pixel for all four channels.
ZG_INLINE bool ScalarFactor(Blend f) {
  return f == Blend::Zero || f == Blend::One || f == Blend::SrcAlpha || f == Blend::InvSrcAlpha ||
         f == Blend::DestAlpha || f == Blend::InvDestAlpha;
}

ZG_INLINE U ScalarFactorValue(Blend f, U src, U dst) {
  switch (f) {
    case Blend::SrcAlpha: return src >> 24;
    case Blend::InvSrcAlpha: return 255u - (src >> 24);
    case Blend::DestAlpha: return dst >> 24;
    case Blend::InvDestAlpha: return 255u - (dst >> 24);
    default: return SplatU(255);
  }
}

// Mul8 of each byte of c by f (0..255), two channels per 32-bit lane, each in
// its own 16-bit lane: round(x/255) = (t + (t >> 8)) >> 8 with t = x + 128,
// exact for x ≤ 255², and t + (t >> 8) stays below 2^16.
ZG_INLINE U MulPacked(U c, U f) {
  typedef uint16_t W __attribute__((vector_size(32)));
  W f2 = reinterpret_cast<W>(f | (f << 16));
  W rb = reinterpret_cast<W>(c & 0x00FF00FFu) * f2 + uint16_t{128};
  rb = (rb + (rb >> 8)) >> 8;
  W ag = reinterpret_cast<W>((c >> 8) & 0x00FF00FFu) * f2 + uint16_t{128};
  ag = (ag + (ag >> 8)) & uint16_t{0xFF00};
  return reinterpret_cast<U>(rb) | reinterpret_cast<U>(ag);
}

ZG_INLINE U AddSaturatedBytes(U a, U b) {
#ifdef ZG_RASTER_AVX2
  return reinterpret_cast<U>(_mm256_adds_epu8(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
#else
  typedef uint8_t B __attribute__((vector_size(32)));
  B x = reinterpret_cast<B>(a), y = reinterpret_cast<B>(b);
  B sum = x + y;
  return reinterpret_cast<U>(sum < x ? B{} + 255 : sum);
#endif
}

ZG_INLINE U ScaleByFactor(Blend f, U c, U factor) {
  if (f == Blend::One) return c;
  if (f == Blend::Zero) return SplatU(0);
  return MulPacked(c, factor);
}

// src·Fs + dst·Fd on packed pixels, for scalar factors; dst alpha is already
// 255 for targets without alpha.
ZG_INLINE U BlendPacked(Blend srcBlend, Blend dstBlend, U src, U dst) {
  U fs = ScalarFactorValue(srcBlend, src, dst), fd = ScalarFactorValue(dstBlend, src, dst);
  return AddSaturatedBytes(ScaleByFactor(srcBlend, src, fs), ScaleByFactor(dstBlend, dst, fd));
}

// A 565 or 555 pixel widened to opaque 0xAARRGGBB by bit replication.
ZG_INLINE U Expand16Packed(PixelFormat f, U v) {
  U b = ((v << 3) & 0xF8u) | ((v >> 2) & 0x07u);
  if (f == PixelFormat::R5G6B5) {
    U r = ((v << 8) & 0xF80000u) | ((v << 3) & 0x070000u);
    U g = ((v << 5) & 0xFC00u) | ((v >> 1) & 0x0300u);
    return r | g | b | 0xFF000000u;
  }
  U r = ((v << 9) & 0xF80000u) | ((v << 4) & 0x070000u);
  U g = ((v << 6) & 0xF800u) | ((v << 1) & 0x0700u);
  return r | g | b | 0xFF000000u;
}

// Packed 0xAARRGGBB pixels to 565 or 555, truncating or with an ordered 4×4
// dither that adds (M − 7.5)/16 of an output step before truncation:
// floor((c + (M − 7.5)·2^(8−bits)/16) / 2^(8−bits)) = (k·c + 2M − 15) >> 5 with
// k = 2^(bits−3), clamped to the channel's range. Two channels share a 32-bit
// lane as 16-bit lanes; the shift is taken as ((k·c + 2M + 17) >> 5) − 1 so
// that every intermediate stays positive.
ZG_INLINE U Pack16Packed(PixelFormat f, U p, bool dither, U m) {
  bool is565 = f == PixelFormat::R5G6B5;
  if (!dither) {
    if (is565) return ((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x001Fu);
    return ((p >> 9) & 0x7C00u) | ((p >> 6) & 0x03E0u) | ((p >> 3) & 0x001Fu);
  }
  typedef int16_t S __attribute__((vector_size(32)));
  U bias = (m * 2u + 17u) * 0x00010001u;
  S rb = reinterpret_cast<S>((p & 0x00FF00FFu) * 4u + bias) >> 5;
  S g = reinterpret_cast<S>((((p >> 8) & 0xFFu) * (is565 ? 8u : 4u)) + bias) >> 5;
  S one = S{} + int16_t{1}, rbTop = S{} + int16_t{32};
  rb = rb > one ? rb : one;
  rb = rb < rbTop ? rb : rbTop;
  S gTop = is565 ? S{} + int16_t{64} : rbTop;
  g = g > one ? g : one;
  g = g < gTop ? g : gTop;
  U rbq = reinterpret_cast<U>(rb - one), gq = reinterpret_cast<U>(g - one) & 0xFFFFu;
  if (is565) return (rbq & 0x1Fu) | ((rbq >> 5) & 0xF800u) | (gq << 5);
  return (rbq & 0x1Fu) | ((rbq >> 6) & 0x7C00u) | (gq << 5);
}

constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// ---------------------------------------------------------------------------
// Depth.

ZG_INLINE U QuantiseDepth(DepthFormat f, F z) {
  switch (f) {
    // z is in [0, 1], so the signed conversion is exact and cheaper.
    case DepthFormat::D16: return reinterpret_cast<U>(ToInt(z * 65535.0f + 0.5f));
    case DepthFormat::D24S8:
      return reinterpret_cast<U>(MinI(ToInt(z * 16777215.0f + 0.5f), SplatI(0xFFFFFF)));
    default: {
      D zd = __builtin_convertvector(z, D) * 4294967295.0 + 0.5;
      return __builtin_convertvector(zd, U);
    }
  }
}

struct DepthAccess {
  uint8_t* row;
  DepthFormat format;
};

ZG_INLINE U LoadDepth(const DepthAccess& da, int x, int n) {
  if (da.format == DepthFormat::D16) return LoadPixels16(reinterpret_cast<uint16_t*>(da.row) + x, n);
  return LoadPixels32(reinterpret_cast<uint32_t*>(da.row) + x, n);
}

// ---------------------------------------------------------------------------
// One triangle over one tile.

struct RowConstants {
  float z, q, attr[kMaxAttrs];
  float w;  // 1/q when q does not change across the triangle
};

// Output variants: the target format and blend mode, when they are known at
// compile time, so that the common ones cost no per-pixel state tests.
// X8R8G8B8 goes with a D24S8 depth buffer, R5G6B5 with D16; either may have
// none when the depth test is off.
enum : int { kTargetAny, kTargetX8R8G8B8, kTargetR5G6B5 };
enum : int { kBlendAny, kBlendNone, kBlendAlpha, kBlendAdd };

// The group's depth from the triangle's plane, tested against the buffer:
// outside [0, 1] it is clamped, or the lane dropped where pre-transformed
// vertices ask for that. Returns the lanes that pass; zi and zold are what
// WriteDepth needs.
template <bool kSimple>
ZG_INLINE I TestDepth(const DrawState& ds, const DepthAccess& da, float rowZ, float dzdx, F fx, int x, int n,
                      I mask, U& zi, U& zold) {
  F z = rowZ + dzdx * fx;
  if (ds.discardOutsideZ) {
    mask &= (z >= 0.0f) & (z <= 1.0f);
  } else {
    z = z > 0.0f ? z : 0.0f;
    z = z < 1.0f ? z : 1.0f;
  }
  if (ds.zTest) {
    zi = QuantiseDepth(da.format, z);
    zold = LoadDepth(da, x, n);
    if (!kSimple && da.format == DepthFormat::D32) {
      mask &= Compare(ds.zFunc, zi, zold);
    } else {
      // Below 2^24: signed comparisons give the same answer, faster.
      U stored = da.format == DepthFormat::D24S8 ? zold >> 8 : zold;
      mask &= CompareSigned(ds.zFunc, reinterpret_cast<I>(zi), reinterpret_cast<I>(stored));
    }
  }
  return mask;
}

// Writes the tested depth of the lanes in mask, keeping the stencil bits.
ZG_INLINE void WriteDepth(const DepthAccess& da, int x, int n, I mask, U zi, U zold) {
  U v = da.format == DepthFormat::D24S8 ? (zi << 8) | (zold & 0xFFu) : zi;
  if (da.format == DepthFormat::D16)
    StorePixels16(reinterpret_cast<uint16_t*>(da.row) + x, n, mask, v);
  else
    StorePixels32(reinterpret_cast<uint32_t*>(da.row) + x, n, mask, v);
}

ZG_INLINE bool WideTarget(PixelFormat pf) { return pf == PixelFormat::X8R8G8B8 || pf == PixelFormat::A8R8G8B8; }

// The destination as 0xAARRGGBB, alpha 1 where the target has none; wide
// for a 32-bit target (WideTarget).
ZG_INLINE U LoadDestination(PixelFormat pf, bool wide, uint8_t* colorRow, int x, int n) {
  U dst = wide ? LoadPixels32(reinterpret_cast<uint32_t*>(colorRow) + x, n)
                         : Expand16Packed(pf, LoadPixels16(reinterpret_cast<uint16_t*>(colorRow) + x, n));
  if (pf == PixelFormat::X8R8G8B8) dst |= 0xFF000000u;
  return dst;
}

// src into the lanes in mask: as it is on a 32-bit (wide) target, packed on a
// 16-bit one, with the ordered dither when it is on.
ZG_INLINE void StoreColor(PixelFormat pf, bool wide, uint8_t* colorRow, int x, int y, int n, I mask, U src,
                          bool dither) {
  if (wide) {
    StorePixels32(reinterpret_cast<uint32_t*>(colorRow) + x, n, mask, src);
    return;
  }
  U m{};
  if (dither) {
    const int* row = kBayer[y & 3];
    m = U{uint32_t(row[0]), uint32_t(row[1]), uint32_t(row[2]), uint32_t(row[3]),
          uint32_t(row[0]), uint32_t(row[1]), uint32_t(row[2]), uint32_t(row[3])};
  }
  StorePixels16(reinterpret_cast<uint16_t*>(colorRow) + x, n, mask, Pack16Packed(pf, src, dither, m));
}

// kSimple: at most one stage, no specular, no alpha test and a 16- or 24-bit
// depth buffer; the compiler drops every other path. kConstQ: q is the same
// everywhere (no perspective), so 1/q comes from the row constants.
template <bool kSimple, bool kConstQ, int kTarget, int kBlend>
ZG_INLINE void ShadeGroup(const FrameView& fr, const Triangle& t, const DrawState& ds,
                          const RowConstants& rc, int x, int y, int n, I mask, uint8_t* colorRow,
                          const DepthAccess& da) {
  F fx = ToFloat(Lanes() + x) - t.refX;
  // Depth test first; the depth write waits for the alpha test.
  U zi{}, zold{};
  mask = TestDepth<kSimple>(ds, da, rc.z, t.z.a, fx, x, n, mask, zi, zold);
  if (!Any(mask)) return;

  F w = kConstQ ? SplatF(rc.w) : 1.0f / (rc.q + t.q.a * fx);
  auto attr = [&](int i) __attribute__((always_inline)) { return (rc.attr[i] + t.attr[i].a * fx) * w; };
  // A white diffuse modulated by the first stage's texture is the texture;
  // so is a first stage that selects the texture, with the texture's alpha
  // or a constant diffuse alpha. It stays packed while nothing needs its
  // channels, and then nothing else of the pixel's inputs is worked out.
  int firstStage = 0;
  U packed{};
  bool isPacked = false;
  const bool constDiffuse = (t.flags & kConstDiffuse) != 0;
  const bool whiteDiffuse = constDiffuse && t.diffuse == 0xFFFFFFFFu;
  const StageRuntime& first = ds.stages[0];
  if (ds.stageCount > 0 && first.texture &&
      ((whiteDiffuse && first.modulatesDiffuse) ||
       (first.selectsTexture && (constDiffuse || !first.keepsDiffuseAlpha)))) {
    const StageRuntime& st = ds.stages[0];
    F u = attr(kAttrTex), v = attr(kAttrTex + 1);
    TexDerivs d{};
    if (st.needsLod) {
      d.dudx = (t.attr[kAttrTex].a - u * t.q.a) * w * st.width0;
      d.dudy = (t.attr[kAttrTex].b - u * t.q.b) * w * st.width0;
      d.dvdx = (t.attr[kAttrTex + 1].a - v * t.q.a) * w * st.height0;
      d.dvdy = (t.attr[kAttrTex + 1].b - v * t.q.b) * w * st.height0;
    }
    packed = SampleStage(st, *fr.blocks, u, v, d, mask);
    if (st.selectsTexture && st.keepsDiffuseAlpha) packed = (packed & 0x00FFFFFFu) | (t.diffuse & 0xFF000000u);
    isPacked = true;
    firstStage = 1;
  }
  int stageCount = kSimple ? (ds.stageCount > 0 ? 1 : 0) : ds.stageCount;
  const bool passesDiffuse = kSimple && stageCount == 1 && ds.stages[0].passes != StageRuntime::Passes::Nothing;
  if (passesDiffuse) stageCount = 0;
  const bool specular = !kSimple && ds.specular, alphaTest = !kSimple && ds.alphaTest;

  Inputs in;
  Color4 current;
  if (!isPacked || firstStage < stageCount || specular || alphaTest) {
    if (constDiffuse) {
      in.diffuse = Unpack(SplatU(t.diffuse));
    } else {
      in.diffuse = {ToByte(attr(kAttrDiffuse)), ToByte(attr(kAttrDiffuse + 1)),
                    ToByte(attr(kAttrDiffuse + 2)), ToByte(attr(kAttrDiffuse + 3))};
    }
    in.factor = Unpack(SplatU(ds.textureFactor));
    if (kSimple || !ds.usesSpecular || (t.flags & kConstSpecular)) {
      in.specular = Unpack(SplatU(t.specular | 0xFF000000u));
    } else {
      in.specular = {ToByte(attr(kAttrSpecular)), ToByte(attr(kAttrSpecular + 1)),
                     ToByte(attr(kAttrSpecular + 2)), SplatI(255)};
    }
    current = in.diffuse;
    if (passesDiffuse && ds.stages[0].passes == StageRuntime::Passes::DiffuseOpaque) current.a = SplatI(255);
    if (isPacked) current = Unpack(packed);
    isPacked = false;
  }
  for (int s = firstStage; s < stageCount; ++s) {
    const StageRuntime& st = ds.stages[s];
    if (st.texture) {
      int ui = kAttrTex + 2 * s;
      F u = attr(ui), v = attr(ui + 1);
      TexDerivs d{};
      if (st.needsLod) {
        d.dudx = (t.attr[ui].a - u * t.q.a) * w * st.width0;
        d.dudy = (t.attr[ui].b - u * t.q.b) * w * st.width0;
        d.dvdx = (t.attr[ui + 1].a - v * t.q.a) * w * st.height0;
        d.dvdy = (t.attr[ui + 1].b - v * t.q.b) * w * st.height0;
      }
      in.texture = Unpack(SampleStage(st, *fr.blocks, u, v, d, mask));
    } else {
      in.texture = {SplatI(255), SplatI(255), SplatI(255), SplatI(255)};
    }
    current = Combine(st, in, current);
  }
  if (specular) {
    current.r = MinI(current.r + in.specular.r, SplatI(255));
    current.g = MinI(current.g + in.specular.g, SplatI(255));
    current.b = MinI(current.b + in.specular.b, SplatI(255));
  }
  if (alphaTest) {
    mask &= CompareSigned(ds.alphaFunc, current.a, SplatI(ds.alphaRef));
    if (!Any(mask)) return;
  }
  if (ds.zWrite) WriteDepth(da, x, n, mask, zi, zold);

  // The output state, fixed at compile time where the variant says so.
  PixelFormat pf = kTarget == kTargetX8R8G8B8 ? PixelFormat::X8R8G8B8
                   : kTarget == kTargetR5G6B5 ? PixelFormat::R5G6B5
                                              : fr.target.format;
  bool blend = kBlend == kBlendAny ? ds.blend : kBlend != kBlendNone;
  Blend srcBlend = kBlend == kBlendAlpha ? Blend::SrcAlpha : kBlend == kBlendAdd ? Blend::One : ds.srcBlend;
  Blend dstBlend = kBlend == kBlendAlpha ? Blend::InvSrcAlpha : kBlend == kBlendAdd ? Blend::One : ds.dstBlend;
  bool scalarBlend = blend && ScalarFactor(srcBlend) && ScalarFactor(dstBlend);
  U src = isPacked ? packed : Pack(current);
  const bool wide = WideTarget(pf);
  if (blend) {
    U dst = LoadDestination(pf, wide, colorRow, x, n);
    src = scalarBlend ? BlendPacked(srcBlend, dstBlend, src, dst)
                      : Pack(BlendColors(srcBlend, dstBlend, Unpack(src), Unpack(dst)));
  }
  StoreColor(pf, wide, colorRow, x, y, n, mask, src, ds.dither);
}

// The edges of one triangle over one rectangle, walked row by row as spans:
// the pixels x0 + d of a row with A·d + R ≥ 0 for every crossing edge. Each
// row's span is worked out from the edge values, so groups wholly outside the
// triangle are never visited; the span holds exactly the pixels whose edge
// values are not negative.
struct EdgeWalk {
  int active;
  int32_t a[3], b[3], row[3];
  double inverse[3];  // 1/A, for the span's first estimate
  int x0, x1;

  __attribute__((always_inline)) EdgeWalk(int count, const int32_t* edgeA, const int32_t* edgeB,
                                          const int32_t* edgeRow, int left, int right)
      : active(count), x0(left), x1(right) {
    for (int e = 0; e < active; ++e) {
      a[e] = edgeA[e];
      b[e] = edgeB[e];
      row[e] = edgeRow[e];
      inverse[e] = a[e] != 0 ? 1.0 / a[e] : 0.0;
    }
  }

  // The current row's span [*left, *right]; false when it is empty.
  __attribute__((always_inline)) bool Span(int* left, int* right) const {
    int64_t lo = 0, hi = x1 - x0;
    for (int e = 0; e < active; ++e) {
      const int64_t A = a[e], R = row[e];
      if (A > 0) {
        if (R >= 0) continue;
        // The first d with A·d + R ≥ 0: estimated, then made exact.
        double estimate = __builtin_ceil(static_cast<double>(-R) * inverse[e]);
        if (!(estimate <= static_cast<double>(hi + 1))) return false;
        int64_t d = static_cast<int64_t>(estimate);
        while (A * d + R < 0) ++d;
        while (d > 0 && A * (d - 1) + R >= 0) --d;
        lo = d > lo ? d : lo;
      } else if (A < 0) {
        if (R < 0) return false;
        // The last d with A·d + R ≥ 0.
        double estimate = __builtin_floor(static_cast<double>(-R) * inverse[e]);
        int64_t d = estimate < static_cast<double>(hi) ? static_cast<int64_t>(estimate) : hi;
        while (d >= 0 && A * d + R < 0) --d;
        while (d < hi && A * (d + 1) + R >= 0) ++d;
        hi = d < hi ? d : hi;
      } else if (R < 0) {
        return false;
      }
      if (lo > hi) return false;
    }
    *left = x0 + static_cast<int>(lo);
    *right = x0 + static_cast<int>(hi);
    return true;
  }

  __attribute__((always_inline)) void NextRow() {
    for (int e = 0; e < active; ++e) row[e] += b[e];
  }
};

// One function per variant, so that each gets its own register allocation.
template <bool kSimple, bool kConstQ, int kTarget, int kBlend>
static __attribute__((noinline)) void RasterRows(const FrameView& frame, const Triangle& t, const DrawState& ds,
                                                 int x0, int x1, int y0, int y1, int active, const int32_t* edgeA,
                                                 const int32_t* edgeB, int32_t* edgeRow) {
  const FrameView& fr = frame;
  int width = static_cast<int>(fr.target.width);
  I lanes = Lanes();
  EdgeWalk edges(active, edgeA, edgeB, edgeRow, x0, x1);
  // The attributes this triangle interpolates.
  uint32_t used = ds.attrMask;
  if (t.flags & kConstDiffuse) used &= ~(0xFu << kAttrDiffuse);
  int attrList[kMaxAttrs];
  int attrCount = 0;
  for (int i = 0; i < kMaxAttrs; ++i)
    if (used & (1u << i)) attrList[attrCount++] = i;
  for (int y = y0; y <= y1; ++y, edges.NextRow()) {
    int left, right;
    if (!edges.Span(&left, &right)) continue;
    RowConstants rc;
    float fy = static_cast<float>(y) - t.refY;
    rc.z = t.z.c + t.z.b * fy;
    rc.q = t.q.c + t.q.b * fy;
    if (kConstQ) rc.w = 1.0f / rc.q;
    for (int k = 0; k < attrCount; ++k) {
      int i = attrList[k];
      rc.attr[i] = t.attr[i].c + t.attr[i].b * fy;
    }
    uint8_t* colorRow = static_cast<uint8_t*>(fr.target.pixels) + static_cast<ptrdiff_t>(y) * fr.target.pitch;
    DepthAccess da{fr.hasDepth ? static_cast<uint8_t*>(fr.depth.pixels) + static_cast<ptrdiff_t>(y) * fr.depth.pitch
                               : nullptr,
                   kTarget == kTargetX8R8G8B8 ? DepthFormat::D24S8
                   : kTarget == kTargetR5G6B5 ? DepthFormat::D16
                                              : fr.depth.format};
    for (int gx = left & ~7; gx <= right; gx += 8) {
      I xs = lanes + gx;
      I mask = (xs >= left) & (xs <= right);
      int n = width - gx < 8 ? width - gx : 8;
      ShadeGroup<kSimple, kConstQ, kTarget, kBlend>(frame, t, ds, rc, gx, y, n, mask, colorRow, da);
    }
  }
}

using RowsFunction = void (*)(const FrameView&, const Triangle&, const DrawState&, int, int, int, int, int,
                              const int32_t*, const int32_t*, int32_t*);
using UntexturedFunction = void (*)(const FrameView&, const Triangle&, const DrawState&, bool, int, int, int, int,
                                    int, const int32_t*, const int32_t*, int32_t*);

// Untextured triangles: the diffuse colour, constant or interpolated, that no
// stage changes (no texture, no specular, no alpha test), drawn opaque or with
// a blend whose factors are one value per pixel. These are most of what
// blended glass costs, so they get a loop of their own that keeps only this
// work. The arithmetic is ShadeGroup's, so the pixels are the same.
template <bool kConstColor, int kBlend, bool kWide>
static __attribute__((noinline)) void UntexturedRows(const FrameView& fr, const Triangle& t, const DrawState& ds,
                                                     bool opaque, int x0, int x1, int y0, int y1, int active,
                                                     const int32_t* edgeA, const int32_t* edgeB, int32_t* edgeRow) {
  const int width = static_cast<int>(fr.target.width);
  const PixelFormat pf = fr.target.format;  // 32-bit when kWide, else 16-bit
  const bool constQ = t.q.a == 0.0f && t.q.b == 0.0f;
  const Blend srcBlend = kBlend == kBlendAlpha ? Blend::SrcAlpha : ds.srcBlend;
  const Blend dstBlend = kBlend == kBlendAlpha ? Blend::InvSrcAlpha : ds.dstBlend;
  const U constSrc = SplatU(opaque ? t.diffuse | 0xFF000000u : t.diffuse);
  // With one colour, the source's share of an alpha blend is the same for
  // every pixel.
  const U constSrcTerm = MulPacked(constSrc, constSrc >> 24), constDstFactor = 255u - (constSrc >> 24);
  const I lanes = Lanes();
  EdgeWalk edges(active, edgeA, edgeB, edgeRow, x0, x1);
  for (int y = y0; y <= y1; ++y, edges.NextRow()) {
    int left, right;
    if (!edges.Span(&left, &right)) continue;
    const float fy = static_cast<float>(y) - t.refY;
    const float rowZ = t.z.c + t.z.b * fy, rowQ = t.q.c + t.q.b * fy;
    const float rowW = 1.0f / rowQ;
    float rowColor[4] = {};
    if (!kConstColor)
      for (int i = 0; i < 4; ++i) rowColor[i] = t.attr[kAttrDiffuse + i].c + t.attr[kAttrDiffuse + i].b * fy;
    uint8_t* colorRow = static_cast<uint8_t*>(fr.target.pixels) + static_cast<ptrdiff_t>(y) * fr.target.pitch;
    const DepthAccess da{fr.hasDepth ? static_cast<uint8_t*>(fr.depth.pixels) +
                                           static_cast<ptrdiff_t>(y) * fr.depth.pitch
                                     : nullptr,
                         fr.depth.format};
    for (int gx = left & ~7; gx <= right; gx += 8) {
      I xs = lanes + gx;
      const int n = width - gx < 8 ? width - gx : 8;
      F fx = ToFloat(xs) - t.refX;
      U zi{}, zold{};
      I mask = TestDepth<true>(ds, da, rowZ, t.z.a, fx, gx, n, (xs >= left) & (xs <= right), zi, zold);
      if (!Any(mask)) continue;
      if (ds.zWrite) WriteDepth(da, gx, n, mask, zi, zold);
      U src = constSrc;
      if (!kConstColor) {
        F w = constQ ? SplatF(rowW) : 1.0f / (rowQ + t.q.a * fx);
        Color4 c;
        c.r = ToByte((rowColor[0] + t.attr[kAttrDiffuse].a * fx) * w);
        c.g = ToByte((rowColor[1] + t.attr[kAttrDiffuse + 1].a * fx) * w);
        c.b = ToByte((rowColor[2] + t.attr[kAttrDiffuse + 2].a * fx) * w);
        c.a = opaque ? SplatI(255) : ToByte((rowColor[3] + t.attr[kAttrDiffuse + 3].a * fx) * w);
        src = Pack(c);
      }
      if (kBlend != kBlendNone) {
        U dst = LoadDestination(pf, kWide, colorRow, gx, n);
        if (kBlend == kBlendAlpha)
          src = kConstColor ? AddSaturatedBytes(constSrcTerm, MulPacked(dst, constDstFactor))
                            : BlendPacked(Blend::SrcAlpha, Blend::InvSrcAlpha, src, dst);
        else
          src = BlendPacked(srcBlend, dstBlend, src, dst);
      }
      StoreColor(pf, kWide, colorRow, gx, y, n, mask, src, ds.dither);
    }
  }
}

// Whether UntexturedRows draws this triangle, and whether its first stage
// makes the diffuse colour opaque.
ZG_INLINE bool Untextured(const DrawState& ds, bool simple, bool* opaque) {
  if (!simple || ds.stageCount > 1) return false;
  if (ds.blend && !(ScalarFactor(ds.srcBlend) && ScalarFactor(ds.dstBlend))) return false;
  *opaque = false;
  if (ds.stageCount == 1) {
    const StageRuntime& st = ds.stages[0];
    if (st.passes == StageRuntime::Passes::Nothing) return false;
    *opaque = st.passes == StageRuntime::Passes::DiffuseOpaque;
  }
  return true;
}

// The row loops are compiled in several units per instruction set, so that
// they build in parallel. Each rows unit names its variants' table in
// ZG_PIPELINE_ROWS_TABLE and defines it below; the tile unit picks from them.
//
// The simple path's rows by blend (kBlend*), for each constant-q choice and
// target. Only the AVX2 build carries the fixed variants; the baseline's one
// table per q choice holds its single general variant for every blend.
#define ZG_SIMPLE_ROWS_TABLES(Q)                                                    \
  extern const RowsFunction kSimpleRows##Q##Any[4], kSimpleRows##Q##X8R8G8B8[4], \
      kSimpleRows##Q##R5G6B5[4];
ZG_SIMPLE_ROWS_TABLES(ConstQ)
ZG_SIMPLE_ROWS_TABLES(VaryingQ)
#undef ZG_SIMPLE_ROWS_TABLES
// The general path's rows, with and without a constant q.
extern const RowsFunction kGeneralRowsConstQ[1], kGeneralRowsVaryingQ[1];
// UntexturedRows by [wide][constColor][no blend, alpha blend, other blend].
extern const UntexturedFunction kUntexturedRows[2][2][3];

#if defined(ZG_PIPELINE_SIMPLE_ROWS)  // its value: whether q is constant
#ifdef ZG_RASTER_AVX2
#define ZG_SIMPLE_ROWS(B) &RasterRows<true, ZG_PIPELINE_SIMPLE_ROWS, ZG_PIPELINE_ROWS_TARGET, B>
#else
#define ZG_SIMPLE_ROWS(B) &RasterRows<true, ZG_PIPELINE_SIMPLE_ROWS, kTargetAny, kBlendAny>
#endif
extern const RowsFunction ZG_PIPELINE_ROWS_TABLE[4] = {ZG_SIMPLE_ROWS(kBlendAny), ZG_SIMPLE_ROWS(kBlendNone),
                                                       ZG_SIMPLE_ROWS(kBlendAlpha), ZG_SIMPLE_ROWS(kBlendAdd)};
#undef ZG_SIMPLE_ROWS
#elif defined(ZG_PIPELINE_GENERAL_ROWS)  // its value: whether q is constant
extern const RowsFunction ZG_PIPELINE_ROWS_TABLE[1] = {
    &RasterRows<false, ZG_PIPELINE_GENERAL_ROWS, kTargetAny, kBlendAny>};
#elif defined(ZG_PIPELINE_UNTEXTURED_ROWS)
#define ZG_UNTEXTURED(W)                                                                                   \
  {{&UntexturedRows<false, kBlendNone, W>, &UntexturedRows<false, kBlendAlpha, W>,                         \
    &UntexturedRows<false, kBlendAny, W>},                                                                  \
   {&UntexturedRows<true, kBlendNone, W>, &UntexturedRows<true, kBlendAlpha, W>, &UntexturedRows<true, kBlendAny, W>}}
extern const UntexturedFunction kUntexturedRows[2][2][3] = {ZG_UNTEXTURED(false), ZG_UNTEXTURED(true)};
#undef ZG_UNTEXTURED
#endif

#if defined(ZG_PIPELINE_TILE)
// The simple path's variant for this target and blend mode.
ZG_INLINE RowsFunction SimpleRows(bool constQ, PixelFormat format, DepthFormat depthFormat, const DrawState& ds) {
  int blend = !ds.blend ? kBlendNone
              : ds.srcBlend == Blend::SrcAlpha && ds.dstBlend == Blend::InvSrcAlpha ? kBlendAlpha
              : ds.srcBlend == Blend::One && ds.dstBlend == Blend::One ? kBlendAdd
                                                                         : kBlendAny;
  bool depth24 = !ds.zTest || depthFormat == DepthFormat::D24S8;
  bool depth16 = !ds.zTest || depthFormat == DepthFormat::D16;
  int target = format == PixelFormat::X8R8G8B8 && depth24                 ? kTargetX8R8G8B8
               : format == PixelFormat::R5G6B5 && depth16              ? kTargetR5G6B5
                                                                          : kTargetAny;
#ifdef ZG_RASTER_AVX2
  static const RowsFunction* const kTables[2][3] = {
      {kSimpleRowsVaryingQAny, kSimpleRowsVaryingQX8R8G8B8, kSimpleRowsVaryingQR5G6B5},
      {kSimpleRowsConstQAny, kSimpleRowsConstQX8R8G8B8, kSimpleRowsConstQR5G6B5}};
  return kTables[constQ][target][blend];
#else
  (void)target;
  return (constQ ? kSimpleRowsConstQAny : kSimpleRowsVaryingQAny)[blend];
#endif
}

void DrawTriangle(const FrameView& fr, const Triangle& tri, int tx0, int ty0, int tx1, int ty1) {
  // Local copies: pixel stores cannot alias them, so the state stays in
  // registers or known slots instead of being reloaded for every group.
  const Triangle t = tri;
  int x0 = t.minX > tx0 ? t.minX : tx0, x1 = t.maxX < tx1 ? t.maxX : tx1;
  int y0 = t.minY > ty0 ? t.minY : ty0, y1 = t.maxY < ty1 ? t.maxY : ty1;
  if (x0 > x1 || y0 > y1) return;
  const DrawState ds = fr.draws[t.draw];
  const FrameView frame = fr;

  // Edges that cross this rectangle; the others are all-in (or reject).
  int32_t edgeA[3], edgeB[3], edgeRow[3];
  int active = 0;
  for (int e = 0; e < 3; ++e) {
    int64_t a = t.edgeA[e], b = t.edgeB[e];
    int64_t e00 = a * x0 + b * y0 + t.edgeC[e];
    int64_t ax = a * (x1 - x0), by = b * (y1 - y0);
    int64_t lo = e00 + (ax < 0 ? ax : 0) + (by < 0 ? by : 0);
    int64_t hi = e00 + (ax > 0 ? ax : 0) + (by > 0 ? by : 0);
    if (hi < 0) return;
    if (lo >= 0) continue;
    edgeA[active] = static_cast<int32_t>(a);
    edgeB[active] = static_cast<int32_t>(b);
    edgeRow[active] = static_cast<int32_t>(e00);
    ++active;
  }

  // Adding a constant black specular colour changes nothing.
  bool noSpecularAdd = !ds.specular || ((t.flags & kConstSpecular) && (t.specular & 0xFFFFFFu) == 0);
  bool simple = ds.stageCount <= 1 && noSpecularAdd && !ds.stagesReadSpecular && !ds.alphaTest &&
                fr.depth.format != DepthFormat::D32;
  // q + 0·fx is q exactly, so the row's 1/q is what every pixel would compute.
  bool constQ = t.q.a == 0.0f && t.q.b == 0.0f;
  bool opaque;
  if (Untextured(ds, simple, &opaque)) {
    bool alpha = ds.blend && ds.srcBlend == Blend::SrcAlpha && ds.dstBlend == Blend::InvSrcAlpha;
    const PixelFormat pf = fr.target.format;
    const bool wide = WideTarget(pf);
    const bool constColor = (t.flags & kConstDiffuse) != 0;
    kUntexturedRows[wide][constColor][!ds.blend ? 0 : alpha ? 1 : 2](frame, t, ds, opaque, x0, x1, y0, y1,
                                                                      active, edgeA, edgeB, edgeRow);
    return;
  }
  RowsFunction rows = simple ? SimpleRows(constQ, fr.target.format, fr.depth.format, ds) : (constQ ? kGeneralRowsConstQ : kGeneralRowsVaryingQ)[0];
  rows(frame, t, ds, x0, x1, y0, y1, active, edgeA, edgeB, edgeRow);
}

// p[x] = (p[x] & keep) | value for x in [x0, x1].
ZG_INLINE void FillRow32(uint32_t* p, int x0, int x1, uint32_t keep, uint32_t value) {
  int x = x0;
  U k = SplatU(keep), v = SplatU(value);
  for (; x + 7 <= x1; x += 8) {
    U old;
    __builtin_memcpy(&old, p + x, 32);
    old = (old & k) | v;
    __builtin_memcpy(p + x, &old, 32);
  }
  for (; x <= x1; ++x) p[x] = (p[x] & keep) | value;
}

void ClearTile(const FrameView& fr, const ClearCommand& c, int tx0, int ty0, int tx1, int ty1) {
  int x0 = c.x0 > tx0 ? c.x0 : tx0, x1 = c.x1 - 1 < tx1 ? c.x1 - 1 : tx1;
  int y0 = c.y0 > ty0 ? c.y0 : ty0, y1 = c.y1 - 1 < ty1 ? c.y1 - 1 : ty1;
  if (x0 > x1 || y0 > y1) return;
  bool wide = WideTarget(fr.target.format);
  for (int y = y0; y <= y1; ++y) {
    if (c.flags & kClearTarget) {
      uint8_t* row = static_cast<uint8_t*>(fr.target.pixels) + static_cast<ptrdiff_t>(y) * fr.target.pitch;
      if (wide) {
        FillRow32(reinterpret_cast<uint32_t*>(row), x0, x1, 0, c.color);
      } else {
        uint16_t* p = reinterpret_cast<uint16_t*>(row);
        for (int x = x0; x <= x1; ++x) p[x] = static_cast<uint16_t>(c.color);
      }
    }
    if (c.depthMask) {
      uint8_t* row = static_cast<uint8_t*>(fr.depth.pixels) + static_cast<ptrdiff_t>(y) * fr.depth.pitch;
      if (fr.depth.format == DepthFormat::D16) {
        uint16_t* p = reinterpret_cast<uint16_t*>(row);
        for (int x = x0; x <= x1; ++x) p[x] = static_cast<uint16_t>(c.depth);
      } else {
        FillRow32(reinterpret_cast<uint32_t*>(row), x0, x1, ~c.depthMask, c.depth & c.depthMask);
      }
    }
  }
}

void RasterTile(const FrameView& fr, int tile, const uint32_t* commands, size_t count) {
  int tx0 = (tile % fr.tilesX) << kTileShift, ty0 = (tile / fr.tilesX) << kTileShift;
  int tx1 = tx0 + kTileSize - 1, ty1 = ty0 + kTileSize - 1;
  if (tx1 >= static_cast<int>(fr.target.width)) tx1 = static_cast<int>(fr.target.width) - 1;
  if (ty1 >= static_cast<int>(fr.target.height)) ty1 = static_cast<int>(fr.target.height) - 1;
  for (size_t i = 0; i < count; ++i) {
    uint32_t cmd = commands[i];
    if (cmd & kCommandClear)
      ClearTile(fr, fr.clears[cmd & ~kCommandClear], tx0, ty0, tx1, ty1);
    else
      DrawTriangle(fr, fr.triangles[cmd], tx0, ty0, tx1, ty1);
  }
}

#endif  // ZG_PIPELINE_TILE

#undef ZG_INLINE

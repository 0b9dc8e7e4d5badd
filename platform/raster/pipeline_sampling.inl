// The pixel pipeline's texture sampling: addressing, the per-thread block
// cache that DXT levels are read through, point and bilinear filtering and
// the mip level choice. Part of the pipeline that pipeline_impl.inl assembles.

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
  // blocks in the first table, the lower two in the second. Lane k of each
  // p holds block k's colour, so the tables are a transpose of lanes 0..3.
  const U p01 = __builtin_shufflevector(p0, p1, 0, 8, 1, 9, 2, 10, 3, 11);
  const U p23 = __builtin_shufflevector(p2, p3, 0, 8, 1, 9, 2, 10, 3, 11);
  const U upper = __builtin_shufflevector(p01, p23, 0, 1, 8, 9, 2, 3, 10, 11);
  const U lower = __builtin_shufflevector(p01, p23, 4, 5, 12, 13, 6, 7, 14, 15);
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

// Fills the lines of the lanes that missed, one per line (the lanes of a
// group mostly share their blocks), then tells whether all active lanes'
// lines are present together (false when two of them need the same line for
// different blocks: then the caller reads lane by lane). The lanes that were
// present keep their lines unless a fill took them, so the lanes still
// missing afterwards are those sharing a filled line with another block.
[[maybe_unused]] static __attribute__((noinline)) bool FillMissing(BlockCache& bc, const LevelView& lv, const BlockTaps& t,
                                                  I missing, I mask) {
  I displaced{};
  for (uint32_t bits = LaneBits(missing); bits != 0;) {
    const int lane = __builtin_ctz(bits);
    FillLine(bc, lv, t.bx[lane], t.by[lane], t.set[lane], t.tagLo[lane]);
    const I sameLine = t.set == t.set[lane];
    displaced |= sameLine & (t.tagLo != t.tagLo[lane]);
    bits &= ~LaneBits(sameLine);
  }
  return !Any(mask & displaced);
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

// The four taps (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1) of each lane
// from blocks, the +1 wrapping at the level's edges (x, y inside the level);
// without wrapping, both taps of an axis clamp to the same texel where the
// first lies before the level or on its last texel (sameX, sameY). Worked
// out apart from the reads, so that a row's groups can be located before
// any of them is read.
struct BlockFootprint {
  BlockTaps taps;
  I sameX, sameY;
};

ZG_INLINE BlockFootprint LocateFootprint(const StageRuntime& st, const LevelView& lv, I x0, I y0) {
  BlockFootprint f;
  f.sameX = I{};
  f.sameY = I{};
  if (st.addressU != Address::Wrap) f.sameX = (x0 < 0) | (x0 >= lv.width - 1);
  if (st.addressV != Address::Wrap) f.sameY = (y0 < 0) | (y0 >= lv.height - 1);
  f.taps = LocateBlocks(*lv.blocks, WrapTap(st.addressU, x0, lv.width), WrapTap(st.addressV, y0, lv.height));
  return f;
}

ZG_INLINE void ReadFootprint(BlockCache& bc, const LevelView& lv, const BlockFootprint& f, I mask, U& c00, U& c10,
                             U& c01, U& c11) {
  const BlockTaps& t = f.taps;
  if (__builtin_expect(EnsureBlocks(bc, lv, t, mask), 1)) {
    GatherPairs(bc.texels, t.line, c00, c10);
    GatherPairs(bc.texels, t.line + BlockCache::kRow, c01, c11);
  } else {
    U c[4] = {};
    ReadLaneByLane(bc, lv, t, mask, 4, c);
    c00 = c[0], c10 = c[1], c01 = c[2], c11 = c[3];
  }
  c10 = SelU(f.sameX, c00, c10);
  c11 = SelU(f.sameX, c01, c11);
  c01 = SelU(f.sameY, c00, c01);
  c11 = SelU(f.sameY, c10, c11);
}

// A bilinear footprint's first tap and 8-bit weights.
struct BilinearCoords {
  I x0, y0;
  U wx, wy;
};

ZG_INLINE BilinearCoords LocateBilinear(const StageRuntime& st, const LevelView& lv, F u, F v) {
  F fu = AddressCoord(st.addressU, u), fv = AddressCoord(st.addressV, v);
  float w = static_cast<float>(lv.width), h = static_cast<float>(lv.height);
  I tu = ToInt(Floor(fu * (w * 256.0f) - 128.0f));
  I tv = ToInt(Floor(fv * (h * 256.0f) - 128.0f));
  return {tu >> 8, tv >> 8, reinterpret_cast<U>(tu & 255), reinterpret_cast<U>(tv & 255)};
}

ZG_INLINE U Bilinear(U c00, U c10, U c01, U c11, U wx, U wy) {
  return Lerp8(Lerp8(c00, c10, wx), Lerp8(c01, c11, wx), wy);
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
  const BilinearCoords bl = LocateBilinear(st, lv, u, v);
  const U wx = bl.wx, wy = bl.wy;
  I x0 = bl.x0, y0 = bl.y0;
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
    // The lines hold the wrapped neighbours.
    ReadFootprint(bc, lv, LocateFootprint(st, lv, x0, y0), mask, c00, c10, c01, c11);
  }
  if (border) {
    U b = SplatU(st.borderColor);
    c00 = SelU(out00, b, c00);
    c10 = SelU(out10, b, c10);
    c01 = SelU(out01, b, c01);
    c11 = SelU(out11, b, c11);
  }
  return Bilinear(c00, c10, c01, c11, wx, wy);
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

// The squared scale factor ρ² of the lanes' texel footprints, with the bias.
ZG_INLINE F RhoSquared(const StageRuntime& st, const TexDerivs& d) {
  F rx = d.dudx * d.dudx + d.dvdx * d.dvdx;
  F ry = d.dudy * d.dudy + d.dvdy * d.dvdy;
  return (rx > ry ? rx : ry) * st.lodScale;
}

// The lanes' levels without a mip blend (point or no mip filter).
ZG_INLINE I NearestLevels(const StageRuntime& st, F rho2, I mag) {
  int32_t base = st.mipFilter == MipFilter::None ? 0 : static_cast<int32_t>(st.minLevel);
  I level = SplatI(base);
  if (st.mipFilter == MipFilter::Point) {
    // floor(λ + ½) = floor(log2(2ρ²)) >> 1, read from the float's exponent.
    F twice = rho2 * 2.0f;
    I e = ((reinterpret_cast<I>(twice) >> 23) & 255) - 127;
    level = ClampI(e >> 1, base, static_cast<int32_t>(st.maxLevel));
    level = Sel(mag, SplatI(base), level);
  }
  return level;
}

// True when every lane reads one level with one filter, as SampleStage then
// does with a single SampleLevel: *level and *linear say which.
ZG_INLINE bool OneLevel(const StageRuntime& st, const TexDerivs& d, int32_t* level, bool* linear) {
  if (!st.needsLod) {
    *level = 0;
    *linear = st.magFilter == Filter::Linear;
    return true;
  }
  if (st.mipFilter == MipFilter::Linear || st.magFilter != st.minFilter) return false;
  const F rho2 = RhoSquared(st, d);
  const I levels = NearestLevels(st, rho2, ~(rho2 > 1.0f));
  *level = levels[0];
  *linear = st.magFilter == Filter::Linear;
  return All(levels == levels[0]);
}

ZG_INLINE U SampleStage(const StageRuntime& st, BlockCache& bc, F u, F v, const TexDerivs& d, I mask) {
  if (!st.needsLod) {
    return SampleLevel(st, bc, View(st.texture, 0), st.magFilter == Filter::Linear, u, v, mask);
  }
  F rho2 = RhoSquared(st, d);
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
  I level = NearestLevels(st, rho2, mag);
  if (st.magFilter == st.minFilter && All(level == level[0])) {
    return SampleLevel(st, bc, View(st.texture, static_cast<uint32_t>(level[0])),
                       st.magFilter == Filter::Linear, u, v, mask);
  }
  return SampleLevels(st, bc, level, linear, u, v, mask);
}


// The pixel pipeline's output: framebuffer access for groups of 8 pixels,
// comparisons, blending, dithering to 16 bits, and the depth test and write.
// Part of the pipeline that pipeline_impl.inl assembles.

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

// Output variants: the target format and blend mode, when they are known at
// compile time, so that the common ones cost no per-pixel state tests.
// X8R8G8B8 goes with a D24S8 depth buffer, R5G6B5 with D16; either may have
// none when the depth test is off.
enum : int { kTargetAny, kTargetX8R8G8B8, kTargetR5G6B5 };
enum : int { kBlendAny, kBlendNone, kBlendAlpha, kBlendAdd };

// ---------------------------------------------------------------------------
// Depth test and colour store of one group.

// The group's depth from the triangle's plane, tested against the buffer:
// outside [0, 1] it is clamped, or the lane dropped where pre-transformed
// vertices ask for that. Returns the lanes that pass; zi and zold are what
// WriteDepth needs.
ZG_INLINE F PlaneDepth(const DrawState& ds, float rowZ, float dzdx, F fx, I& mask) {
  F z = rowZ + dzdx * fx;
  if (ds.discardOutsideZ) {
    mask &= (z >= 0.0f) & (z <= 1.0f);
  } else {
    z = z > 0.0f ? z : 0.0f;
    z = z < 1.0f ? z : 1.0f;
  }
  return z;
}

template <bool kSimple>
ZG_INLINE I TestDepth(const DrawState& ds, const DepthAccess& da, float rowZ, float dzdx, F fx, int x, int n,
                      I mask, U& zi, U& zold) {
  F z = PlaneDepth(ds, rowZ, dzdx, fx, mask);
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

// ---------------------------------------------------------------------------
// Row depth bounds (TileDepthBounds): a triangle's row whose every pixel
// would fail the depth test is skipped, and every depth write keeps the
// bounds true upper bounds of what the rows store.

// The quantised depths over a row's span [left, right]: z is monotonic in x,
// so the smallest and largest lie at its ends, worked out by the arithmetic
// TestDepth applies to each lane.
struct SpanDepth {
  uint32_t nearest, farthest;
  bool keepsAll;  // no lane is dropped for a depth outside [0, 1]
};

ZG_INLINE SpanDepth SpanEnds(const DrawState& ds, DepthFormat format, float rowZ, float dzdx, float refX, int left,
                             int right) {
  const F fx = ToFloat(I{left, right, left, right, left, right, left, right}) - refX;
  I kept = SplatI(-1);
  F z = PlaneDepth(ds, rowZ, dzdx, fx, kept);
  // Dropped lanes lie beyond an end, so the clamped ends still bound the
  // lanes that are kept.
  z = z > 0.0f ? z : 0.0f;
  z = z < 1.0f ? z : 1.0f;
  const U q = QuantiseDepth(format, z);
  return {q[0] < q[1] ? q[0] : q[1], q[0] < q[1] ? q[1] : q[0], All(kept)};
}

ZG_INLINE TileDepthBounds::Row& BoundRow(const FrameView& fr, int y) {
  return fr.owners->depth.rows[y - fr.owners->depth.y0];
}

// A row's depth at the triangle's reference column, as the row loops work
// it out (fy = y − refY).
ZG_INLINE float RowDepth(const Triangle& t, float fy) { return t.z.c + t.z.b * fy; }

// Whether the row bounds take part in drawing a triangle's part [x0, x1] ×
// [y0, y1] of the tile: only on the fast paths, and only where they may skip
// a row or where the draw writes depths they must follow. A draw without
// writes skips no row when every row's bound lies beyond the part's
// farthest depth, which is that of one of its corners.
ZG_INLINE bool KeepsRowBounds(const FrameView& fr, const DrawState& ds, const Triangle& t, int x0, int x1, int y0,
                              int y1) {
  if (!fr.fastPaths || !fr.hasDepth || !ds.zTest) return false;
  if (ds.zWrite) return true;
  if (ds.zFunc != Cmp::Less && ds.zFunc != Cmp::LessEqual) return false;
  const DepthFormat f = fr.depth.format;
  const SpanDepth top = SpanEnds(ds, f, RowDepth(t, static_cast<float>(y0) - t.refY), t.z.a, t.refX, x0, x1);
  const SpanDepth bottom = SpanEnds(ds, f, RowDepth(t, static_cast<float>(y1) - t.refY), t.z.a, t.refX, x0, x1);
  const uint32_t farthest = top.farthest > bottom.farthest ? top.farthest : bottom.farthest;
  for (int y = y0; y <= y1; ++y)
    if (BoundRow(fr, y).bound <= farthest) return true;
  return false;
}

// True when every pixel of the span fails the depth test against the bound.
ZG_INLINE bool RowHidden(const TileDepthBounds::Row& row, Cmp zFunc, const SpanDepth& span) {
  switch (zFunc) {
    case Cmp::Less: return span.nearest >= row.bound;
    case Cmp::LessEqual: return span.nearest > row.bound;
    case Cmp::Never: return true;
    default: return false;
  }
}

// After writes over [left, right] that leave every pixel there at most z:
// the stretch of the row known to be at most its coverZ grows, and bounds
// the row once it spans it.
ZG_INLINE void CoverSpan(const TileDepthBounds& tile, TileDepthBounds::Row& row, int left, int right, uint32_t z) {
  if (z >= row.bound) return;  // tells nothing the bound does not
  // A stretch at or above the bound tells nothing either: start afresh.
  if (row.coverLeft > row.coverRight || row.coverZ >= row.bound ||
      (left <= row.coverLeft && right >= row.coverRight)) {
    row.coverLeft = left, row.coverRight = right, row.coverZ = z;
  } else if (left <= row.coverRight + 1 && right + 1 >= row.coverLeft) {
    row.coverLeft = left < row.coverLeft ? left : row.coverLeft;
    row.coverRight = right > row.coverRight ? right : row.coverRight;
    row.coverZ = z > row.coverZ ? z : row.coverZ;
  } else if (right - left > row.coverRight - row.coverLeft) {
    row.coverLeft = left, row.coverRight = right, row.coverZ = z;
  }
  if (row.coverLeft <= tile.x0 && row.coverRight >= tile.x1 && row.coverZ < row.bound) row.bound = row.coverZ;
}

// Depths up to z written anywhere in the row, which may raise stored ones.
ZG_INLINE void RaiseRow(TileDepthBounds::Row& row, uint32_t z) {
  row.bound = z > row.bound ? z : row.bound;
  row.coverZ = z > row.coverZ ? z : row.coverZ;
}

// What a triangle's row, drawn with depth writes, did to the row's bounds.
// A test of LESS or LESSEQUAL only lowers stored depths; and when every lane
// of the span is tested and none is dropped after passing, each pixel of the
// span then holds at most the span's farthest depth (passed: its own; failed:
// an old one not above it).
ZG_INLINE void NoteRowWrites(const FrameView& fr, const DrawState& ds, int y, int left, int right,
                             const SpanDepth& span) {
  TileDepthBounds::Row& row = BoundRow(fr, y);
  if (ds.zFunc != Cmp::Less && ds.zFunc != Cmp::LessEqual) {
    RaiseRow(row, span.farthest);
    return;
  }
  if (span.keepsAll && !ds.alphaTest) CoverSpan(fr.owners->depth, row, left, right, span.farthest);
}

// A new tile: nothing is known of its depths.
ZG_INLINE void ResetRowBounds(TileDepthBounds& tile, int x0, int x1, int y0) {
  tile.x0 = x0, tile.x1 = x1, tile.y0 = y0;
  for (TileDepthBounds::Row& row : tile.rows) row = {TileDepthBounds::kUnknown, TileDepthBounds::kUnknown, 0, -1};
}

// The owners of a group's pixels in the tile (see RasterTile).
ZG_INLINE uint32_t* GroupOwners(const FrameView& fr, int x, int y) {
  return fr.owners->pixel + (y - fr.ownerY0) * kTileSize + (x - fr.ownerX0);
}

// Owned: the lanes of mask whose pixels this triangle drew last.
ZG_INLINE I OwnedLanes(const FrameView& fr, int x, int y, I mask) {
  U owners;
  __builtin_memcpy(&owners, GroupOwners(fr, x, y), 32);
  return mask & (owners == fr.ownerId);
}

// Notes this triangle as the owner of the lanes in mask, and whether one of
// them had an owner already.
ZG_INLINE void RecordOwners(const FrameView& fr, int x, int y, I mask) {
  uint32_t* p = GroupOwners(fr, x, y);
  U owners;
  __builtin_memcpy(&owners, p, 32);
  if (Any(mask & (owners >= fr.owners->runFirst))) fr.owners->overlapped = true;
  owners = SelU(mask, SplatU(fr.ownerId), owners);
  __builtin_memcpy(p, &owners, 32);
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

// The pixel pipeline's rows: the edge walk over a tile, the row loops of each
// variant (general, simple, untextured), the tables the row units define and
// the tile unit's dispatch of a tile's binned commands to them. Part of the
// pipeline that pipeline_impl.inl assembles.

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
  const bool bounded = KeepsRowBounds(fr, ds, t, x0, x1, y0, y1);
  // Only the AVX2 simple path has the two-pass loop: in the baseline build
  // the eight-lane vectors are pairs of SSE2 registers, and there the loop
  // about doubles the compile time for little gain.
#ifdef ZG_RASTER_AVX2
  constexpr bool kTwoPassLoop = kSimple;
#else
  constexpr bool kTwoPassLoop = false;
#endif
  const bool twoPasses = kTwoPassLoop && PackedFirstStage(fr, t, ds);
  for (int y = y0; y <= y1; ++y, edges.NextRow()) {
    int left, right;
    if (!edges.Span(&left, &right)) continue;
    RowConstants rc;
    float fy = static_cast<float>(y) - t.refY;
    rc.z = RowDepth(t, fy);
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
    SpanDepth span{};
    if (bounded) {
      span = SpanEnds(ds, da.format, rc.z, t.z.a, t.refX, left, right);
      if (RowHidden(BoundRow(fr, y), ds.zFunc, span)) continue;
    }
    if constexpr (kTwoPassLoop) {
      // A span lies inside one tile: at most kTileSize / 8 groups. Without
      // the two passes every group is shaded whole by the second loop, so
      // that ShadeGroup is inlined once.
      LocatedGroup groups[kTileSize / 8];
      for (int gx = left & ~7, k = 0; gx <= right; gx += 8, ++k) {
        I xs = lanes + gx;
        int n = width - gx < 8 ? width - gx : 8;
        if (twoPasses)
          LocateGroup<kConstQ>(frame, t, ds, rc, gx, y, n, (xs >= left) & (xs <= right), da, groups[k]);
        else
          groups[k].state = LocatedGroup::Whole;
      }
      for (int gx = left & ~7, k = 0; gx <= right; gx += 8, ++k) {
        const LocatedGroup& g = groups[k];
        if (g.state == LocatedGroup::Hidden) continue;
        I xs = lanes + gx;
        int n = width - gx < 8 ? width - gx : 8;
        if (g.state == LocatedGroup::Located)
          FinishGroup<kTarget, kBlend>(frame, t, ds, gx, y, n, colorRow, da, g);
        else
          ShadeGroup<kSimple, kConstQ, kTarget, kBlend>(frame, t, ds, rc, gx, y, n, (xs >= left) & (xs <= right),
                                                        colorRow, da);
      }
    } else {
      for (int gx = left & ~7; gx <= right; gx += 8) {
        I xs = lanes + gx;
        I mask = (xs >= left) & (xs <= right);
        int n = width - gx < 8 ? width - gx : 8;
        ShadeGroup<kSimple, kConstQ, kTarget, kBlend>(frame, t, ds, rc, gx, y, n, mask, colorRow, da);
      }
    }
    if (bounded && ds.zWrite) NoteRowWrites(fr, ds, y, left, right, span);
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
  const bool constQ = t.q.a == 0.0f;  // along each row (see DrawTriangle)
  const Blend srcBlend = kBlend == kBlendAlpha ? Blend::SrcAlpha : ds.srcBlend;
  const Blend dstBlend = kBlend == kBlendAlpha ? Blend::InvSrcAlpha : ds.dstBlend;
  const U constSrc = SplatU(opaque ? t.diffuse | 0xFF000000u : t.diffuse);
  // With one colour, the source's share of an alpha blend is the same for
  // every pixel.
  const U constSrcTerm = MulPacked(constSrc, constSrc >> 24), constDstFactor = 255u - (constSrc >> 24);
  const I lanes = Lanes();
  const bool bounded = KeepsRowBounds(fr, ds, t, x0, x1, y0, y1);
  EdgeWalk edges(active, edgeA, edgeB, edgeRow, x0, x1);
  for (int y = y0; y <= y1; ++y, edges.NextRow()) {
    int left, right;
    if (!edges.Span(&left, &right)) continue;
    const float fy = static_cast<float>(y) - t.refY;
    const float rowZ = RowDepth(t, fy), rowQ = t.q.c + t.q.b * fy;
    SpanDepth span{};
    if (bounded) {
      span = SpanEnds(ds, fr.depth.format, rowZ, t.z.a, t.refX, left, right);
      if (RowHidden(BoundRow(fr, y), ds.zFunc, span)) continue;
    }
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
      I mask = (xs >= left) & (xs <= right);
      if (fr.ownerMode == OwnerMode::Owned) {
        mask = OwnedLanes(fr, gx, y, mask);
        if (!Any(mask)) continue;
      }
      U zi{}, zold{};
      mask = TestDepth<true>(ds, da, rowZ, t.z.a, fx, gx, n, mask, zi, zold);
      if (!Any(mask)) continue;
      if (fr.ownerMode == OwnerMode::Record) RecordOwners(fr, gx, y, mask);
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
    if (bounded && ds.zWrite) NoteRowWrites(fr, ds, y, left, right, span);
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

// A triangle's part of a tile: the rectangle where both overlap, and the
// edges that cross it (the others hold all of it).
struct TilePart {
  int x0, x1, y0, y1;
  int active;
  int32_t edgeA[3], edgeB[3], edgeRow[3];
};

// False when the triangle leaves nothing of the tile.
ZG_INLINE bool PartInTile(const Triangle& t, int tx0, int ty0, int tx1, int ty1, TilePart& p) {
  p.x0 = t.minX > tx0 ? t.minX : tx0, p.x1 = t.maxX < tx1 ? t.maxX : tx1;
  p.y0 = t.minY > ty0 ? t.minY : ty0, p.y1 = t.maxY < ty1 ? t.maxY : ty1;
  if (p.x0 > p.x1 || p.y0 > p.y1) return false;
  p.active = 0;
  for (int e = 0; e < 3; ++e) {
    int64_t a = t.edgeA[e], b = t.edgeB[e];
    int64_t e00 = a * p.x0 + b * p.y0 + t.edgeC[e];
    int64_t ax = a * (p.x1 - p.x0), by = b * (p.y1 - p.y0);
    int64_t lo = e00 + (ax < 0 ? ax : 0) + (by < 0 ? by : 0);
    int64_t hi = e00 + (ax > 0 ? ax : 0) + (by > 0 ? by : 0);
    if (hi < 0) return false;
    if (lo >= 0) continue;
    p.edgeA[p.active] = static_cast<int32_t>(a);
    p.edgeB[p.active] = static_cast<int32_t>(b);
    p.edgeRow[p.active] = static_cast<int32_t>(e00);
    ++p.active;
  }
  return true;
}

void DrawTriangle(const FrameView& fr, const Triangle& tri, int tx0, int ty0, int tx1, int ty1) {
  // Local copies: pixel stores cannot alias them, so the state stays in
  // registers or known slots instead of being reloaded for every group.
  const Triangle t = tri;
  TilePart p;
  if (!PartInTile(t, tx0, ty0, tx1, ty1, p)) return;
  DrawState ds = fr.draws[t.draw];
  const FrameView frame = fr;
  // Its pixels passed the depth pass already, which wrote their depth.
  if (fr.ownerMode == OwnerMode::Owned) ds.zTest = ds.zWrite = ds.discardOutsideZ = false;

  // Adding a constant black specular colour changes nothing.
  bool noSpecularAdd = !ds.specular || ((t.flags & kConstSpecular) && (t.specular & 0xFFFFFFu) == 0);
  bool simple = ds.stageCount <= 1 && noSpecularAdd && !ds.stagesReadSpecular && !ds.alphaTest &&
                fr.depth.format != DepthFormat::D32;
  // q + 0·fx is q exactly, so where q does not change along the rows (a
  // plane seen with its rows at one distance, as a floor is) the row's 1/q
  // is what every pixel of the row would compute.
  bool constQ = t.q.a == 0.0f;
  if (!fr.fastPaths) {
    kGeneralRowsVaryingQ[0](frame, t, ds, p.x0, p.x1, p.y0, p.y1, p.active, p.edgeA, p.edgeB, p.edgeRow);
    return;
  }
  bool opaque;
  if (Untextured(ds, simple, &opaque)) {
    bool alpha = ds.blend && ds.srcBlend == Blend::SrcAlpha && ds.dstBlend == Blend::InvSrcAlpha;
    const PixelFormat pf = fr.target.format;
    const bool wide = WideTarget(pf);
    const bool constColor = (t.flags & kConstDiffuse) != 0;
    kUntexturedRows[wide][constColor][!ds.blend ? 0 : alpha ? 1 : 2](frame, t, ds, opaque, p.x0, p.x1, p.y0, p.y1,
                                                                      p.active, p.edgeA, p.edgeB, p.edgeRow);
    return;
  }
  RowsFunction rows = simple ? SimpleRows(constQ, fr.target.format, fr.depth.format, ds)
                             : (constQ ? kGeneralRowsConstQ : kGeneralRowsVaryingQ)[0];
  rows(frame, t, ds, p.x0, p.x1, p.y0, p.y1, p.active, p.edgeA, p.edgeB, p.edgeRow);
}

// The depth pass of a deferred triangle: the depth test and write of
// DrawTriangle's row loops, and the owners of the pixels that pass.
static __attribute__((noinline)) void DepthPass(const FrameView& fr, const Triangle& tri, int tx0, int ty0, int tx1,
                                                int ty1) {
  const Triangle t = tri;
  TilePart p;
  if (!PartInTile(t, tx0, ty0, tx1, ty1, p)) return;
  const DrawState ds = fr.draws[t.draw];
  const int width = static_cast<int>(fr.target.width);
  const I lanes = Lanes();
  const U id = SplatU(fr.ownerId);
  const bool bounded = KeepsRowBounds(fr, ds, t, p.x0, p.x1, p.y0, p.y1);
  EdgeWalk edges(p.active, p.edgeA, p.edgeB, p.edgeRow, p.x0, p.x1);
  for (int y = p.y0; y <= p.y1; ++y, edges.NextRow()) {
    int left, right;
    if (!edges.Span(&left, &right)) continue;
    const float fy = static_cast<float>(y) - t.refY;
    const float rowZ = RowDepth(t, fy);
    const DepthAccess da{fr.hasDepth ? static_cast<uint8_t*>(fr.depth.pixels) +
                                           static_cast<ptrdiff_t>(y) * fr.depth.pitch
                                     : nullptr,
                         fr.depth.format};
    SpanDepth span{};
    if (bounded) {
      span = SpanEnds(ds, fr.depth.format, rowZ, t.z.a, t.refX, left, right);
      if (RowHidden(BoundRow(fr, y), ds.zFunc, span)) continue;
    }
    for (int gx = left & ~7; gx <= right; gx += 8) {
      const I xs = lanes + gx;
      const int n = width - gx < 8 ? width - gx : 8;
      U zi{}, zold{};
      I mask = TestDepth<false>(ds, da, rowZ, t.z.a, ToFloat(xs) - t.refX, gx, n, (xs >= left) & (xs <= right), zi,
                                zold);
      if (!Any(mask)) continue;
      if (ds.zWrite) WriteDepth(da, gx, n, mask, zi, zold);
      uint32_t* owners = GroupOwners(fr, gx, y);
      U o;
      __builtin_memcpy(&o, owners, 32);
      o = SelU(mask, id, o);
      __builtin_memcpy(owners, &o, 32);
    }
    if (bounded && ds.zWrite) NoteRowWrites(fr, ds, y, left, right, span);
  }
}

// Whether a binned command draws a triangle whose pixels depend on nothing
// drawn before it but the depth: no blend and no alpha test.
ZG_INLINE bool OpaqueTriangle(const FrameView& fr, uint32_t command) {
  if (CommandKind(command) != Command::DrawTriangle) return false;
  const DrawState& ds = fr.draws[fr.triangles[CommandIndex(command)].draw];
  return !ds.blend && !ds.alphaTest;
}

// A run of opaque triangles over one tile. A pixel shows the last of them
// that passed its depth test there, so once they start covering each other
// the rest are drawn in two passes: the depth tests and writes in order,
// noting which triangle passed last at each pixel, then each triangle shades
// only those pixels. The pixels and depths are those of drawing them one by
// one; hidden pixels are not shaded.
static void DrawOpaqueRun(const FrameView& fr, const uint32_t* commands, uint32_t count, int tx0, int ty0, int tx1,
                          int ty1) {
  FrameView view = fr;
  view.ownerX0 = tx0;
  view.ownerY0 = ty0;
  TileOwners& owners = *view.owners;
  if (owners.nextId > 0xFFFFFFFFu - count) {
    for (uint32_t& owner : owners.pixel) owner = 0;
    owners.nextId = 1;
  }
  const uint32_t first = owners.runFirst = owners.nextId;
  owners.nextId += count;
  owners.overlapped = false;
  // Drawn as they come while none lands on another's pixels (front to back,
  // or side by side).
  uint32_t k = 0;
  view.ownerMode = OwnerMode::Record;
  for (; k < count && !view.owners->overlapped; ++k) {
    view.ownerId = first + k;
    DrawTriangle(view, fr.triangles[CommandIndex(commands[k])], tx0, ty0, tx1, ty1);
  }
  const uint32_t deferred = k;
  for (k = deferred; k < count; ++k) {
    view.ownerId = first + k;
    DepthPass(view, fr.triangles[CommandIndex(commands[k])], tx0, ty0, tx1, ty1);
  }
  view.ownerMode = OwnerMode::Owned;
  for (k = deferred; k < count; ++k) {
    view.ownerId = first + k;
    DrawTriangle(view, fr.triangles[CommandIndex(commands[k])], tx0, ty0, tx1, ty1);
  }
}

void RasterTile(const FrameView& fr, int tile, const uint32_t* commands, size_t count) {
  int tx0 = (tile % fr.tilesX) << kTileShift, ty0 = (tile / fr.tilesX) << kTileShift;
  int tx1 = tx0 + kTileSize - 1, ty1 = ty0 + kTileSize - 1;
  if (tx1 >= static_cast<int>(fr.target.width)) tx1 = static_cast<int>(fr.target.width) - 1;
  if (ty1 >= static_cast<int>(fr.target.height)) ty1 = static_cast<int>(fr.target.height) - 1;
  if (fr.fastPaths) ResetRowBounds(fr.owners->depth, tx0, tx1, ty0);
  for (size_t i = 0; i < count;) {
    size_t run = i;
    if (fr.fastPaths)
      while (run < count && OpaqueTriangle(fr, commands[run])) ++run;
    if (run - i >= 2) {
      DrawOpaqueRun(fr, commands + i, static_cast<uint32_t>(run - i), tx0, ty0, tx1, ty1);
      i = run;
      continue;
    }
    const uint32_t index = CommandIndex(commands[i]);
    switch (CommandKind(commands[i])) {
      case Command::Clear: ClearTile(fr, fr.clears[index], tx0, ty0, tx1, ty1); break;
      case Command::DrawTriangle: DrawTriangle(fr, fr.triangles[index], tx0, ty0, tx1, ty1); break;
    }
    ++i;
  }
}

#endif  // ZG_PIPELINE_TILE

// The pixel pipeline's texture stages and the shading of one group of 8
// pixels through them: depth test, sampling, the stages' arithmetic, specular
// add, alpha test, blend and store. Part of the pipeline that
// pipeline_impl.inl assembles.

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
// One group of 8 pixels of a triangle.

// A row's attribute values at the triangle's reference column.
struct RowConstants {
  float z, q, attr[kMaxAttrs];
  float w;  // 1/q when q does not change along the rows
};

// The end of a group's shading: its depths and colours written to the lanes
// in mask, src blended first where the draw blends.
template <int kTarget, int kBlend>
ZG_INLINE void WriteGroup(const FrameView& fr, const DrawState& ds, int x, int y, int n, I mask, U zi, U zold,
                          uint8_t* colorRow, const DepthAccess& da, U src) {
  if (ds.zWrite) WriteDepth(da, x, n, mask, zi, zold);

  // The output state, fixed at compile time where the variant says so.
  PixelFormat pf = kTarget == kTargetX8R8G8B8 ? PixelFormat::X8R8G8B8
                   : kTarget == kTargetR5G6B5 ? PixelFormat::R5G6B5
                                              : fr.target.format;
  bool blend = kBlend == kBlendAny ? ds.blend : kBlend != kBlendNone;
  Blend srcBlend = kBlend == kBlendAlpha ? Blend::SrcAlpha : kBlend == kBlendAdd ? Blend::One : ds.srcBlend;
  Blend dstBlend = kBlend == kBlendAlpha ? Blend::InvSrcAlpha : kBlend == kBlendAdd ? Blend::One : ds.dstBlend;
  bool scalarBlend = fr.fastPaths && blend && ScalarFactor(srcBlend) && ScalarFactor(dstBlend);
  const bool wide = WideTarget(pf);
  if (blend) {
    U dst = LoadDestination(pf, wide, colorRow, x, n);
    src = scalarBlend ? BlendPacked(srcBlend, dstBlend, src, dst)
                      : Pack(BlendColors(srcBlend, dstBlend, Unpack(src), Unpack(dst)));
  }
  StoreColor(pf, wide, colorRow, x, y, n, mask, src, ds.dither);
}

// A white diffuse modulated by the first stage's texture is the texture; so
// is a first stage that selects the texture, with the texture's alpha or a
// constant diffuse alpha. The sample then stays packed while nothing needs
// its channels, and nothing else of the pixel's inputs is worked out.
ZG_INLINE bool PackedFirstStage(const FrameView& fr, const Triangle& t, const DrawState& ds) {
  const bool constDiffuse = (t.flags & kConstDiffuse) != 0;
  const bool whiteDiffuse = constDiffuse && t.diffuse == 0xFFFFFFFFu;
  const StageRuntime& first = ds.stages[0];
  return fr.fastPaths && ds.stageCount > 0 && first.texture &&
         ((whiteDiffuse && first.modulatesDiffuse) ||
          (first.selectsTexture && (constDiffuse || !first.keepsDiffuseAlpha)));
}

// The packed first stage's sample, with the diffuse alpha where it keeps it.
ZG_INLINE U FirstStageSample(const Triangle& t, const StageRuntime& st, U sample) {
  return st.selectsTexture && st.keepsDiffuseAlpha ? (sample & 0x00FFFFFFu) | (t.diffuse & 0xFF000000u) : sample;
}

// A stage's texture coordinates over a group, and their derivatives in
// level-0 texels where the stage chooses a level.
ZG_INLINE void StageCoords(const Triangle& t, const RowConstants& rc, const StageRuntime& st, int stage, F fx, F w,
                           F& u, F& v, TexDerivs& d) {
  const int ui = kAttrTex + 2 * stage;
  u = (rc.attr[ui] + t.attr[ui].a * fx) * w;
  v = (rc.attr[ui + 1] + t.attr[ui + 1].a * fx) * w;
  d = TexDerivs{};
  if (st.needsLod) {
    d.dudx = (t.attr[ui].a - u * t.q.a) * w * st.width0;
    d.dudy = (t.attr[ui].b - u * t.q.b) * w * st.width0;
    d.dvdx = (t.attr[ui + 1].a - v * t.q.a) * w * st.height0;
    d.dvdy = (t.attr[ui + 1].b - v * t.q.b) * w * st.height0;
  }
}

// kSimple: at most one stage, no specular, no alpha test and a 16- or 24-bit
// depth buffer; the compiler drops every other path. kConstQ: q is the same
// along each row, so 1/q comes from the row constants.
template <bool kSimple, bool kConstQ, int kTarget, int kBlend>
ZG_INLINE void ShadeGroup(const FrameView& fr, const Triangle& t, const DrawState& ds,
                          const RowConstants& rc, int x, int y, int n, I mask, uint8_t* colorRow,
                          const DepthAccess& da) {
  F fx = ToFloat(Lanes() + x) - t.refX;
  if (fr.ownerMode == OwnerMode::Owned) {
    mask = OwnedLanes(fr, x, y, mask);
    if (!Any(mask)) return;
  }
  // Depth test first; the depth write waits for the alpha test.
  U zi{}, zold{};
  mask = TestDepth<kSimple>(ds, da, rc.z, t.z.a, fx, x, n, mask, zi, zold);
  if (!Any(mask)) return;
  if (fr.ownerMode == OwnerMode::Record) RecordOwners(fr, x, y, mask);

  F w = kConstQ ? SplatF(rc.w) : 1.0f / (rc.q + t.q.a * fx);
  auto attr = [&](int i) __attribute__((always_inline)) { return (rc.attr[i] + t.attr[i].a * fx) * w; };
  int firstStage = 0;
  U packed{};
  bool isPacked = false;
  const bool constDiffuse = (t.flags & kConstDiffuse) != 0;
  if (PackedFirstStage(fr, t, ds)) {
    const StageRuntime& st = ds.stages[0];
    F u, v;
    TexDerivs d;
    StageCoords(t, rc, st, 0, fx, w, u, v, d);
    packed = FirstStageSample(t, st, SampleStage(st, *fr.blocks, u, v, d, mask));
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
      F u, v;
      TexDerivs d;
      StageCoords(t, rc, st, s, fx, w, u, v, d);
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
  WriteGroup<kTarget, kBlend>(fr, ds, x, y, n, mask, zi, zold, colorRow, da, isPacked ? packed : Pack(current));
}


// A row's groups on the simple path with a packed first stage are shaded in
// two passes (see RasterRows): first each group's depth test and the texel
// footprint of its sample, then the reads, blends and writes. The footprints
// are plain arithmetic, so a row's worth of them overlap in the processor
// instead of each waiting on the reads before it; the block cache sees the
// same reads in the same order.
struct LocatedGroup {
  enum State : uint8_t { Hidden, Whole, Located } state;  // Whole: ShadeGroup draws it
  I mask;
  U zi, zold;
  LevelView lv;
  BlockFootprint footprint;
  U wx, wy;
};

// The first pass over one group; it writes nothing.
template <bool kConstQ>
ZG_INLINE void LocateGroup(const FrameView& fr, const Triangle& t, const DrawState& ds, const RowConstants& rc,
                           int x, int y, int n, I mask, const DepthAccess& da, LocatedGroup& g) {
  F fx = ToFloat(Lanes() + x) - t.refX;
  g.state = LocatedGroup::Hidden;
  if (fr.ownerMode == OwnerMode::Owned) {
    mask = OwnedLanes(fr, x, y, mask);
    if (!Any(mask)) return;
  }
  g.zi = U{}, g.zold = U{};
  g.mask = TestDepth<true>(ds, da, rc.z, t.z.a, fx, x, n, mask, g.zi, g.zold);
  if (!Any(g.mask)) return;
  g.state = LocatedGroup::Whole;
  const StageRuntime& st = ds.stages[0];
  F w = kConstQ ? SplatF(rc.w) : 1.0f / (rc.q + t.q.a * fx);
  F u, v;
  TexDerivs d;
  StageCoords(t, rc, st, 0, fx, w, u, v, d);
  int32_t level;
  bool linear;
  if (!OneLevel(st, d, &level, &linear) || !linear) return;
  if (st.addressU == Address::Border || st.addressV == Address::Border) return;
  g.lv = View(st.texture, static_cast<uint32_t>(level));
  if (g.lv.texels) return;
  const BilinearCoords bl = LocateBilinear(st, g.lv, u, v);
  g.footprint = LocateFootprint(st, g.lv, bl.x0, bl.y0);
  g.wx = bl.wx, g.wy = bl.wy;
  g.state = LocatedGroup::Located;
}

// The second pass over a located group.
template <int kTarget, int kBlend>
ZG_INLINE void FinishGroup(const FrameView& fr, const Triangle& t, const DrawState& ds, int x, int y, int n,
                           uint8_t* colorRow, const DepthAccess& da, const LocatedGroup& g) {
  if (fr.ownerMode == OwnerMode::Record) RecordOwners(fr, x, y, g.mask);
  U c00, c10, c01, c11;
  ReadFootprint(*fr.blocks, g.lv, g.footprint, g.mask, c00, c10, c01, c11);
  const U packed = FirstStageSample(t, ds.stages[0], Bilinear(c00, c10, c01, c11, g.wx, g.wy));
  WriteGroup<kTarget, kBlend>(fr, ds, x, y, n, g.mask, g.zi, g.zold, colorRow, da, packed);
}

// The pixel pipeline's clears of the target and depth buffer over one tile.
// Part of the pipeline that pipeline_impl.inl assembles; compiled with the
// tile unit.

#if defined(ZG_PIPELINE_TILE)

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

// What a depth clear over [x0, x1] of a row does to the row's bounds: every
// pixel there then holds the clear's depth. A clear of part of the depth
// bits (none is made today) leaves the row unknown.
ZG_INLINE void NoteRowClear(const FrameView& fr, const ClearCommand& c, int y, int x0, int x1) {
  TileDepthBounds::Row& row = BoundRow(fr, y);
  const uint32_t depthBits = fr.depth.format == DepthFormat::D24S8 ? 0xFFFFFF00u
                             : fr.depth.format == DepthFormat::D16 ? 0xFFFFu
                                                                   : 0xFFFFFFFFu;
  if ((c.depthMask & depthBits) == 0) return;
  if ((c.depthMask & depthBits) != depthBits) {
    RaiseRow(row, TileDepthBounds::kUnknown);
    return;
  }
  const uint32_t z = fr.depth.format == DepthFormat::D24S8 ? c.depth >> 8 : c.depth & depthBits;
  const TileDepthBounds& tile = fr.owners->depth;
  if (x0 <= tile.x0 && x1 >= tile.x1) {
    row = {z, z, x0, x1};
    return;
  }
  RaiseRow(row, z);
  CoverSpan(tile, row, x0, x1, z);
}

void ClearTile(const FrameView& fr, const ClearCommand& c, int tx0, int ty0, int tx1, int ty1) {
  int x0 = c.x0 > tx0 ? c.x0 : tx0, x1 = c.x1 - 1 < tx1 ? c.x1 - 1 : tx1;
  int y0 = c.y0 > ty0 ? c.y0 : ty0, y1 = c.y1 - 1 < ty1 ? c.y1 - 1 : ty1;
  if (x0 > x1 || y0 > y1) return;
  bool wide = WideTarget(fr.target.format);
  for (int y = y0; y <= y1; ++y) {
    if (fr.fastPaths && c.depthMask && fr.hasDepth) NoteRowClear(fr, c, y, x0, x1);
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


#endif  // ZG_PIPELINE_TILE

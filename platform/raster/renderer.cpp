// The Renderer: records draws and clears of a frame into tile bins and
// rasterizes the tiles on a small pool of threads when flushed.
#include <algorithm>
#include <barrier>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "platform/raster/draw_preparation.h"
#include "platform/raster/geometry.h"
#include "platform/raster/raster_internal.h"
#include "platform/raster/split_recording.h"

namespace zg::raster {

State::State() {
  stages[0].colorOp = TexOp::Modulate;
  stages[0].alphaOp = TexOp::SelectArg1;
  for (int s = 0; s < kMaxStages; ++s) stages[s].texCoordIndex = static_cast<uint32_t>(s);
}

// Walks the vertex fields in their fixed memory order, adding each one's size to a running offset.
// For 0x112 (position, normal, one texture set) the normal lies at 12, the texture coordinates at
// 24 and the stride is 32. The output is written only on success, so a rejected code leaves the
// caller's layout untouched.
bool LayoutFromFvf(uint32_t fvf, VertexLayout* layout) {
  constexpr uint32_t kPositionMask = 0x00E, kXyz = 0x002, kXyzRhw = 0x004;
  constexpr uint32_t kNormal = 0x010, kPointSize = 0x020, kDiffuse = 0x040, kSpecular = 0x080;
  constexpr uint32_t kKnown = kPositionMask | kNormal | kPointSize | kDiffuse | kSpecular | 0xF00 | 0xFFFF0000u;
  if (!layout || (fvf & ~kKnown)) return false;
  VertexLayout l;
  uint32_t position = fvf & kPositionMask;
  uint32_t offset;
  if (position == kXyz) {
    offset = 12;
  } else if (position == kXyzRhw) {
    offset = 16;
    l.pretransformed = true;
  } else {
    return false;
  }
  if (fvf & kNormal) {
    l.normal = static_cast<int32_t>(offset);
    offset += 12;
  }
  // The point size is not recorded in the layout, but its 4 bytes must be counted or every later
  // field would be read from the wrong place.
  if (fvf & kPointSize) offset += 4;
  if (fvf & kDiffuse) {
    l.diffuse = static_cast<int32_t>(offset);
    offset += 4;
  }
  if (fvf & kSpecular) {
    l.specular = static_cast<int32_t>(offset);
    offset += 4;
  }
  // The count field can hold up to 15, so it is checked before it indexes the per-set arrays.
  l.texCoordSets = (fvf >> 8) & 0xF;
  if (l.texCoordSets > static_cast<uint32_t>(kMaxTexCoordSets)) return false;
  for (uint32_t i = 0; i < l.texCoordSets; ++i) {
    // Each set has a two-bit size code from bit 16 upwards, and the codes are not in numeric
    // order: 0 means two floats, 1 three, 2 four and 3 one.
    static constexpr uint8_t kSizes[4] = {2, 3, 4, 1};
    l.texCoord[i] = static_cast<int32_t>(offset);
    l.texCoordSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
    offset += 4u * l.texCoordSize[i];
  }
  l.stride = offset;
  *layout = l;
  return true;
}

namespace detail {
namespace {

bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// ZIGGURAT_RASTER_FASTPATH=0 sends every triangle through the general path.
bool FastPathsFromEnvironment() {
  const char* fast = std::getenv("ZIGGURAT_RASTER_FASTPATH");
  return !(fast && std::strcmp(fast, "0") == 0);
}

// Only the exact value "0" turns the AVX2 path off; any other value, or none, leaves the choice to
// the CPU check. Each renderer asks once, at construction, so a later change of the variable does
// not affect it.
TileFunction ChooseTileFunction() {
  const char* simd = std::getenv("ZIGGURAT_RASTER_SIMD");
  bool allow = !(simd && std::strcmp(simd, "0") == 0);
  return allow && CpuHasAvx2() ? avx2::RasterTile : base::RasterTile;
}

// ZIGGURAT_RASTER_SPLIT_RECORDING=1 shares the recording among the threads;
// otherwise every draw is recorded on the calling thread. Off by default: a
// minimised program used 3-5 % of a core with it on a fully loaded machine.
bool SplitRecordingFromEnvironment() {
  const char* split = std::getenv("ZIGGURAT_RASTER_SPLIT_RECORDING");
  return split && std::strcmp(split, "1") == 0;
}

// The count includes the flushing thread. The environment wins over the caller's request, but a
// value outside 1 to 64, or text that strtol reads as 0, is ignored. A request of 0 means one
// thread per hardware thread, or a single one where that number is unknown.
unsigned ThreadsFromEnvironment(unsigned requested) {
  if (const char* env = std::getenv("ZIGGURAT_RASTER_THREADS")) {
    long n = std::strtol(env, nullptr, 10);
    if (n >= 1 && n <= 64) return static_cast<unsigned>(n);
  }
  if (requested) return std::min(requested, 64u);
  unsigned hw = std::thread::hardware_concurrency();
  return hw ? std::min(hw, 64u) : 1;
}

// Tells the processor that this thread spins, waiting.
void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Drops the low bits of each channel without rounding. For R5G6B5, 0xFFFF8000 gives 31, 32 and 0,
// packed as 0xFC00. The 32-bit formats keep the value as it is, alpha byte included.
uint32_t PackColor(PixelFormat f, uint32_t c) {
  uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  switch (f) {
    case PixelFormat::R5G6B5: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case PixelFormat::X1R5G5B5: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    default: return c;
  }
}

// Keeps the per-thread bound true if the cache's dimensions change. With 2048 lines of 32 texels,
// the tags and the counter, the size is 278656 bytes after padding to the 128-byte alignment.
static_assert(sizeof(BlockCache) <= kBlockCacheBoundPerThread);

constexpr size_t kCacheBudgetBytes = size_t{768} << 20;
// Counted in flushes rather than frames: a target change or a very long frame flushes too, so
// entries can age faster than the frame count suggests.
constexpr uint64_t kCacheIdleFlushes = 600;

}  // namespace

}  // namespace detail

struct Renderer::Impl {
  detail::Frame frame;
  detail::FrameView view{};
  detail::TileFunction rasterTile = detail::ChooseTileFunction();
  const bool fastPaths = detail::FastPathsFromEnvironment();
  detail::Geometry geometry;
  PreparedDraw prepared;           // the draw being recorded
  detail::DrawGeometry drawGeometry;  // and its geometry constants
  // With more than one thread (and unless switched off), draws are set up
  // by all threads, while the frame is recorded and at Flush; null otherwise.
  std::unique_ptr<detail::SplitRecording> split;
  // Where every thread waits for the others between the steps of a shared
  // flush; the first wait ends with the triangles placed (which may move
  // them).
  struct PlaceTriangles {
    Impl* impl;
    void operator()() noexcept {
      impl->split->PlaceTriangles(impl->frame);
      impl->view.triangles = impl->frame.triangles.data();
    }
  };
  std::unique_ptr<std::barrier<PlaceTriangles>> processed;
  std::unique_ptr<std::barrier<>> binned;
  bool splitThisFlush = false;
  bool pending = false;
  uint64_t flushCount = 0;

  // Texture entries: cached by content id, plus uncached ones of this frame.
  std::unordered_map<uint64_t, std::unique_ptr<detail::TextureEntry>> cache;
  std::vector<std::unique_ptr<detail::TextureEntry>> transient;
  uint64_t entrySerial = 0;  // the last serial given to an entry
  // One block cache per drawing thread: [0] for the flushing thread, [i + 1]
  // for worker i.
  std::vector<std::unique_ptr<detail::BlockCache>> blockCaches;
  // Likewise the threads' tile owners, in one block.
  std::unique_ptr<detail::TileOwners[]> tileOwners;

  // Worker pool: workers wait for a new generation, then take tiles.
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable wake, done;
  uint64_t generation = 0;
  unsigned busyWorkers = 0;
  bool stopping = false;
  std::atomic<unsigned> idleWorkers{0};  // waiting for a generation or for draws
  std::atomic<bool> flushing{false};     // set from a flush's start to its end
  std::atomic<int> nextTile{0};
  int tileCount = 0;

  explicit Impl(unsigned threads) {
    unsigned n = detail::ThreadsFromEnvironment(threads);
    for (unsigned i = 0; i < n; ++i) blockCaches.push_back(std::make_unique<detail::BlockCache>());
    tileOwners = std::make_unique<detail::TileOwners[]>(n);
    if (n > 1 && detail::SplitRecordingFromEnvironment()) {
      split = std::make_unique<detail::SplitRecording>(n);
      processed = std::make_unique<std::barrier<PlaceTriangles>>(n, PlaceTriangles{this});
      binned = std::make_unique<std::barrier<>>(n);
    }
    for (unsigned i = 1; i < n; ++i) workers.emplace_back([this, i] { WorkerLoop(i); });
  }

  ~Impl() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Set under the mutex so that a worker cannot test the condition, miss the notification and
      // then sleep for good, which would hang the joins below.
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : workers) t.join();
  }

  void RunTiles(unsigned thread) {
    detail::FrameView own = view;
    own.blocks = blockCaches[thread].get();
    own.owners = &tileOwners[thread];
    for (;;) {
      int claimed = nextTile.fetch_add(1, std::memory_order_relaxed);
      if (claimed >= tileCount) return;
      // Tiles are handed out column by column: threads then work on tiles
      // above one another, whose rows lie far apart in memory. Side by side,
      // each one's stores and prefetches would pull the other's cache lines.
      int tile = (claimed % frame.tilesY) * frame.tilesX + claimed / frame.tilesY;
      const std::vector<uint32_t>& bin = frame.bins[static_cast<size_t>(tile)];
      if (!bin.empty()) rasterTile(own, tile, bin.data(), bin.size());
    }
  }

  // One thread's part of a flush: the shared recording's steps, if any, then
  // the tiles.
  void RunFlush(unsigned thread) {
    if (splitThisFlush) {
      split->ProcessDraws(thread);
      processed->arrive_and_wait();
      split->BinAndCopy(thread, frame);
      binned->arrive_and_wait();
    }
    RunTiles(thread);
  }

  // Between flushes, workers set up the draws recorded so far while the
  // calling thread records more.
  void WorkerLoop(unsigned thread) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      idleWorkers.fetch_add(1);
      wake.wait(lock, [&] {
        return stopping || generation != seen || (split && !flushing.load() && split->Untaken() > 0);
      });
      idleWorkers.fetch_sub(1);
      if (stopping) return;
      const bool flush = generation != seen;
      seen = generation;
      lock.unlock();
      if (flush) {
        RunFlush(thread);
        lock.lock();
        if (--busyWorkers == 0) done.notify_one();
        lock.unlock();
      }
      // The next frame's draws usually follow soon after a flush.
      if (split) SetUpWhileRecording(thread, flush);
      lock.lock();
    }
  }

  // Takes recorded draws as they come, and waits a little for more before
  // going back to sleep: the calling thread usually records the next draw
  // within microseconds. Once a flush has begun it takes what is left with
  // the flushing thread and then joins the flush. Right after a flush, it
  // first waits a little for the flushing thread to finish it.
  void SetUpWhileRecording(unsigned thread, bool afterFlush) {
    constexpr auto kLinger = std::chrono::microseconds(50);
    auto idleSince = std::chrono::steady_clock::now();
    while (afterFlush && flushing.load(std::memory_order_relaxed) &&
           std::chrono::steady_clock::now() - idleSince < kLinger)
      detail::SpinPause();
    for (;;) {
      if (split->Untaken() > 0) {
        split->ProcessDraws(thread);
        idleSince = std::chrono::steady_clock::now();
      } else if (flushing.load(std::memory_order_relaxed) ||
                 std::chrono::steady_clock::now() - idleSince > kLinger) {
        return;
      } else {
        detail::SpinPause();
      }
    }
  }

  // After recording: wakes sleeping workers once enough draws wait for them.
  // Without a fence between publishing a draw and reading the count, a
  // worker just going to sleep can be missed; the next draw then wakes it
  // (or the flush does): the fence would cost more than it saves.
  void OfferRecordedDraws() {
    constexpr uint32_t kWakeAt = 8;
    if (idleWorkers.load() == 0 || split->Untaken() < kWakeAt) return;
    { std::lock_guard<std::mutex> lock(mutex); }
    wake.notify_all();
  }

  void Flush() {
    if (!pending) return;
    flushing.store(true);
    splitThisFlush = split && !split->Empty();
    tileCount = frame.tilesX * frame.tilesY;
    view = {frame.target, frame.depth, frame.hasDepth, frame.tilesX, frame.triangles.data(),
            frame.draws.data(), frame.clears.data(), nullptr, fastPaths,
            nullptr, detail::OwnerMode::Off, 0, 0, 0};
    nextTile.store(0, std::memory_order_relaxed);
    if (!workers.empty()) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        busyWorkers = static_cast<unsigned>(workers.size());
        ++generation;
      }
      wake.notify_all();
    }
    RunFlush(0);
    if (!workers.empty()) {
      std::unique_lock<std::mutex> lock(mutex);
      done.wait(lock, [&] { return busyWorkers == 0; });
    }
    for (auto& bin : frame.bins) bin.clear();
    frame.triangles.clear();
    frame.draws.clear();
    frame.clears.clear();
    if (split) split->Clear();
    flushing.store(false);
    transient.clear();
    pending = false;
    ++flushCount;
    TrimCache();
  }

  // First drops entries idle for more than 600 flushes, then evicts the least recently used until
  // the decoded bytes fit the 768 MiB budget. lastUsedFlush never exceeds flushCount, so the
  // unsigned difference cannot wrap.
  void TrimCache() {
    size_t total = 0;
    for (auto it = cache.begin(); it != cache.end();) {
      if (flushCount - it->second->lastUsedFlush > detail::kCacheIdleFlushes) {
        it = cache.erase(it);
      } else {
        total += it->second->bytes;
        ++it;
      }
    }
    while (total > detail::kCacheBudgetBytes && !cache.empty()) {
      auto oldest = cache.begin();
      for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->second->lastUsedFlush < oldest->second->lastUsedFlush) oldest = it;
      total -= oldest->second->bytes;
      cache.erase(oldest);
    }
  }

  // A non-zero contentId is the whole key: a hit returns the stored entry without comparing
  // descriptions, so changed content needs a new id or a ForgetTexture call first. With id 0 each
  // call makes a fresh entry that lives until the flush. The pointer stays valid while either
  // container grows, because both hold the entries through unique_ptr.
  detail::TextureEntry* Entry(const Texture& t) {
    std::unique_ptr<detail::TextureEntry>* slot;
    if (t.contentId) {
      auto found = cache.find(t.contentId);
      if (found != cache.end()) {
        found->second->lastUsedFlush = flushCount;
        return found->second.get();
      }
      slot = &cache[t.contentId];
    } else {
      slot = &transient.emplace_back();
    }
    auto entry = std::make_unique<detail::TextureEntry>();
    entry->desc = t;
    entry->desc.levelCount = std::min<uint32_t>(t.levelCount, kMaxLevels);
    if (t.palette) {
      uint32_t n = std::min<uint32_t>(t.paletteSize, 256);
      // The entry keeps its own copy of the palette and points its description at it, so the
      // caller's array need not outlive the call.
      std::memcpy(entry->palette, t.palette, n * 4);
      entry->desc.palette = entry->palette;
      entry->desc.paletteSize = n;
    }
    entry->PrepareBlockLevels(++entrySerial);
    entry->lastUsedFlush = flushCount;
    *slot = std::move(entry);
    return slot->get();
  }

  // Without a texture, TEXTURE reads white: MODULATE by it selects the other
  // argument, which saves the per-pixel multiplications.
  static void FoldWhiteTexture(detail::StageRuntime& r) {
    auto fold = [](TexOp& op, uint8_t a1, uint8_t a2) {
      if (op != TexOp::Modulate) return;
      if (a1 == arg::kTexture) op = TexOp::SelectArg2;
      else if (a2 == arg::kTexture) op = TexOp::SelectArg1;
    };
    fold(r.colorOp, r.colorArg1, r.colorArg2);
    fold(r.alphaOp, r.alphaArg1, r.alphaArg2);
  }

  // What an untextured first stage makes of the diffuse colour, where that is
  // simply the diffuse colour; CURRENT is the diffuse colour there.
  static detail::StageRuntime::Passes PassesOfUntexturedFirstStage(const detail::StageRuntime& r) {
    using Passes = detail::StageRuntime::Passes;
    auto selected = [](TexOp op, uint8_t a1, uint8_t a2, uint8_t& out) {
      if (op != TexOp::SelectArg1 && op != TexOp::SelectArg2) return false;
      out = op == TexOp::SelectArg1 ? a1 : a2;
      return true;
    };
    auto isDiffuse = [](uint8_t a) { return a == arg::kDiffuse || a == arg::kCurrent; };
    uint8_t color = 0, alpha = 0;
    if (!selected(r.colorOp, r.colorArg1, r.colorArg2, color) || !isDiffuse(color)) return Passes::Nothing;
    // A disabled alpha operation leaves CURRENT's alpha, which in the first stage is the diffuse
    // alpha.
    if (r.alphaOp == TexOp::Disable) return Passes::Diffuse;
    if (!selected(r.alphaOp, r.alphaArg1, r.alphaArg2, alpha)) return Passes::Nothing;
    if (isDiffuse(alpha)) return Passes::Diffuse;
    // TEXTURE without a texture reads as (1,1,1,1).
    return alpha == arg::kTexture ? Passes::DiffuseOpaque : Passes::Nothing;
  }

  TargetFacts Facts() const {
    return {frame.target.pixels != nullptr, frame.target.width, frame.target.height, frame.target.format,
            frame.hasDepth, frame.depth.format};
  }

  // A row must hold width pixels: 640 pixels at 2 bytes need a pitch of at least 1280. The
  // separate test for a positive pitch matters because a negative one turns into a huge unsigned
  // number and would pass the comparison.
  bool ValidTarget(const RenderTarget& t) const {
    uint32_t bpp = (t.format == PixelFormat::R5G6B5 || t.format == PixelFormat::X1R5G5B5) ? 2 : 4;
    return t.pixels && t.width > 0 && t.height > 0 && t.width <= 16384 && t.height <= 16384 &&
           static_cast<uint64_t>(t.pitch) >= static_cast<uint64_t>(t.width) * bpp && t.pitch > 0;
  }

  void BuildDrawState(const State& s, const PreparedDraw& prep, detail::DrawState& d) {
    d.zTest = prep.depthTest;
    d.zWrite = prep.depthWrite;
    d.zFunc = s.zFunc;
    d.blend = s.alphaBlend;
    d.srcBlend = s.srcBlend;
    d.dstBlend = s.dstBlend;
    d.alphaTest = s.alphaTest;
    d.alphaFunc = s.alphaFunc;
    d.alphaRef = s.alphaRef;
    d.specular = s.specularEnable;
    d.dither = prep.dither;
    d.textureFactor = s.textureFactor;
    d.stageCount = prep.stageCount;
    for (int i = 0; i < prep.stageCount; ++i) {
      const StageState& st = s.stages[i];
      const StageFacts& facts = prep.stages[i];
      detail::StageRuntime& r = d.stages[i];
      r.colorOp = st.colorOp;
      r.alphaOp = st.alphaOp;
      r.colorArg1 = st.colorArg1;
      r.colorArg2 = st.colorArg2;
      r.alphaArg1 = st.alphaArg1;
      r.alphaArg2 = st.alphaArg2;
      r.texture = facts.samples ? Entry(*st.texture) : nullptr;
      if (!r.texture) FoldWhiteTexture(r);
      r.addressU = st.addressU;
      r.addressV = st.addressV;
      r.borderColor = st.borderColor;
      r.magFilter = st.magFilter;
      r.minFilter = st.minFilter;
      r.mipFilter = st.mipFilter;
      r.lodBias = st.mipLodBias;
      r.lodScale = facts.lodScale;
      r.maxLevel = facts.lastLevel;
      r.minLevel = facts.firstLevel;
      r.width0 = r.texture ? static_cast<float>(std::max(1u, r.texture->desc.levels[0].width)) : 1;
      r.height0 = r.texture ? static_cast<float>(std::max(1u, r.texture->desc.levels[0].height)) : 1;
      r.needsLod = facts.needsLod;
      auto isDiffuse = [&](uint8_t a) { return a == arg::kDiffuse || (i == 0 && a == arg::kCurrent); };
      auto modulates = [&](TexOp op, uint8_t a1, uint8_t a2) {
        return op == TexOp::Modulate && ((a1 == arg::kTexture && isDiffuse(a2)) || (a2 == arg::kTexture && isDiffuse(a1)));
      };
      auto selects = [](TexOp op, uint8_t a1, uint8_t a2, uint8_t wanted) {
        return (op == TexOp::SelectArg1 && a1 == wanted) || (op == TexOp::SelectArg2 && a2 == wanted);
      };
      const bool alphaTextureOnly = selects(st.alphaOp, st.alphaArg1, st.alphaArg2, arg::kTexture);
      const bool alphaTexture = alphaTextureOnly || modulates(st.alphaOp, st.alphaArg1, st.alphaArg2);
      r.modulatesDiffuse = modulates(st.colorOp, st.colorArg1, st.colorArg2) && alphaTexture;
      const bool alphaDiffuse = i == 0 && (st.alphaOp == TexOp::Disable ||
                                           selects(st.alphaOp, st.alphaArg1, st.alphaArg2, arg::kDiffuse) ||
                                           selects(st.alphaOp, st.alphaArg1, st.alphaArg2, arg::kCurrent));
      r.selectsTexture = i == 0 && selects(st.colorOp, st.colorArg1, st.colorArg2, arg::kTexture) &&
                         (alphaDiffuse || alphaTextureOnly);
      r.keepsDiffuseAlpha = r.selectsTexture && !alphaTextureOnly;
      r.passes = i == 0 && !r.texture ? PassesOfUntexturedFirstStage(r) : detail::StageRuntime::Passes::Nothing;
    }
    auto readsSpecular = [](uint8_t a) { return (a & arg::kSourceMask) == arg::kSpecular; };
    d.stagesReadSpecular = false;
    d.attrMask = 0xFu << detail::kAttrDiffuse;
    for (int i = 0; i < d.stageCount; ++i) {
      const StageState& st = s.stages[i];
      if (readsSpecular(st.colorArg1) || readsSpecular(st.colorArg2) || readsSpecular(st.alphaArg1) ||
          readsSpecular(st.alphaArg2))
        d.stagesReadSpecular = true;
      if (d.stages[i].texture) d.attrMask |= 3u << (detail::kAttrTex + 2 * i);
    }
    d.usesSpecular = d.specular || d.stagesReadSpecular;
    if (d.usesSpecular) d.attrMask |= 7u << detail::kAttrSpecular;
  }
};

Renderer::Renderer(unsigned threads) : impl_(std::make_unique<Impl>(threads)) {}
// Commands still recorded are drawn here, while the workers are alive; impl_ is destroyed after
// this body.
Renderer::~Renderer() { Flush(); }

unsigned Renderer::ThreadCount() const { return static_cast<unsigned>(impl_->workers.size() + 1); }

TextureMemory Renderer::TextureMemoryInUse() const {
  const Impl& m = *impl_;
  TextureMemory t;
  for (const auto& [id, entry] : m.cache) t.decodedBytes += entry->bytes;
  for (const auto& entry : m.transient) t.decodedBytes += entry->bytes;
  for (const auto& c : m.blockCaches) {
    t.blockCacheBytes += sizeof *c;
    t.blocksDecoded += c->fills;
  }
  return t;
}

// Arguments are checked before anything changes, so a failed call keeps the old target. Setting
// the same buffers again does not flush, and recording simply goes on.
Result Renderer::SetTarget(const RenderTarget& target, const DepthBuffer* depth) {
  Impl& m = *impl_;
  if (!m.ValidTarget(target)) return Result::InvalidArgument;
  if (depth) {
    uint32_t bpp = depth->format == DepthFormat::D16 ? 2 : 4;
    if (!depth->pixels || depth->width < target.width || depth->height < target.height ||
        depth->pitch <= 0 || static_cast<uint64_t>(depth->pitch) < static_cast<uint64_t>(target.width) * bpp)
      return Result::InvalidArgument;
  }
  detail::Frame& f = m.frame;
  bool same = f.target.pixels == target.pixels && f.target.width == target.width &&
              f.target.height == target.height && f.target.pitch == target.pitch &&
              f.target.format == target.format && f.hasDepth == (depth != nullptr) &&
              (!depth || (f.depth.pixels == depth->pixels && f.depth.pitch == depth->pitch &&
                          f.depth.format == depth->format));
  if (same) return Result::Ok;
  // Recorded commands belong to the old buffers and the old tile grid, so they must be drawn
  // before either is replaced. This also leaves the bins empty for the resize.
  m.Flush();
  f.target = target;
  f.hasDepth = depth != nullptr;
  f.depth = depth ? *depth : DepthBuffer{};
  // Rounds up so that a partial tile is covered: a width of 800 gives 13 columns.
  f.tilesX = static_cast<int>((target.width + detail::kTileSize - 1) >> detail::kTileShift);
  f.tilesY = static_cast<int>((target.height + detail::kTileSize - 1) >> detail::kTileShift);
  f.bins.resize(static_cast<size_t>(f.tilesX) * f.tilesY);
  return Result::Ok;
}

Result Renderer::Clear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, uint32_t color,
                       float z, uint32_t stencil) {
  Impl& m = *impl_;
  detail::Frame& f = m.frame;
  Scissor area;
  bool clears;
  Result checked = PrepareClear(x0, y0, x1, y1, flags, m.Facts(), &area, &clears);
  if (checked != Result::Ok || !clears) return checked;
  x0 = area.x0, y0 = area.y0, x1 = area.x1, y1 = area.y1;
  detail::ClearCommand c{};
  c.x0 = x0;
  c.y0 = y0;
  c.x1 = x1;
  c.y1 = y1;
  c.flags = flags;
  c.color = detail::PackColor(f.target.format, color);
  float zc = std::isnan(z) ? 1.0f : std::clamp(z, 0.0f, 1.0f);
  switch (f.depth.format) {
    case DepthFormat::D16:
      c.depth = static_cast<uint32_t>(zc * 65535.0f + 0.5f);
      c.depthMask = 0xFFFF;
      break;
    case DepthFormat::D24S8:
      c.depth = (std::min(static_cast<uint32_t>(zc * 16777215.0f + 0.5f), 0xFFFFFFu) << 8) | (stencil & 0xFF);
      c.depthMask = ((flags & kClearZ) ? 0xFFFFFF00u : 0) | ((flags & kClearStencil) ? 0xFFu : 0);
      break;
    case DepthFormat::D32:
      c.depth = static_cast<uint32_t>(static_cast<double>(zc) * 4294967295.0 + 0.5);
      c.depthMask = 0xFFFFFFFFu;
      break;
  }
  if (!(flags & kClearZ) && f.depth.format != DepthFormat::D24S8) c.depthMask = 0;
  uint32_t index = static_cast<uint32_t>(f.clears.size());
  f.clears.push_back(c);
  if (m.split)
    m.split->AddClear(index);
  else
    detail::BinClear(c, index, f, 0, f.tilesY);
  m.pending = true;
  return Result::Ok;
}

Result Renderer::Draw(const State& state, Primitive primitive, const VertexLayout& layout,
                      const void* vertices, uint32_t vertexCount, const uint16_t* indices,
                      uint32_t indexCount) {
  Impl& m = *impl_;
  detail::Frame& f = m.frame;
  PreparedDraw& prep = m.prepared;
  Result checked =
      PrepareDraw(state, primitive, layout, vertices, vertexCount, indices, indexCount, m.Facts(), &prep);
  if (checked != Result::Ok || prep.drawsNothing) return checked;

  uint32_t drawIndex = static_cast<uint32_t>(f.draws.size());
  detail::DrawState& d = f.draws.emplace_back();
  m.BuildDrawState(state, prep, d);
  d.discardOutsideZ = layout.pretransformed;
  if (m.split) {
    m.split->AddDraw(state, primitive, layout, vertices, vertexCount, indices, prep, drawIndex, d.attrMask);
    m.pending = true;
    if (m.split->Full())
      m.Flush();
    else
      m.OfferRecordedDraws();
    return Result::Ok;
  }
  const size_t trianglesBefore = f.triangles.size();
  detail::DrawGeometry& constants = m.drawGeometry;
  constants.From(state, layout, prep, d.attrMask);
  m.geometry.Begin(constants);
  m.geometry.ProcessVertices(static_cast<const uint8_t*>(vertices), vertexCount);
  m.geometry.Assemble(primitive, indices, prep.count, drawIndex, f.triangles);
  if (f.triangles.size() == trianglesBefore) {
    f.draws.pop_back();
    return Result::Ok;
  }
  for (size_t i = trianglesBefore; i < f.triangles.size(); ++i)
    detail::BinTriangle(f.triangles[i], static_cast<uint32_t>(i), f, 0, f.tilesY);
  m.pending = true;
  // Bound the memory of one frame: very long frames are drawn in parts.
  if (f.triangles.size() > (1u << 20)) m.Flush();
  return Result::Ok;
}

void Renderer::Flush() { impl_->Flush(); }

void Renderer::ForgetTexture(uint64_t contentId) {
  Impl& m = *impl_;
  auto found = m.cache.find(contentId);
  if (found == m.cache.end()) return;
  // Recorded draws may still point at the entry, so they are drawn first. The flush trims the
  // cache and may already have erased it, which makes the iterator unusable; hence the erase by
  // id, which does nothing if the entry is gone.
  m.Flush();
  m.cache.erase(contentId);
}

}  // namespace zg::raster

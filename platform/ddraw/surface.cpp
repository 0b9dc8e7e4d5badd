/*
 * Implements the surface object: pooled pixel blocks at the bottom, shared copy-on-write memory
 * over them, and the DirectDraw calls on top. Calls that expose or move pixels check for loss and
 * busy state, flush pending rendering, and take a private block before anything is written.
 * Changes made outside the renderer end in ContentChanged, which retires the content id under
 * which renderers cache texels. A root owns its implicit members, and a flip moves memory between
 * the surfaces of a chain while the surface objects keep their roles.
 */
#include "platform/ddraw/surface.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/ddraw/clipper_palette.h"
#include "platform/ddraw/pending_rendering.h"
#include "platform/faults.h"
#include "platform/gdi/canvas.h"

namespace zg::ddraw {

// ---------------------------------------------------------------------------
// Pixel memory

namespace {
// From this size on, blocks are mapped from the system. Under the address
// sanitizer every block comes from the heap instead, so that a read or write
// of a freed block (one a surface no longer shares, say) is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMappedBlockBytes = SIZE_MAX;
#else
constexpr size_t kMappedBlockBytes = 64 * 1024;
#endif
constexpr std::align_val_t kBlockAlignment{64};

// Freed mapped blocks kept for reuse, by size. A texture set is loaded again
// at every view change; its blocks come back from here instead of as fresh
// pages. Bounded, so freeing much leaves little behind. A worker thread
// clears kept blocks in the background, so that a block taken again is
// usually zero already and the thread that takes it (loading textures, say)
// does not clear it on its own core.
class MappedBlocks {
public:
    static MappedBlocks& Get() {
        static MappedBlocks* blocks = new MappedBlocks;  // outlives every surface and the worker
        return *blocks;
    }

    struct Kept {
        void* p = nullptr;  // null: none of that size
        bool zero = false;  // cleared already
    };

    // A kept block of exactly `bytes`, cleared ones first. When the only
    // one of that size is being cleared, waits the moment that takes rather
    // than mapping fresh pages, which cost far more.
    Kept Take(size_t bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            for (auto* kept : {&zeroed_, &dirty_}) {
                auto found = kept->find(bytes);
                if (found == kept->end()) continue;
                Kept taken{found->second, kept == &zeroed_};
                kept->erase(found);
                keptBytes_ -= bytes;
                return taken;
            }
            // clearing_ is 0 when the worker is idle, and no caller asks for 0 bytes, so an idle
            // worker means an immediate miss. After a wait both maps are searched again, because
            // another thread may have taken the cleared block first.
            if (clearing_ != bytes) return {};
            cleared_.wait(lock);
        }
    }

    void Give(void* p, size_t bytes) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The bound covers dirty blocks, cleared blocks and the one being cleared, since
            // keptBytes_ drops only when Take hands a block out. A block that would exceed it is
            // unmapped below, after the lock has been released.
            if (keptBytes_ + bytes <= kKeepBytes) {
                dirty_.emplace(bytes, p);
                keptBytes_ += bytes;
                StartWorker();
                work_.notify_one();
                return;
            }
        }
        munmap(p, bytes);
    }

private:
    // Called with the mutex held. Without a thread, blocks stay dirty and
    // are cleared when used.
    void StartWorker() {
        // The flag is set only once the thread exists, so a failed start is tried again at the
        // next Give.
        if (workerStarted_) return;
        try {
            std::thread([this] { ClearKeptBlocks(); }).detach();
            workerStarted_ = true;
        } catch (const std::system_error&) {
        }
    }

    void ClearKeptBlocks() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // The predicate looks at the map itself, so a block given before this thread first
            // waits is still noticed.
            work_.wait(lock, [this] { return !dirty_.empty(); });
            auto first = dirty_.begin();
            const size_t bytes = first->first;
            void* p = first->second;
            dirty_.erase(first);
            clearing_ = bytes;  // still counted as kept
            // The block is in neither map while it is cleared, so no one else can reach it and the
            // lock need not be held for the memset. Only clearing_ tells Take that a block of this
            // size is about to return.
            lock.unlock();
            std::memset(p, 0, bytes);
            lock.lock();
            clearing_ = 0;
            zeroed_.emplace(bytes, p);
            cleared_.notify_all();
        }
    }

    static constexpr size_t kKeepBytes = 64u * 1024 * 1024;
    std::mutex mutex_;
    std::condition_variable work_, cleared_;
    std::multimap<size_t, void*> dirty_, zeroed_;
    size_t keptBytes_ = 0;
    size_t clearing_ = 0;  // the size of the block the worker is clearing, 0 for none
    bool workerStarted_ = false;
};

// Rounds up to whole pages, which also makes nearby sizes interchangeable in the pool. With
// 4096-byte pages, 70000 and 73000 bytes both become 73728 (18 pages).
size_t WholePages(size_t bytes) {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}
}  // namespace

PixelBlock::PixelBlock(size_t bytes) : size_(bytes) {
    if (bytes >= kMappedBlockBytes) {
        const size_t whole = WholePages(bytes);
        const MappedBlocks::Kept kept = MappedBlocks::Get().Take(whole);
        void* p = kept.p;
        // A kept block has been used before, so it counts as touched from the start and returns to
        // the pool even if this owner never reads it. It is stale only if the worker had not
        // cleared it yet.
        touched_ = p != nullptr;
        stale_ = p != nullptr && !kept.zero;
        if (!p) {
            p = mmap(nullptr, whole, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
        }
        data_ = static_cast<uint8_t*>(p);
        mapped_ = whole;
        return;
    }
    // Heap blocks are zeroed at once and never become stale. A failed allocation throws
    // std::bad_alloc, just as the mapping path does.
    data_ = static_cast<uint8_t*>(::operator new(bytes, kBlockAlignment));
    std::memset(data_, 0, bytes);
}

PixelBlock::~PixelBlock() {
    // A fresh mapping never handed out holds no memory yet: not worth keeping.
    if (mapped_ && !touched_)
        munmap(data_, mapped_);
    else if (mapped_)
        MappedBlocks::Get().Give(data_, mapped_);
    else
        ::operator delete(data_, kBlockAlignment);
}

// Clears size_ bytes and not the page-rounded tail. That is enough, because Give files every
// returned block as dirty, so the tail is never taken for zero by the next owner. It is const
// because even a first read may have to clear.
void PixelBlock::Clear() const {
    std::memset(data_, 0, size_);
    stale_ = false;
}

// The new block is complete before block_ is assigned, so on failure the old pixels stay. Other
// surfaces sharing the old block keep it either way.
bool PixelMemory::Allocate(size_t bytes) {
    try {
        block_ = std::make_shared<PixelBlock>(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

uint8_t* PixelMemory::Writable() {
    if (!block_) return nullptr;
    if (block_.use_count() > 1) {
        try {
            auto own = std::make_shared<PixelBlock>(block_->Size());
            // Every byte is overwritten, so the new block skips its clearing, while Data() on the
            // source clears that one first if it is still stale. If the allocation throws, block_
            // still points at the shared block and nothing has changed.
            std::memcpy(own->DataToOverwrite(), block_->Data(), block_->Size());
            block_ = std::move(own);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return block_->Data();
}

bool PixelMemory::Clear() {
    if (!block_) return true;
    // A shared block must not be zeroed in place, since the other surfaces would lose their pixels
    // too.
    if (block_.use_count() > 1) return Allocate(block_->Size());
    std::memset(block_->Data(), 0, block_->Size());
    return true;
}

// ---------------------------------------------------------------------------
// Surface

Surface::Surface(std::shared_ptr<DisplayContext> context, const Shape& shape, ULONG initialReferences)
    : context_(std::move(context)),
      shape_(shape),
      references_(initialReferences),
      memory_(std::make_shared<PixelMemory>()) {
    pitch_ = ddraw::Pitch(shape_.info, shape_.width);
    // The loss check runs before the epoch is read, so a loss that happened earlier but is only
    // noticed now does not make this new surface start out lost.
    context_->CheckLoss();
    epoch_ = context_->lossEpoch;
    static std::atomic<uint64_t> serials{0};
    serial_ = ++serials;
}

Surface::~Surface() = default;

// The serial in the high bits, the version in the low 40 bits.
uint64_t Surface::ContentId() const {
    const Surface& owner = root_ ? *root_ : *this;
    return (owner.serial_ << 40) | (owner.contentVersion_ & ((uint64_t{1} << 40) - 1));
}

void Surface::ContentChanged() {
    // The old id has to be dropped before the version moves on, because ContentId() would
    // afterwards name the new content and the stale cache entries would remain.
    ForgetContentEverywhere(ContentId());
    ++ContentOwner().contentVersion_;
}

Surface* Surface::From(IDirectDrawSurface7* surface) { return dynamic_cast<Surface*>(surface); }

bool Surface::AllocateMemory() { return memory_->Allocate(LevelBytes(shape_.info, shape_.width, shape_.height)); }

uint8_t* Surface::Bits() {
    // Unshare goes first so that the content id changes along with the address. Calling Writable
    // alone would copy the block without telling the renderers.
    if (!Unshare()) throw std::bad_alloc();
    return memory_->Writable();
}

bool Surface::Unshare() {
    if (!memory_->Shared()) return true;
    if (!memory_->Writable()) return false;
    // The bytes now live elsewhere: whatever a renderer noted about the old
    // ones (their address) must not be used for the new.
    ContentChanged();
    return true;
}

// Only the block changes hands. Shape, pitch and the video memory charge stay as they are, so the
// rows line up only if both surfaces have the same format and size.
void Surface::ShareBitsFrom(const Surface& source) {
    memory_->ShareFrom(*source.memory_);
    ContentChanged();
}

// Makes the member findable through the attachment list without taking a reference. Ownership is
// separate: AdoptMember records which surfaces Destroy has to free.
void Surface::AttachImplicit(Surface* member) { attached_.push_back({member, true}); }

void Surface::AdoptMember(Surface* member) {
    member->root_ = this;
    members_.push_back(member);
}

// ---------------------------------------------------------------------------
// Lifetime

HRESULT Surface::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IDirectDrawSurface7) {
        AddRef();
        *out = static_cast<IDirectDrawSurface7*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG Surface::AddRef() { return ++references_; }

ULONG Surface::Release() {
    if (references_ == 0) return 0;  // an implicit member released once too often
    ULONG left = --references_;
    // A member reaching zero is kept, since its root still points to it and frees it later. Once
    // Destroy has cut a member loose, root_ is null and its own last Release ends here as well.
    // The count is returned from a local because the object may be gone.
    if (left == 0 && root_ == nullptr) Destroy();
    return left;
}

void Surface::DetachExplicit() {
    std::vector<Attachment> attached;
    // The list is emptied before any Release runs, so code reached from there finds no entry for a
    // surface that may just have been freed.
    attached.swap(attached_);
    for (const Attachment& a : attached)
        if (!a.implicit) a.surface->Release();
}

// Drops everything held outside the object, and clears each field so that a second call does
// nothing. The device context goes while the pixels it draws into still exist.
void Surface::ReleaseResources() {
    DetachExplicit();
    if (dc_) gdi::DestroyCanvasDC(dc_);
    dc_ = nullptr;
    if (clipper_) clipper_->Release();
    if (palette_) palette_->Release();
    clipper_ = nullptr;
    palette_ = nullptr;
    if (charged_) context_->Memory().Free(charged_);
    charged_ = 0;
    if (context_->flipChainFront == this) context_->flipChainFront = nullptr;
}

// Frees a root (with every member nobody else holds) or a lone surface.
void Surface::Destroy() {
    // Draws still in flight may read this memory (as a texture) or write it.
    FlushPendingRendering();
    ForgetContentEverywhere(ContentId());
    std::vector<Surface*> members;
    members.swap(members_);
    // All links between members are cut before any member is deleted. Levels and faces point at
    // each other without references, so a member that survives because someone holds it would
    // otherwise keep pointers to freed ones. Surfaces attached by hand stay attached to it.
    for (Surface* m : members) {
        m->root_ = nullptr;
        m->nextLevel_ = nullptr;
        m->chain_.clear();
        m->attached_.erase(std::remove_if(m->attached_.begin(), m->attached_.end(),
                                          [](const Attachment& a) { return a.implicit; }),
                           m->attached_.end());
    }
    attached_.erase(std::remove_if(attached_.begin(), attached_.end(), [](const Attachment& a) { return a.implicit; }),
                    attached_.end());
    chain_.clear();
    gdiMemory_.reset();
    nextLevel_ = nullptr;
    for (Surface* m : members) {
        if (m->references_ > 0) continue;  // still held: freed at its own last Release
        m->ReleaseResources();
        delete m;
    }
    ReleaseResources();
    delete this;
}

// ---------------------------------------------------------------------------
// Attachments

HRESULT Surface::AddAttachedSurface(IDirectDrawSurface7* surface) {
    if (ShouldFail("IDirectDrawSurface7::AddAttachedSurface")) return DDERR_GENERIC;
    Surface* other = From(surface);
    if (!other) return DDERR_INVALIDPARAMS;
    // Members of a complex surface cannot be attached again, because their lifetime follows their
    // root and not the reference taken below.
    if (other == this || other->root_ || other->context_->driver != context_->driver)
        return DDERR_CANNOTATTACHSURFACE;
    // Only Z buffers are attached by hand, to a surface that is not one.
    bool isZ = (other->shape_.caps.dwCaps & DDSCAPS_ZBUFFER) != 0;
    if (!isZ || (shape_.caps.dwCaps & DDSCAPS_ZBUFFER)) return DDERR_CANNOTATTACHSURFACE;
    // Refuses the same surface twice and also any second Z buffer, so AttachedZBuffer has at most
    // one hand-attached candidate to find.
    for (const Attachment& a : attached_)
        if (a.surface == other || (a.surface->shape_.caps.dwCaps & DDSCAPS_ZBUFFER))
            return DDERR_SURFACEALREADYATTACHED;
    if (other->shape_.width != shape_.width || other->shape_.height != shape_.height)
        return DDERR_CANNOTATTACHSURFACE;
    // The attachment holds its own reference, given back by DeleteAttachedSurface or when this
    // surface is released.
    other->AddRef();
    attached_.push_back({other, false});
    return DD_OK;
}

HRESULT Surface::DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7* surface) {
    if (ShouldFail("IDirectDrawSurface7::DeleteAttachedSurface")) return DDERR_GENERIC;
    if (flags != 0) return DDERR_INVALIDPARAMS;
    if (!surface) {  // every surface attached by hand
        std::vector<Attachment> keep;
        std::vector<Surface*> release;
        for (const Attachment& a : attached_) {
            if (a.implicit)
                keep.push_back(a);
            else
                release.push_back(a.surface);
        }
        // The remaining list is in place before the first Release, which may destroy the surface
        // it is called on.
        attached_.swap(keep);
        for (Surface* s : release) s->Release();
        return DD_OK;
    }
    Surface* other = From(surface);
    for (auto it = attached_.begin(); it != attached_.end(); ++it) {
        if (it->surface != other) continue;
        // Implicit members are part of the complex surface and carry no reference from the list,
        // so releasing one here would unbalance its count.
        if (it->implicit) return DDERR_CANNOTDETACHSURFACE;
        attached_.erase(it);
        other->Release();
        return DD_OK;
    }
    return DDERR_SURFACENOTATTACHED;
}

// Every wanted bit must be present, while extra bits do no harm. Asking for DDSCAPS_MIPMAP
// therefore matches a level that also has DDSCAPS_TEXTURE, and asking for no bits matches any
// surface. Only dwCaps and dwCaps2 are compared.
bool Surface::CapsMatch(const DDSCAPS2& wanted) const {
    return (shape_.caps.dwCaps & wanted.dwCaps) == wanted.dwCaps &&
           (shape_.caps.dwCaps2 & wanted.dwCaps2) == wanted.dwCaps2;
}

HRESULT Surface::GetAttachedSurface(LPDDSCAPS2 caps, IDirectDrawSurface7** surface) {
    if (ShouldFail("IDirectDrawSurface7::GetAttachedSurface")) return DDERR_GENERIC;
    if (!caps || !surface) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    for (const Attachment& a : attached_) {
        if (!a.surface->CapsMatch(*caps)) continue;
        // The first match in attachment order wins, and the caller owes a Release for it, even for
        // an implicit member.
        a.surface->AddRef();
        *surface = a.surface;
        return DD_OK;
    }
    return DDERR_NOTFOUND;
}

HRESULT Surface::EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK7 callback) {
    if (!callback) return DDERR_INVALIDPARAMS;
    // Works on a copy of the list, since the callback may attach or detach surfaces. Each surface
    // is passed with a reference that the callback has to release.
    std::vector<Surface*> list;
    for (const Attachment& a : attached_) list.push_back(a.surface);
    for (Surface* s : list) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        s->FillDesc(&desc);
        s->AddRef();
        if (callback(s, &desc, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
}

Surface* Surface::NextLevel() const { return nextLevel_; }

Surface* Surface::AttachedZBuffer() const {
    for (const Attachment& a : attached_)
        if (a.surface->shape_.caps.dwCaps & DDSCAPS_ZBUFFER) return a.surface;
    return nullptr;
}

const PALETTEENTRY* Surface::PaletteEntries() const {
    if (!palette_ || shape_.info.kind != FormatKind::Palette) return nullptr;
    // A palette shorter than the index range is treated as none, so an index cannot run past its
    // end: 4-bit texels need 16 entries, 8-bit texels 256.
    if (palette_->Size() < (size_t{1} << shape_.info.bitsPerPixel)) return nullptr;
    return palette_->Entries();
}

// ---------------------------------------------------------------------------
// Description, lock

void Surface::FillDesc(DDSURFACEDESC2* desc) const {
    // The caller's dwSize is saved across the wipe. Callers have to set it beforehand, as
    // GetSurfaceDesc, Lock and the enumeration do.
    DWORD size = desc->dwSize;
    std::memset(desc, 0, sizeof(*desc));
    desc->dwSize = size;
    bool compressed = shape_.info.kind == FormatKind::Dxt;
    // Pitch and linear size share storage in the structure, so exactly one of the two flags is set
    // to say which it holds.
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | (compressed ? DDSD_LINEARSIZE : DDSD_PITCH);
    desc->dwWidth = static_cast<DWORD>(shape_.width);
    desc->dwHeight = static_cast<DWORD>(shape_.height);
    if (compressed)
        desc->dwLinearSize = static_cast<DWORD>(LevelBytes(shape_.info, shape_.width, shape_.height));
    else
        desc->lPitch = static_cast<LONG>(pitch_);
    if (shape_.caps.dwCaps & DDSCAPS_MIPMAP) {
        desc->dwFlags |= DDSD_MIPMAPCOUNT;
        desc->dwMipMapCount = static_cast<DWORD>(shape_.mipLevels);
    }
    if (shape_.backBufferCount) {
        desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc->dwBackBufferCount = shape_.backBufferCount;
    }
    // Both arrays follow the slot numbers of KeySlot. Changing the order in one place only would
    // report a key under the wrong kind.
    const DWORD keyFlags[4] = {DDSD_CKDESTOVERLAY, DDSD_CKDESTBLT, DDSD_CKSRCOVERLAY, DDSD_CKSRCBLT};
    DDCOLORKEY* keyFields[4] = {&desc->ddckCKDestOverlay, &desc->ddckCKDestBlt, &desc->ddckCKSrcOverlay,
                                &desc->ddckCKSrcBlt};
    for (int i = 0; i < 4; ++i) {
        if (!(keyFlags_ & (1u << i))) continue;
        desc->dwFlags |= keyFlags[i];
        *keyFields[i] = keys_[i];
    }
    desc->ddpfPixelFormat = shape_.format;
    desc->ddsCaps = shape_.caps;
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC2 desc) {
    if (ShouldFail("IDirectDrawSurface7::GetSurfaceDesc")) return DDERR_GENERIC;
    if (!desc || !ValidDescSize(desc->dwSize)) return DDERR_INVALIDPARAMS;
    FillDesc(desc);
    return DD_OK;
}

HRESULT Surface::GetCaps(LPDDSCAPS2 caps) {
    if (!caps) return DDERR_INVALIDPARAMS;
    *caps = shape_.caps;
    return DD_OK;
}

HRESULT Surface::GetPixelFormat(LPDDPIXELFORMAT format) {
    if (!format) return DDERR_INVALIDPARAMS;
    *format = shape_.format;
    return DD_OK;
}

HRESULT Surface::CheckUsable() {
    if (LostNow()) return DDERR_SURFACELOST;
    if (Busy()) return DDERR_SURFACEBUSY;
    return DD_OK;
}

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) {
    (void)event;
    if (ShouldFail("IDirectDrawSurface7::Lock")) return DDERR_GENERIC;
    if (!desc || !ValidDescSize(desc->dwSize)) return DDERR_INVALIDPARAMS;
    if (HRESULT hr = CheckUsable(); FAILED(hr)) return hr;
    // Queued draws may still read or write these bytes, so they finish before the caller gets a
    // pointer.
    FlushPendingRendering();
    size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > shape_.width || rect->bottom > shape_.height ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return DDERR_INVALIDRECT;
        const FormatInfo& info = shape_.info;
        if (info.kind == FormatKind::Dxt) {
            // Only the top left corner must lie on a block boundary. For DXT1, with 8 bytes per
            // block, left 8 and top 4 give one pitch plus 16 bytes.
            if (rect->left % 4 || rect->top % 4) return DDERR_INVALIDRECT;
            offset = static_cast<size_t>(rect->top / 4) * pitch_ +
                     static_cast<size_t>(rect->left / 4) * dxt::BlockBytes(info.dxt);
        } else {
            size_t bitOffset = static_cast<size_t>(rect->left) * static_cast<size_t>(info.bitsPerPixel);
            // Two texels share four bytes, so an odd left edge falls back to the start of its
            // pair: left 5 gives pair 2, which is byte 8 of the row.
            if (info.kind == FormatKind::Yuv) bitOffset = static_cast<size_t>(rect->left / 2) * 32;
            // The pointer can only name whole bytes. At 4 bits per texel, left 2 is byte 1, but
            // left 3 starts in the middle of a byte and is refused.
            if (bitOffset % 8) return DDERR_INVALIDRECT;
            offset = static_cast<size_t>(rect->top) * pitch_ + bitOffset / 8;
        }
    }
    // Unless the lock is for reading only, the caller may write through the
    // pointer: a block shared with another surface is copied first.
    bool readOnly = (flags & DDLOCK_READONLY) != 0;
    if (!readOnly && !Unshare()) return DDERR_OUTOFMEMORY;
    FillDesc(desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    // Uses ReadBits so that a read-only lock leaves a shared block shared. For a writing lock the
    // block is already private at this point.
    desc->lpSurface = const_cast<uint8_t*>(ReadBits()) + offset;
    locked_ = true;
    return DD_OK;
}

HRESULT Surface::Unlock(LPRECT rect) {
    (void)rect;
    if (ShouldFail("IDirectDrawSurface7::Unlock")) return DDERR_GENERIC;
    if (!locked_) return DDERR_NOTLOCKED;
    locked_ = false;
    // The lock flags are not remembered, so a read-only lock renews the content id too.
    ContentChanged();
    return DD_OK;
}

// ---------------------------------------------------------------------------
// Loss

bool Surface::LostNow() {
    // Only surfaces placed in video memory can be lost. They are lost as long as their epoch
    // differs from the context's, until MarkRestored brings it up to date.
    if (shape_.placement != Placement::Video) return false;
    context_->CheckLoss();
    return epoch_ != context_->lossEpoch;
}

HRESULT Surface::IsLost() { return LostNow() ? DDERR_SURFACELOST : DD_OK; }

void Surface::MarkRestored() {
    ContentChanged();
    epoch_ = context_->lossEpoch;
    // The content is gone (a block shared with another surface stays with it).
    (void)memory_->Clear();
}

HRESULT Surface::Restore() {
    if (ShouldFail("IDirectDrawSurface7::Restore")) return DDERR_GENERIC;
    // A surface that is not lost keeps its pixels. Otherwise the root and its video memory members
    // are brought back together, all zeroed.
    if (!LostNow()) return DD_OK;
    if (!context_->CanRestore()) return DDERR_NOEXCLUSIVEMODE;
    FlushPendingRendering();
    MarkRestored();
    for (Surface* m : members_)
        if (m->shape_.placement == Placement::Video) m->MarkRestored();
    return DD_OK;
}

// ---------------------------------------------------------------------------
// Flip and presentation

bool Surface::OnScreen() const { return (shape_.caps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0; }

void Surface::Present() {
    if (!OnScreen()) return;
    FlushPendingRendering();
    int bpp = shape_.info.bitsPerPixel;
    // Only masked RGB at 16 or 32 bits is handed to the backend; for other formats the call
    // returns without showing anything.
    if (shape_.info.kind != FormatKind::Rgb || (bpp != 16 && bpp != 32)) return;
    PixelView view{ReadBits(),
                   shape_.width,
                   shape_.height,
                   static_cast<int>(pitch_),
                   bpp,
                   shape_.info.masks[0],
                   shape_.info.masks[1],
                   shape_.info.masks[2]};
    CurrentBackend().PresentScreen(view);
}

// Moves each buffer one place forward and the front one to the back: memories A, B, C become B, C,
// A. The chain must not be empty, and since pitch_ does not move along, its surfaces must agree in
// layout.
void Surface::RotateChain() {
    auto shown = chain_.front()->memory_;
    for (size_t i = 0; i + 1 < chain_.size(); ++i) chain_[i]->memory_ = chain_[i + 1]->memory_;
    chain_.back()->memory_ = shown;
}

HRESULT Surface::Flip(IDirectDrawSurface7* target, DWORD flags) {
    if (ShouldFail("IDirectDrawSurface7::Flip")) return DDERR_GENERIC;
    if (chain_.size() < 2) return DDERR_NOTFLIPPABLE;
    if (LostNow()) return DDERR_SURFACELOST;
    // A locked buffer or one lent to GDI has a raw pointer outside, which would belong to a
    // different surface after the rotation.
    for (Surface* s : chain_)
        if (s->Busy()) return DDERR_SURFACEBUSY;
    FlushPendingRendering();
    size_t turns = 1;
    if (target) {
        // The search starts behind the front, so the front itself is refused as a target. The
        // index found is the number of turns: back buffer 2 of A, B, C takes two and leaves C, A,
        // B.
        auto it = std::find(chain_.begin() + 1, chain_.end(), From(target));
        if (it == chain_.end()) return DDERR_INVALIDPARAMS;
        turns = static_cast<size_t>(it - chain_.begin());
    }
    if (!(flags & DDFLIP_NOVSYNC)) CurrentBackend().WaitForVerticalBlank();
    for (size_t i = 0; i < turns; ++i) RotateChain();
    Present();
    return DD_OK;
}

void Surface::FlipToGdi() {
    if (chain_.size() < 2 || memory_ == gdiMemory_) return;
    // Bounded by the chain length, since that many turns bring every buffer to the front once.
    // From B, C, A it takes two turns to get A back.
    for (size_t i = 0; i < chain_.size() && memory_ != gdiMemory_; ++i) RotateChain();
    Present();
}

HRESULT Surface::GetFlipStatus(DWORD flags) {
    (void)flags;
    return LostNow() ? DDERR_SURFACELOST : DD_OK;
}

HRESULT Surface::GetBltStatus(DWORD flags) {
    if (flags != DDGBS_CANBLT && flags != DDGBS_ISBLTDONE) return DDERR_INVALIDPARAMS;
    // Blits finish before Blt returns.
    return LostNow() ? DDERR_SURFACELOST : DD_OK;
}

// ---------------------------------------------------------------------------
// Clipper, palette, colour keys

HRESULT Surface::SetClipper(IDirectDrawClipper* clipper) {
    if (ShouldFail("IDirectDrawSurface7::SetClipper")) return DDERR_GENERIC;
    Clipper* next = nullptr;
    if (clipper) {
        next = Clipper::From(clipper);
        if (!next) return DDERR_INVALIDPARAMS;
        // The new clipper is referenced before the old one is released, so setting the one already
        // attached cannot free it. SetPalette keeps the same order.
        next->AddRef();
    }
    if (clipper_) clipper_->Release();
    clipper_ = next;
    return DD_OK;
}

HRESULT Surface::GetClipper(IDirectDrawClipper** clipper) {
    if (!clipper) return DDERR_INVALIDPARAMS;
    *clipper = clipper_;
    if (!clipper_) return DDERR_NOCLIPPERATTACHED;
    clipper_->AddRef();
    return DD_OK;
}

HRESULT Surface::SetPalette(IDirectDrawPalette* palette) {
    if (ShouldFail("IDirectDrawSurface7::SetPalette")) return DDERR_GENERIC;
    Palette* next = nullptr;
    if (palette) {
        next = Palette::From(palette);
        if (!next) return DDERR_INVALIDPARAMS;
        if (shape_.info.kind != FormatKind::Palette) return DDERR_NOTPALETTIZED;
        next->AddRef();
    }
    if (palette_) palette_->Release();
    palette_ = next;
    return DD_OK;
}

HRESULT Surface::GetPalette(IDirectDrawPalette** palette) {
    if (ShouldFail("IDirectDrawSurface7::GetPalette")) return DDERR_GENERIC;
    if (!palette) return DDERR_INVALIDPARAMS;
    *palette = palette_;
    if (!palette_) return DDERR_NOPALETTEATTACHED;
    palette_->AddRef();
    return DD_OK;
}

namespace {
// Turns a key kind into the index used for keys_ and for the bits of keyFlags_. The colour space
// flag is only a modifier and is masked out; no kind, or several at once, gives -1.
int KeySlot(DWORD flags) {
    switch (flags & ~static_cast<DWORD>(DDCKEY_COLORSPACE)) {
    case DDCKEY_DESTOVERLAY: return 0;
    case DDCKEY_DESTBLT: return 1;
    case DDCKEY_SRCOVERLAY: return 2;
    case DDCKEY_SRCBLT: return 3;
    default: return -1;
    }
}
}  // namespace

HRESULT Surface::SetColorKey(DWORD flags, LPDDCOLORKEY key) {
    int slot = KeySlot(flags);
    if (slot < 0) return DDERR_INVALIDPARAMS;
    if (!key) {
        keyFlags_ &= ~(1u << slot);
        return DD_OK;
    }
    keys_[slot] = *key;
    // Without the colour space flag the key is a single colour, so the high end is set to the low
    // one. A key of low 0x1F and high 0 is stored as 0x1F to 0x1F.
    if (!(flags & DDCKEY_COLORSPACE)) keys_[slot].dwColorSpaceHighValue = key->dwColorSpaceLowValue;
    keyFlags_ |= 1u << slot;
    return DD_OK;
}

HRESULT Surface::GetColorKey(DWORD flags, LPDDCOLORKEY key) {
    int slot = KeySlot(flags);
    if (slot < 0 || !key) return DDERR_INVALIDPARAMS;
    if (!(keyFlags_ & (1u << slot))) return DDERR_NOCOLORKEY;
    *key = keys_[slot];
    return DD_OK;
}

// ---------------------------------------------------------------------------
// GDI device contexts over RGB surfaces; the surface counts as locked
// until ReleaseDC.

HRESULT Surface::GetDC(HDC* dc) {
    if (ShouldFail("IDirectDrawSurface7::GetDC")) return DDERR_GENERIC;
    if (!dc) return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    // Tested before CheckUsable, which would report a surface already lent to GDI as merely busy.
    if (dc_) return DDERR_DCALREADYCREATED;
    if (HRESULT hr = CheckUsable(); FAILED(hr)) return hr;
    const FormatInfo& info = shape_.info;
    int bpp = info.bitsPerPixel;
    bool rgb = info.kind == FormatKind::Rgb || info.kind == FormatKind::Raw0888;
    if (!rgb || (bpp != 16 && bpp != 24 && bpp != 32)) return DDERR_CANTCREATEDC;
    FlushPendingRendering();
    // Done before Bits(), which throws when the copy fails, so that running out of memory comes
    // back as an error code.
    if (!Unshare()) return DDERR_OUTOFMEMORY;  // GDI draws into it
    gdi::Canvas canvas{Bits(), shape_.width, shape_.height, static_cast<int>(pitch_), bpp,
                       info.masks[0], info.masks[1], info.masks[2]};
    HDC made = gdi::CreateCanvasDC(canvas);
    if (!made) return DDERR_CANTCREATEDC;
    // From here on Busy() is true, which keeps Lock and Flip away from the memory the canvas
    // points into.
    dc_ = made;
    *dc = made;
    return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
    if (!dc_ || dc != dc_) return DDERR_NODC;
    gdi::DestroyCanvasDC(dc_);
    dc_ = nullptr;
    // GDI may have drawn at any time while the context was out, so the content is renewed once,
    // when it comes back.
    ContentChanged();
    return DD_OK;
}

HRESULT Surface::GetDDInterface(LPVOID* directDraw) {
    if (directDraw) *directDraw = nullptr;
    return DDERR_UNSUPPORTED;
}

}  // namespace zg::ddraw

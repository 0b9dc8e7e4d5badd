// DirectDraw surfaces: memory in a pixel format, attachments (mipmap
// levels, cube faces, back buffers, Z buffers), locks, blits, flips, loss.
//
// A complex surface (flipping chain, mipmap chain, cube map) is owned by its
// root: the members it made implicitly live as long as the root, whatever
// their own reference counts; releasing the root frees them all (a member
// still referenced elsewhere is cut loose and freed at its own last Release).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/ddraw.h"
#include "platform/ddraw/display.h"
#include "platform/ddraw/pixel_format.h"

namespace zg::ddraw {

// One run of pixel bytes, zero when first read or written, on a 64-byte
// boundary at least (so that rows whose pitch is a multiple of the cache line
// never share a line with a neighbouring tile the rasterizer draws on another
// thread). Small blocks come from the heap and are zeroed when made. Large
// ones are mapped from the system, whose fresh pages read as zero already;
// a freed large block is kept for the next one of its size (up to a bound),
// since fresh pages cost far more to fault in than to clear. Kept blocks are
// cleared by a background thread; one taken before that is cleared when
// first used, and one that Load replaces before that (the texture's own
// block) is never cleared by its user at all.
class PixelBlock {
public:
    // Throws std::bad_alloc when there is no memory.
    explicit PixelBlock(size_t bytes);
    ~PixelBlock();
    PixelBlock(const PixelBlock&) = delete;
    PixelBlock& operator=(const PixelBlock&) = delete;

    uint8_t* Data() {
        if (stale_) Clear();
        touched_ = true;
        return data_;
    }
    const uint8_t* Data() const {
        if (stale_) Clear();
        touched_ = true;
        return data_;
    }
    // For a caller about to write every byte: skips the clearing.
    uint8_t* DataToOverwrite() {
        stale_ = false;
        touched_ = true;
        return data_;
    }
    size_t Size() const { return size_; }

private:
    void Clear() const;

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;          // bytes mapped (whole pages), 0 for a heap block
    mutable bool stale_ = false;  // a reused block not cleared yet
    mutable bool touched_ = false;  // its bytes were handed out (so its pages may be in memory)
};

// A surface's pixels. Several surfaces may read one block (Load shares the
// source's block with the destination instead of copying it); whoever writes
// first takes a copy of its own, so a write never shows in another surface.
// The object itself stays with its buffer through flips, so its address names
// the buffer (the GDI buffer of a flipping chain is found that way).
class PixelMemory {
public:
    // A new zeroed block of `bytes`; false when there is no memory.
    bool Allocate(size_t bytes);
    const uint8_t* data() const { return block_ ? block_->Data() : nullptr; }
    size_t size() const { return block_ ? block_->Size() : 0; }
    // The bytes for writing: a copy of our own first when the block is
    // shared. Null when that copy cannot be made.
    uint8_t* Writable();
    // Reads `other`'s block from now on (same size expected by the caller).
    void ShareFrom(const PixelMemory& other) { block_ = other.block_; }
    bool Shared() const { return block_ && block_.use_count() > 1; }
    bool SameBlock(const PixelMemory& other) const { return block_ && block_ == other.block_; }
    // Zero again (a shared block is left to the others; this one gets a
    // fresh zeroed block).
    bool Clear();

private:
    std::shared_ptr<PixelBlock> block_;
};

class Clipper;
class Palette;

enum class Placement { System, Video, Managed };

class Surface final : public IDirectDrawSurface7 {
public:
    struct Shape {
        int width = 0;
        int height = 0;
        DDPIXELFORMAT format{};
        FormatInfo info{};
        DDSCAPS2 caps{};
        Placement placement = Placement::System;
        int mipLevels = 1;          // levels from this one down (reported as dwMipMapCount)
        DWORD backBufferCount = 0;  // front buffer of a flipping chain only
    };

    Surface(std::shared_ptr<DisplayContext> context, const Shape& shape, ULONG initialReferences);
    ~Surface() override;

    // The surface behind an interface pointer, or null for a foreign one.
    static Surface* From(IDirectDrawSurface7* surface);

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IDirectDrawSurface7
    HRESULT AddAttachedSurface(IDirectDrawSurface7* surface) override;
    HRESULT Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags, LPDDBLTFX fx) override;
    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags) override;
    HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7* surface) override;
    HRESULT EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK7 callback) override;
    HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) override;
    HRESULT GetAttachedSurface(LPDDSCAPS2 caps, IDirectDrawSurface7** surface) override;
    HRESULT GetBltStatus(DWORD flags) override;
    HRESULT GetCaps(LPDDSCAPS2 caps) override;
    HRESULT GetClipper(IDirectDrawClipper** clipper) override;
    HRESULT GetColorKey(DWORD flags, LPDDCOLORKEY key) override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT GetFlipStatus(DWORD flags) override;
    HRESULT GetPalette(IDirectDrawPalette** palette) override;
    HRESULT GetPixelFormat(LPDDPIXELFORMAT format) override;
    HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) override;
    HRESULT GetDDInterface(LPVOID* directDraw) override;
    HRESULT IsLost() override;
    HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) override;
    HRESULT ReleaseDC(HDC dc) override;
    HRESULT Restore() override;
    HRESULT SetClipper(IDirectDrawClipper* clipper) override;
    HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) override;
    HRESULT SetPalette(IDirectDrawPalette* palette) override;
    HRESULT Unlock(LPRECT rect) override;

    // --- For the platform (Direct3D, the rasterizer, tests) ---
    int Width() const { return shape_.width; }
    int Height() const { return shape_.height; }
    const DDPIXELFORMAT& PixelFormat() const { return shape_.format; }
    const FormatInfo& Info() const { return shape_.info; }
    const DDSCAPS2& Caps() const { return shape_.caps; }
    Placement Where() const { return shape_.placement; }
    int MipLevels() const { return shape_.mipLevels; }
    // The texels: Pitch() bytes from one row (of blocks, for DXT) to the next.
    // A flip exchanges the memory of the chain's buffers, so fetch these anew
    // for every use.
    // Bits() on a surface that is not const is for writing: a surface
    // sharing its block with another gets its own copy first (and on no
    // memory for it, std::bad_alloc). Read through a const surface, or
    // ReadBits(), to leave the sharing alone.
    uint8_t* Bits();
    const uint8_t* Bits() const { return memory_->data(); }
    const uint8_t* ReadBits() const { return memory_->data(); }
    size_t Pitch() const { return pitch_; }
    size_t Bytes() const { return memory_->size(); }
    // The next mipmap level, the attached Z buffer, the palette's entries.
    Surface* NextLevel() const;
    Surface* AttachedZBuffer() const;
    const PALETTEENTRY* PaletteEntries() const;
    // Lost (video memory, after focus loss in full screen or a mode change).
    bool LostNow();
    // Locked or lent to GDI: it cannot be locked, blitted or drawn into.
    bool Busy() const { return locked_ || dc_ != nullptr; }
    // The primary surface that is on the screen (windowed primary or the
    // front of a flipping chain).
    bool OnScreen() const;
    // Shows the surface through the backend (primary surfaces only).
    void Present();
    // Front of a flipping chain: flips until the GDI buffer (the memory the
    // front had when the chain was made) is on the screen.
    void FlipToGdi();
    DisplayContext& Context() const { return *context_; }
    // Makes this surface read `source`'s pixels without copying them (same
    // width, height and format); the first to write either one gets its own
    // copy. Video memory charged to this surface stays charged.
    void ShareBitsFrom(const Surface& source);
    // Whether this surface reads the same pixel block as `other`.
    bool SharesBitsWith(const Surface& other) const { return memory_->SameBlock(*other.memory_); }
    // Gives this surface a block of its own before it is written; false when
    // there is no memory for the copy.
    bool Unshare();
    // Names the current texels of the surface (with its mipmap levels): unique
    // among all surfaces, never 0, and new after every change of the memory
    // outside the renderer (Unlock, Blt into it, ReleaseDC, Load, Restore).
    uint64_t ContentId() const;
    // Records such a change (renderers drop what they decoded of the old one).
    void ContentChanged();

    // --- Used while building complex surfaces ---
    void AttachImplicit(Surface* member);
    void SetNextLevel(Surface* level) { nextLevel_ = level; }
    void SetCharge(uint64_t bytes) { charged_ = bytes; }
    void AdoptMember(Surface* member);
    void SetFlipChain(std::vector<Surface*> chain) {
        chain_ = std::move(chain);
        gdiMemory_ = memory_;
    }
    bool AllocateMemory();

private:
    struct Attachment {
        Surface* surface;
        bool implicit;  // made with the complex surface (not reference-counted)
    };

    void Destroy();
    void ReleaseResources();
    void DetachExplicit();
    bool CapsMatch(const DDSCAPS2& wanted) const;
    void FillDesc(DDSURFACEDESC2* desc) const;
    void RotateChain();
    HRESULT CheckUsable();
    void MarkRestored();
    Surface& ContentOwner() { return root_ ? *root_ : *this; }
    // Blits (surface_blt.cpp).
    HRESULT ColourFill(const RECT& dest, DWORD value);
    HRESULT CopyFrom(Surface& source, const RECT& sourceRect, const RECT& destRect, const RECT& clip);
    HRESULT DestinationRects(LPRECT requested, RECT* dest, RECT* clip);

    std::shared_ptr<DisplayContext> context_;
    Shape shape_;
    ULONG references_;
    Surface* root_ = nullptr;              // owner of an implicit member
    std::vector<Surface*> members_;        // root: every implicit member
    std::vector<Attachment> attached_;
    Surface* nextLevel_ = nullptr;         // next mipmap level (implicit member)
    std::vector<Surface*> chain_;          // front of a flipping chain: front, back1, back2...
    std::shared_ptr<PixelMemory> memory_;
    std::shared_ptr<PixelMemory> gdiMemory_;  // front of a flipping chain
    size_t pitch_ = 0;
    uint64_t charged_ = 0;                 // video memory held
    uint64_t epoch_ = 0;
    uint64_t serial_ = 0;                  // unique per surface
    uint64_t contentVersion_ = 0;          // kept by the root of a complex surface
    bool locked_ = false;
    HDC dc_ = nullptr;
    Clipper* clipper_ = nullptr;
    Palette* palette_ = nullptr;
    DDCOLORKEY keys_[4] = {};
    DWORD keyFlags_ = 0;
};

// Builds the surface (and the members of a complex one) a description asks
// for; the result holds one reference.
HRESULT CreateSurfaceTree(const std::shared_ptr<DisplayContext>& context, const DDSURFACEDESC2& desc,
                          Surface** out);

// Whether a structure's dwSize is one the platform accepts.
inline bool ValidDescSize(DWORD size) {
    return size == DDSURFACEDESC2_LEGACY_SIZE || size == sizeof(DDSURFACEDESC2);
}

}  // namespace zg::ddraw

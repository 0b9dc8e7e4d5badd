/*
 * Keeps vertices in a byte array owned by the COM object. Create checks the caller's description
 * and works out the layout before any object exists, so a constructed buffer has a valid format
 * and a nonzero count. Lock and Unlock alternate around writes, and Optimize ends locking for
 * good.
 */
#include "platform/d3d/vertex_buffer.h"

#include "platform/faults.h"

namespace zg::d3d {

namespace {
// The flags a program may pass to Create. D3DVBCAPS_OPTIMIZED is missing on purpose: only Optimize
// sets it.
constexpr DWORD kKnownCaps = D3DVBCAPS_SYSTEMMEMORY | D3DVBCAPS_WRITEONLY | D3DVBCAPS_DONOTCLIP;
}

// The count is widened before the multiplication so the size is computed in size_t. Vertices read
// as zero until written.
VertexBuffer::VertexBuffer(const D3DVERTEXBUFFERDESC& desc, const VertexLayout& layout)
    : desc_(desc), layout_(layout), data_(static_cast<size_t>(desc.dwNumVertices) * layout.stride, 0) {
    // The caller's structure may be larger than ours; the stored size describes what is really
    // kept.
    desc_.dwSize = sizeof(D3DVERTEXBUFFERDESC);
}

VertexBuffer* VertexBuffer::Create(const D3DVERTEXBUFFERDESC& desc, HRESULT* result) {
    VertexLayout layout;
    if (desc.dwSize < sizeof(D3DVERTEXBUFFERDESC) || (desc.dwCaps & ~kKnownCaps) || desc.dwNumVertices == 0 ||
        desc.dwNumVertices > D3DMAXNUMVERTICES) {
        *result = DDERR_INVALIDPARAMS;
        return nullptr;
    }
    if (!DescribeFvf(desc.dwFVF, &layout)) {
        *result = D3DERR_INVALIDVERTEXFORMAT;
        return nullptr;
    }
    *result = D3D_OK;
    return new VertexBuffer(desc, layout);
}

// Yields null for a null pointer or another implementation's object, and adds no reference.
VertexBuffer* VertexBuffer::From(IDirect3DVertexBuffer7* buffer) { return dynamic_cast<VertexBuffer*>(buffer); }

HRESULT VertexBuffer::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IDirect3DVertexBuffer7) {
        AddRef();
        *out = static_cast<IDirect3DVertexBuffer7*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG VertexBuffer::Release() {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT VertexBuffer::Lock(DWORD flags, LPVOID* data, LPDWORD size) {
    (void)flags;  // DDLOCK_WAIT, DDLOCK_WRITEONLY, ... are hints
    if (ShouldFail("IDirect3DVertexBuffer7::Lock")) return DDERR_GENERIC;
    if (!data) return DDERR_INVALIDPARAMS;
    *data = nullptr;
    if (desc_.dwCaps & D3DVBCAPS_OPTIMIZED) return D3DERR_VERTEXBUFFEROPTIMIZED;
    if (locked_) return D3DERR_VERTEXBUFFERLOCKED;
    // Locks do not nest: a second Lock fails until Unlock. The array is not resized after
    // construction, so the pointer handed out stays at the same address.
    locked_ = true;
    *data = data_.data();
    if (size) *size = static_cast<DWORD>(data_.size());
    return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
    if (ShouldFail("IDirect3DVertexBuffer7::Unlock")) return DDERR_GENERIC;
    if (!locked_) return D3DERR_VERTEXBUFFERUNLOCKFAILED;
    locked_ = false;
    return D3D_OK;
}

HRESULT VertexBuffer::GetVertexBufferDesc(LPD3DVERTEXBUFFERDESC desc) {
    // The caller must set dwSize first, since the whole structure is copied into its memory.
    if (!desc || desc->dwSize < sizeof(D3DVERTEXBUFFERDESC)) return DDERR_INVALIDPARAMS;
    *desc = desc_;
    return D3D_OK;
}

HRESULT VertexBuffer::Optimize(IDirect3DDevice7* device, DWORD flags) {
    if (!device || flags != 0) return DDERR_INVALIDPARAMS;
    if (locked_) return D3DERR_VERTEXBUFFERLOCKED;
    // The vertices stay as they are; an optimised buffer can no longer be locked.
    desc_.dwCaps |= D3DVBCAPS_OPTIMIZED;
    return D3D_OK;
}

}  // namespace zg::d3d

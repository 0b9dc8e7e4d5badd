// Vertex buffers: vertices of one format in memory, written between Lock and
// Unlock and drawn with DrawPrimitiveVB.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d.h"
#include "platform/d3d/fvf.h"

namespace zg::d3d {

class VertexBuffer final : public IDirect3DVertexBuffer7 {
public:
    // Validates the description; null result with the error in *result.
    static VertexBuffer* Create(const D3DVERTEXBUFFERDESC& desc, HRESULT* result);
    static VertexBuffer* From(IDirect3DVertexBuffer7* buffer);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;
    HRESULT Lock(DWORD flags, LPVOID* data, LPDWORD size) override;
    HRESULT Unlock() override;
    HRESULT GetVertexBufferDesc(LPD3DVERTEXBUFFERDESC desc) override;
    HRESULT Optimize(IDirect3DDevice7* device, DWORD flags) override;

    // For drawing.
    const VertexLayout& Layout() const { return layout_; }
    DWORD VertexCount() const { return desc_.dwNumVertices; }
    const uint8_t* Data() const { return data_.data(); }
    bool Locked() const { return locked_; }

private:
    VertexBuffer(const D3DVERTEXBUFFERDESC& desc, const VertexLayout& layout);

    ULONG references_ = 1;
    D3DVERTEXBUFFERDESC desc_;
    VertexLayout layout_;
    std::vector<uint8_t> data_;
    bool locked_ = false;
};

}  // namespace zg::d3d

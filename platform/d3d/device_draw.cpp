// The draw calls: they check the scene, the primitive and the vertices.
// Drawing itself is the renderer's (platform/raster), which reads the
// device through Device::State(), RenderTarget(), ZBuffer() and Texture().
#include "platform/d3d/device.h"
#include "platform/d3d/fvf.h"
#include "platform/d3d/vertex_buffer.h"
#include "platform/faults.h"

namespace zg::d3d {

// The first failing check decides the error, so a call outside a scene gets the scene error
// whatever else is wrong. The primitive types run from D3DPT_POINTLIST (1) to D3DPT_TRIANGLEFAN
// (6), so 0 and 7 are both refused. A lost surface is reported before a busy one, and the Z buffer
// counts as much as the target.
HRESULT Device::CheckDraw(D3DPRIMITIVETYPE type, DWORD vertexCount) {
    if (!state_.inScene) return D3DERR_SCENE_NOT_IN_SCENE;
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDPRIMITIVETYPE;
    if (vertexCount == 0 || vertexCount > D3DMAXNUMVERTICES) return DDERR_INVALIDPARAMS;
    if (target_->LostNow() || (zBuffer_ && zBuffer_->LostNow())) return DDERR_SURFACELOST;
    if (target_->Busy() || (zBuffer_ && zBuffer_->Busy())) return DDERR_SURFACEBUSY;
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount, DWORD flags) {
    (void)flags;
    if (ShouldFail("IDirect3DDevice7::DrawPrimitive")) return DDERR_GENERIC;
    VertexLayout layout;
    // The vertex format is judged before the pointer and the scene, so a bad FVF hides those
    // errors.
    if (!DescribeFvf(fvf, &layout)) return D3DERR_INVALIDVERTEXFORMAT;
    if (!vertices) return DDERR_INVALIDPARAMS;
    return CheckDraw(type, vertexCount);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                                     LPWORD indices, DWORD indexCount, DWORD flags) {
    (void)flags;
    if (ShouldFail("IDirect3DDevice7::DrawIndexedPrimitive")) return DDERR_GENERIC;
    VertexLayout layout;
    if (!DescribeFvf(fvf, &layout)) return D3DERR_INVALIDVERTEXFORMAT;
    if (!vertices || !indices || indexCount == 0) return DDERR_INVALIDPARAMS;
    // Runs before the indices are read, so vertexCount is known to be in range by the loop. With 4
    // vertices the indices 0 to 3 pass and 4 is refused.
    if (HRESULT hr = CheckDraw(type, vertexCount); FAILED(hr)) return hr;
    // Every index must name one of the vertices given.
    for (DWORD i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) return DDERR_INVALIDPARAMS;
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer, DWORD startVertex,
                                DWORD vertexCount, DWORD flags) {
    (void)flags;
    if (ShouldFail("IDirect3DDevice7::DrawPrimitiveVB")) return DDERR_GENERIC;
    VertexBuffer* vb = VertexBuffer::From(buffer);
    if (!vb) return DDERR_INVALIDPARAMS;
    if (vb->Locked()) return D3DERR_VERTEXBUFFERLOCKED;
    // The sum is taken in 64 bits: start 0xFFFFFFFF plus 2 vertices would wrap to 1 in 32 bits and
    // pass. A count of 0 can pass here but is refused by CheckDraw.
    if (uint64_t{startVertex} + vertexCount > vb->VertexCount()) return DDERR_INVALIDPARAMS;
    return CheckDraw(type, vertexCount);
}

}  // namespace zg::d3d

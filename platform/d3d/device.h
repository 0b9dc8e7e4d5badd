// The Direct3D device: everything around drawing (states, transforms,
// lights, material, viewport, textures, scenes, Clear, Load) and the draw
// calls, which hand their work to the renderer (device_draw.cpp).
//
// The renderer reads the device through State() and the surface views below.
#pragma once

#include <map>
#include <memory>

#include "platform/d3d.h"
#include "platform/d3d/device_render.h"
#include "platform/d3d/direct3d.h"
#include "platform/ddraw/surface.h"

namespace zg::d3d {

constexpr int kMaxStages = 8;
constexpr int kMaxActiveLights = 8;

struct LightSlot {
    D3DLIGHT7 light{};
    bool enabled = false;
};

// Everything a draw call depends on.
struct DeviceState {
    DWORD renderStates[D3DRENDERSTATE_COUNT] = {};
    DWORD stageStates[kMaxStages][D3DTSS_COUNT] = {};
    D3DMATRIX world{}, view{}, projection{};
    D3DMATRIX textureTransforms[kMaxStages] = {};
    D3DMATRIX extraWorld[3] = {};  // WORLD1..WORLD3 (kept, not used for drawing)
    std::map<DWORD, LightSlot> lights;
    D3DMATERIAL7 material{};
    D3DVIEWPORT7 viewport{};
    // One reference each (SetTexture); null = no texture on the stage.
    ddraw::Surface* textures[kMaxStages] = {};
    bool inScene = false;
};

class Device final : public IDirect3DDevice7 {
public:
    Device(const DeviceKind& kind, IDirect3D7* direct3D, ddraw::Surface* target);
    ~Device() override;

    static Device* From(IDirect3DDevice7* device);

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;

    // IDirect3DDevice7
    HRESULT GetCaps(LPD3DDEVICEDESC7 desc) override;
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT GetDirect3D(IDirect3D7** direct3D) override;
    HRESULT SetRenderTarget(IDirectDrawSurface7* surface, DWORD flags) override;
    HRESULT GetRenderTarget(IDirectDrawSurface7** surface) override;
    HRESULT Clear(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR colour, D3DVALUE z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, LPD3DMATRIX matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, LPD3DMATRIX matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE type, LPD3DMATRIX matrix) override;
    HRESULT SetViewport(LPD3DVIEWPORT7 viewport) override;
    HRESULT GetViewport(LPD3DVIEWPORT7 viewport) override;
    HRESULT SetMaterial(LPD3DMATERIAL7 material) override;
    HRESULT GetMaterial(LPD3DMATERIAL7 material) override;
    HRESULT SetLight(DWORD index, LPD3DLIGHT7 light) override;
    HRESULT GetLight(DWORD index, LPD3DLIGHT7 light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) override;
    HRESULT GetTexture(DWORD stage, IDirectDrawSurface7** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value) override;
    HRESULT ValidateDevice(LPDWORD passes) override;
    HRESULT Load(IDirectDrawSurface7* dest, LPPOINT destPoint, IDirectDrawSurface7* source, LPRECT sourceRect,
                 DWORD flags) override;
    // device_draw.cpp
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount, DWORD flags) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                                 LPWORD indices, DWORD indexCount, DWORD flags) override;
    HRESULT DrawPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer, DWORD startVertex,
                            DWORD vertexCount, DWORD flags) override;

    // --- For the renderer ---
    const DeviceState& State() const { return state_; }
    const DeviceKind& Kind() const { return kind_; }
    // "software" or "gl": the renderer this device draws with.
    const char* RendererName() const { return renderer_->RendererName(); }
    // The surface drawn into and its Z buffer (null without one). Their
    // memory moves on Flip: read Bits()/Pitch() at each draw.
    ddraw::Surface* RenderTarget() const { return target_; }
    ddraw::Surface* ZBuffer() const { return zBuffer_; }
    // The texture on a stage (top level; NextLevel() walks its mipmaps).
    ddraw::Surface* Texture(int stage) const { return stage >= 0 && stage < kMaxStages ? state_.textures[stage] : nullptr; }

private:
    // Checks common to the draw calls: scene, primitive type, target usable.
    HRESULT CheckDraw(D3DPRIMITIVETYPE type, DWORD vertexCount) ;
    D3DMATRIX* TransformSlot(D3DTRANSFORMSTATETYPE type);
    void SetDefaultStates();
    int EnabledLights() const;

    ULONG references_ = 1;
    DeviceKind kind_;
    IDirect3D7* direct3D_;        // one reference
    ddraw::Surface* target_;      // one reference
    ddraw::Surface* zBuffer_;     // one reference, or null
    DeviceState state_;
    std::unique_ptr<DeviceRenderer> renderer_;
};

}  // namespace zg::d3d

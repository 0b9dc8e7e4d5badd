// A headless Direct3D device on a render target of a chosen size, seen
// through a device that records what the overlay hands it: every indexed
// draw with its vertices, indices, texture and blend state, and the order of
// the state changes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/lettra.h"
#include "overlay/overlay_state.h"
#include "overlay/windows.h"
#include "tests/platform/d3d/d3d_fixture.h"
#include "tests/textures/log_capture.h"
#include "tests/textures/texture_rig.h"

namespace overlaytest {

struct RecordedDraw {
    DWORD fvf = 0;
    std::vector<LettraVertex> vertices;
    std::vector<WORD> indices;
    IDirectDrawSurface7* texture = nullptr;
    DWORD alphaBlend = 0;
};

class RecordingDevice : public CapsDevice {
public:
    RecordingDevice(IDirect3DDevice7* inner, std::function<void(D3DDEVICEDESC7&)> change)
        : CapsDevice(inner, std::move(change)) {}
    HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) override {
        if (stage == 0) stageTexture = texture;
        changes.push_back("texture " + std::to_string(stage));
        return CapsDevice::SetTexture(stage, texture);
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        changes.push_back("rs " + std::to_string(state));
        return CapsDevice::SetRenderState(state, value);
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override {
        changes.push_back("tss " + std::to_string(stage) + " " + std::to_string(state));
        return CapsDevice::SetTextureStageState(stage, state, value);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count, LPWORD indices,
                                 DWORD indexCount, DWORD flags) override {
        RecordedDraw draw;
        draw.fvf = fvf;
        const auto* first = static_cast<const LettraVertex*>(vertices);
        draw.vertices.assign(first, first + count);
        draw.indices.assign(indices, indices + indexCount);
        draw.texture = stageTexture;
        GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &draw.alphaBlend);
        draws.push_back(std::move(draw));
        EXPECT_EQ(type, D3DPT_TRIANGLELIST);
        return CapsDevice::DrawIndexedPrimitive(type, fvf, vertices, count, indices, indexCount, flags);
    }

    IDirectDrawSurface7* stageTexture = nullptr;
    std::vector<RecordedDraw> draws;
    std::vector<std::string> changes;
};

// The overlay over a device of the chosen kind and size. Every test starts
// with an empty window table and the overlay released.
class OverlayTest : public zgtest::Direct3DTest {
protected:
    void SetUp() override {
        Direct3DTest::SetUp();
        KovLettraReleaseTextures();
        KovLettraDeleteAllWindows();
        LettraNextWindow = 1;
    }
    void TearDown() override {
        if (recorder) recorder->EndScene();
        KovLettraReleaseTextures();
        KovLettraDeleteAllWindows();
        LettraNextWindow = 1;
        recorder.reset();
        Direct3DTest::TearDown();
    }

    // A 32-bit target of width x height, a device of the given kind on it
    // and the recorder over it, in a scene.
    void MakeDevice(int width = 640, int height = 480, const GUID& kind = IID_IDirect3DRGBDevice,
                    std::function<void(D3DDEVICEDESC7&)> change = [](D3DDEVICEDESC7&) {}) {
        const bool software = kind == IID_IDirect3DRGBDevice;
        target = Make(width, height, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF),
                      DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE |
                          (software ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY));
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(d3d->CreateDevice(kind, target, &device), D3D_OK);
        recorder = std::make_unique<RecordingDevice>(device, std::move(change));
        ASSERT_EQ(recorder->BeginScene(), D3D_OK);
    }
    // The overlay started on the recorder.
    void StartOverlay(unsigned width = 640, unsigned height = 480) {
        ASSERT_EQ(KovLettraSetTextures(recorder.get(), dd, width, height), 1);
        recorder->draws.clear();
        recorder->changes.clear();
    }

    std::unique_ptr<RecordingDevice> recorder;
};

// The 16-bit texels of a surface, row by row.
inline std::vector<uint16_t> ReadTexels(IDirectDrawSurface7* surface) {
    std::vector<uint16_t> texels;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    if (FAILED(surface->Lock(nullptr, &desc, 0, nullptr))) return texels;
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const unsigned char*>(desc.lpSurface) +
                                                            y * desc.lPitch);
        texels.insert(texels.end(), row, row + desc.dwWidth);
    }
    surface->Unlock(nullptr);
    return texels;
}

}  // namespace overlaytest

// A Direct3D test that draws: a render target of a chosen format with a
// 16-bit Z buffer attached, an RGB device on it (culling off), textures the
// test fills texel by texel, and the target's and Z buffer's memory read and
// written through Lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/platform/d3d/d3d_fixture.h"

namespace zgtest {

class RenderTest : public Direct3DTest {
protected:
    static DDPIXELFORMAT Xrgb32() { return Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF); }
    static DDPIXELFORMAT Argb32() { return Rgb(32, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF); }

    // Replaces the target (and its Z buffer and device) with a w x h one.
    void MakeTarget(int w, int h, const DDPIXELFORMAT& format) {
        DropTarget();
        width = w;
        height = h;
        target = Make(w, h, format, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        ASSERT_NE(target, nullptr);
        zBuffer = Make(w, h, Z(16, 0xFFFF), DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
        ASSERT_NE(zBuffer, nullptr);
        ASSERT_EQ(target->AddAttachedSurface(zBuffer), DD_OK);
        NewDevice();
    }

    // A new device on the target: every state back to its default, except
    // culling, which is off so that a quad's winding does not matter.
    void NewDevice() {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
            device = nullptr;
        }
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &device), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), D3D_OK);
    }

    void ReleaseBeforeTarget() override {
        for (IDirectDrawSurface7* t : textures) EXPECT_EQ(t->Release(), 0u);
        textures.clear();
    }

    // A w x h texture of a 32-bit format holding the given texels (row by row).
    IDirectDrawSurface7* MakeTexture(int w, int h, const std::vector<uint32_t>& texels,
                                     const DDPIXELFORMAT& format = Xrgb32()) {
        IDirectDrawSurface7* t = Make(w, h, format, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        EXPECT_NE(t, nullptr);
        if (!t) return nullptr;
        textures.push_back(t);
        Fill(t, texels);
        return t;
    }

    // A w x h texture with its full mip chain, level k filled with colours[k].
    IDirectDrawSurface7* MakeMipTexture(int w, int h, const std::vector<uint32_t>& colours,
                                        const DDPIXELFORMAT& format = Xrgb32()) {
        IDirectDrawSurface7* root = Make(w, h, format,
                                         DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY);
        EXPECT_NE(root, nullptr);
        if (!root) return nullptr;
        textures.push_back(root);
        IDirectDrawSurface7* level = root;
        level->AddRef();
        for (size_t k = 0; level; ++k) {
            EXPECT_LT(k, colours.size()) << "more levels than colours";
            uint32_t colour = colours[std::min(k, colours.size() - 1)];
            FillSolid(level, colour);
            DDSCAPS2 caps{};
            caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
            IDirectDrawSurface7* next = nullptr;
            if (level->GetAttachedSurface(&caps, &next) != DD_OK) next = nullptr;
            level->Release();
            level = next;
        }
        return root;
    }

    // Writes texels (row by row) into a 32-bit surface.
    static void Fill(IDirectDrawSurface7* s, const std::vector<uint32_t>& texels) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        ASSERT_GE(texels.size(), size_t{desc.dwWidth} * desc.dwHeight);
        for (DWORD y = 0; y < desc.dwHeight; ++y)
            std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch, &texels[y * desc.dwWidth],
                        desc.dwWidth * 4);
        ASSERT_EQ(s->Unlock(nullptr), DD_OK);
    }
    static void FillSolid(IDirectDrawSurface7* s, uint32_t colour) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        ASSERT_EQ(s->GetSurfaceDesc(&desc), DD_OK);
        Fill(s, std::vector<uint32_t>(size_t{desc.dwWidth} * desc.dwHeight, colour));
    }

    // The 32-bit target's pixels row by row, masked.
    std::vector<uint32_t> Pixels(uint32_t mask = 0xFFFFFFFFu) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        std::vector<uint32_t> out;
        EXPECT_EQ(target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t p;
                std::memcpy(&p, static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * 4, 4);
                out.push_back(p & mask);
            }
        EXPECT_EQ(target->Unlock(nullptr), DD_OK);
        return out;
    }

    // The 16-bit Z buffer's values row by row.
    std::vector<uint16_t> Depths() {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        std::vector<uint16_t> out;
        EXPECT_EQ(zBuffer->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint16_t z;
                std::memcpy(&z, static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * 2, 2);
                out.push_back(z);
            }
        EXPECT_EQ(zBuffer->Unlock(nullptr), DD_OK);
        return out;
    }

    int width = 0, height = 0;
    std::vector<IDirectDrawSurface7*> textures;

private:
    void DropTarget() {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
            device = nullptr;
        }
        if (zBuffer) {
            target->DeleteAttachedSurface(0, zBuffer);
            EXPECT_EQ(zBuffer->Release(), 0u);
            zBuffer = nullptr;
        }
        if (target) {
            EXPECT_EQ(target->Release(), 0u);
            target = nullptr;
        }
    }
};

}  // namespace zgtest

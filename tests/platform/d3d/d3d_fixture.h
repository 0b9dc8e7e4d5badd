// A DirectDraw test with a Direct3D object, and the target, Z buffer and
// device a test makes on it, released in that reverse order.
#pragma once

#include "tests/platform/ddraw/ddraw_fixture.h"

namespace zgtest {

class Direct3DTest : public DirectDrawTest {
protected:
    void SetUp() override {
        DirectDrawTest::SetUp();
        Windowed();
        void* object = nullptr;
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, &object), DD_OK);
        d3d = static_cast<IDirect3D7*>(object);
    }
    void TearDown() override {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
            device = nullptr;
        }
        ReleaseBeforeTarget();
        if (zBuffer) {
            target->DeleteAttachedSurface(0, zBuffer);
            EXPECT_EQ(zBuffer->Release(), 0u);
        }
        if (target) {
            EXPECT_EQ(target->Release(), 0u);
        }
        EXPECT_EQ(d3d->Release(), 0u);
        DirectDrawTest::TearDown();
    }
    // What a test made between the device and the target (textures).
    virtual void ReleaseBeforeTarget() {}

    IDirect3D7* d3d = nullptr;
    IDirectDrawSurface7* target = nullptr;
    IDirectDrawSurface7* zBuffer = nullptr;
    IDirect3DDevice7* device = nullptr;
};

}  // namespace zgtest

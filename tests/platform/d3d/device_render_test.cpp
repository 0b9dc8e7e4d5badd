// Drawing through the device: pixels the rasterizer puts into the render
// target for textured, lit and depth-tested draws, and the ordering of the
// recorded work with locks, clears and texture changes.
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/d3d/device_render.h"
#include "tests/platform/d3d/render_fixture.h"

namespace {

// Draws small scenes through the Direct3D 7 device onto an 8 x 8 target and compares the colours
// read back with values worked out by hand. Most tests follow one path: BeginScene, Clear, a draw
// (mostly FullQuad passed to DrawQuad), EndScene, then Pixels, which reads the target. One test
// also puts CountingTee between the device and its renderer; the tee reports through the global
// `forwarded`, which that test zeroes first. Two tests call no clear or draw on the target at all
// or read it early, so the order of calls is part of what is checked.
constexpr int kSize = 8;
// The flags describe ScreenVertex to the device, which gets the vertices as a bare pointer: 16
// bytes of position and rhw, 4 of diffuse, 8 of u and v, 28 in all. Changing the struct means
// changing this too.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Matches LitVertex: position, then normal, 24 bytes. There is no vertex colour, so the lit colour
// comes from the material.
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

struct ScreenVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};

struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};

// A quad over the whole target as a strip, at depth z.
std::vector<ScreenVertex> FullQuad(float z, DWORD diffuse) {
    // Corners go top-left, top-right, bottom-left, bottom-right, the order a strip needs for its
    // two triangles to cover the square. With rhw at 1 the texture coordinates are interpolated
    // without perspective.
    float s = static_cast<float>(kSize);
    return {{0, 0, z, 1, diffuse, 0, 0}, {s, 0, z, 1, diffuse, 1, 0}, {0, s, z, 1, diffuse, 0, 1},
            {s, s, z, 1, diffuse, 1, 1}};
}

class DeviceRenderTest : public zgtest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        MakeTarget(kSize, kSize, Xrgb32());
    }

    // The target's colour bits.
    std::vector<uint32_t> Pixels() { return RenderTest::Pixels(0xFFFFFF); }

    // Call this between BeginScene and EndScene. A failed ASSERT_EQ here leaves only this helper,
    // so the calling test still runs on. The const_cast is needed because DrawPrimitive takes a
    // non-const pointer.
    void DrawQuad(const std::vector<ScreenVertex>& quad) {
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kScreenFvf, const_cast<ScreenVertex*>(quad.data()),
                                        static_cast<DWORD>(quad.size()), 0),
                  D3D_OK);
    }
};

// Each quarter of the 2x2 texture covers one quarter of the target.
std::vector<uint32_t> Quarters(const uint32_t texels[4]) {
    std::vector<uint32_t> out;
    // Integer division picks the texel: x * 2 / 8 is 0 for x 0 to 3 and 1 for 4 to 7. Pixel (5, 2)
    // gives row 0, column 1, so texels[1].
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) out.push_back(texels[(y * 2 / kSize) * 2 + x * 2 / kSize]);
    return out;
}

TEST_F(DeviceRenderTest, PointSampledTexturedQuadCoversTheTargetTexelByTexel) {
    const uint32_t texels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    IDirectDrawSurface7* texture = MakeTexture(2, 2, {texels, texels + 4});
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x404040, 1.0f, 0), D3D_OK);
    // White diffuse leaves the texel unchanged under the default MODULATE, and depth 0.5 passes
    // against the 1.0 just cleared.
    DrawQuad(FullQuad(0.5f, 0xFFFFFFFF));
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(Pixels(), Quarters(texels));
    // Direct3D 7 holds a reference to a texture while it is set on a stage; this gives it back
    // before the fixture's teardown.
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
}

TEST_F(DeviceRenderTest, LockWithinTheSceneSeesTheDrawsBeforeIt) {
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x000000, 1.0f, 0), D3D_OK);
    DrawQuad(FullQuad(0.5f, 0xFF00FF00));
    // Read before EndScene on purpose: the recorded clear and draw must already show in the locked
    // pixels.
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(kSize * kSize, 0x00FF00));
    ASSERT_EQ(device->EndScene(), D3D_OK);
}

// A wrapper around the device's renderer that counts the calls it forwards.
struct ForwardCounts {
    // Global because the tee belongs to the renderer's owner, out of the test's reach.
    int clears = 0, draws = 0, flushes = 0;
} forwarded;

// Passes each call on unchanged and returns the real renderer's result. Clear, Draw and Flush are
// counted before they are forwarded, so a call that fails still counts; the other calls pass
// uncounted.
class CountingTee final : public zg::d3d::RenderBackend {
public:
    // Takes ownership; `real` must not be null, since the methods use it without a check.
    explicit CountingTee(std::unique_ptr<zg::d3d::RenderBackend> real) : real_(std::move(real)) {}
    const char* Name() const override { return real_->Name(); }
    zg::raster::Result SetTarget(const zg::raster::RenderTarget& t, const zg::raster::DepthBuffer* d) override {
        return real_->SetTarget(t, d);
    }
    zg::raster::Result Clear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, uint32_t colour, float z,
                             uint32_t stencil) override {
        ++forwarded.clears;
        return real_->Clear(x0, y0, x1, y1, flags, colour, z, stencil);
    }
    zg::raster::Result Draw(const zg::raster::State& state, zg::raster::Primitive primitive,
                            const zg::raster::VertexLayout& layout, const void* vertices, uint32_t vertexCount,
                            const uint16_t* indices, uint32_t indexCount) override {
        ++forwarded.draws;
        return real_->Draw(state, primitive, layout, vertices, vertexCount, indices, indexCount);
    }
    void LoadTexture(const zg::raster::Texture& texture) override { real_->LoadTexture(texture); }
    void Flush() override {
        ++forwarded.flushes;
        real_->Flush();
    }
    void ForgetTexture(uint64_t contentId) override { real_->ForgetTexture(contentId); }

private:
    std::unique_ptr<zg::d3d::RenderBackend> real_;
};

std::unique_ptr<zg::d3d::RenderBackend> WrapInCountingTee(std::unique_ptr<zg::d3d::RenderBackend> made) {
    return std::make_unique<CountingTee>(std::move(made));
}

// An installed wrapper sees every clear and draw of a device made after it,
// and the frame is drawn as without it; removed, the next renderer is bare.
TEST_F(DeviceRenderTest, InstalledRendererWrapperSeesTheDrawsAndChangesNoPixel) {
    forwarded = {};
    struct Installed {  // removed again however the test ends
        Installed() { zg::d3d::SetRenderBackendWrapper(WrapInCountingTee); }
        ~Installed() { zg::d3d::SetRenderBackendWrapper(nullptr); }
    };
    // Built in place, because a temporary Installed would remove the wrapper again in its own
    // destructor. The optional allows an early removal below, while a failed ASSERT still removes
    // it on the way out.
    std::optional<Installed> installed(std::in_place);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x000000, 1.0f, 0), D3D_OK);
    DrawQuad(FullQuad(0.5f, 0xFF00FF00));
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(kSize * kSize, 0x00FF00));
    // Must come before MakeRenderBackend below, which is expected to return a renderer without the
    // tee.
    installed.reset();
    EXPECT_EQ(forwarded.clears, 1);
    EXPECT_EQ(forwarded.draws, 1);
    EXPECT_GE(forwarded.flushes, 1);  // the lock finished the work
    std::unique_ptr<zg::d3d::RenderBackend> bare = zg::d3d::MakeRenderBackend(zg::d3d::RendererChoice::Software);
    EXPECT_EQ(dynamic_cast<CountingTee*>(bare.get()), nullptr);
}

TEST_F(DeviceRenderTest, ClearBetweenDrawsKeepsItsPlaceInTheOrder) {
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    DrawQuad(FullQuad(0.5f, 0xFFFF0000));
    // Right and bottom are exclusive: columns 0 to 3, all rows.
    D3DRECT left{{0}, {0}, {kSize / 2}, {kSize}};
    // Only the left half is cleared, after the draw. Were the clear carried out first, the quad
    // would cover it and the whole target would be red.
    ASSERT_EQ(device->Clear(1, &left, D3DCLEAR_TARGET, 0x0000FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    std::vector<uint32_t> pixels = Pixels();
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            EXPECT_EQ(pixels[y * kSize + x], x < kSize / 2 ? 0x0000FFu : 0xFF0000u) << x << "," << y;
}

// The nearer quad wins whichever is drawn first.
TEST_F(DeviceRenderTest, DepthTestKeepsTheNearerOfTwoDraws) {
    struct Case {
        float firstZ, secondZ;
        uint32_t expected;
    };
    // Red is drawn first, green second. At 0.2 then 0.8 green is rejected and red stays; at 0.8
    // then 0.2 green replaces it.
    for (const Case& c : {Case{0.2f, 0.8f, 0xFF0000}, Case{0.8f, 0.2f, 0x00FF00}}) {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        DrawQuad(FullQuad(c.firstZ, 0xFFFF0000));
        DrawQuad(FullQuad(c.secondZ, 0xFF00FF00));
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(Pixels(), std::vector<uint32_t>(kSize * kSize, c.expected)) << c.firstZ;
    }
}

TEST_F(DeviceRenderTest, NewTextureContentShowsInTheNextFrame) {
    IDirectDrawSurface7* texture = MakeTexture(2, 2, std::vector<uint32_t>(4, 0xFF0000));
    uint64_t before = zg::ddraw::Surface::From(texture)->ContentId();
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    // The first pass draws the texture as made; the next two refill it while it stays set on stage
    // 0, with no new SetTexture, so a stale copy of the texels would show the previous colour.
    for (uint32_t colour : {0xFF0000u, 0x00FF00u, 0x0000FFu}) {
        if (colour != 0xFF0000u) Fill(texture, std::vector<uint32_t>(4, colour));
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        DrawQuad(FullQuad(0.5f, 0xFFFFFFFF));
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(Pixels(), std::vector<uint32_t>(kSize * kSize, colour));
    }
    EXPECT_NE(zg::ddraw::Surface::From(texture)->ContentId(), before);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
}

TEST_F(DeviceRenderTest, ContentIdsDifferBetweenSurfacesAndChangeWithBlt) {
    IDirectDrawSurface7* a = MakeTexture(2, 2, std::vector<uint32_t>(4, 0));
    IDirectDrawSurface7* b = MakeTexture(2, 2, std::vector<uint32_t>(4, 0));
    zg::ddraw::Surface& sa = *zg::ddraw::Surface::From(a);
    zg::ddraw::Surface& sb = *zg::ddraw::Surface::From(b);
    EXPECT_NE(sa.ContentId(), sb.ContentId());
    EXPECT_NE(sa.ContentId(), 0u);
    uint64_t before = sb.ContentId();
    // Both textures hold only zeros, so the copy changes no texel value. The id must change all
    // the same: it follows writes, not differences in content.
    ASSERT_EQ(b->Blt(nullptr, a, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_NE(sb.ContentId(), before);
}

// A directional light along +z on a surface facing -z gives the material's
// diffuse colour scaled by the light's; without the light the triangle is black.
TEST_F(DeviceRenderTest, TransformedTriangleIsLitByEnabledDirectionalLights) {
    D3DMATERIAL7 material{};
    material.diffuse = D3DCOLORVALUE{{1.0f}, {0.0f}, {0.0f}, {1.0f}};
    ASSERT_EQ(device->SetMaterial(&material), D3D_OK);
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dcvDiffuse = D3DCOLORVALUE{{1.0f}, {1.0f}, {1.0f}, {1.0f}};
    // The light vector is the reversed direction, (0, 0, -1), equal to the triangle's normal, so
    // N·L is 1 and red comes out at full strength.
    light.dvDirection = D3DVECTOR{{0.0f}, {0.0f}, {1.0f}};
    ASSERT_EQ(device->SetLight(0, &light), D3D_OK);
    // Covers the left-top half of the target (clip space y points up).
    LitVertex triangle[3] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}};
    struct Case {
        BOOL enabled;
        uint32_t inside;
    };
    // The blue clear tells an unlit black triangle from one that was not drawn.
    for (const Case& c : {Case{TRUE, 0xFF0000}, Case{FALSE, 0x000000}}) {
        ASSERT_EQ(device->LightEnable(0, c.enabled), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0000FF, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kLitFvf, triangle, 3, 0), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        std::vector<uint32_t> pixels = Pixels();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Skips 8 of the 64 pixels, leaving 28 inside the triangle and 28 outside.
                if (x + y == kSize - 1) continue;  // on the diagonal edge
                EXPECT_EQ(pixels[y * kSize + x], x + y < kSize - 1 ? c.inside : 0x0000FFu)
                    << x << "," << y << " light " << c.enabled;
            }
    }
}

// The indexed and vertex-buffer calls draw the same quad as the plain one.
TEST_F(DeviceRenderTest, IndexedAndVertexBufferDrawsFillTheQuad) {
    std::vector<ScreenVertex> quad = FullQuad(0.5f, 0xFF00FFFF);
    // The strip's two triangles as a list, both wound clockwise on screen; a reversed one would be
    // dropped by the default culling.
    WORD indices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kScreenFvf, quad.data(), 4, indices, 6, 0), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(kSize * kSize, 0x00FFFF));

    D3DVERTEXBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFVF = kScreenFvf;
    desc.dwNumVertices = 4;
    IDirect3DVertexBuffer7* vb = nullptr;
    ASSERT_EQ(d3d->CreateVertexBuffer(&desc, &vb, 0), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(DDLOCK_WAIT, &data, nullptr), D3D_OK);
    // A different colour from the cyan above, so pixels left from the first draw can't pass for
    // this one.
    std::vector<ScreenVertex> yellow = FullQuad(0.5f, 0xFFFFFF00);
    std::memcpy(data, yellow.data(), sizeof(ScreenVertex) * 4);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, vb, 0, 4, 0), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(kSize * kSize, 0xFFFF00));
    // A count of 0 shows that the draw left no reference to the buffer behind.
    EXPECT_EQ(vb->Release(), 0u);
}

}  // namespace

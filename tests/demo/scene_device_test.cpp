// The scene's passes through a real device: which draws each pass makes,
// with which textures and states, the walls drawn once, the path scroll, and
// the texture set the passes draw with.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "../textures/log_capture.h"
#include "../textures/texture_rig.h"
#include "demo/app.h"
#include "demo/maze.h"
#include "demo/navigation.h"
#include "demo/scene.h"
#include "demo/texture_set.h"
#include "platform/faults.h"
#include "textures/upload.h"

namespace {

// One draw call as the device received it, with the states it drew under.
struct Draw {
    enum Kind { Primitive, Indexed, VertexBuffer } kind;
    DWORD fvf = 0;
    DWORD vertices = 0;
    IDirect3DVertexBuffer7* buffer = nullptr;
    IDirectDrawSurface7* texture = nullptr;
    std::map<DWORD, DWORD> states;
};

// Passes every call to the real device and records the draws.
class RecordingDevice : public CapsDevice {
public:
    explicit RecordingDevice(IDirect3DDevice7* inner) : CapsDevice(inner, [](D3DDEVICEDESC7&) {}) {}
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        states_[s] = v;
        return CapsDevice::SetRenderState(s, v);
    }
    HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* t) override {
        if (stage == 0) texture_ = t;
        return CapsDevice::SetTexture(stage, t);
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE t, LPD3DMATRIX m) override {
        if (t == D3DTRANSFORMSTATE_TEXTURE0) textureScrolls.push_back(m->_32);
        return CapsDevice::SetTransform(t, m);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE t, DWORD fvf, LPVOID v, DWORD n, DWORD f) override {
        Record(Draw::Primitive, fvf, n, nullptr);
        return CapsDevice::DrawPrimitive(t, fvf, v, n, f);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE t, DWORD fvf, LPVOID v, DWORD n, LPWORD i, DWORD ni,
                                 DWORD f) override {
        Record(Draw::Indexed, fvf, n, nullptr);
        return CapsDevice::DrawIndexedPrimitive(t, fvf, v, n, i, ni, f);
    }
    HRESULT DrawPrimitiveVB(D3DPRIMITIVETYPE t, IDirect3DVertexBuffer7* b, DWORD s, DWORD n, DWORD f) override {
        Record(Draw::VertexBuffer, 0, n, b);
        return CapsDevice::DrawPrimitiveVB(t, b, s, n, f);
    }

    std::vector<Draw> draws;
    std::vector<float> textureScrolls;

private:
    void Record(Draw::Kind kind, DWORD fvf, DWORD n, IDirect3DVertexBuffer7* buffer) {
        draws.push_back(Draw{kind, fvf, n, buffer, texture_, states_});
    }
    std::map<DWORD, DWORD> states_;
    IDirectDrawSurface7* texture_ = nullptr;
};

// The layers of the scene; the information window needs the overlay, which
// these tests leave out.
void SetLayers(int background, int textured, int cubes, int glass, int path) {
    ShowInfoWindow = 0;
    ShowBackground = background;
    ShowTexturedWalls = textured;
    ShowGenerators = cubes;
    ShowClearWalls = glass;
    ShowPath = path;
}

// What InitView builds, on a hardware device over a small target.
class SceneDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.Ready());
        ViewWidth = ViewHeight = 64;
        UseRGBTextures = 0;
        CreateSphere(10, 10, 10000.0f, &SphereVertices, &SphereVertexCount);
        BuildMaze(rig.direct3D);
        ASSERT_EQ(LoadTextures(rig.directDraw, &recorder), 1) << log.Text();
        AssignWallTextures();
        SetupDeviceState(&recorder);
        ResetNavigation();
        const BYTE keys[256] = {};
        UpdateViewer(keys, 0, 0, 1, 0);  // paused: the camera of the start
        PathScroll = 0.0f;
        SetLayers(1, 1, 1, 1, 1);
    }
    void TearDown() override {
        ReleaseTextures();
        ReleaseMaze();
        FreeSphere(&SphereVertices);
        SetLayers(1, 1, 1, 1, 1);
        ShowInfoWindow = 1;
    }
    std::vector<Draw> Frame() {
        recorder.draws.clear();
        DrawScene(&recorder);
        return recorder.draws;
    }

    LogCapture log;
    TextureRig rig{DeviceKind::Hal};
    RecordingDevice recorder{rig.device};
};

bool IsWallDraw(const Draw& d) { return d.kind == Draw::VertexBuffer; }

TEST_F(SceneDevice, PassesDrawInOrderWithTheirTexturesAndStates) {
    const std::vector<Draw> draws = Frame();
    ASSERT_FALSE(draws.empty());
    size_t n = 0;
    // The sky: one strip of the sphere's 220 vertices, unlit, opaque.
    ASSERT_EQ(draws[n].kind, Draw::Primitive);
    EXPECT_EQ(draws[n].fvf, MAZE_VERTEX_FVF);
    EXPECT_EQ(draws[n].vertices, 220u);
    EXPECT_EQ(draws[n].texture, BackgroundTexture);
    EXPECT_EQ(draws[n].states.at(D3DRENDERSTATE_LIGHTING), 0u);
    ++n;
    // The 63 textured walls, each with a texture of its own.
    std::set<IDirectDrawSurface7*> wallTextures;
    for (; n < draws.size() && IsWallDraw(draws[n]) && draws[n].vertices == 4 &&
           draws[n].states.at(D3DRENDERSTATE_LIGHTING) == 0;
         ++n)
        wallTextures.insert(draws[n].texture);
    EXPECT_EQ(wallTextures.size(), 63u);
    for (IDirectDrawSurface7* t : wallTextures)
        EXPECT_NE(std::find(WallTextures, WallTextures + 63, t), WallTextures + 63);
    // A cube at each of the 125 cell centres, lit by the pulsing ambient.
    for (int cube = 0; cube < 125; ++cube, ++n) {
        ASSERT_LT(n, draws.size());
        EXPECT_EQ(draws[n].kind, Draw::Indexed);
        EXPECT_EQ(draws[n].vertices, 12u);
        EXPECT_EQ(draws[n].texture, GeneratorTexture);
        EXPECT_EQ(draws[n].states.at(D3DRENDERSTATE_LIGHTING), 1u);
        EXPECT_EQ(draws[n].states.at(D3DRENDERSTATE_AMBIENT) & 0xFFFFFF00u, 0x00FFFF00u);
    }
    // Glass: every other wall, blended, without writing depth.
    size_t glass = 0;
    for (; n < draws.size() && IsWallDraw(draws[n]); ++n, ++glass) {
        EXPECT_EQ(draws[n].texture, nullptr);
        EXPECT_EQ(draws[n].states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(draws[n].states.at(D3DRENDERSTATE_SRCBLEND), (DWORD)D3DBLEND_SRCALPHA);
        EXPECT_EQ(draws[n].states.at(D3DRENDERSTATE_DESTBLEND), (DWORD)D3DBLEND_INVSRCALPHA);
        EXPECT_EQ(draws[n].states.at(D3DRENDERSTATE_ZWRITEENABLE), 0u);
        EXPECT_EQ(draws[n].states.at(D3DRENDERSTATE_AMBIENT), 0x78787885u);
    }
    EXPECT_EQ(glass, 450u - 63u);
    // The path bars, added onto the picture.
    ASSERT_LT(n, draws.size());
    EXPECT_EQ(draws[n].kind, Draw::Indexed);
    EXPECT_EQ(draws[n].fvf, PATH_VERTEX_FVF);
    EXPECT_EQ(draws[n].vertices, (DWORD)PATH_VERTEX_COUNT);
    EXPECT_EQ(draws[n].texture, PathTexture);
    EXPECT_EQ(draws[n].states.at(D3DRENDERSTATE_SRCBLEND), (DWORD)D3DBLEND_ONE);
    EXPECT_EQ(draws[n].states.at(D3DRENDERSTATE_DESTBLEND), (DWORD)D3DBLEND_ONE);
    EXPECT_EQ(draws[n].states.at(D3DRENDERSTATE_ZWRITEENABLE), 0u);
    ++n;
    // In front of the maze there is no junction, so no arrows.
    EXPECT_EQ(n, draws.size());
}

TEST_F(SceneDevice, GlassAloneDrawsEveryWallOnceThoughCellsShareThem) {
    for (int textured : {1, 0}) {
        SetLayers(0, textured, 0, 1, 0);
        std::map<IDirect3DVertexBuffer7*, int> timesDrawn;
        for (const Draw& d : Frame()) {
            ASSERT_TRUE(IsWallDraw(d));
            ++timesDrawn[d.buffer];
        }
        EXPECT_EQ(timesDrawn.size(), 450u) << "textured pass " << textured;
        for (auto& [buffer, times] : timesDrawn) EXPECT_EQ(times, 1);
    }
    // With the textured walls off their 63 walls show as glass too: the glass
    // pass alone then covers all 450.
    SetLayers(0, 0, 0, 1, 0);
    EXPECT_EQ(Frame().size(), 450u);
    SetLayers(0, 1, 0, 1, 0);
    size_t glass = 0;
    for (const Draw& d : Frame()) glass += d.texture == nullptr;
    EXPECT_EQ(glass, 450u - 63u);
}

TEST_F(SceneDevice, PathScrollsByAStepPerFrameAndStartsOverAboveOne) {
    SetLayers(0, 0, 0, 0, 1);
    recorder.textureScrolls.clear();
    for (int frame = 0; frame < 3; ++frame) Frame();
    ASSERT_EQ(recorder.textureScrolls.size(), 3u);
    EXPECT_FLOAT_EQ(recorder.textureScrolls[0], 0.0f);
    EXPECT_FLOAT_EQ(recorder.textureScrolls[1], 0.005f);
    EXPECT_FLOAT_EQ(recorder.textureScrolls[2], 0.01f);
    PathScroll = 0.998f;
    recorder.textureScrolls.clear();
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(recorder.textureScrolls[0], 0.998f);
    EXPECT_FLOAT_EQ(recorder.textureScrolls[1], 0.0f);
    // A frame without the path leaves the scroll where it was.
    SetLayers(0, 0, 0, 0, 0);
    Frame();
    EXPECT_FLOAT_EQ(PathScroll, 0.005f);
}

TEST_F(SceneDevice, StatesThePassesChangeAreSetBackByTheEndOfTheFrame) {
    Frame();
    DWORD value = 0;
    rig.device->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &value);
    EXPECT_EQ(value, 1u);
    rig.device->GetRenderState(D3DRENDERSTATE_ZFUNC, &value);
    EXPECT_EQ(value, (DWORD)D3DCMP_LESSEQUAL);
    rig.device->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &value);
    EXPECT_EQ(value, (DWORD)D3DTTFF_DISABLE);
    rig.device->GetTextureStageState(0, D3DTSS_MAGFILTER, &value);
    EXPECT_EQ(value, (DWORD)D3DTFG_LINEAR);
    D3DMATRIX world{};
    rig.device->GetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    Matrix4 identity;
    MatrixIdentity(&identity);
    for (int n = 0; n < 16; ++n) EXPECT_FLOAT_EQ((&world._11)[n], (&identity._11)[n]) << n;
}

TEST_F(SceneDevice, AFailedDrawIsReportedOnceForTheFrame) {
    SetLayers(0, 1, 0, 0, 0);
    log.Clear();
    zg::FailCall("IDirect3DDevice7::DrawPrimitiveVB", 3);
    const std::vector<Draw> draws = Frame();
    EXPECT_EQ(draws.size(), 63u);  // the frame goes on after the failure
    EXPECT_EQ(log.Text(), "WARNING! At least one primitive failed to render in the last frame.\n");
}

std::map<int, int> TextureUses() {
    std::map<int, int> uses;
    for (WallPlane* planes : {XWalls, YWalls, ZWalls})
        for (int p = 0; p < 6; ++p)
            for (const WallRecord& wall : planes[p].walls)
                if (wall.textureIndex != -1) ++uses[wall.textureIndex];
    return uses;
}

TEST_F(SceneDevice, SixtyThreeWallsShowDistinctTexturesOrReuseThemInTurn) {
    std::map<int, int> uses = TextureUses();
    ASSERT_EQ(uses.size(), 63u);
    EXPECT_EQ(uses.begin()->first, 0);
    EXPECT_EQ(uses.rbegin()->first, 62);
    for (auto& [index, count] : uses) EXPECT_EQ(count, 1) << index;

    // Had only 40 loaded, walls 41 to 63 take textures 0 to 22 again.
    const int loaded = NumWallTextures;
    NumWallTextures = 40;
    for (WallPlane* planes : {XWalls, YWalls, ZWalls})
        for (int p = 0; p < 6; ++p)
            for (WallRecord& wall : planes[p].walls) wall.textureIndex = -1;
    AssignWallTextures();
    uses = TextureUses();
    NumWallTextures = loaded;
    ASSERT_EQ(uses.size(), 40u);
    for (auto& [index, count] : uses) EXPECT_EQ(count, index < 23 ? 2 : 1) << index;
}

TEST_F(SceneDevice, DxtWallTexturesAreTheStoredMegatexelChains) {
    EXPECT_EQ(NumWallTextures, 68);
    EXPECT_TRUE(log.Contains("68 textures loaded\n")) << log.Text();
    for (IDirectDrawSurface7* texture : {WallTextures[0], WallTextures[67], BackgroundTexture}) {
        const DDSURFACEDESC2 desc = DescribeSurface(texture);
        EXPECT_EQ(desc.dwWidth, 1024u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwFourCC, (DWORD)FOURCC_DXT1);
        EXPECT_NE(desc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY, 0u);
        EXPECT_EQ(CountLevels(texture), 11);
    }
    // The arrow takes the 1-bit-alpha format, whatever the best translucent one.
    const DDSURFACEDESC2 arrow = DescribeSurface(ArrowTexture);
    EXPECT_EQ(arrow.ddpfPixelFormat.dwRGBAlphaBitMask, 0x8000u);
    EXPECT_EQ(arrow.ddpfPixelFormat.dwRBitMask, 0x7C00u);
}

TEST_F(SceneDevice, AWallTextureThatFailsEndsTheLoopWithThoseLoadedBefore) {
    ReleaseTextures();
    log.Clear();
    // Four scene textures, then walls 0 to 39 each take one Load; wall 40 fails.
    zg::FailCall("IDirect3DDevice7::Load", 45);
    ASSERT_EQ(LoadTextures(rig.directDraw, &recorder), 1);
    EXPECT_EQ(NumWallTextures, 40);
    EXPECT_EQ(WallTextures[40], nullptr);
    EXPECT_TRUE(log.Contains("KovTextureLoadDDS() failed\n40 textures loaded\n")) << log.Text();

    ReleaseTextures();
    log.Clear();
    zg::FailCall("IDirect3DDevice7::Load", 5);  // the first wall
    EXPECT_EQ(LoadTextures(rig.directDraw, &recorder), 0);
    EXPECT_EQ(NumWallTextures, 0);
    EXPECT_EQ(log.Text().find("textures loaded"), std::string::npos) << log.Text();
}

TEST_F(SceneDevice, FailuresOfTheSceneTexturesEndTheLoadWithTheirLines) {
    struct Case {
        const char* call;
        int nth;
        const char* line;
    };
    const Case cases[] = {
        {"IDirect3DDevice7::EnumTextureFormats", 1, "KovTextureListFormats() failed\n"},
        {"IDirect3DDevice7::Load", 1, "KovTextureLoadDDS() failed\n"},  // the sky
        {"IDirect3DDevice7::Load", 2, "KovTextureLoadBMP() failed\n"},  // the path
        {"IDirect3DDevice7::Load", 4, "KovTextureLoadBMP() failed\n"},  // the arrow
    };
    for (const Case& c : cases) {
        ReleaseTextures();
        log.Clear();
        zg::FailCall(c.call, c.nth);
        EXPECT_EQ(LoadTextures(rig.directDraw, &recorder), 0) << c.call << " " << c.nth;
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
        zg::ClearFailures();
    }
}

// The RGB path: every wall texture is decompressed and halved into a 512 x 512
// chain of the best opaque 16-bit format; a software device draws from the
// system-memory surfaces themselves.
TEST(SceneTextures, RgbTexturesAreHalfSizeOpaqueChainsUsedInPlaceOnASoftwareDevice) {
    LogCapture log;
    TextureRig rig{DeviceKind::Software};
    ASSERT_TRUE(rig.Ready());
    UseRGBTextures = 1;
    const int loaded = LoadTextures(rig.directDraw, rig.device);
    UseRGBTextures = 0;
    ASSERT_EQ(loaded, 1) << log.Text();
    EXPECT_EQ(NumWallTextures, 68);
    for (IDirectDrawSurface7* texture : {WallTextures[0], WallTextures[67], BackgroundTexture}) {
        const DDSURFACEDESC2 desc = DescribeSurface(texture);
        EXPECT_EQ(desc.dwWidth, 512u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwFourCC, 0u);
        EXPECT_NE(desc.ddpfPixelFormat.dwFlags & DDPF_RGB, 0u);
        EXPECT_NE(desc.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY, 0u);
        EXPECT_EQ(CountLevels(texture), 10);
    }
    const DDSURFACEDESC2 wall = DescribeSurface(WallTextures[0]);
    EXPECT_EQ(wall.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(wall.ddpfPixelFormat.dwRGBAlphaBitMask, 0u);
    EXPECT_TRUE(log.Contains("Converting texture to 512x512 RGB format...\n"));
    ReleaseTextures();
}

}  // namespace

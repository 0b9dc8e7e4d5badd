// Direct3D: device enumeration, creation on a target with its Z buffer,
// default states, texture references, Clear, Load, vertex buffers and the
// checks of the draw calls.
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/ddraw/pending_rendering.h"
#include "tests/platform/d3d/d3d_fixture.h"

namespace {

// Drives a Direct3D 7 device through its public interface and checks return codes, reference
// counts, stored state and surface memory. The enumeration callbacks append what they are given to
// a container passed as the context pointer, so a test can check order and count afterwards. Tests
// that need the usual device call MakeDevice first, which fills the fixture's target, zBuffer and
// device. Where the interface can't show a result, the tests look beneath it through Dev() or
// Surface::From. Refused calls are checked next to accepted ones, often on the same objects, so
// the order of calls within a test matters.
struct Enumerated {
    std::vector<std::string> names;
    std::vector<D3DDEVICEDESC7> descs;
};

// The description is copied into the vector, so it can still be read after enumeration ends.
// Returning D3DENUMRET_OK asks for the next device; D3DENUMRET_CANCEL would end the list early and
// the count checks would fail.
HRESULT CollectDevice(LPSTR, LPSTR name, LPD3DDEVICEDESC7 desc, LPVOID context) {
    auto* e = static_cast<Enumerated*>(context);
    e->names.push_back(name);
    e->descs.push_back(*desc);
    return D3DENUMRET_OK;
}

// Serves both the Z buffer and the texture format enumeration, since the two use the same callback
// signature. It appends without clearing, so the caller must pass an empty vector if it wants to
// check the count.
HRESULT CollectFormat(LPDDPIXELFORMAT format, LPVOID context) {
    static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*format);
    return D3DENUMRET_OK;
}

class DeviceTest : public zgtest::Direct3DTest {
protected:
    // A 32 x 16 XRGB target, optionally with a Z buffer, and a device on it.
    void MakeDevice(const GUID& guid, const DDPIXELFORMAT* zFormat) {
        // No memory location is named in the caps. The HAL tests show that such a target is
        // accepted by a hardware device, while one with DDSCAPS_SYSTEMMEMORY is refused.
        target = Make(32, 16, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        ASSERT_NE(target, nullptr);
        if (zFormat) {
            zBuffer = Make(32, 16, *zFormat, DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY);
            // The Z buffer has to be attached before CreateDevice, because a new device's default
            // for D3DRENDERSTATE_ZENABLE depends on whether the target has one.
            ASSERT_EQ(target->AddAttachedSurface(zBuffer), DD_OK);
        }
        ASSERT_EQ(d3d->CreateDevice(guid, target, &device), D3D_OK);
    }
    // Gives the implementation object behind the interface pointer, so a test can read bound
    // textures and lights without the extra reference that a call such as GetTexture adds. Valid
    // only after MakeDevice has succeeded.
    zg::d3d::Device& Dev() { return *zg::d3d::Device::From(device); }
};

TEST_F(DeviceTest, EnumeratesRgbHalAndTnLHalInOrder) {
    Enumerated e;
    ASSERT_EQ(d3d->EnumDevices(CollectDevice, &e), D3D_OK);
    ASSERT_EQ(e.names.size(), 3u);
    EXPECT_EQ(e.descs[0].deviceGUID, IID_IDirect3DRGBDevice);
    EXPECT_EQ(e.descs[1].deviceGUID, IID_IDirect3DHALDevice);
    EXPECT_EQ(e.descs[2].deviceGUID, IID_IDirect3DTnLHalDevice);
    // Looks for the ampersand of "T&L" in the third name, without fixing the rest of the text.
    EXPECT_NE(e.names[2].find('&'), std::string::npos);
    // The mask holds two flags and the result must be zero, so the software device may report
    // neither of them.
    EXPECT_FALSE(e.descs[0].dwDevCaps & (D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_HWRASTERIZATION));
    EXPECT_TRUE(e.descs[1].dwDevCaps & D3DDEVCAPS_TEXTUREVIDEOMEMORY);
    EXPECT_FALSE(e.descs[1].dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(e.descs[2].dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    for (const D3DDEVICEDESC7& d : e.descs) {
        // An equality rather than a bit test: a device that also claimed 24-bit targets would fail
        // here.
        EXPECT_EQ(d.dwDeviceRenderBitDepth, static_cast<DWORD>(DDBD_16 | DDBD_32));
        EXPECT_TRUE(d.dpcTriCaps.dwTextureFilterCaps & D3DPTFILTERCAPS_MIPNEAREST);
        EXPECT_FALSE(d.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
        EXPECT_TRUE(d.dpcTriCaps.dwZCmpCaps & D3DPCMPCAPS_ALWAYS);
        EXPECT_EQ(d.dwMaxTextureWidth, 2048u);
    }
    setenv("ZIGGURAT_REFDEVICE", "1", 1);
    // CollectDevice only appends, so the earlier entries must go first; otherwise the second pass
    // would leave 3 + 4 = 7 names instead of 4. The variable set above stays in the process
    // environment until the next SetUp removes it.
    e = {};
    d3d->EnumDevices(CollectDevice, &e);
    ASSERT_EQ(e.names.size(), 4u);
    EXPECT_EQ(e.descs[3].deviceGUID, IID_IDirect3DRefDevice);
}

TEST_F(DeviceTest, ZBufferAndTextureFormats) {
    std::vector<DDPIXELFORMAT> z;
    ASSERT_EQ(d3d->EnumZBufferFormats(IID_IDirect3DHALDevice, CollectFormat, &z), D3D_OK);
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(z[0].dwZBitMask, 0xFFFFu);
    // Depth takes the upper 24 bits and stencil the lowest 8. The bit depth checked below counts
    // both, 24 + 8 = 32.
    EXPECT_EQ(z[1].dwZBitMask, 0xFFFFFF00u);
    EXPECT_EQ(z[1].dwStencilBitMask, 0xFFu);
    EXPECT_EQ(z[1].dwZBufferBitDepth, 32u);
    EXPECT_TRUE(z[1].dwFlags & DDPF_STENCILBUFFER);
    // The reference device isn't accepted here: SetUp has removed ZIGGURAT_REFDEVICE and this test
    // doesn't set it.
    EXPECT_EQ(d3d->EnumZBufferFormats(IID_IDirect3DRefDevice, CollectFormat, &z), DDERR_INVALIDPARAMS);

    // Texture formats are enumerated by a device, unlike Z buffer formats, which come from the
    // Direct3D object, so a device is needed from here on.
    MakeDevice(IID_IDirect3DRGBDevice, nullptr);
    std::vector<DDPIXELFORMAT> textures;
    ASSERT_EQ(device->EnumTextureFormats(CollectFormat, &textures), D3D_OK);
    ASSERT_EQ(textures.size(), 10u);
    EXPECT_EQ(textures[0].dwRGBAlphaBitMask, 0x8000u);  // ARGB1555 first
    EXPECT_EQ(textures[5].dwFourCC, static_cast<DWORD>(FOURCC_DXT1));
    // Every enumerated format makes a texture.
    for (const DDPIXELFORMAT& f : textures) {
        // 8 x 8 is a whole number of 4 x 4 blocks, so one size suits the DXT formats as well as
        // the uncompressed ones.
        IDirectDrawSurface7* t = Make(8, 8, f, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        ASSERT_NE(t, nullptr);
        t->Release();
    }
}

TEST_F(DeviceTest, NewDeviceHasTheDocumentedDefaults) {
    // With a Z buffer attached the expected ZENABLE default is D3DZB_TRUE; the test without one
    // expects D3DZB_FALSE.
    DDPIXELFORMAT z16 = Z(16, 0xFFFF);
    MakeDevice(IID_IDirect3DHALDevice, &z16);
    DWORD v = 0;
    struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } render[] = {{D3DRENDERSTATE_ZENABLE, D3DZB_TRUE},      {D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL},
                  {D3DRENDERSTATE_CULLMODE, D3DCULL_CCW},    {D3DRENDERSTATE_LIGHTING, TRUE},
                  {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},   {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO},
                  {D3DRENDERSTATE_SPECULARENABLE, FALSE},    {D3DRENDERSTATE_TEXTUREFACTOR, 0xFFFFFFFF},
                  {D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
                  {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE}};
    for (const auto& r : render) {
        ASSERT_EQ(device->GetRenderState(r.state, &v), D3D_OK);
        EXPECT_EQ(v, r.value) << "render state " << r.state;
    }
    // Defaults differ by stage: only stage 0 starts with a colour operation, and stage 3 takes
    // texture coordinate set 3, its own number.
    struct {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE state;
        DWORD value;
    } stages[] = {{0, D3DTSS_COLOROP, D3DTOP_MODULATE},  {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
                  {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {0, D3DTSS_COLORARG2, D3DTA_CURRENT},
                  {3, D3DTSS_TEXCOORDINDEX, 3},          {0, D3DTSS_MIPFILTER, D3DTFP_NONE},
                  {2, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP}, {0, D3DTSS_MAXANISOTROPY, 1}};
    for (const auto& s : stages) {
        ASSERT_EQ(device->GetTextureStageState(s.stage, s.state, &v), D3D_OK);
        EXPECT_EQ(v, s.value) << "stage " << s.stage << " state " << s.state;
    }
    // Starts as all zeros, so the 1.0 on the diagonal can only come from GetTransform. A new
    // device's texture matrix is the identity.
    D3DMATRIX m{};
    ASSERT_EQ(device->GetTransform(D3DTRANSFORMSTATE_TEXTURE0, &m), D3D_OK);
    EXPECT_EQ(m._11, 1.0f);
    EXPECT_EQ(m._12, 0.0f);
    D3DVIEWPORT7 vp{};
    device->GetViewport(&vp);
    // The default viewport spans the target, which MakeDevice made 32 pixels wide, with depth
    // running up to 1.0.
    EXPECT_EQ(vp.dwWidth, 32u);
    EXPECT_EQ(vp.dvMaxZ, 1.0f);
    // Set and get back; ADDRESS sets both U and V.
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x78787885);
    device->GetRenderState(D3DRENDERSTATE_AMBIENT, &v);
    EXPECT_EQ(v, 0x78787885u);
    device->SetTextureStageState(1, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    // Reads V although only the combined state was written. CLAMP also differs from the WRAP
    // default, so an ignored write would show.
    device->GetTextureStageState(1, D3DTSS_ADDRESSV, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_CLAMP));
    // Stages run from 0 to 7, so 8 is the first number out of range.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, 1), DDERR_INVALIDPARAMS);
}

TEST_F(DeviceTest, WithoutZBufferZIsOffAndClearOfZFails) {
    MakeDevice(IID_IDirect3DRGBDevice, nullptr);
    // Starts at a value other than D3DZB_FALSE, so a call that wrote nothing would fail the check.
    DWORD v = 1;
    device->GetRenderState(D3DRENDERSTATE_ZENABLE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DZB_FALSE));
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_ZBUFFER_NOTPRESENT);
}

TEST_F(DeviceTest, HardwareDevicesNeedVideoMemoryTargets) {
    IDirectDrawSurface7* sys = Make(8, 8, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
    IDirect3DDevice7* d = nullptr;
    EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, sys, &d), DDERR_INVALIDCAPS);
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, sys, &d), D3D_OK);
    EXPECT_EQ(sys->AddRef(), 3u);  // ours, the device's, this one
    sys->Release();
    // The count was 3 with the extra AddRef; the Release above makes it 2, and destroying the
    // device gives back its reference, leaving only the test's own.
    d->Release();
    zg::FailCall("IDirect3D7::CreateDevice");
    EXPECT_TRUE(FAILED(d3d->CreateDevice(IID_IDirect3DRGBDevice, sys, &d)));
    // d still held the address of the released device before this call, so null shows that a
    // failed creation overwrites the output pointer.
    EXPECT_EQ(d, nullptr);
    // Zero here also proves that the failed CreateDevice kept no reference to the target.
    EXPECT_EQ(sys->Release(), 0u);
}

TEST_F(DeviceTest, ClearFillsColourAndDepthInsideTheViewport) {
    DDPIXELFORMAT z24s8 = Z(32, 0xFFFFFF00, 8, 0xFF);
    MakeDevice(IID_IDirect3DHALDevice, &z24s8);
    auto* t = zg::ddraw::Surface::From(target);
    auto* z = zg::ddraw::Surface::From(zBuffer);
    // Gives every byte a known value, so the stencil byte can be recognised after a clear that
    // doesn't ask for D3DCLEAR_STENCIL.
    std::memset(z->Bits(), 0x5A, z->Bytes());
    // Covers x from 4 to 4 + 8 - 1 = 11 and y from 2 to 2 + 4 - 1 = 5. The pixels tested below are
    // two opposite corners and the nearest neighbours outside.
    D3DVIEWPORT7 vp{4, 2, 8, 4, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
    // Bits() is read directly below, without a Lock, so the recorded clear has to be carried out
    // first.
    zg::ddraw::FlushPendingRendering();  // the clear is recorded in order with the draws
    // Works for both surfaces because each has 4 bytes per pixel. Rows are stepped by Pitch, which
    // may exceed width times 4.
    auto pixel = [](zg::ddraw::Surface* s, int x, int y) {
        uint32_t v;
        std::memcpy(&v, s->Bits() + y * s->Pitch() + x * 4, 4);
        return v;
    };
    // The mask drops the top byte, which an XRGB format leaves unused.
    EXPECT_EQ(pixel(t, 4, 2) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(pixel(t, 11, 5) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(pixel(t, 12, 5), 0u);  // right of the viewport
    EXPECT_EQ(pixel(t, 4, 1), 0u);   // above it
    EXPECT_EQ(pixel(z, 4, 2), 0xFFFFFF5Au);  // depth 1.0, stencil bits kept
    // 30 + 8 = 38 goes past the 32-pixel width, and such a viewport is refused, not clipped.
    D3DVIEWPORT7 tooBig{30, 0, 8, 4, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&tooBig), DDERR_INVALIDPARAMS);
}

TEST_F(DeviceTest, SetTextureHoldsAReferenceAndGetTextureAddsOne) {
    MakeDevice(IID_IDirect3DRGBDevice, nullptr);
    IDirectDrawSurface7* tex = Make(8, 8, Rgb(16, 0, 0xF800, 0x7E0, 0x1F), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
    IDirectDrawSurface7* got = nullptr;
    ASSERT_EQ(device->GetTexture(0, &got), D3D_OK);
    EXPECT_EQ(got, tex);
    // Creation, SetTexture and GetTexture make three references; giving back the one from
    // GetTexture leaves two.
    EXPECT_EQ(got->Release(), 2u);
    EXPECT_EQ(Dev().Texture(0), zg::ddraw::Surface::From(tex));
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    // Unbinding with null dropped the device's reference, so the test's own is the last.
    EXPECT_EQ(tex->Release(), 0u);
    EXPECT_EQ(device->SetTexture(0, target), DDERR_INVALIDPARAMS);  // not a texture
}

TEST_F(DeviceTest, LoadCopiesEveryLevel) {
    MakeDevice(IID_IDirect3DHALDevice, nullptr);
    // No mip count is passed to Make, and the chain then runs down to 1 x 1.
    DWORD caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    IDirectDrawSurface7* src = Make(16, 16, FourCC(FOURCC_DXT1), caps | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* dst = Make(16, 16, FourCC(FOURCC_DXT1), caps | DDSCAPS_VIDEOMEMORY);
    int level = 0;
    // Each level gets its own byte, 0x10 for the largest up to 0x14 for the smallest, so a level
    // copied to the wrong place would be noticed.
    for (auto* s = zg::ddraw::Surface::From(src); s; s = s->NextLevel(), ++level)
        std::memset(s->Bits(), 0x10 + level, s->Bytes());
    // The null point and null rectangle ask for the whole texture.
    ASSERT_EQ(device->Load(dst, nullptr, src, nullptr, 0), D3D_OK);
    level = 0;
    for (auto* d = zg::ddraw::Surface::From(dst); d; d = d->NextLevel(), ++level)
        EXPECT_EQ(d->Bits()[d->Bytes() - 1], 0x10 + level);
    // 16, 8, 4, 2 and 1 make five levels. Without this check a destination with a short chain
    // would pass the loop above.
    EXPECT_EQ(level, 5);
    // Same size and caps as the source, so the block format is the one difference that matters to
    // Load.
    IDirectDrawSurface7* other = Make(16, 16, FourCC(FOURCC_DXT3), caps);
    EXPECT_EQ(device->Load(other, nullptr, src, nullptr, 0), DDERR_INVALIDPIXELFORMAT);
    for (auto* s : {src, dst, other}) s->Release();
}

TEST_F(DeviceTest, VertexBuffersLockAndDrawCallsCheckTheirInput) {
    MakeDevice(IID_IDirect3DRGBDevice, nullptr);
    // Vertex format 0x112 is position (0x002), normal (0x010) and one texture coordinate set
    // (0x100): 12 + 12 + 8 = 32 bytes for each of the 4 vertices, 128 in total.
    D3DVERTEXBUFFERDESC desc{sizeof(D3DVERTEXBUFFERDESC), D3DVBCAPS_SYSTEMMEMORY, 0x112, 4};
    IDirect3DVertexBuffer7* vb = nullptr;
    ASSERT_EQ(d3d->CreateVertexBuffer(&desc, &vb, 0), D3D_OK);
    void* data = nullptr;
    DWORD size = 0;
    ASSERT_EQ(vb->Lock(DDLOCK_WRITEONLY, &data, &size), D3D_OK);
    EXPECT_EQ(size, 4u * 32);  // xyz, normal, one uv pair
    std::memset(data, 0, size);
    // A buffer takes one lock at a time. The lock from above stays in force, so the draw that
    // follows is refused too, until Unlock.
    EXPECT_EQ(vb->Lock(0, &data, nullptr), D3DERR_VERTEXBUFFERLOCKED);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, vb, 0, 4, D3DDP_WAIT), D3DERR_VERTEXBUFFERLOCKED);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, vb, 0, 4, D3DDP_WAIT), D3D_OK);
    // Starting at vertex 1 and taking 4 would need vertex 4, but the buffer ends at 3.
    EXPECT_EQ(device->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, vb, 1, 4, D3DDP_WAIT), DDERR_INVALIDPARAMS);

    // Eight floats are the 32 bytes of format 0x1C4: position with rhw 16, diffuse 4, specular 4,
    // one uv pair 8.
    float tl[4][8] = {};
    // With four vertices the valid indices are 0 to 3, so the 4 in bad is the first one beyond the
    // end.
    WORD good[3] = {0, 1, 2}, bad[3] = {0, 1, 4};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0x1C4, tl, 4, D3DDP_WAIT), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0x1D4, tl, 4, 0), D3DERR_INVALIDVERTEXFORMAT);  // normal + rhw
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x1C4, tl, 4, good, 3, 0), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x1C4, tl, 4, bad, 3, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(9), 0x1C4, tl, 4, 0), D3DERR_INVALIDPRIMITIVETYPE);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0x1C4, tl, 4, 0), D3DERR_SCENE_NOT_IN_SCENE);
    // Zero shows that the draws left no reference to the buffer behind.
    EXPECT_EQ(vb->Release(), 0u);

    // Format 0x001 has none of the position bits, and a vertex format without a position is
    // refused. vb still holds the released buffer's address, so the null below must come from the
    // failed call.
    D3DVERTEXBUFFERDESC badFvf{sizeof(D3DVERTEXBUFFERDESC), 0, 0x001, 4};
    EXPECT_EQ(d3d->CreateVertexBuffer(&badFvf, &vb, 0), D3DERR_INVALIDVERTEXFORMAT);
    EXPECT_EQ(vb, nullptr);
}

TEST_F(DeviceTest, LightsAndMaterial) {
    MakeDevice(IID_IDirect3DRGBDevice, nullptr);
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dcvDiffuse = {{0.5f}, {0.5f}, {0.5f}, {1.0f}};
    light.dvDirection = {{0.0f}, {-1.0f}, {1.0f}};
    ASSERT_EQ(device->SetLight(0, &light), D3D_OK);
    // Starts TRUE so that the FALSE must come from the call: SetLight stores a light without
    // switching it on.
    BOOL on = TRUE;
    ASSERT_EQ(device->GetLightEnable(0, &on), D3D_OK);
    EXPECT_FALSE(on);
    ASSERT_EQ(device->LightEnable(0, TRUE), D3D_OK);
    EXPECT_TRUE(Dev().State().lights.at(0).enabled);
    // Lights 1 to 7 were never given to SetLight; enabling them still succeeds. Light 0 is already
    // on, so eight are lit when index 8 is refused.
    for (DWORD i = 1; i < 8; ++i) ASSERT_EQ(device->LightEnable(i, TRUE), D3D_OK);
    EXPECT_EQ(device->LightEnable(8, TRUE), D3DERR_LIGHT_SET_FAILED);
    D3DLIGHT7 back{};
    // Index 9 was neither set nor enabled, so there is no light to return.
    EXPECT_EQ(device->GetLight(9, &back), DDERR_INVALIDPARAMS);
    D3DMATERIAL7 material{};
    material.diffuse = {{1.0f}, {1.0f}, {1.0f}, {0.5f}};
    device->SetMaterial(&material);
    EXPECT_EQ(Dev().State().material.dcvDiffuse.a, 0.5f);
}

}  // namespace

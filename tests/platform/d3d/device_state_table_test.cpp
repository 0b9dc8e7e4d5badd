// The device's render states and texture-stage states, drawn end to end:
// each table row sets a few states on a new device, draws a large flat quad
// into a 16 x 16 32-bit target and compares the pixels read back through Lock
// with the colour worked out here from the pipeline's formulas (blend
// factors, alpha and depth comparisons, texture addressing, filtering and
// level of detail, the texture-coordinate transform, vertex lighting and the
// texture-stage operations).
//
// The targets are 32-bit, so dithering never applies. Where a result goes
// through an 8-bit product or an 8-bit filter weight, the rounding of that
// step is left to the implementation and the comparison allows one level per
// channel; everything else is compared exactly.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/d3d/render_fixture.h"

namespace {

constexpr int kSize = 16;
// Pre-transformed position, diffuse, specular and one 2-D coordinate set.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
static_assert(kScreenFvf == 0x1C4);

struct ScreenVertex {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v;
};

// A colour with channels in [0, 1].
struct Rgba {
    double r, g, b, a;
};

Rgba Unpack(uint32_t c) {
    return {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0, (c >> 24) / 255.0};
}

double Sat(double v) { return std::clamp(v, 0.0, 1.0); }

uint32_t Pack(const Rgba& c) {
    auto byte = [](double v) { return static_cast<uint32_t>(std::floor(Sat(v) * 255.0 + 0.5)); };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

Rgba Mix(const Rgba& a, const Rgba& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Equal channel by channel within tolerance, over the channels in mask.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance, uint32_t mask = 0xFFFFFFFFu) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (((mask >> shift) & 255) == 0) continue;
        int a = static_cast<int>((actual >> shift) & 255), e = static_cast<int>((expected >> shift) & 255);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << Hex(actual & mask) << " is not " << Hex(expected & mask)
                                                 << " within " << tolerance;
    }
    return ::testing::AssertionSuccess();
}

DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

// One render state or texture-stage state of a table row.
struct RenderState {
    D3DRENDERSTATETYPE type;
    DWORD value;
};
struct StageState {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
};

class DeviceStateTableTest : public zgtest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        MakeTarget(kSize, kSize, Argb32());
    }

    // A new device (all states at their defaults) and a Z buffer at 1.0.
    void Reset() {
        NewDevice();
        ClearDepth(1.0f);
    }

    void Set(const std::vector<RenderState>& states) {
        for (const RenderState& s : states) ASSERT_EQ(device->SetRenderState(s.type, s.value), D3D_OK);
    }
    void Set(const std::vector<StageState>& states) {
        for (const StageState& s : states)
            ASSERT_EQ(device->SetTextureStageState(s.stage, s.type, s.value), D3D_OK);
    }
    // Stage 0 passes the diffuse colour and alpha through untouched.
    void DiffuseOnly() {
        Set(std::vector<StageState>{{0, D3DTSS_COLOROP, D3DTOP_SELECTARG1},
                                    {0, D3DTSS_COLORARG1, D3DTA_DIFFUSE},
                                    {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
                                    {0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE}});
    }

    // A quad over the whole target at depth z, with texture coordinates
    // (u0, v0) at its top-left corner and (u1, v1) at its bottom-right one:
    // pixel (x, y) samples u0 + (u1 − u0)·x/16, v0 + (v1 − v0)·y/16.
    void DrawScreenQuad(float z, DWORD diffuse, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
                        DWORD specular = 0) {
        const float s = static_cast<float>(kSize);
        ScreenVertex quad[4] = {{0, 0, z, 1, diffuse, specular, u0, v0},
                                {s, 0, z, 1, diffuse, specular, u1, v0},
                                {0, s, z, 1, diffuse, specular, u0, v1},
                                {s, s, z, 1, diffuse, specular, u1, v1}};
        Draw(D3DPT_TRIANGLESTRIP, kScreenFvf, quad, 4);
    }
    void Draw(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD count) {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(type, fvf, vertices, count, 0), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }
    void FillTarget(uint32_t colour) { Fill(target, std::vector<uint32_t>(kSize * kSize, colour)); }
    void ClearDepth(float z) {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, z, 0), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }
    // The pixel at the quad's centre, away from every edge.
    uint32_t Centre() { return Pixels()[(kSize / 2) * kSize + kSize / 2]; }
};

// ---------------------------------------------------------------------------
// Blending: out = sat(src·Fs + dst·Fd) per channel, alpha included.

// The factor of one blend code for source s over destination d.
Rgba Factor(DWORD code, const Rgba& s, const Rgba& d) {
    switch (code) {
    case D3DBLEND_ZERO: return {0, 0, 0, 0};
    case D3DBLEND_ONE: return {1, 1, 1, 1};
    case D3DBLEND_SRCCOLOR: return s;
    case D3DBLEND_INVSRCCOLOR: return {1 - s.r, 1 - s.g, 1 - s.b, 1 - s.a};
    case D3DBLEND_SRCALPHA: return {s.a, s.a, s.a, s.a};
    case D3DBLEND_INVSRCALPHA: return {1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    case D3DBLEND_DESTALPHA: return {d.a, d.a, d.a, d.a};
    case D3DBLEND_INVDESTALPHA: return {1 - d.a, 1 - d.a, 1 - d.a, 1 - d.a};
    case D3DBLEND_DESTCOLOR: return d;
    case D3DBLEND_INVDESTCOLOR: return {1 - d.r, 1 - d.g, 1 - d.b, 1 - d.a};
    case D3DBLEND_SRCALPHASAT: {
        double f = std::min(s.a, 1 - d.a);
        return {f, f, f, 1};
    }
    }
    ADD_FAILURE() << "no factor for blend code " << code;
    return {0, 0, 0, 0};
}

uint32_t Blended(DWORD srcCode, DWORD dstCode, uint32_t source, uint32_t dest) {
    // The two "both" codes set the source factor and the matching
    // destination factor at once; the destination code is then ignored.
    if (srcCode == D3DBLEND_BOTHSRCALPHA) srcCode = D3DBLEND_SRCALPHA, dstCode = D3DBLEND_INVSRCALPHA;
    if (srcCode == D3DBLEND_BOTHINVSRCALPHA) srcCode = D3DBLEND_INVSRCALPHA, dstCode = D3DBLEND_SRCALPHA;
    Rgba s = Unpack(source), d = Unpack(dest);
    Rgba fs = Factor(srcCode, s, d), fd = Factor(dstCode, s, d);
    return Pack({s.r * fs.r + d.r * fd.r, s.g * fs.g + d.g * fd.g, s.b * fs.b + d.b * fd.b,
                 s.a * fs.a + d.a * fd.a});
}

TEST_F(DeviceStateTableTest, BlendFactors) {
    constexpr uint32_t kSource = 0x60E04020, kDest = 0x80C06030;
    struct Case {
        const char* name;
        bool targetAlpha;  // A8R8G8B8, else X8R8G8B8 (destination alpha reads 1)
        DWORD enable, src, dst;
    };
    const Case cases[] = {
        {"blending off", true, FALSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {"ONE ZERO", true, TRUE, D3DBLEND_ONE, D3DBLEND_ZERO},
        {"SRCALPHA INVSRCALPHA", true, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {"ONE ONE (red saturates)", true, TRUE, D3DBLEND_ONE, D3DBLEND_ONE},
        {"BOTHSRCALPHA", true, TRUE, D3DBLEND_BOTHSRCALPHA, D3DBLEND_ONE},
        {"BOTHINVSRCALPHA", true, TRUE, D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ZERO},
        {"ZERO ZERO", true, TRUE, D3DBLEND_ZERO, D3DBLEND_ZERO},
        {"ZERO SRCCOLOR", true, TRUE, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
        {"ZERO INVSRCCOLOR", true, TRUE, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
        {"INVSRCCOLOR ONE", true, TRUE, D3DBLEND_INVSRCCOLOR, D3DBLEND_ONE},
        {"DESTCOLOR ZERO", true, TRUE, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
        {"INVDESTCOLOR SRCALPHA", true, TRUE, D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA},
        {"DESTALPHA INVDESTALPHA", true, TRUE, D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA},
        {"INVDESTALPHA DESTALPHA", true, TRUE, D3DBLEND_INVDESTALPHA, D3DBLEND_DESTALPHA},
        {"SRCALPHASAT ONE", true, TRUE, D3DBLEND_SRCALPHASAT, D3DBLEND_ONE},
        {"SRCCOLOR DESTCOLOR", true, TRUE, D3DBLEND_SRCCOLOR, D3DBLEND_DESTCOLOR},
        {"no target alpha: SRCALPHA INVSRCALPHA", false, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {"no target alpha: DESTALPHA ZERO", false, TRUE, D3DBLEND_DESTALPHA, D3DBLEND_ZERO},
        {"no target alpha: ONE INVDESTALPHA", false, TRUE, D3DBLEND_ONE, D3DBLEND_INVDESTALPHA},
        {"no target alpha: SRCALPHASAT ONE", false, TRUE, D3DBLEND_SRCALPHASAT, D3DBLEND_ONE},
    };
    bool targetAlpha = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.targetAlpha != targetAlpha) {
            targetAlpha = c.targetAlpha;
            MakeTarget(kSize, kSize, targetAlpha ? Argb32() : Xrgb32());
        }
        Reset();
        DiffuseOnly();
        Set({{D3DRENDERSTATE_ALPHABLENDENABLE, c.enable},
             {D3DRENDERSTATE_SRCBLEND, c.src},
             {D3DRENDERSTATE_DESTBLEND, c.dst},
             {D3DRENDERSTATE_ZENABLE, D3DZB_FALSE}});
        FillTarget(kDest);
        DrawScreenQuad(0.5f, kSource);
        // A target without alpha keeps no alpha: its destination reads as 1
        // and only the colour channels are compared.
        uint32_t dest = targetAlpha ? kDest : (kDest | 0xFF000000u);
        uint32_t expected = c.enable ? Blended(c.src, c.dst, kSource, dest) : kSource;
        // Each product is rounded to 8 bits before the sum: one level.
        EXPECT_TRUE(Near(Centre(), expected, 1, targetAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu));
    }
}

// ---------------------------------------------------------------------------
// Alpha test: a pixel whose alpha fails `alpha ALPHAFUNC ALPHAREF` writes
// neither colour nor depth.

bool Compares(DWORD func, uint32_t a, uint32_t b) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < b;
    case D3DCMP_EQUAL: return a == b;
    case D3DCMP_LESSEQUAL: return a <= b;
    case D3DCMP_GREATER: return a > b;
    case D3DCMP_NOTEQUAL: return a != b;
    case D3DCMP_GREATEREQUAL: return a >= b;
    case D3DCMP_ALWAYS: return true;
    }
    ADD_FAILURE() << "no comparison " << func;
    return false;
}

// The stored value of a depth in a 16-bit Z buffer.
uint16_t Depth16(double z) { return static_cast<uint16_t>(std::floor(z * 65535.0 + 0.5)); }

TEST_F(DeviceStateTableTest, AlphaTest) {
    constexpr uint32_t kDest = 0xFF000080;
    struct Case {
        DWORD enable, func, ref, alpha;
    };
    const Case cases[] = {
        {FALSE, D3DCMP_NEVER, 0x80, 0x10},       {TRUE, D3DCMP_ALWAYS, 0x80, 0x00},
        {TRUE, D3DCMP_NEVER, 0x00, 0xFF},        {TRUE, D3DCMP_GREATEREQUAL, 0x80, 0x80},
        {TRUE, D3DCMP_GREATEREQUAL, 0x80, 0x7F}, {TRUE, D3DCMP_GREATER, 0x80, 0x80},
        {TRUE, D3DCMP_GREATER, 0x80, 0x81},      {TRUE, D3DCMP_LESS, 0x80, 0x7F},
        {TRUE, D3DCMP_LESS, 0x80, 0x80},         {TRUE, D3DCMP_LESSEQUAL, 0x80, 0x80},
        {TRUE, D3DCMP_LESSEQUAL, 0x80, 0x81},    {TRUE, D3DCMP_EQUAL, 0x80, 0x80},
        {TRUE, D3DCMP_EQUAL, 0x80, 0x81},        {TRUE, D3DCMP_NOTEQUAL, 0x80, 0x80},
        {TRUE, D3DCMP_NOTEQUAL, 0x80, 0x00},     {TRUE, D3DCMP_GREATER, 0x00, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("enable " + std::to_string(c.enable) + " func " + std::to_string(c.func) + " ref " +
                     std::to_string(c.ref) + " alpha " + std::to_string(c.alpha));
        Reset();
        DiffuseOnly();
        Set({{D3DRENDERSTATE_ALPHATESTENABLE, c.enable},
             {D3DRENDERSTATE_ALPHAFUNC, c.func},
             {D3DRENDERSTATE_ALPHAREF, c.ref}});
        FillTarget(kDest);
        ClearDepth(1.0f);
        uint32_t source = c.alpha << 24 | 0x00FF00;
        DrawScreenQuad(0.25f, source);
        bool passes = !c.enable || Compares(c.func, c.alpha, c.ref);
        EXPECT_EQ(Hex(Centre()), Hex(passes ? source : kDest));
        EXPECT_EQ(Depths()[(kSize / 2) * kSize + kSize / 2], passes ? Depth16(0.25) : Depth16(1.0));
    }
}

// ---------------------------------------------------------------------------
// Depth: pass if z_new ZFUNC z_stored, write on pass if ZWRITEENABLE;
// ZENABLE FALSE neither tests nor writes. The buffer holds 0.5 before the
// row's draw; a second draw at 0.4 with the default LESSEQUAL then shows what
// the first left in it.

TEST_F(DeviceStateTableTest, DepthFunctionsAndWrites) {
    constexpr uint32_t kDest = 0xFF000080, kFirst = 0xFF00FF00, kSecond = 0xFFFF0000;
    constexpr double kStored = 0.5, kSecondZ = 0.4;
    struct Case {
        const char* name;
        DWORD enable, func, write;
        float z;
    };
    const Case cases[] = {
        {"LESSEQUAL nearer", D3DZB_TRUE, D3DCMP_LESSEQUAL, TRUE, 0.25f},
        {"LESSEQUAL equal", D3DZB_TRUE, D3DCMP_LESSEQUAL, TRUE, 0.5f},
        {"LESSEQUAL farther", D3DZB_TRUE, D3DCMP_LESSEQUAL, TRUE, 0.75f},
        {"LESS equal", D3DZB_TRUE, D3DCMP_LESS, TRUE, 0.5f},
        {"LESS nearer", D3DZB_TRUE, D3DCMP_LESS, TRUE, 0.25f},
        {"GREATER farther", D3DZB_TRUE, D3DCMP_GREATER, TRUE, 0.75f},
        {"GREATER equal", D3DZB_TRUE, D3DCMP_GREATER, TRUE, 0.5f},
        {"GREATEREQUAL equal", D3DZB_TRUE, D3DCMP_GREATEREQUAL, TRUE, 0.5f},
        {"EQUAL equal", D3DZB_TRUE, D3DCMP_EQUAL, TRUE, 0.5f},
        {"NOTEQUAL equal", D3DZB_TRUE, D3DCMP_NOTEQUAL, TRUE, 0.5f},
        {"ALWAYS farther", D3DZB_TRUE, D3DCMP_ALWAYS, TRUE, 0.75f},
        {"NEVER nearer", D3DZB_TRUE, D3DCMP_NEVER, TRUE, 0.25f},
        {"no write, nearer", D3DZB_TRUE, D3DCMP_LESSEQUAL, FALSE, 0.25f},
        {"no write, ALWAYS farther", D3DZB_TRUE, D3DCMP_ALWAYS, FALSE, 0.75f},
        {"Z off, NEVER farther", D3DZB_FALSE, D3DCMP_NEVER, TRUE, 0.75f},
    };
    const int centre = (kSize / 2) * kSize + kSize / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        DiffuseOnly();
        FillTarget(kDest);
        ClearDepth(static_cast<float>(kStored));
        Set({{D3DRENDERSTATE_ZENABLE, c.enable},
             {D3DRENDERSTATE_ZFUNC, c.func},
             {D3DRENDERSTATE_ZWRITEENABLE, c.write}});
        DrawScreenQuad(c.z, kFirst);
        bool lands = c.enable == D3DZB_FALSE || Compares(c.func, Depth16(c.z), Depth16(kStored));
        uint16_t stored = lands && c.enable != D3DZB_FALSE && c.write ? Depth16(c.z) : Depth16(kStored);
        EXPECT_EQ(Hex(Centre()), Hex(lands ? kFirst : kDest));
        EXPECT_EQ(Depths()[centre], stored);

        Set({{D3DRENDERSTATE_ZENABLE, D3DZB_TRUE},
             {D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL},
             {D3DRENDERSTATE_ZWRITEENABLE, TRUE}});
        DrawScreenQuad(static_cast<float>(kSecondZ), kSecond);
        bool secondLands = Depth16(kSecondZ) <= stored;
        EXPECT_EQ(Hex(Centre()), Hex(secondLands ? kSecond : lands ? kFirst : kDest)) << "second draw";
    }
}

// ---------------------------------------------------------------------------
// Texture sampling. The reference sampler below follows the texel-centre,
// addressing, filter and level-of-detail rules on the test's own copy of
// each texture's texels.

struct RefLevel {
    int w, h;
    std::vector<uint32_t> texels;
};

// Addressing of a texel index along an axis of n texels; -1 = the border.
int AddressTexel(DWORD mode, int t, int n) {
    switch (mode) {
    case D3DTADDRESS_WRAP: return ((t % n) + n) % n;
    case D3DTADDRESS_MIRROR: {
        int m = ((t % (2 * n)) + 2 * n) % (2 * n);
        return m < n ? m : 2 * n - 1 - m;
    }
    case D3DTADDRESS_CLAMP: return std::clamp(t, 0, n - 1);
    default: return t < 0 || t >= n ? -1 : t;
    }
}

struct SamplerStates {
    DWORD addressU, addressV, border;
};

Rgba Texel(const RefLevel& l, const SamplerStates& s, int x, int y) {
    x = AddressTexel(s.addressU, x, l.w);
    y = AddressTexel(s.addressV, y, l.h);
    if (x < 0 || y < 0) return Unpack(s.border);
    return Unpack(l.texels[static_cast<size_t>(y) * l.w + x]);
}

// Point: the texel holding (u·W, v·H). Linear: the four texels around
// (u·W − ½, v·H − ½), weighted by distance.
Rgba SampleLevel(const RefLevel& l, const SamplerStates& s, bool linear, double u, double v) {
    if (!linear) return Texel(l, s, static_cast<int>(std::floor(u * l.w)), static_cast<int>(std::floor(v * l.h)));
    double tx = u * l.w - 0.5, ty = v * l.h - 0.5;
    int x0 = static_cast<int>(std::floor(tx)), y0 = static_cast<int>(std::floor(ty));
    double fx = tx - x0, fy = ty - y0;
    Rgba top = Mix(Texel(l, s, x0, y0), Texel(l, s, x0 + 1, y0), fx);
    Rgba bottom = Mix(Texel(l, s, x0, y0 + 1), Texel(l, s, x0 + 1, y0 + 1), fx);
    return Mix(top, bottom, fy);
}

// A texture made by the test, with its texels kept for the reference.
struct TestTexture {
    IDirectDrawSurface7* surface = nullptr;
    std::vector<RefLevel> levels;
};

struct SampleCase {
    const char* name;
    const TestTexture* texture;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // at the quad's top-left and bottom-right corners
    DWORD addressU = D3DTADDRESS_WRAP, addressV = D3DTADDRESS_WRAP, border = 0;
    DWORD mag = D3DTFG_POINT, min = D3DTFN_POINT, mip = D3DTFP_NONE;
    float bias = 0;
    DWORD maxMipLevel = 0;
};

// What the quad's pixel (x, y) shows for a row: the level of detail from
// ρ = texels per pixel (the quad maps u and v linearly, so ρ is constant),
// then the filter and level(s) it selects.
Rgba Expected(const SampleCase& c, int x, int y, bool* linear) {
    const std::vector<RefLevel>& levels = c.texture->levels;
    double dudx = (c.u1 - c.u0) / kSize, dvdy = (c.v1 - c.v0) / kSize;
    double rho = std::max(std::abs(dudx) * levels[0].w, std::abs(dvdy) * levels[0].h);
    double lambda = std::log2(rho) + c.bias;
    double u = c.u0 + dudx * x, v = c.v0 + dvdy * y;
    SamplerStates s{c.addressU, c.addressV, c.border};
    int top = static_cast<int>(levels.size()) - 1, base = std::min(static_cast<int>(c.maxMipLevel), top);
    if (lambda <= 0) {
        *linear = c.mag == D3DTFG_LINEAR;
        return SampleLevel(levels[0], s, *linear, u, v);
    }
    *linear = c.min == D3DTFN_LINEAR || c.mip == D3DTFP_LINEAR;
    bool minLinear = c.min == D3DTFN_LINEAR;
    if (c.mip == D3DTFP_NONE) return SampleLevel(levels[0], s, minLinear, u, v);
    if (c.mip == D3DTFP_POINT) {
        int level = std::clamp(static_cast<int>(std::floor(lambda + 0.5)), base, top);
        return SampleLevel(levels[level], s, minLinear, u, v);
    }
    int below = static_cast<int>(std::floor(lambda));
    double t = lambda - below;
    Rgba a = SampleLevel(levels[std::clamp(below, base, top)], s, minLinear, u, v);
    Rgba b = SampleLevel(levels[std::clamp(below + 1, base, top)], s, minLinear, u, v);
    return Mix(a, b, t);
}

// Whether point sampling at (x, y) lands within 0.1 texel of a texel edge on
// some level that is not one solid colour, where the rounding of the interpolated coordinate decides.
bool NearTexelEdge(const SampleCase& c, int x, int y) {
    double u = c.u0 + (c.u1 - c.u0) * x / kSize, v = c.v0 + (c.v1 - c.v0) * y / kSize;
    for (const RefLevel& l : c.texture->levels) {
        if (std::all_of(l.texels.begin(), l.texels.end(), [&](uint32_t t) { return t == l.texels[0]; })) continue;
        double fu = u * l.w - std::floor(u * l.w), fv = v * l.h - std::floor(v * l.h);
        if (l.w > 1 && (fu < 0.1 || fu > 0.9)) return true;
        if (l.h > 1 && (fv < 0.1 || fv > 0.9)) return true;
    }
    return false;
}

class DeviceSamplingTest : public DeviceStateTableTest {
protected:
    void SetUp() override {
        DeviceStateTableTest::SetUp();
        // 4 x 4, every texel different.
        std::vector<uint32_t> grid;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                grid.push_back(0xFF000000u | (30u + 60u * x) << 16 | (30u + 60u * y) << 8 | (16u * (x + 4 * y)));
        Keep(&grid_, MakeTexture(4, 4, grid), {{4, 4, grid}});
        // 2 x 2, with alpha.
        std::vector<uint32_t> quad = {0xFFFF0000, 0x8000FF00, 0x400000FF, 0xC0FFFFFF};
        Keep(&quad_, MakeTexture(2, 2, quad, Argb32()), {{2, 2, quad}});
        // 32 x 32 columns, white on even x and black on odd x.
        std::vector<uint32_t> stripes;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) stripes.push_back(x % 2 ? 0xFF000000u : 0xFFFFFFFFu);
        Keep(&stripes_, MakeTexture(32, 32, stripes), {{32, 32, stripes}});
        // 64 x 64 with 7 levels, each one solid colour.
        const std::vector<uint32_t> colours = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                               0xFFFF00FF, 0xFF00FFFF, 0xFF808080};
        std::vector<RefLevel> mipLevels;
        for (int k = 0; k < 7; ++k)
            mipLevels.push_back({64 >> k, 64 >> k, std::vector<uint32_t>((64 >> k) * (64 >> k), colours[k])});
        Keep(&mips_, MakeMipTexture(64, 64, colours), mipLevels);
    }
    void Keep(TestTexture* t, IDirectDrawSurface7* surface, std::vector<RefLevel> levels) {
        ASSERT_NE(surface, nullptr);
        t->surface = surface;
        t->levels = std::move(levels);
    }

    void Run(const SampleCase* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const SampleCase& c = cases[i];
            SCOPED_TRACE(c.name);
            Reset();
            ASSERT_EQ(device->SetTexture(0, c.texture->surface), D3D_OK);
            Set(std::vector<StageState>{{0, D3DTSS_ADDRESSU, c.addressU},
                                        {0, D3DTSS_ADDRESSV, c.addressV},
                                        {0, D3DTSS_BORDERCOLOR, c.border},
                                        {0, D3DTSS_MAGFILTER, c.mag},
                                        {0, D3DTSS_MINFILTER, c.min},
                                        {0, D3DTSS_MIPFILTER, c.mip},
                                        {0, D3DTSS_MIPMAPLODBIAS, FloatBits(c.bias)},
                                        {0, D3DTSS_MAXMIPLEVEL, c.maxMipLevel}});
            FillTarget(0);
            // White diffuse under the default MODULATE: the texel itself.
            DrawScreenQuad(0.5f, 0xFFFFFFFF, c.u0, c.v0, c.u1, c.v1);
            ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
            std::vector<uint32_t> pixels = Pixels();
            int checked = 0;
            for (int y = 1; y < kSize - 1; ++y)
                for (int x = 1; x < kSize - 1; ++x) {
                    bool linear = false;
                    uint32_t expected = Pack(Expected(c, x, y, &linear));
                    if (!linear && NearTexelEdge(c, x, y)) continue;
                    ++checked;
                    // Filter weights are 8-bit fractions: one level.
                    EXPECT_TRUE(Near(pixels[y * kSize + x], expected, linear ? 1 : 0)) << "at " << x << "," << y;
                }
            EXPECT_GE(checked, 40);
        }
    }

    TestTexture grid_, quad_, stripes_, mips_;
};

TEST_F(DeviceSamplingTest, AddressModes) {
    // u and v run from -0.875 to 3.125: texel centres of a 4-texel axis at
    // every pixel, from one period below 0..1 to two above it.
    const float a = -0.875f, b = 3.125f;
    const SampleCase cases[] = {
        {"WRAP", &grid_, a, a, b, b, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
        {"MIRROR", &grid_, a, a, b, b, D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR},
        {"CLAMP", &grid_, a, a, b, b, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP},
        {"BORDER", &grid_, a, a, b, b, D3DTADDRESS_BORDER, D3DTADDRESS_BORDER, 0x80FF00FF},
        {"WRAP u, CLAMP v", &grid_, a, a, b, b, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
        {"MIRROR u, BORDER v", &grid_, a, a, b, b, D3DTADDRESS_MIRROR, D3DTADDRESS_BORDER, 0xFF123456},
        {"CLAMP u, MIRROR v, reversed", &grid_, b, b, a, a, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR},
    };
    Run(cases, std::size(cases));
}

TEST_F(DeviceSamplingTest, AddressSetsBothAxes) {
    Reset();
    ASSERT_EQ(device->SetTexture(0, grid_.surface), D3D_OK);
    Set(std::vector<StageState>{{0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP}});
    FillTarget(0);
    DrawScreenQuad(0.5f, 0xFFFFFFFF, -0.875f, -0.875f, 3.125f, 3.125f);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    // Beyond 1 on both axes: the bottom-right texel.
    EXPECT_EQ(Hex(Pixels()[14 * kSize + 14]), Hex(grid_.levels[0].texels[15]));
    EXPECT_EQ(Hex(Pixels()[1 * kSize + 1]), Hex(grid_.levels[0].texels[0]));
}

TEST_F(DeviceSamplingTest, Filters) {
    const float q = 1.0f / 128;
    const SampleCase cases[] = {
        // 2 x 2 stretched over 16 x 16: ρ = 1/8, magnification.
        {.name = "MAG POINT", .texture = &quad_, .mag = D3DTFG_POINT},
        {.name = "MAG LINEAR", .texture = &quad_, .mag = D3DTFG_LINEAR},
        {.name = "MAG LINEAR, MIN POINT", .texture = &quad_, .mag = D3DTFG_LINEAR, .min = D3DTFN_POINT},
        {.name = "MAG LINEAR, CLAMP", .texture = &quad_, .addressU = D3DTADDRESS_CLAMP, .addressV = D3DTADDRESS_CLAMP,
         .mag = D3DTFG_LINEAR},
        // 32 columns over 16 pixels: ρ = 2, minification on level 0. A
        // quarter-texel offset puts pixel x at texel 2x + 1/4: point takes
        // the white column 2x, linear 3/4 of it and 1/4 of black column 2x − 1.
        {.name = "MIN POINT", .texture = &stripes_, .u0 = q, .v0 = q, .u1 = 1 + q, .v1 = 1 + q,
         .mag = D3DTFG_LINEAR, .min = D3DTFN_POINT},
        {.name = "MIN LINEAR", .texture = &stripes_, .u0 = q, .v0 = q, .u1 = 1 + q, .v1 = 1 + q,
         .mag = D3DTFG_POINT, .min = D3DTFN_LINEAR},
        {.name = "MIN and MAG LINEAR", .texture = &stripes_, .u0 = q, .v0 = q, .u1 = 1 + q, .v1 = 1 + q,
         .mag = D3DTFG_LINEAR, .min = D3DTFN_LINEAR},
    };
    Run(cases, std::size(cases));
}

TEST_F(DeviceSamplingTest, MipLevels) {
    // 64 texels over 16 pixels: ρ = 4, λ = 2 + MIPMAPLODBIAS.
    const SampleCase cases[] = {
        {.name = "NONE: level 0", .texture = &mips_, .mip = D3DTFP_NONE},
        {.name = "POINT: level 2", .texture = &mips_, .mip = D3DTFP_POINT},
        {.name = "POINT, bias -1: level 1", .texture = &mips_, .mip = D3DTFP_POINT, .bias = -1},
        {.name = "POINT, bias +1: level 3", .texture = &mips_, .mip = D3DTFP_POINT, .bias = 1},
        {.name = "POINT, bias +0.25: level 2", .texture = &mips_, .mip = D3DTFP_POINT, .bias = 0.25f},
        {.name = "POINT, bias +0.75: level 3", .texture = &mips_, .mip = D3DTFP_POINT, .bias = 0.75f},
        {.name = "POINT, bias +10: last level", .texture = &mips_, .mip = D3DTFP_POINT, .bias = 10},
        {.name = "POINT, bias -3: magnified level 0", .texture = &mips_, .mip = D3DTFP_POINT, .bias = -3},
        {.name = "POINT, MAXMIPLEVEL 3", .texture = &mips_, .mip = D3DTFP_POINT, .maxMipLevel = 3},
        {.name = "POINT, a quarter of the texture: level 0", .texture = &mips_, .u1 = 0.25f, .v1 = 0.25f,
         .mip = D3DTFP_POINT},
        {.name = "LINEAR: level 2 alone", .texture = &mips_, .mip = D3DTFP_LINEAR},
        {.name = "LINEAR, bias +0.5: levels 2 and 3 halved", .texture = &mips_, .mip = D3DTFP_LINEAR, .bias = 0.5f},
        {.name = "LINEAR, bias +0.25: levels 2 and 3", .texture = &mips_, .mip = D3DTFP_LINEAR, .bias = 0.25f},
        {.name = "LINEAR, MIN LINEAR, bias -0.5", .texture = &mips_, .min = D3DTFN_LINEAR, .mip = D3DTFP_LINEAR,
         .bias = -0.5f},
    };
    Run(cases, std::size(cases));
}

// ---------------------------------------------------------------------------
// Texture-coordinate transform and coordinate-set choice: a quad of
// untransformed vertices over the whole target (identity matrices) whose
// set 0 runs 0..1 and set 1 runs 1..0, point sampled from the 4 x 4 grid.

struct TwoSetVertex {
    float x, y, z;
    float u0, v0, u1, v1;
};
struct ScreenTwoSetVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u0, v0, u1, v1;
};

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

TEST_F(DeviceSamplingTest, TextureTransformAndCoordinateIndex) {
    struct Case {
        const char* name;
        bool pretransformed;
        DWORD flags, index;
        float m11, m12, m21, m22, m31, m32;
    };
    const Case cases[] = {
        {"DISABLE ignores the matrix", false, D3DTTFF_DISABLE, 0, 1, 0, 0, 1, 0, 0.25f},
        {"COUNT2 identity", false, D3DTTFF_COUNT2, 0, 1, 0, 0, 1, 0, 0},
        {"COUNT2 _32 shifts v", false, D3DTTFF_COUNT2, 0, 1, 0, 0, 1, 0, 0.25f},
        {"COUNT2 _32 shifts v by more than 1", false, D3DTTFF_COUNT2, 0, 1, 0, 0, 1, 0, 1.5f},
        {"COUNT2 _31 and _32", false, D3DTTFF_COUNT2, 0, 1, 0, 0, 1, 0.5f, -0.25f},
        {"COUNT2 swaps u and v", false, D3DTTFF_COUNT2, 0, 0, 1, 1, 0, 0, 0},
        {"COUNT2 scales v", false, D3DTTFF_COUNT2, 0, 1, 0, 0, 0.5f, 0, 0.125f},
        {"TEXCOORDINDEX 1", false, D3DTTFF_DISABLE, 1, 1, 0, 0, 1, 0, 0},
        {"TEXCOORDINDEX 1, _32 shifts v", false, D3DTTFF_COUNT2, 1, 1, 0, 0, 1, 0, 0.25f},
        {"pre-transformed: no transform", true, D3DTTFF_COUNT2, 0, 1, 0, 0, 1, 0, 0.25f},
        {"pre-transformed: TEXCOORDINDEX 1", true, D3DTTFF_DISABLE, 1, 1, 0, 0, 1, 0, 0},
    };
    const RefLevel& grid = grid_.levels[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        ASSERT_EQ(device->SetTexture(0, grid_.surface), D3D_OK);
        Set({{D3DRENDERSTATE_LIGHTING, FALSE}});
        Set(std::vector<StageState>{{0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags},
                                    {0, D3DTSS_TEXCOORDINDEX, c.index}});
        D3DMATRIX m = Identity();
        m._11 = c.m11, m._12 = c.m12, m._21 = c.m21, m._22 = c.m22, m._31 = c.m31, m._32 = c.m32;
        ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_TEXTURE0, &m), D3D_OK);
        FillTarget(0);
        if (c.pretransformed) {
            const float s = kSize;
            ScreenTwoSetVertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1, 1},
                                          {s, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0, 0, 1},
                                          {0, s, 0.5f, 1, 0xFFFFFFFF, 0, 1, 1, 0},
                                          {s, s, 0.5f, 1, 0xFFFFFFFF, 1, 1, 0, 0}};
            Draw(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2, quad, 4);
        } else {
            // Clip space y points up: v = 0 along the top row of pixels.
            TwoSetVertex quad[4] = {{-1, 1, 0.5f, 0, 0, 1, 1},
                                    {1, 1, 0.5f, 1, 0, 0, 1},
                                    {-1, -1, 0.5f, 0, 1, 1, 0},
                                    {1, -1, 0.5f, 1, 1, 0, 0}};
            Draw(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_TEX2, quad, 4);
        }
        ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
        std::vector<uint32_t> pixels = Pixels();
        int checked = 0;
        for (int y = 1; y < kSize - 1; ++y)
            for (int x = 1; x < kSize - 1; ++x) {
                // Pixel centres at integers: the quad's coordinates at x/16, y/16.
                double u = static_cast<double>(x) / kSize, v = static_cast<double>(y) / kSize;
                if (c.index == 1) u = 1 - u, v = 1 - v;
                if (c.flags == D3DTTFF_COUNT2 && !c.pretransformed) {
                    double tu = u * c.m11 + v * c.m21 + c.m31, tv = u * c.m12 + v * c.m22 + c.m32;
                    u = tu, v = tv;
                }
                double fu = u * 4 - std::floor(u * 4), fv = v * 4 - std::floor(v * 4);
                if (fu < 0.1 || fu > 0.9 || fv < 0.1 || fv > 0.9) continue;
                ++checked;
                Rgba expected = SampleLevel(grid, {D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, 0}, false, u, v);
                EXPECT_EQ(Hex(pixels[y * kSize + x]), Hex(Pack(expected))) << "at " << x << "," << y;
            }
        EXPECT_GE(checked, 40);
    }
}

// ---------------------------------------------------------------------------
// Lighting: a quad of untransformed vertices facing the viewer, lit by one
// directional light. Material diffuse (1,1,1,0.5), ambient (1,1,1,0); light
// diffuse 0.5 grey travelling along (0,-1,1).
//   diffuse.rgb = sat(Ma·Ga + Σ Md·Ld·max(0, N·L)),  L = −normalize(direction)
//   diffuse.a   = Md.a
// with Md the vertex colour when the vertex has one (COLORVERTEX TRUE).

struct NormalVertex {
    float x, y, z, nx, ny, nz;
};
struct NormalColourVertex {
    float x, y, z, nx, ny, nz;
    DWORD diffuse;
};

TEST_F(DeviceStateTableTest, Lighting) {
    struct Case {
        const char* name;
        DWORD lighting;
        bool hasColour;
        DWORD colour, ambient;
        BOOL lightOn;
        float nx, ny, nz;
    };
    const Case cases[] = {
        {"unlit, no vertex colour: white", FALSE, false, 0, 0x78787885, TRUE, 0, 0, -1},
        {"unlit, vertex colour", FALSE, true, 0x80406020, 0x78787885, TRUE, 0, 0, -1},
        {"ambient 0x78787885, light on", TRUE, false, 0, 0x78787885, TRUE, 0, 0, -1},
        {"ambient 0x78787885, light off", TRUE, false, 0, 0x78787885, FALSE, 0, 0, -1},
        {"ambient 0x00FFFFD2, light on", TRUE, false, 0, 0x00FFFFD2, TRUE, 0, 0, -1},
        {"ambient 0x00FFFFD2, light off", TRUE, false, 0, 0x00FFFFD2, FALSE, 0, 0, -1},
        {"no ambient, light on", TRUE, false, 0, 0, TRUE, 0, 0, -1},
        {"normal facing the light", TRUE, false, 0, 0x78787885, TRUE, 0, 0.6f, -0.8f},
        {"normal facing away from the light", TRUE, false, 0, 0x78787885, TRUE, 0, 0, 1},
        {"vertex colour as material diffuse", TRUE, true, 0x80FF8040, 0x20202020, TRUE, 0, 0, -1},
    };
    const double kLightDiffuse = 0.5;
    const double kDirection[3] = {0, -1, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        DiffuseOnly();
        D3DMATERIAL7 material{};
        material.diffuse = D3DCOLORVALUE{{1.0f}, {1.0f}, {1.0f}, {0.5f}};
        material.ambient = D3DCOLORVALUE{{1.0f}, {1.0f}, {1.0f}, {0.0f}};
        ASSERT_EQ(device->SetMaterial(&material), D3D_OK);
        D3DLIGHT7 light{};
        light.dltType = D3DLIGHT_DIRECTIONAL;
        light.dcvDiffuse = D3DCOLORVALUE{{0.5f}, {0.5f}, {0.5f}, {1.0f}};
        light.dvDirection = D3DVECTOR{{0.0f}, {-1.0f}, {1.0f}};
        ASSERT_EQ(device->SetLight(0, &light), D3D_OK);
        ASSERT_EQ(device->LightEnable(0, c.lightOn), D3D_OK);
        Set({{D3DRENDERSTATE_LIGHTING, c.lighting}, {D3DRENDERSTATE_AMBIENT, c.ambient}});
        FillTarget(0);
        float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        if (c.hasColour) {
            NormalColourVertex quad[4];
            for (int i = 0; i < 4; ++i) quad[i] = {corners[i][0], corners[i][1], 0.5f, c.nx, c.ny, c.nz, c.colour};
            Draw(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, quad, 4);
        } else {
            NormalVertex quad[4];
            for (int i = 0; i < 4; ++i) quad[i] = {corners[i][0], corners[i][1], 0.5f, c.nx, c.ny, c.nz};
            Draw(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_NORMAL, quad, 4);
        }

        uint32_t expected;
        if (!c.lighting) {
            expected = c.hasColour ? c.colour : 0xFFFFFFFFu;
        } else {
            Rgba md = c.hasColour ? Unpack(c.colour) : Rgba{1, 1, 1, 0.5};
            Rgba ga = Unpack(c.ambient);  // its alpha is not used
            double len = std::sqrt(kDirection[0] * kDirection[0] + kDirection[1] * kDirection[1] +
                                   kDirection[2] * kDirection[2]);
            double nl = -(c.nx * kDirection[0] + c.ny * kDirection[1] + c.nz * kDirection[2]) / len;
            double lit = c.lightOn ? kLightDiffuse * std::max(0.0, nl) : 0.0;
            expected = Pack({ga.r + md.r * lit, ga.g + md.g * lit, ga.b + md.b * lit, md.a});
        }
        // The lit colour is rounded to 8 bits per vertex: where a channel
        // falls on a half level, either neighbour is right.
        EXPECT_TRUE(Near(Centre(), expected, 1));
    }
}

// ---------------------------------------------------------------------------
// Texture-stage operations. Per stage colour = COLOROP(COLORARG1, COLORARG2)
// and alpha = ALPHAOP(ALPHAARG1, ALPHAARG2); stages run up to the first
// COLOROP DISABLE; CURRENT at stage 0 is the diffuse colour; TEXTURE with no
// texture set is (1,1,1,1); ALPHAOP DISABLE passes CURRENT's alpha on.

struct Stage {
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
};
constexpr Stage kDefaultStage0 = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT,
                                  D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT};
constexpr Stage kOff = {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT};

double Op(DWORD op, double a, double b) {
    switch (op) {
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: return a * b;
    }
    ADD_FAILURE() << "no operation " << op;
    return 0;
}

Rgba StageResult(const Stage stages[2], const Rgba& diffuse, const Rgba textures[2]) {
    Rgba current = diffuse;
    for (int s = 0; s < 2; ++s) {
        const Stage& st = stages[s];
        if (st.colorOp == D3DTOP_DISABLE) break;
        auto arg = [&](DWORD code) {
            switch (code) {
            case D3DTA_DIFFUSE: return diffuse;
            case D3DTA_CURRENT: return current;
            case D3DTA_TEXTURE: return textures[s];
            }
            ADD_FAILURE() << "no argument " << code;
            return Rgba{};
        };
        Rgba c1 = arg(st.colorArg1), c2 = arg(st.colorArg2);
        Rgba next{Op(st.colorOp, c1.r, c2.r), Op(st.colorOp, c1.g, c2.g), Op(st.colorOp, c1.b, c2.b), current.a};
        if (st.alphaOp != D3DTOP_DISABLE) next.a = Op(st.alphaOp, arg(st.alphaArg1).a, arg(st.alphaArg2).a);
        current = next;
    }
    return current;
}

TEST_F(DeviceStateTableTest, TextureStageOperations) {
    constexpr uint32_t kArgbTexel = 0x80C08040, kXrgbTexel = 0x00C08040, kDiffuse = 0x60FF4020;
    IDirectDrawSurface7* argb = MakeTexture(2, 2, std::vector<uint32_t>(4, kArgbTexel), Argb32());
    IDirectDrawSurface7* xrgb = MakeTexture(2, 2, std::vector<uint32_t>(4, kXrgbTexel));
    ASSERT_NE(argb, nullptr);
    ASSERT_NE(xrgb, nullptr);
    enum Tex { kNone, kArgb, kXrgb };
    struct Case {
        const char* name;
        Tex texture;  // on stage 0; stage 1 never has one
        DWORD diffuse;
        Stage stages[2];
    };
    const DWORD T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT;
    const Case cases[] = {
        {"defaults, no texture", kNone, kDiffuse, {kDefaultStage0, kOff}},
        {"defaults: MODULATE, alpha from the texture", kArgb, kDiffuse, {kDefaultStage0, kOff}},
        {"defaults, white diffuse: the texel", kArgb, 0xFFFFFFFF, {kDefaultStage0, kOff}},
        {"SELECTARG1 TEXTURE", kArgb, kDiffuse,
         {{D3DTOP_SELECTARG1, T, D, D3DTOP_SELECTARG1, T, D}, kOff}},
        {"SELECTARG1 DIFFUSE", kArgb, kDiffuse,
         {{D3DTOP_SELECTARG1, D, T, D3DTOP_SELECTARG1, D, T}, kOff}},
        {"SELECTARG2 CURRENT", kArgb, kDiffuse,
         {{D3DTOP_SELECTARG2, T, C, D3DTOP_SELECTARG2, T, C}, kOff}},
        {"MODULATE TEXTURE DIFFUSE, alpha too", kArgb, kDiffuse,
         {{D3DTOP_MODULATE, T, D, D3DTOP_MODULATE, T, D}, kOff}},
        {"MODULATE, ALPHAOP DISABLE keeps the diffuse alpha", kArgb, kDiffuse,
         {{D3DTOP_MODULATE, T, D, D3DTOP_DISABLE, T, D}, kOff}},
        {"MODULATE by white diffuse, ALPHAOP DISABLE: the diffuse alpha", kArgb, 0xFFFFFFFF,
         {{D3DTOP_MODULATE, T, D, D3DTOP_DISABLE, T, D}, kOff}},
        {"texture without alpha reads alpha 1", kXrgb, kDiffuse,
         {{D3DTOP_SELECTARG1, T, D, D3DTOP_SELECTARG1, T, D}, kOff}},
        {"COLOROP DISABLE at stage 0: the diffuse colour and alpha", kArgb, kDiffuse, {kOff, kOff}},
        {"stage 1 MODULATE CURRENT DIFFUSE, ALPHAOP DISABLE", kArgb, kDiffuse,
         {{D3DTOP_SELECTARG1, T, D, D3DTOP_SELECTARG1, T, D}, {D3DTOP_MODULATE, C, D, D3DTOP_DISABLE, T, C}}},
        {"stage 1 without a texture reads white", kArgb, kDiffuse,
         {{D3DTOP_SELECTARG1, D, T, D3DTOP_SELECTARG1, D, T}, {D3DTOP_MODULATE, T, C, D3DTOP_SELECTARG1, T, C}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        IDirectDrawSurface7* texture = c.texture == kArgb ? argb : c.texture == kXrgb ? xrgb : nullptr;
        ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
        for (DWORD s = 0; s < 2; ++s) {
            const Stage& st = c.stages[s];
            Set(std::vector<StageState>{{s, D3DTSS_COLOROP, st.colorOp},
                                        {s, D3DTSS_COLORARG1, st.colorArg1},
                                        {s, D3DTSS_COLORARG2, st.colorArg2},
                                        {s, D3DTSS_ALPHAOP, st.alphaOp},
                                        {s, D3DTSS_ALPHAARG1, st.alphaArg1},
                                        {s, D3DTSS_ALPHAARG2, st.alphaArg2}});
        }
        FillTarget(0);
        DrawScreenQuad(0.5f, c.diffuse);
        ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
        Rgba white{1, 1, 1, 1};
        Rgba textures[2] = {c.texture == kArgb   ? Unpack(kArgbTexel)
                            : c.texture == kXrgb ? Unpack(kXrgbTexel | 0xFF000000u)
                                                 : white,
                            white};
        // Products are rounded to 8 bits: one level.
        EXPECT_TRUE(Near(Centre(), Pack(StageResult(c.stages, Unpack(c.diffuse), textures)), 1));
    }
}

// ---------------------------------------------------------------------------
// Specular add after the stages: rgb = sat(rgb + specular.rgb), alpha kept;
// a vertex without a specular colour adds black.

TEST_F(DeviceStateTableTest, SpecularAdd) {
    constexpr uint32_t kDiffuse = 0x60C08040;
    struct Case {
        const char* name;
        DWORD enable;
        bool hasSpecular;
        DWORD specular;
    };
    const Case cases[] = {
        {"off", FALSE, true, 0x00204060},
        {"on", TRUE, true, 0x00204060},
        {"on, saturating, specular alpha unused", TRUE, true, 0xFF80FF10},
        {"on, vertex without specular", TRUE, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        DiffuseOnly();
        Set({{D3DRENDERSTATE_SPECULARENABLE, c.enable}});
        FillTarget(0);
        if (c.hasSpecular) {
            DrawScreenQuad(0.5f, kDiffuse, 0, 0, 1, 1, c.specular);
        } else {
            struct {
                float x, y, z, rhw;
                DWORD diffuse;
            } quad[4] = {{0, 0, 0.5f, 1, kDiffuse}, {kSize, 0, 0.5f, 1, kDiffuse}, {0, kSize, 0.5f, 1, kDiffuse},
                         {kSize, kSize, 0.5f, 1, kDiffuse}};
            Draw(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, quad, 4);
        }
        Rgba d = Unpack(kDiffuse), sp = c.enable ? Unpack(c.specular) : Rgba{0, 0, 0, 0};
        EXPECT_EQ(Hex(Centre()), Hex(Pack({d.r + sp.r, d.g + sp.g, d.b + sp.b, d.a})));
    }
}

}  // namespace

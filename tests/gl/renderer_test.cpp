// The OpenGL renderer on its own: pixels and depths checked against values
// worked out by hand from the platform's rules, the target's trips between
// memory and the GPU, texture uploads (compressed where the format allows)
// and the cache of shader variants.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gl/gl_renderer.h"
#include "tests/gl/scenes.h"
#include "tests/platform/raster/normal_cases.h"

namespace zg::gltest {
namespace {

using raster::test::FlatState;

class GlRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!gl::ContextAvailable(&why)) GTEST_SKIP() << "no OpenGL context: " << why;
        r = gl::Renderer::Create();
        ASSERT_NE(r, nullptr);
    }
    std::unique_ptr<gl::Renderer> r;
};

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 255; }

void ExpectNear(uint32_t actual, uint32_t expected, uint32_t tolerance, const char* what) {
    for (int s : {0, 8, 16}) {
        int d = static_cast<int>(Channel(actual, s)) - static_cast<int>(Channel(expected, s));
        EXPECT_LE(std::abs(d), static_cast<int>(tolerance))
            << what << ": 0x" << std::hex << actual << " against 0x" << expected;
    }
}

TEST_F(GlRenderer, ClearWritesTheRectangleInTheTargetFormat) {
    struct Row {
        PixelFormat format;
        uint32_t colour, expected;
    };
    // 16-bit targets take each channel truncated: 0x80 -> 16 of 31,
    // 0x40 -> 16 of 63, 0xC0 -> 24 of 31.
    const Row rows[] = {{PixelFormat::X8R8G8B8, 0x11223344u, 0x223344u},
                        {PixelFormat::A8R8G8B8, 0x11223344u, 0x11223344u},
                        {PixelFormat::R5G6B5, 0xFF8040C0u, (16u << 11) | (16u << 5) | 24u},
                        {PixelFormat::X1R5G5B5, 0xFF8040C0u, (16u << 10) | (8u << 5) | 24u}};
    for (const Row& row : rows) {
        Surface s(8, 6, row.format);
        // What memory held before stays outside the rectangle.
        std::fill(s.color.begin(), s.color.end(), uint8_t{0x5A});
        ASSERT_EQ(r->SetTarget(s.target, nullptr), Result::Ok);
        ASSERT_EQ(r->Clear(2, 1, 5, 4, kClearTarget, row.colour, 1, 0), Result::Ok);
        r->Flush();
        bool wide = row.format == PixelFormat::X8R8G8B8 || row.format == PixelFormat::A8R8G8B8;
        uint32_t untouched = wide ? 0x5A5A5A5Au : 0x5A5Au;
        uint32_t mask = row.format == PixelFormat::X8R8G8B8 ? 0xFFFFFFu : 0xFFFFFFFFu;
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
                EXPECT_EQ(s.Pixel(x, y) & mask, (inside ? row.expected : untouched) & mask)
                    << "format " << static_cast<int>(row.format) << " at " << x << "," << y;
            }
    }
}

TEST_F(GlRenderer, SquareOnIntegerCornersFillsExactlyItsPixels) {
    Surface s(8, 8);
    ASSERT_EQ(r->SetTarget(s.target, nullptr), Result::Ok);
    r->Clear(0, 0, 8, 8, kClearTarget, 0, 1, 0);
    // Pixel centres on integers, top-left rule: a (1,1)-(6,6) square covers
    // columns and rows 1..5.
    ASSERT_EQ(DrawTL(*r, FlatState(), Primitive::TriangleStrip, Quad(1, 1, 6, 6, 0xFFFFFFFFu)), Result::Ok);
    r->Flush();
    int filled = 0;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            bool inside = x >= 1 && x <= 5 && y >= 1 && y <= 5;
            EXPECT_EQ(s.Pixel(x, y) & 0xFFFFFFu, inside ? 0xFFFFFFu : 0u) << x << "," << y;
            filled += (s.Pixel(x, y) & 0xFFFFFF) != 0;
        }
    EXPECT_EQ(filled, 25);
}

TEST_F(GlRenderer, CullModesRemoveByScreenWinding) {
    // (0,0) (8,0) (0,8) runs clockwise on screen (y down).
    std::vector<TLVertex> clockwise = {TL(0, 0, ~0u), TL(8, 0, ~0u), TL(0, 8, ~0u)};
    std::vector<TLVertex> counter = {TL(0, 0, ~0u), TL(0, 8, ~0u), TL(8, 0, ~0u)};
    struct Row {
        Cull cull;
        bool drawsClockwise, drawsCounter;
    };
    for (Row row : {Row{Cull::None, true, true}, Row{Cull::CW, false, true}, Row{Cull::CCW, true, false}}) {
        for (int which = 0; which < 2; ++which) {
            Surface s(8, 8);
            ASSERT_EQ(r->SetTarget(s.target, nullptr), Result::Ok);
            r->Clear(0, 0, 8, 8, kClearTarget, 0, 1, 0);
            State st = FlatState();
            st.cull = row.cull;
            DrawTL(*r, st, Primitive::TriangleList, which ? counter : clockwise);
            r->Flush();
            bool expected = which ? row.drawsCounter : row.drawsClockwise;
            EXPECT_EQ((s.Pixel(1, 1) & 0xFFFFFF) != 0, expected)
                << "cull " << static_cast<int>(row.cull) << (which ? " counter-clockwise" : " clockwise");
        }
    }
}

TEST_F(GlRenderer, DepthComparisonsAndWritesAgainstAClearedBuffer) {
    // A Z buffer cleared to 0.5; a quad at z = 0.25 (16-bit 16384) drawn with
    // each comparison, with writes on.
    struct Row {
        Cmp func;
        bool passes;
    };
    const Row rows[] = {{Cmp::Never, false}, {Cmp::Less, true},     {Cmp::Equal, false},       {Cmp::LessEqual, true},
                        {Cmp::Greater, false}, {Cmp::NotEqual, true}, {Cmp::GreaterEqual, false}, {Cmp::Always, true}};
    for (const Row& row : rows) {
        Surface s(4, 4);
        ASSERT_EQ(r->SetTarget(s.target, &s.zbuffer), Result::Ok);
        r->Clear(0, 0, 4, 4, kClearTarget | kClearZ, 0, 0.5f, 0);
        State st = FlatState();
        st.zEnable = true;
        st.zFunc = row.func;
        DrawTL(*r, st, Primitive::TriangleStrip, Quad(0, 0, 4, 4, 0xFF00FF00u, 0, 0, 1, 1, 0.25f));
        r->Flush();
        EXPECT_EQ(s.Pixel(2, 2) & 0xFFFFFF, row.passes ? 0x00FF00u : 0u) << static_cast<int>(row.func);
        // round(0.5 · 65535) = 32768, round(0.25 · 65535) = 16384.
        EXPECT_EQ(s.Depth(2, 2), row.passes ? 16384u : 32768u) << static_cast<int>(row.func);
    }
}

TEST_F(GlRenderer, MemoryWrittenBetweenFlushesIsKept) {
    Surface s(16, 16, PixelFormat::X8R8G8B8, DepthFormat::D16);
    ASSERT_EQ(r->SetTarget(s.target, &s.zbuffer), Result::Ok);
    r->Clear(0, 0, 16, 16, kClearTarget | kClearZ, 0xFF000000u, 0.5f, 0);
    DrawTL(*r, FlatState(), Primitive::TriangleStrip, Quad(0, 0, 4, 4, 0xFFFF0000u));
    r->Flush();
    EXPECT_EQ(s.Pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    // Someone else writes the memory (a lock, a blit): a marker pixel and a
    // near depth over the right half.
    uint32_t marker = 0x00123456u;
    std::memcpy(s.color.data() + 10 * s.target.pitch + 10 * 4, &marker, 4);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 8; x < 16; ++x) std::memset(s.depth.data() + y * s.zbuffer.pitch + 2 * x, 0, 2);
    // The next draw covers the whole target at z = 0.25 with the depth test.
    State st = FlatState();
    st.zEnable = true;
    st.zFunc = Cmp::LessEqual;
    DrawTL(*r, st, Primitive::TriangleStrip, Quad(0, 0, 16, 16, 0xFF0000FFu, 0, 0, 1, 1, 0.25f));
    r->Flush();
    EXPECT_EQ(s.Pixel(2, 2) & 0xFFFFFF, 0x0000FFu);           // left: passes against 0.5
    EXPECT_EQ(s.Pixel(10, 10) & 0xFFFFFF, 0x123456u);         // right: fails against 0
    EXPECT_EQ(s.Pixel(12, 3) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(s.Depth(2, 2), 16384u);
    EXPECT_EQ(s.Depth(12, 3), 0u);
    gl::Renderer::Stats stats = r->GetStats();
    EXPECT_EQ(stats.readbacks, 2u);
    EXPECT_EQ(stats.targetUploads, 1u);  // the first frame was cleared whole
}

TEST_F(GlRenderer, SixteenBitTargetsTruncateEachChannel) {
    Surface s(4, 4, PixelFormat::R5G6B5);
    ASSERT_EQ(r->SetTarget(s.target, nullptr), Result::Ok);
    DrawTL(*r, FlatState(), Primitive::TriangleStrip, Quad(0, 0, 4, 4, 0xFF8844CCu));
    r->Flush();
    // 0x88 >> 3 = 17, 0x44 >> 2 = 17, 0xCC >> 3 = 25.
    EXPECT_EQ(s.Pixel(1, 1), (17u << 11) | (17u << 5) | 25u);
}

TEST_F(GlRenderer, DirectionalLightOnAQuadFacingIt) {
    Surface s(8, 8);
    ASSERT_EQ(r->SetTarget(s.target, nullptr), Result::Ok);
    r->Clear(0, 0, 8, 8, kClearTarget, 0, 1, 0);
    State st;
    st.zEnable = false;
    st.cull = Cull::None;
    st.stages[0].colorOp = TexOp::SelectArg1;
    st.stages[0].colorArg1 = arg::kDiffuse;
    st.material.diffuse = {0.5f, 0.25f, 1.0f, 1};
    st.material.ambient = {1, 1, 1, 1};
    st.ambient = 0x00202020u;
    st.lights[0].enabled = true;
    st.lights[0].diffuse = {1, 1, 1, 1};
    st.lights[0].direction[2] = 1;  // travelling into the screen, onto a normal (0, 0, -1)
    struct V {
        float x, y, z, nx, ny, nz;
    };
    const V quad[] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    ASSERT_EQ(r->Draw(st, Primitive::TriangleStrip, Layout(0x012), quad, 4), Result::Ok);
    r->Flush();
    // diffuse = Ma·Ga + Md·Ld·(N·L) = 0x20/255 + (0.5, 0.25, 1): 32 + 127.5 -> 160,
    // 32 + 63.75 -> 96, 32 + 255 -> 255.
    EXPECT_EQ(s.Pixel(4, 4) & 0xFFFFFF, 0xA060FFu);
}

TEST_F(GlRenderer, TextureTransformTranslatesTwoDimensionalCoordinates) {
    TestTexture t(2, 1, 1, 31);
    t.At(0, 0, 0) = 0xFFFF0000u;
    t.At(0, 1, 0) = 0xFF00FF00u;
    Surface s(8, 2);
    ASSERT_EQ(r->SetTarget(s.target, nullptr), Result::Ok);
    State st = FlatState();
    st.stages[0].colorArg1 = arg::kTexture;
    st.stages[0].texture = &t.texture;
    // COUNT2 with _31 = 0.5: u' = u + 0.5, so the halves swap.
    st.stages[0].transformFlags = 2;
    st.stages[0].transform.m[2][0] = 0.5f;
    // Transformed vertices, an identity pipeline: x, y in [-1, 1].
    struct V {
        float x, y, z, u, v;
    };
    const V quad[] = {{-1.0f - 1.0f / 8, 1, 0.5f, 0, 0}, {1.0f - 1.0f / 8, 1, 0.5f, 1, 0},
                      {-1.0f - 1.0f / 8, -1, 0.5f, 0, 1}, {1.0f - 1.0f / 8, -1, 0.5f, 1, 1}};
    st.lighting = false;
    ASSERT_EQ(r->Draw(st, Primitive::TriangleStrip, Layout(0x102), quad, 4), Result::Ok);
    r->Flush();
    EXPECT_EQ(s.Pixel(1, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(s.Pixel(6, 0) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(GlRenderer, AlphaBlendOverTheDestination) {
    Surface s(4, 4);
    ASSERT_EQ(r->SetTarget(s.target, nullptr), Result::Ok);
    r->Clear(0, 0, 4, 4, kClearTarget, 0xFF808080u, 1, 0);
    State st = FlatState();
    st.alphaBlend = true;
    st.srcBlend = Blend::SrcAlpha;
    st.dstBlend = Blend::InvSrcAlpha;
    DrawTL(*r, st, Primitive::TriangleStrip, Quad(0, 0, 4, 4, 0x40FF0000u));
    r->Flush();
    // r = 255·64/255 + 128·191/255 = 159.9, g = b = 128·191/255 = 95.9.
    ExpectNear(s.Pixel(2, 2), 0xA06060u, 1, "blend");
}

TEST_F(GlRenderer, DxtTexturesAreUploadedCompressedOncePerContent) {
    // One DXT1 block, red and blue ends (c0 > c1: four colours); texel rows
    // take index 0 (red), 1 (blue), 2 (2/3 red) and 3 (2/3 blue).
    uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
    Texture t;
    t.format = TextureFormat::DXT1;
    t.levelCount = 1;
    t.levels[0] = {block, 8, 4, 4};
    t.contentId = 77;
    r->LoadTexture(t);
    EXPECT_EQ(r->GetStats().compressedUploads, 1u);
    Surface s(4, 4);
    ASSERT_EQ(r->SetTarget(s.target, nullptr), Result::Ok);
    State st = FlatState();
    st.stages[0].colorArg1 = arg::kTexture;
    st.stages[0].texture = &t;
    DrawTL(*r, st, Primitive::TriangleStrip, Quad(0, 0, 4, 4, ~0u));
    DrawTL(*r, st, Primitive::TriangleStrip, Quad(0, 0, 4, 4, ~0u));
    r->Flush();
    ExpectNear(s.Pixel(1, 0), 0xFF0000u, 0, "index 0");
    ExpectNear(s.Pixel(1, 1), 0x0000FFu, 0, "index 1");
    ExpectNear(s.Pixel(1, 2), 0xAA0055u, 1, "index 2");
    ExpectNear(s.Pixel(1, 3), 0x5500AAu, 1, "index 3");
    EXPECT_EQ(r->GetStats().textureUploads, 1u);
    // A palette texture is decoded on the way.
    uint8_t indices[4] = {0, 1, 1, 0};
    uint32_t palette[2] = {0xFF102030u, 0xFF405060u};
    Texture p;
    p.format = TextureFormat::P8;
    p.levelCount = 1;
    p.levels[0] = {indices, 2, 2, 2};
    p.palette = palette;
    p.paletteSize = 2;
    p.contentId = 78;
    r->LoadTexture(p);
    gl::Renderer::Stats stats = r->GetStats();
    EXPECT_EQ(stats.textureUploads, 2u);
    EXPECT_EQ(stats.compressedUploads, 1u);
    // A forgotten content is uploaded anew at its next use.
    r->ForgetTexture(77);
    DrawTL(*r, st, Primitive::TriangleStrip, Quad(0, 0, 4, 4, ~0u));
    r->Flush();
    EXPECT_EQ(r->GetStats().textureUploads, 3u);
}

TEST_F(GlRenderer, ShaderVariantsAreBuiltOnceAndKept) {
    Surface s(4, 4);
    ASSERT_EQ(r->SetTarget(s.target, nullptr), Result::Ok);
    State a = FlatState();
    State b = FlatState();
    b.stages[0].colorOp = TexOp::Modulate2x;
    for (int i = 0; i < 3; ++i) {
        DrawTL(*r, a, Primitive::TriangleStrip, Quad(0, 0, 4, 4, ~0u));
        DrawTL(*r, b, Primitive::TriangleStrip, Quad(0, 0, 4, 4, ~0u));
    }
    // Numbers alone (the factor, the matrices) are uniforms, not variants.
    a.textureFactor = 0x12345678u;
    DrawTL(*r, a, Primitive::TriangleStrip, Quad(0, 0, 4, 4, ~0u));
    r->Flush();
    EXPECT_EQ(r->GetStats().shaderVariants, 2u);
}

TEST_F(GlRenderer, BadInputIsRejectedWithoutDrawing) {
    Surface s(4, 4);
    raster::RenderTarget bad = s.target;
    bad.pitch = 4;  // narrower than a row
    EXPECT_EQ(r->SetTarget(bad, nullptr), Result::InvalidArgument);
    ASSERT_EQ(r->SetTarget(s.target, nullptr), Result::Ok);
    std::vector<TLVertex> q = Quad(0, 0, 4, 4, ~0u);
    const uint16_t indices[] = {0, 1, 9};
    EXPECT_EQ(r->Draw(FlatState(), Primitive::TriangleList, Layout(raster::test::kFvfTL), q.data(), 4, indices, 3),
              Result::InvalidArgument);
    r->Flush();
    EXPECT_EQ(s.Pixel(1, 1), 0u);
}

// Normals through rotated, scaled and moved world and view matrices, and the
// rotated world of the fault report (180, 66, 0 and 255 at 0°, 30°, 60° and
// −45°): the light follows the world, not the camera.
TEST_F(GlRenderer, NormalsFollowTheWorldThroughRotationsScalesAndViews) {
    for (const raster::test::NormalCase& c : raster::test::NormalCases())
        EXPECT_NEAR(static_cast<double>(raster::test::DrawNormalCase(*r, c)), raster::test::ExpectedGreen(c), 2.0)
            << c.name;
}

}  // namespace
}  // namespace zg::gltest

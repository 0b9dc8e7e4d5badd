// Both renderers start each draw and clear from the same preparation: they
// must give the same verdict on every kind of call, draw nothing when it says
// so, and read a viewport of width 0 as the whole target at depth 0..1.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/gl/gl_renderer.h"
#include "tests/gl/scenes.h"

namespace zg::gltest {
namespace {

using raster::test::FlatState;

class DrawVerdicts : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!gl::ContextAvailable(&why)) GTEST_SKIP() << "no OpenGL context: " << why;
    }
};

// One call, drawn by both renderers onto a target cleared to a known colour.
struct Call {
    const char* what;
    Primitive primitive;
    VertexLayout layout;
    bool withVertices;
    uint32_t count;
    const uint16_t* indices;
    uint32_t indexCount;
    Result result;
};

template <class R>
void Check(R& r, const Call& c, const char* renderer) {
    Surface s(8, 8);
    ASSERT_EQ(r.SetTarget(s.target, nullptr), Result::Ok);
    ASSERT_EQ(r.Clear(0, 0, 8, 8, kClearTarget, 0xFF102030u, 1, 0), Result::Ok);
    const std::vector<TLVertex> quad = Quad(0, 0, 8, 8, 0xFFFFFFFFu);
    EXPECT_EQ(r.Draw(FlatState(), c.primitive, c.layout, c.withVertices ? quad.data() : nullptr, c.count, c.indices,
                     c.indexCount),
              c.result)
        << renderer << ": " << c.what;
    r.Flush();
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            ASSERT_EQ(s.Pixel(x, y) & 0xFFFFFFu, 0x102030u) << renderer << ": " << c.what << " drew at " << x << "," << y;
}

TEST_F(DrawVerdicts, BothRenderersRefuseOrSkipTheSameCallsAndDrawNothing) {
    VertexLayout shortStride = Layout(raster::test::kFvfTL);
    shortStride.stride = 12;
    const uint16_t pastTheEnd[] = {0, 1, 4};
    const Call calls[] = {
        {"short stride", Primitive::TriangleStrip, shortStride, true, 4, nullptr, 0, Result::InvalidArgument},
        {"missing vertices", Primitive::TriangleStrip, Layout(raster::test::kFvfTL), false, 4, nullptr, 0,
         Result::InvalidArgument},
        {"no vertices at all", Primitive::TriangleStrip, Layout(raster::test::kFvfTL), false, 0, nullptr, 0,
         Result::Ok},
        {"unknown primitive", static_cast<Primitive>(9), Layout(raster::test::kFvfTL), true, 4, nullptr, 0,
         Result::InvalidArgument},
        {"index past the vertices", Primitive::TriangleList, Layout(raster::test::kFvfTL), true, 4, pastTheEnd, 3,
         Result::InvalidArgument},
        {"lines", Primitive::LineList, Layout(raster::test::kFvfTL), true, 4, nullptr, 0, Result::Ok},
        {"two vertices", Primitive::TriangleStrip, Layout(raster::test::kFvfTL), true, 2, nullptr, 0, Result::Ok},
    };
    raster::Renderer software(1);
    std::unique_ptr<gl::Renderer> gl = gl::Renderer::Create();
    ASSERT_NE(gl, nullptr);
    for (const Call& c : calls) {
        Check(software, c, "rasterizer");
        Check(*gl, c, "OpenGL");
    }
    // Without a target.
    raster::Renderer bare(1);
    std::unique_ptr<gl::Renderer> bareGl = gl::Renderer::Create();
    const std::vector<TLVertex> quad = Quad(0, 0, 8, 8, ~0u);
    EXPECT_EQ(DrawTL(bare, FlatState(), Primitive::TriangleStrip, quad), Result::NoTarget);
    EXPECT_EQ(DrawTL(*bareGl, FlatState(), Primitive::TriangleStrip, quad), Result::NoTarget);
}

// Clears, each after a clear of the whole target to a known colour: the
// same verdict from both renderers, and only the rectangle inside the target
// changed.
template <class R>
void CheckClear(R& r, Surface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, Result want,
                const char* what, const char* renderer) {
    ASSERT_EQ(r.SetTarget(s.target, &s.zbuffer), Result::Ok);
    ASSERT_EQ(r.Clear(0, 0, 8, 8, kClearTarget, 0xFF102030u, 1, 0), Result::Ok);
    EXPECT_EQ(r.Clear(x0, y0, x1, y1, flags, 0xFFFFFFFFu, 0, 0), want) << renderer << ": " << what;
    r.Flush();
    const bool cleared = want == Result::Ok && (flags & kClearTarget);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const bool inside = cleared && static_cast<int32_t>(x) >= x0 && static_cast<int32_t>(x) < x1 &&
                                static_cast<int32_t>(y) >= y0 && static_cast<int32_t>(y) < y1;
            ASSERT_EQ(s.Pixel(x, y) & 0xFFFFFFu, inside ? 0xFFFFFFu : 0x102030u)
                << renderer << ": " << what << " at " << x << "," << y;
        }
}

TEST_F(DrawVerdicts, BothRenderersCheckAndCutClearsAlike) {
    struct Row {
        const char* what;
        int32_t x0, y0, x1, y1;
        uint32_t flags;
        Result result;
    };
    const Row rows[] = {
        {"over the edges", -3, 2, 20, 5, kClearTarget | kClearZ, Result::Ok},
        {"outside", 9, 0, 12, 8, kClearTarget, Result::Ok},
        {"no buffer named", 0, 0, 8, 8, 0, Result::Ok},
        {"stencil of a D16 buffer", 0, 0, 8, 8, kClearTarget | kClearStencil, Result::InvalidArgument},
    };
    raster::Renderer software(1);
    std::unique_ptr<gl::Renderer> gl = gl::Renderer::Create();
    ASSERT_NE(gl, nullptr);
    for (const Row& row : rows) {
        Surface a(8, 8), b(8, 8);
        CheckClear(software, a, row.x0, row.y0, row.x1, row.y1, row.flags, row.result, row.what, "rasterizer");
        CheckClear(*gl, b, row.x0, row.y0, row.x1, row.y1, row.flags, row.result, row.what, "OpenGL");
    }
}

// A square of clip coordinates (−½..½) at z = ½ with identity matrices: on a
// 16×16 target's whole viewport its centre pixels are 4..11 in x and y
// (x = 8 + 8·cx, y = 8 − 8·cy) and its depth ½. Were the width-0 viewport's
// offset (5, 3) and depth range 0.3..0.6 used, it would cover 9..16 and 7..14
// at depth 0.45.
template <class R>
void DrawSquareWithEmptyViewport(R& r, Surface& s) {
    ASSERT_EQ(r.SetTarget(s.target, &s.zbuffer), Result::Ok);
    r.Clear(0, 0, 16, 16, kClearTarget | kClearZ, 0xFF000000u, 1, 0);
    State st = FlatState();
    st.zEnable = true;
    st.zFunc = Cmp::Always;
    st.viewport = {5, 3, 0, 0, 0.3f, 0.6f};
    struct V {
        float x, y, z;
        uint32_t diffuse;
    };
    const V v[4] = {{-0.5f, 0.5f, 0.5f, ~0u}, {0.5f, 0.5f, 0.5f, ~0u}, {-0.5f, -0.5f, 0.5f, ~0u},
                    {0.5f, -0.5f, 0.5f, ~0u}};
    ASSERT_EQ(r.Draw(st, Primitive::TriangleStrip, Layout(0x042), v, 4), Result::Ok);
    r.Flush();
}

TEST_F(DrawVerdicts, AViewportOfWidthZeroIsTheWholeTargetAtDepthZeroToOne) {
    raster::Renderer software(1);
    std::unique_ptr<gl::Renderer> gl = gl::Renderer::Create();
    ASSERT_NE(gl, nullptr);
    Surface a(16, 16), b(16, 16);
    DrawSquareWithEmptyViewport(software, a);
    DrawSquareWithEmptyViewport(*gl, b);
    for (const Surface* s : {&a, &b})
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
                const char* who = s == &a ? "rasterizer" : "OpenGL";
                ASSERT_EQ(s->Pixel(x, y) & 0xFFFFFFu, inside ? 0xFFFFFFu : 0u) << who << " at " << x << "," << y;
                if (inside) {
                    ASSERT_NEAR(static_cast<double>(s->Depth(x, y)), 0.5 * 65535, 1.0) << who << " at " << x << "," << y;
                }
            }
}

}  // namespace
}  // namespace zg::gltest

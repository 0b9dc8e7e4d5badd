// The two renderers check each other: every scene drawn by the rasterizer and
// by the OpenGL renderer must agree (PSNR at least 40 dB, at most 0.5 % of
// the pixels more than 16 apart in some channel). A failure writes both
// pictures and their difference into the build tree.
#include <gtest/gtest.h>

#include <functional>

#include "platform/gl/gl_renderer.h"
#include "tests/gl/cross_check.h"
#include "tests/gl/scenes.h"
#include "tests/gl/surface_picture.h"

namespace zg::gltest {
namespace {

struct Case {
    const char* name;
    std::function<void(raster::Renderer&, Surface&)> software;
    std::function<void(gl::Renderer&, Surface&)> gl;
    PixelFormat format;
    DepthFormat depth;
    uint32_t width, height;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

#define ZG_SCENE(fn) [](raster::Renderer& r, Surface& s) { fn(r, s); }, [](gl::Renderer& r, Surface& s) { fn(r, s); }

class CrossCheck : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        std::string why;
        if (!gl::ContextAvailable(&why)) GTEST_SKIP() << "no OpenGL context: " << why;
    }
};

TEST_P(CrossCheck, BothRenderersAgree) {
    const Case& c = GetParam();
    Surface a(c.width, c.height, c.format, c.depth), b(c.width, c.height, c.format, c.depth);
    raster::Renderer software(1);
    c.software(software, a);
    std::unique_ptr<gl::Renderer> gl = gl::Renderer::Create();
    ASSERT_NE(gl, nullptr);
    c.gl(*gl, b);
    Picture pa = PictureOf(a), pb = PictureOf(b);
    Agreement agreement = Compare(pa, pb);
    bool ok = agreement.psnr >= kMinPsnr && agreement.farShare <= kMaxFarShare;
    std::string where = ok ? std::string() : WriteDifference(c.name, pa, pb);
    EXPECT_TRUE(ok) << c.name << ": PSNR " << agreement.psnr << " dB, " << agreement.farShare * 100
                    << " % of pixels more than 16 apart (largest difference " << agreement.maxDifference
                    << "); difference image: " << where;
    // The scene is not blank: a renderer that drew nothing cannot pass.
    size_t distinct = 0;
    for (size_t i = 1; i < pa.pixels.size(); ++i) distinct += pa.pixels[i] != pa.pixels[0];
    EXPECT_GT(distinct, pa.pixels.size() / 10) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, CrossCheck,
    ::testing::Values(
        Case{"mixed_x8r8g8b8", ZG_SCENE(MixedScene), PixelFormat::X8R8G8B8, DepthFormat::D16, 192, 144},
        Case{"mixed_d24s8", ZG_SCENE(MixedScene), PixelFormat::X8R8G8B8, DepthFormat::D24S8, 160, 120},
        Case{"mixed_r5g6b5", ZG_SCENE(MixedScene), PixelFormat::R5G6B5, DepthFormat::D16, 192, 144},
        Case{"stage_ops", ZG_SCENE(StageOpsScene), PixelFormat::X8R8G8B8, DepthFormat::D16, 256, 256},
        Case{"blend_a8r8g8b8", ZG_SCENE(BlendScene), PixelFormat::A8R8G8B8, DepthFormat::D16, 192, 192},
        Case{"blend_x8r8g8b8", ZG_SCENE(BlendScene), PixelFormat::X8R8G8B8, DepthFormat::D16, 192, 192},
        Case{"depth_d16", ZG_SCENE(DepthScene), PixelFormat::X8R8G8B8, DepthFormat::D16, 128, 128},
        Case{"depth_d32", ZG_SCENE(DepthScene), PixelFormat::X8R8G8B8, DepthFormat::D32, 128, 128},
        Case{"sampling", ZG_SCENE(SamplingScene), PixelFormat::X8R8G8B8, DepthFormat::D16, 256, 256}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zg::gltest

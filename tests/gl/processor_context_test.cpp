// Which OpenGL renderer strings name a rasterizer on the processor: the
// hardware devices and the window prefer our own rasterizer there.
#include <gtest/gtest.h>

#include "platform/gl/gl_renderer.h"

namespace {

TEST(ProcessorContext, RendererStringsOfProcessorRasterizersAreKnown) {
    struct Case {
        const char* renderer;
        bool onProcessor;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 swrast", true},
        {"Software Rasterizer", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        // Mentions LLVM (its shader compiler) but draws on a GPU.
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(zg::gl::DrawsOnProcessor(c.renderer), c.onProcessor) << c.renderer;
}

}  // namespace

// The overlay as a person sees it: the demo's help window and its
// "CONGRATULATIONS !!!" line drawn over a grey screen at 640 x 480 and
// 1024 x 768. The frames are written as BMP files under the build folder
// (overlay_pictures/) to be looked at; the test checks what can be measured:
// red text where the line stands, a bevel light above and dark below.
#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "platform/bmp_file.h"
#include "tests/overlay/overlay_rig.h"

namespace overlaytest {
namespace {

const char kHelpText[] =
    "This demo shows DXT1 texture compression. Each texture on the maze walls is a 1024x1024 MIPMapped DXT1 "
    "\t\ttexture. Use the keys to select the next direction, and the mouse to look around";

struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

void WriteBmp(const Frame& frame, const std::string& path) {
    const zg::bmp::Layout layout{static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height), 24};
    zg::bmp::WriteFile(path, layout, frame.pixels, nullptr);
}

class PictureTest : public OverlayTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    Frame Render(int width, int height) {
        MakeDevice(width, height);
        StartOverlay(width, height);
        recorder->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
        const int help = KovLettraCreateTextWindow(1, 1, 80, "ZIGGURAT DXT1 Texture Compression", kHelpText);
        KovLettraDisplayWindow(help);
        // A small window without a title, whole on the screen.
        const int small = KovLettraCreateTextWindow(60, 70, 24, nullptr, "A small window without title");
        KovLettraDisplayWindow(small);
        KovLettraPrint(2, 45, 1.8f, 0xC0F01414, "CONGRATULATIONS !!!");
        recorder->EndScene();
        Frame frame;
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        if (FAILED(target->Lock(nullptr, &desc, 0, nullptr))) return frame;
        frame.width = width;
        frame.height = height;
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(desc.lpSurface) +
                                                                static_cast<size_t>(y) * desc.lPitch);
            frame.pixels.insert(frame.pixels.end(), row, row + width);
        }
        target->Unlock(nullptr);
        recorder->BeginScene();
        return frame;
    }
};

TEST_P(PictureTest, HelpWindowAndCongratulationsOverGrey) {
    const auto [width, height] = GetParam();
    const Frame frame = Render(width, height);
    ASSERT_EQ(frame.pixels.size(), static_cast<size_t>(width) * height);
    const std::string folder = std::string(ZIGGURAT_BINARY_DIR) + "/overlay_pictures";
    mkdir(folder.c_str(), 0755);
    WriteBmp(frame, folder + "/overlay_" + std::to_string(width) + "x" + std::to_string(height) + ".bmp");

    const float sx = width / 640.0f, sy = height / 480.0f;
    // Red text (0xF01414 at alpha 0xC0 over grey) inside the line's box.
    int red = 0;
    for (int y = static_cast<int>(216 * sy); y < static_cast<int>((216 + 48.6f) * sy); ++y)
        for (int x = static_cast<int>(12.8f * sx); x < static_cast<int>(400 * sx); ++x) {
            const uint32_t p = frame.At(x, y);
            if (static_cast<int>((p >> 16) & 0xFF) > static_cast<int>((p >> 8) & 0xFF) + 80) ++red;
        }
    EXPECT_GT(red, static_cast<int>(1000 * sx * sy));
    // Outside the text and the window, the grey is untouched.
    EXPECT_EQ(frame.At(width - 2, height - 2) & 0xFFFFFF, 0x808080u);

    // The small window's frame: light on its upper and left edges, dark on
    // its lower and right ones (brightest channel, the tint being blue), one
    // and a half units in from the middle of each edge.
    const LettraWindow& w = LettraWindows[2];
    auto bright = [&](float x, float y) {
        const uint32_t p = frame.At(static_cast<int>(x * sx), static_cast<int>(y * sy));
        return std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
    };
    const float midX = w.x + w.width / 2, midY = w.y + w.height / 2;
    EXPECT_GT(bright(midX, w.y + 1.5f), bright(midX, w.y + w.height - 1.5f) + 20);
    EXPECT_GT(bright(w.x + 1.5f, midY), bright(w.x + w.width - 1.5f, midY) + 20);
    ASSERT_LT((w.x + w.width) * sx, width);
    ASSERT_LT((w.y + w.height) * sy, height);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureTest,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(1024, 768)));

}  // namespace
}  // namespace overlaytest

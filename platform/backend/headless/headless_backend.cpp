// The headless backend: a virtual screen (ZIGGURAT_SCREEN=WxHxBPP, default
// 1024x768x32) with a fixed list of display modes, frames that go nowhere,
// and message boxes written to standard error and answered automatically.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/backend/backends.h"
#include "platform/win32.h"
#include "platform/win32/backend_entry.h"

namespace zg::win {
namespace {

// The zero depths are placeholders: DisplayModes reads only width and height here and pairs each
// size with 16 and 32 bits.
const DisplayMode kCommonSizes[] = {
    {320, 240, 0},   {512, 384, 0},   {640, 400, 0},   {640, 480, 0},    {800, 600, 0},
    {1024, 768, 0},  {1152, 864, 0},  {1280, 720, 0},  {1280, 960, 0},   {1280, 1024, 0},
    {1600, 1200, 0}, {1920, 1080, 0}, {1920, 1200, 0}, {2560, 1440, 0},
};

// Writes mode only once every check has passed, so a rejected string leaves the caller's value as
// it was.
bool ParseScreen(const char* text, DisplayMode& mode) {
    int w = 0, h = 0, bpp = 0;
    char extra = 0;
    // The final %c catches trailing text: "800x600x16" converts three fields and passes,
    // "800x600x16x" converts four and "800x600" two, and both fail.
    if (std::sscanf(text, "%dx%dx%d%c", &w, &h, &bpp, &extra) != 3) return false;
    if (w < 1 || h < 1 || w > 16384 || h > 16384 || bpp < 1 || bpp > 32) return false;
    mode = {w, h, bpp};
    return true;
}

class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(DisplayMode desktop) : desktop_(desktop), current_(desktop) {}

    const char* Name() const override { return "headless"; }
    // While full screen this is the mode set by SetFullScreenMode, not desktop_.
    DisplayMode DesktopMode() const override { return current_; }

    std::vector<DisplayMode> DisplayModes() const override {
        std::vector<DisplayMode> modes;
        // The return leaves the whole lambda, not just one depth. That is enough because both
        // depths of a size go in together, so finding the 16-bit one means the 32-bit one is there
        // too.
        auto add = [&](int w, int h) {
            for (int bpp : {16, 32}) {
                for (const auto& m : modes)
                    if (m.width == w && m.height == h && m.bpp == bpp) return;
                modes.push_back({w, h, bpp});
            }
        };
        for (const DisplayMode& size : kCommonSizes)
            if (size.width <= desktop_.width && size.height <= desktop_.height) add(size.width, size.height);
        // Keeps an unlisted desktop size such as 1366x768 selectable. With the default 1024x768
        // the size is already present, so nothing is added and the list stays at six sizes, twelve
        // modes.
        add(desktop_.width, desktop_.height);
        return modes;
    }

    // Needs an exact match in size and depth; otherwise it returns false and the current mode and
    // full-screen state stay.
    bool SetFullScreenMode(const DisplayMode& mode) override {
        for (const DisplayMode& m : DisplayModes()) {
            if (m.width == mode.width && m.height == mode.height && m.bpp == mode.bpp) {
                current_ = mode;
                fullScreen_ = true;
                return true;
            }
        }
        return false;
    }

    void RestoreDesktopMode() override {
        current_ = desktop_;
        fullScreen_ = false;
    }

    bool IsFullScreen() const override { return fullScreen_; }

    bool ChangeDesktopMode(const DisplayMode& mode) override {
        desktop_ = mode;
        // During full screen the new desktop waits in desktop_ until RestoreDesktopMode copies it
        // to current_.
        if (!fullScreen_) current_ = mode;
        return true;
    }

    void PresentScreen(const PixelView&) override { NoteFramePresented(); }
    void PresentClient(const PixelView&) override {}

    void WaitForVerticalBlank() override {
        if (VirtualClock()) return;
        // About a sixtieth of a second, counted from the call, so the caller's own work adds to
        // the frame time.
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }

    void PumpEvents() override {}

    int ShowMessageBox(const char* text, const char* caption, UINT type) override {
        int answer = AutomaticMessageBoxAnswer(type);
        std::fprintf(stderr, "[message box] %s: %s -> %s\n", caption, text,
                     answer == IDCANCEL ? "Cancel" : answer == IDNO ? "No" : answer == IDYES ? "Yes" : "OK");
        std::fflush(stderr);
        return answer;
    }

private:
    DisplayMode desktop_;
    DisplayMode current_;
    bool fullScreen_ = false;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() {
    DisplayMode desktop{1024, 768, 32};
    const char* screen = std::getenv("ZIGGURAT_SCREEN");
    // An unset or empty variable takes the default silently; only a malformed one is reported.
    if (screen && *screen && !ParseScreen(screen, desktop)) {
        std::fprintf(stderr, "ziggurat: ZIGGURAT_SCREEN must be WIDTHxHEIGHTxBPP, not \"%s\"; using 1024x768x32\n",
                     screen);
        desktop = {1024, 768, 32};
    }
    return std::make_unique<HeadlessBackend>(desktop);
}

}  // namespace zg::win

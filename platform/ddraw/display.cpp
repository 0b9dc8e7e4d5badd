/*
 * Tracks the video memory budget of each driver and decides when video-memory surfaces count as
 * lost. CheckLoss compares the present focus or desktop mode with what the context remembers and
 * advances the loss epoch on a change, so a change is noticed only when it is called.
 */
#include "platform/ddraw/display.h"

#include <cstdlib>
#include <cstring>

namespace zg::ddraw {
namespace {

constexpr uint64_t kDefaultBudget = 128ull * 1024 * 1024;

uint64_t BudgetFromEnvironment() {
    const char* text = std::getenv("ZIGGURAT_VIDMEM");
    if (!text || !*text) return kDefaultBudget;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') return kDefaultBudget;
    // The figures are reported as 32-bit values: keep them representable.
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    return value;
}

bool SameMode(const DisplayMode& a, const DisplayMode& b) {
    return a.width == b.width && a.height == b.height && a.bpp == b.bpp;
}

}  // namespace

bool VideoMemory::Reserve(uint64_t bytes) {
    // An exact fit succeeds. The subtraction in Available cannot wrap, because used_ never exceeds
    // budget_.
    if (bytes > Available()) return false;
    used_ += bytes;
    return true;
}

void VideoMemory::Free(uint64_t bytes) { used_ = bytes > used_ ? 0 : used_ - bytes; }

// A budget below the bytes in use is raised to them: with 100 used, asking for 60 sets 100 and
// leaves nothing available.
void VideoMemory::SetBudget(uint64_t budget) { budget_ = budget < used_ ? used_ : budget; }

VideoMemory& DriverVideoMemory(int driver) {
    static VideoMemory pools[kDriverCount] = {VideoMemory(BudgetFromEnvironment()),
                                              VideoMemory(BudgetFromEnvironment())};
    return pools[driver == kSecondaryDriver ? kSecondaryDriver : kPrimaryDriver];
}

void SetVideoMemoryBudget(uint64_t bytes) {
    for (int d = 0; d < kDriverCount; ++d) DriverVideoMemory(d).SetBudget(bytes);
}

bool SecondaryDriverEnabled() {
    const char* text = std::getenv("ZIGGURAT_SECONDARY");
    return text && std::strcmp(text, "1") == 0;
}

DisplayMode DisplayContext::ScreenMode() const {
    if (Exclusive() && displayModeSet) return mode;
    return CurrentBackend().DesktopMode();
}

void DisplayContext::CheckLoss() {
    if (Exclusive()) {
        bool active = IsAppActive();
        // Only the step from active to inactive loses surfaces, so a long stay in the background
        // advances the epoch once.
        if (!active && !sawInactive) LoseVideoSurfaces();
        sawInactive = !active;
        return;
    }
    if (!CooperativeLevelSet()) return;
    DisplayMode desktop = CurrentBackend().DesktopMode();
    if (!SameMode(desktop, desktopAtNormal)) {
        desktopAtNormal = desktop;
        wrongMode = true;
        LoseVideoSurfaces();
    }
}

bool DisplayContext::CanRestore() const { return !Exclusive() || IsAppActive(); }

}  // namespace zg::ddraw

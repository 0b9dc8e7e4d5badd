// State shared by a DirectDraw object and everything made from it: the
// driver, the cooperative level, the display mode, video memory and the
// bookkeeping that makes video-memory surfaces lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/backend.h"
#include "platform/ddraw.h"

namespace zg::ddraw {

class Surface;

// The driver numbers DirectDrawEnumerateExA reports.
enum Driver { kPrimaryDriver = 0, kSecondaryDriver = 1, kDriverCount = 2 };

// The video memory of one driver: a budget that surfaces placed in video
// memory consume and release (ZIGGURAT_VIDMEM, default 128 MiB).
class VideoMemory {
public:
    explicit VideoMemory(uint64_t budget) : budget_(budget) {}
    bool Reserve(uint64_t bytes);
    void Free(uint64_t bytes);
    uint64_t Total() const { return budget_; }
    uint64_t Available() const { return budget_ - used_; }
    uint64_t Used() const { return used_; }
    void SetBudget(uint64_t budget);

private:
    uint64_t budget_;
    uint64_t used_ = 0;
};

VideoMemory& DriverVideoMemory(int driver);
// For tests: replaces every driver's budget (and forgets nothing in use).
void SetVideoMemoryBudget(uint64_t bytes);
// Whether ZIGGURAT_SECONDARY=1 asks for the full-screen-only second driver.
bool SecondaryDriverEnabled();

struct DisplayContext {
    int driver = kPrimaryDriver;
    HWND window = nullptr;
    DWORD cooperativeFlags = 0;
    bool displayModeSet = false;       // SetDisplayMode changed the mode
    DisplayMode mode{};                // the mode set by SetDisplayMode
    DisplayMode desktopAtNormal{};     // the desktop when NORMAL level was set
    bool wrongMode = false;            // the desktop changed under a windowed program
    uint64_t lossEpoch = 1;            // video surfaces made before this are lost
    bool sawInactive = false;
    Surface* flipChainFront = nullptr; // the visible surface of a flipping chain

    bool Exclusive() const { return (cooperativeFlags & DDSCL_EXCLUSIVE) != 0; }
    bool CooperativeLevelSet() const { return cooperativeFlags != 0; }
    VideoMemory& Memory() const { return DriverVideoMemory(driver); }
    // The mode the screen shows now (what the primary surface covers).
    DisplayMode ScreenMode() const;
    // Notices focus loss in full screen and desktop changes in a window, and
    // makes the video-memory surfaces lost when they happen.
    void CheckLoss();
    // Whether lost surfaces can be restored now.
    bool CanRestore() const;
    void LoseVideoSurfaces() { ++lossEpoch; }
};

}  // namespace zg::ddraw

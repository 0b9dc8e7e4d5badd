// A backend that keeps the last client picture it was asked to show, so
// tests can look at what GDI painted into a window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/win32.h"
#include "platform/win32/window_internal.h"

// Keeps the last client picture it was asked to show.
class RecordingBackend : public zg::Backend {
public:
    const char* Name() const override { return "recording"; }
    zg::DisplayMode DesktopMode() const override { return {800, 600, 16}; }
    std::vector<zg::DisplayMode> DisplayModes() const override { return {DesktopMode()}; }
    bool SetFullScreenMode(const zg::DisplayMode&) override { return false; }
    void RestoreDesktopMode() override {}
    bool IsFullScreen() const override { return false; }
    void PresentScreen(const zg::PixelView&) override {}
    void PresentClient(const zg::PixelView& view) override {
        ++presented;
        width = view.width;
        height = view.height;
        pixels.assign(static_cast<const uint32_t*>(view.pixels),
                      static_cast<const uint32_t*>(view.pixels) + (size_t)view.width * view.height);
    }
    void WaitForVerticalBlank() override {}
    void PumpEvents() override {}
    int ShowMessageBox(const char*, const char*, UINT) override { return IDOK; }

    int presented = 0, width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x] & 0xFFFFFF; }
};

// Makes a recording backend the platform's backend; the platform owns it.
inline RecordingBackend* InstallRecordingBackend() {
    auto owned = std::make_unique<RecordingBackend>();
    RecordingBackend* backend = owned.get();
    zg::win::SetBackend(std::move(owned));
    return backend;
}

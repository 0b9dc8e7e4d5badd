// Start and end of the platform for a process: the backend from the
// environment, the clock, and the scripted input.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <cstring>
#include <thread>

#include "platform/backend/backends.h"
#include "platform/runtime.h"
#include "platform/win32/clock_internal.h"
#include "platform/win32/input_internal.h"
#include "platform/win32/menu_internal.h"
#include "platform/win32/window_internal.h"

namespace zg {
namespace {
std::unique_ptr<Backend>& BackendSlot() {
    static std::unique_ptr<Backend> backend;
    return backend;
}

bool WantsSdl() {
    const char* forced = std::getenv("ZIGGURAT_BACKEND");
    if (forced && *forced) return std::strcmp(forced, "sdl") == 0;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}
}  // namespace

void Backend::WaitForEvents(DWORD timeoutMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
}

Backend& CurrentBackend() {
    auto& slot = BackendSlot();
    // Code that runs without PlatformStart (unit tests) gets the virtual screen.
    if (!slot) slot = win::MakeHeadlessBackend();
    return *slot;
}

namespace win {
void SetBackend(std::unique_ptr<Backend> backend) { BackendSlot() = std::move(backend); }

void ResetState() {
    ResetQueue();
    ResetWindows();
    ResetMenus();
    ResetMessageBoxAnswers();
    ResetKeyboard();
    ResetCursor();
    ClearInputScript();
    SetAppActive(false);
}
}  // namespace win

bool PlatformStart() {
    // Surfaces and textures of a few hundred kilobytes and more come and go
    // with every rebuild. A fixed threshold keeps them in their own mappings,
    // given back when freed, instead of letting the heap grow around them
    // (glibc raises the threshold on its own after the first such free).
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    win::InitClock();
    win::ResetState();
    const char* forced = std::getenv("ZIGGURAT_BACKEND");
    if (forced && *forced && std::strcmp(forced, "sdl") != 0 && std::strcmp(forced, "headless") != 0) {
        std::fprintf(stderr, "ziggurat: ZIGGURAT_BACKEND must be \"sdl\" or \"headless\", not \"%s\"\n", forced);
        return false;
    }
    std::unique_ptr<Backend> backend;
    if (WantsSdl()) {
        std::string error;
        backend = win::MakeSdlBackend(error);
        if (!backend) {
            std::fprintf(stderr, "ziggurat: cannot open an SDL window (%s)\n", error.c_str());
            if (forced && std::strcmp(forced, "sdl") == 0) return false;
            std::fprintf(stderr, "ziggurat: running headless\n");
        }
    }
    if (!backend) backend = win::MakeHeadlessBackend();
    if (!backend) return false;
    win::SetBackend(std::move(backend));
    const char* script = std::getenv("ZIGGURAT_INPUT");
    if (script && *script) {
        std::string error;
        if (!win::LoadInputScript(script, error)) {
            std::fprintf(stderr, "ziggurat: ZIGGURAT_INPUT %s: %s\n", script, error.c_str());
            return false;
        }
    }
    return true;
}

void PlatformStop() {
    win::ResetState();
    win::SetBackend(nullptr);
}

}  // namespace zg

// Time: the performance counter (10 MHz), timeGetTime, Sleep. With
// ZIGGURAT_CLOCK_STEP_MS the clock is virtual: it moves only by that step per
// presented frame, by the same step per pass of the message loop that draws
// nothing (minimised, paused, in the background), and by the time asked of
// Sleep, so runs are repeatable.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/win32/backend_entry.h"
#include "platform/win32/clock_internal.h"

namespace zg::win {
namespace {

constexpr LONGLONG kFrequency = 10000000;

struct Clock {
    bool virtualClock = false;
    LONGLONG stepTicks = 0;
    LONGLONG virtualTicks = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    unsigned presentedFrames = 0;
    unsigned scriptFrames = 0;
    unsigned framesAtLastIdlePass = 0;
    bool idlePassSeen = false;
    DWORD startMs = 0;
};

Clock& TheClock() {
    static Clock clock;
    return clock;
}

LONGLONG Ticks() {
    Clock& c = TheClock();
    if (c.virtualClock) return c.virtualTicks;
    auto elapsed = std::chrono::steady_clock::now() - c.start;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100;
}

}  // namespace

void InitClock() {
    Clock& c = TheClock();
    c = Clock{};
    const char* step = std::getenv("ZIGGURAT_CLOCK_STEP_MS");
    if (step && *step) {
        char* end = nullptr;
        double ms = std::strtod(step, &end);
        if (end != step && ms >= 0) {
            c.virtualClock = true;
            c.stepTicks = static_cast<LONGLONG>(ms * 10000.0 + 0.5);
            // Start one second in, so that no reading is ever zero.
            c.virtualTicks = kFrequency;
        }
    }
    c.startMs = static_cast<DWORD>(Ticks() / 10000);
}

bool VirtualClock() { return TheClock().virtualClock; }

void AdvanceVirtualClock(DWORD ms) {
    Clock& c = TheClock();
    if (c.virtualClock) c.virtualTicks += static_cast<LONGLONG>(ms) * 10000;
}

DWORD NowMs() { return static_cast<DWORD>(Ticks() / 10000); }

void NoteFramePresented() {
    Clock& c = TheClock();
    ++c.presentedFrames;
    ++c.scriptFrames;
    if (c.virtualClock) c.virtualTicks += c.stepTicks;
}

void NoteFrameNotPresentable() { ++TheClock().scriptFrames; }

void NotePassWithoutFrame() {
    Clock& c = TheClock();
    if (c.idlePassSeen && c.presentedFrames == c.framesAtLastIdlePass && c.virtualClock)
        c.virtualTicks += c.stepTicks;
    c.idlePassSeen = true;
    c.framesAtLastIdlePass = c.presentedFrames;
}

unsigned ScriptMs() { return static_cast<unsigned>(static_cast<DWORD>(Ticks() / 10000) - TheClock().startMs); }

unsigned PresentedFrames() { return TheClock().presentedFrames; }

unsigned ScriptFrames() { return TheClock().scriptFrames; }

}  // namespace zg::win

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    count->QuadPart = zg::win::Ticks();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = zg::win::kFrequency;
    return TRUE;
}

DWORD timeGetTime() { return zg::win::NowMs(); }

DWORD GetTickCount() { return zg::win::NowMs(); }

void Sleep(DWORD ms) {
    if (zg::win::VirtualClock()) {
        zg::win::AdvanceVirtualClock(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

#include "demo/mouse.h"

#include <climits>
#include <cstring>

#include "platform/win32.h"

MouseStateBlock MouseState;

namespace {

constexpr DWORD kBufferedEvents = 8;

void ReleaseObjects() {
    if (MouseState.device != nullptr) {
        MouseState.device->Release();
        MouseState.device = nullptr;
    }
    if (MouseState.directInput != nullptr) {
        MouseState.directInput->Release();
        MouseState.directInput = nullptr;
    }
}

void ZeroMouseState() { std::memset(&MouseState, 0, sizeof MouseState); }

int32_t PressedBit(DWORD data) { return (data & 0x80) ? 1 : 0; }

// A frame's movement summed in 64 bits (eight events cannot overflow it),
// then held at the ends of int.
int Saturated(long long total) {
    if (total > INT_MAX) return INT_MAX;
    if (total < INT_MIN) return INT_MIN;
    return static_cast<int>(total);
}

}  // namespace

int InitMouse(HINSTANCE instance, HWND window) {
    ZeroMouseState();
    if (FAILED(DirectInputCreateA(instance, DIRECTINPUT_VERSION, &MouseState.directInput, nullptr))) {
        MouseState.directInput = nullptr;
        return 0;
    }
    if (FAILED(MouseState.directInput->CreateDevice(GUID_SysMouse, &MouseState.device, nullptr))) {
        MouseState.device = nullptr;
        ReleaseObjects();
        return 0;
    }
    if (FAILED(MouseState.device->SetDataFormat(&c_dfDIMouse)) ||
        FAILED(MouseState.device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)) ||
        (MouseState.event = CreateEventA(nullptr, FALSE, FALSE, nullptr)) == nullptr) {
        ReleaseObjects();
        return 0;
    }
    // The results of these three are not needed: a device that cannot be
    // acquired yet (the window is still in the background) is acquired again
    // by the first read.
    MouseState.device->SetEventNotification(MouseState.event);
    DIPROPDWORD size{};
    size.diph.dwSize = sizeof(DIPROPDWORD);
    size.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    size.diph.dwObj = 0;
    size.diph.dwHow = DIPH_DEVICE;
    size.dwData = kBufferedEvents;
    MouseState.device->SetProperty(DIPROP_BUFFERSIZE, &size.diph);
    MouseState.device->Acquire();
    return 1;
}

void ReleaseMouse() {
    if (MouseState.device != nullptr) {
        MouseState.device->Unacquire();
        MouseState.device->Release();
        MouseState.device = nullptr;
    }
    if (MouseState.directInput != nullptr) {
        MouseState.directInput->Release();
        MouseState.directInput = nullptr;
    }
    if (MouseState.event != nullptr) CloseHandle(MouseState.event);
    ZeroMouseState();
}

int ReadMouse(int* dx, int* dy, int* buttons) {
    if (MouseState.directInput == nullptr || MouseState.device == nullptr) return 0;
    // One more complete read after acquiring the device again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        *buttons = 0;
        *dy = 0;
        *dx = 0;
        DWORD count = kBufferedEvents;
        const HRESULT result = MouseState.device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA),
                                                                MouseState.events, &count, 0);
        if (result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED) {
            if (FAILED(MouseState.device->Acquire())) {
                // Input lost and not to be had back: the read fails. A device
                // that was never acquired (set up while the window was still
                // hidden) simply has nothing to report yet.
                return result == DIERR_INPUTLOST ? 0 : 1;
            }
            continue;
        }
        if (count > kBufferedEvents) count = kBufferedEvents;
        long long sumX = 0, sumY = 0;
        // Last to first: when a button changes more than once within one read,
        // the earliest of those events decides its stored state.
        for (DWORD n = count; n-- > 0;) {
            const DIDEVICEOBJECTDATA& entry = MouseState.events[n];
            switch (entry.dwOfs) {
                case DIMOFS_X: sumX += static_cast<LONG>(entry.dwData); break;
                case DIMOFS_Y: sumY += static_cast<LONG>(entry.dwData); break;
                case DIMOFS_BUTTON0: MouseState.button0 = PressedBit(entry.dwData); break;
                case DIMOFS_BUTTON1: MouseState.button1 = PressedBit(entry.dwData); break;
                case DIMOFS_BUTTON2: MouseState.button2 = PressedBit(entry.dwData); break;
                default: break;  // the wheel and the fourth button
            }
        }
        *dx = Saturated(sumX);
        *dy = Saturated(sumY);
        *buttons = MouseState.button0 | (MouseState.button1 << 1) | (MouseState.button2 << 2);
        return 1;
    }
    return 0;
}

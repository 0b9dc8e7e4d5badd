// Mouse input: the system mouse through DirectInput in buffered mode,
// non-exclusive and foreground only, read once per frame into the summed
// motion and the states of three buttons.
#pragma once

#include "platform/dinput.h"
#include "platform/wintypes.h"

struct MouseStateBlock {
    DIDEVICEOBJECTDATA events[8];
    IDirectInputA* directInput;
    IDirectInputDeviceA* device;
    HANDLE event;
    int32_t button1;
    int32_t button0;
    int32_t button2;
};
extern MouseStateBlock MouseState;

// 1 when the device is ready, else 0 (and no device is left).
int InitMouse(HINSTANCE instance, HWND window);
void ReleaseMouse();
// 1 when read: dx and dy receive the motion since the last read, buttons the
// bits of buttons 0 (bit 0), 1 (bit 1) and 2 (bit 2). 0 when there is no
// device or it cannot be acquired again after the input was lost.
int ReadMouse(int* dx, int* dy, int* buttons);

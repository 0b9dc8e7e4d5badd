// Mouse input as the backends deliver it, for the tests of the DirectInput
// mouse and of the demo's mouse reading.
#pragma once

#include "platform/backend.h"
#include "platform/win32.h"

namespace mouse_events {

inline LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

inline void Move(int dx, int dy) {
    zg::MouseEvent event{zg::MouseEvent::Motion};
    event.dx = dx;
    event.dy = dy;
    zg::DispatchMouseEvent(event);
}

inline void Button(int button, bool down) {
    zg::MouseEvent event{zg::MouseEvent::Button};
    event.button = button;
    event.down = down;
    zg::DispatchMouseEvent(event);
}

}  // namespace mouse_events

// Mouse listeners and the program's foreground state.
#include <algorithm>
#include <vector>

#include "platform/backend.h"
#include "platform/win32/backend_entry.h"
#include "platform/win32/clock_internal.h"
#include "platform/win32/input_internal.h"

namespace zg {
namespace {
// Mouse reports and foreground changes reach the registered listeners through this one list, in
// the order they were added. The Send functions each fill in one kind of event for
// DispatchMouseEvent to deliver, while SetAppActive walks the list itself. The list holds bare
// pointers and owns nothing.
std::vector<MouseListener*>& Listeners() {
    static std::vector<MouseListener*> listeners;
    return listeners;
}
bool appActive = false;
}  // namespace

void AddMouseListener(MouseListener* listener) {
    auto& all = Listeners();
    // Adding a listener twice keeps one entry, so it hears an event once.
    if (std::find(all.begin(), all.end(), listener) == all.end()) all.push_back(listener);
}

void RemoveMouseListener(MouseListener* listener) {
    auto& all = Listeners();
    all.erase(std::remove(all.begin(), all.end(), listener), all.end());
}

void DispatchMouseEvent(const MouseEvent& event) {
    MouseEvent stamped = event;
    // A time of 0 counts as unstamped; a nonzero time is kept.
    if (stamped.time == 0) stamped.time = win::NowMs();
    // Copy: a listener may remove itself while being told.
    auto listeners = Listeners();
    // A listener removed during this round is still in the copy, so it must outlive the loop.
    for (MouseListener* listener : listeners) listener->OnMouseEvent(stamped);
}

bool IsAppActive() { return appActive; }

namespace win {
void SendMouseMotion(int dx, int dy) {
    MouseEvent event{MouseEvent::Motion};
    event.dx = dx;
    event.dy = dy;
    DispatchMouseEvent(event);
}

void SendMouseButton(int button, bool down) {
    MouseEvent event{MouseEvent::Button};
    event.button = button;
    event.down = down;
    DispatchMouseEvent(event);
}

void SendMouseWheel(int delta) {
    MouseEvent event{MouseEvent::Wheel};
    event.wheel = delta;
    DispatchMouseEvent(event);
}

// Records the foreground state and tells the mouse listeners; returns
// whether it changed.
bool SetAppActive(bool active) {
    if (appActive == active) return false;
    // Set before the listeners are told, so IsAppActive already gives the new state inside
    // OnFocusChange.
    appActive = active;
    auto listeners = Listeners();
    for (MouseListener* listener : listeners) listener->OnFocusChange(active);
    return true;
}
}  // namespace win

}  // namespace zg

// What the SDL window takes from X directly, through a connection of its
// own: the raw motion of the pointing devices (XInput2), so that the mouse
// gives movement wherever the pointer is, as a system mouse does; and the
// window's destruction by another program, so that the program can end
// cleanly instead of failing on its next request to the dead window.
#pragma once

#include <SDL.h>

#include <memory>

namespace zg::win {

class X11Link {
public:
    // Null where the window is not an X11 window or X cannot be reached.
    static std::unique_ptr<X11Link> Attach(SDL_Window* window);
    ~X11Link();
    X11Link(const X11Link&) = delete;
    X11Link& operator=(const X11Link&) = delete;

    // Whether raw motion is read (the server has XInput 2).
    bool ReadsRawMotion() const { return rawMotion_; }
    // Reads what X sent since the last call: the raw motion of the devices
    // that move relatively is added to dx, dy (absolute devices such as
    // tablets or a synthetic pointer warp do not count).
    void Poll(int& dx, int& dy);
    // Whether a window manager runs on the screen (it then places and sizes
    // the full-screen window).
    bool WindowManagerRunning();
    // Places the window over the screen's top-left width x height pixels,
    // raised and with the input focus: full screen where no window manager
    // does it.
    void CoverScreen(int width, int height);
    // Whether the window was destroyed by someone else; once true, nothing
    // more may be asked of it.
    bool WindowDestroyed() const;

private:
    X11Link() = default;
    bool RelativeDevice(int device);

    struct State;
    std::unique_ptr<State> state_;
    bool rawMotion_ = false;
};

}  // namespace zg::win

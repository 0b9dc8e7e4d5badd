// The SDL window's own link to X (see the header).
#include "platform/backend/sdl/sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <atomic>
#include <cstdio>
#include <map>

namespace zg::win {
namespace {

// The window whose errors are expected once it is gone, whether one came,
// and whether an error about some other window may have been about it.
std::atomic<unsigned long> gWatchedWindow{0};
std::atomic<bool> gWatchedWindowFailed{false};
std::atomic<bool> gWatchedWindowSuspect{false};
XErrorHandler gPreviousHandler = nullptr;

// Requests to a window that another program destroyed fail on every X
// connection (SDL's, OpenGL's); those errors end nothing. Some of them name
// a window other than ours (a window SDL derived from it): they are checked
// on the next poll. Other errors go to the handler that was there before.
int IgnoreErrorsOfTheDeadWindow(Display* display, XErrorEvent* error) {
    unsigned long watched = gWatchedWindow.load();
    if (watched != 0 && error->resourceid == watched) {
        gWatchedWindowFailed = true;
        return 0;
    }
    if (watched != 0 && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        gWatchedWindowSuspect = true;
        return 0;
    }
    return gPreviousHandler ? gPreviousHandler(display, error) : 0;
}

}  // namespace

struct X11Link::State {
    Display* display = nullptr;
    Window window = 0;
    int xinputOpcode = -1;
    bool destroyed = false;
    std::map<int, bool> relative;  // source device -> its x and y move relatively
    double restX = 0, restY = 0;    // fractions of a count not yet reported
};

std::unique_ptr<X11Link> X11Link::Attach(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    // A connection of our own: its events never mix with SDL's.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    std::unique_ptr<X11Link> link(new X11Link);
    link->state_ = std::make_unique<State>();
    State& s = *link->state_;
    s.display = display;
    s.window = info.info.x11.window;
    XSelectInput(display, s.window, StructureNotifyMask);
    gWatchedWindow = s.window;
    gWatchedWindowFailed = false;
    XErrorHandler previous = XSetErrorHandler(IgnoreErrorsOfTheDeadWindow);
    if (previous != IgnoreErrorsOfTheDeadWindow) gPreviousHandler = previous;

    int event = 0, error = 0, major = 2, minor = 0;
    if (XQueryExtension(display, "XInputExtension", &s.xinputOpcode, &event, &error) &&
        XIQueryVersion(display, &major, &minor) == Success) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawMotion);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        link->rawMotion_ = XISelectEvents(display, DefaultRootWindow(display), &mask, 1) == Success;
    }
    XFlush(display);
    return link;
}

X11Link::~X11Link() {
    if (!state_) return;
    if (!WindowDestroyed()) XSelectInput(state_->display, state_->window, NoEventMask);
    XCloseDisplay(state_->display);
}

bool X11Link::WindowDestroyed() const { return state_->destroyed || gWatchedWindowFailed.load(); }

bool X11Link::WindowManagerRunning() {
    // A compliant window manager names its check window on the root window.
    Atom check = XInternAtom(state_->display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(state_->display, DefaultRootWindow(state_->display), check, 0, 1, False,
                                    XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                 type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return found;
}

void X11Link::CoverScreen(int width, int height) {
    if (WindowDestroyed()) return;
    Display* display = state_->display;
    XMoveResizeWindow(display, state_->window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XRaiseWindow(display, state_->window);
    XSetInputFocus(display, state_->window, RevertToParent, CurrentTime);
    XSync(display, False);
}

bool X11Link::RelativeDevice(int device) {
    auto known = state_->relative.find(device);
    if (known != state_->relative.end()) return known->second;
    bool relative = false;
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(state_->display, device, &count)) {
        relative = true;
        bool axes = false;
        for (int i = 0; i < info->num_classes; ++i) {
            if (info->classes[i]->type != XIValuatorClass) continue;
            auto* valuator = reinterpret_cast<XIValuatorClassInfo*>(info->classes[i]);
            if (valuator->number > 1) continue;
            axes = true;
            if (valuator->mode != XIModeRelative) relative = false;
        }
        relative = relative && axes;
        XIFreeDeviceInfo(info);
    }
    state_->relative[device] = relative;
    return relative;
}

void X11Link::Poll(int& dx, int& dy) {
    State& s = *state_;
    if (gWatchedWindowSuspect.exchange(false) && !WindowDestroyed()) {
        // Asking for the window's attributes fails (an error naming it) when
        // it is gone.
        XWindowAttributes attributes;
        XGetWindowAttributes(s.display, s.window, &attributes);
    }
    while (XPending(s.display) > 0) {
        XEvent event;
        XNextEvent(s.display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == s.window) {
            s.destroyed = true;
            continue;
        }
        if (event.type != GenericEvent || event.xcookie.extension != s.xinputOpcode) continue;
        if (!XGetEventData(s.display, &event.xcookie)) continue;
        if (event.xcookie.evtype == XI_RawMotion) {
            auto* raw = static_cast<XIRawEvent*>(event.xcookie.data);
            if (RelativeDevice(raw->sourceid)) {
                // The values come in the order of the axes set in the mask.
                const double* value = raw->raw_values;
                for (int axis = 0; axis < raw->valuators.mask_len * 8 && axis < 2; ++axis)
                    if (XIMaskIsSet(raw->valuators.mask, axis)) (axis == 0 ? s.restX : s.restY) += *value++;
            }
        }
        XFreeEventData(s.display, &event.xcookie);
    }
    // Whole counts go out; the fractions wait for more motion.
    int wholeX = static_cast<int>(s.restX), wholeY = static_cast<int>(s.restY);
    s.restX -= wholeX;
    s.restY -= wholeY;
    dx += wholeX;
    dy += wholeY;
}

}  // namespace zg::win

// The SDL2 backend: a real window showing the primary surface, the
// keyboard as virtual-key messages, the mouse as relative DirectInput-style
// events, focus as WM_ACTIVATEAPP, the close box as SC_CLOSE, minimise and
// restore as the system commands, and real message boxes. The window shows
// its frames through OpenGL, swapping buffers, unless the hardware devices
// draw in software (ZIGGURAT_RENDERER=software), ZIGGURAT_PRESENT=surface
// asks for SDL's window surface, no OpenGL window can be made, or the
// window's OpenGL draws on the processor (then SDL's surface is faster;
// ZIGGURAT_PRESENT=gl or ZIGGURAT_RENDERER=gl keep OpenGL).
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/backends.h"
#include "platform/backend/sdl/sdl_gl_present.h"
#include "platform/backend/sdl/sdl_x11.h"
#include "platform/gl/gl_renderer.h"
#include "platform/resources.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "platform/win32/backend_entry.h"
#include "platform/win32/window_picture.h"

namespace zg::win {
namespace {

int VirtualKeyOf(const SDL_Keysym& key) {
    SDL_Keycode sym = key.sym;
    if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + (sym - SDLK_a);
    if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + (sym - SDLK_0);
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return VK_F1 + (sym - SDLK_F1);
    bool numLock = (key.mod & KMOD_NUM) != 0;
    switch (sym) {
    // Keypad keys are digits with Num Lock on, and arrows and friends off.
    case SDLK_KP_0: return numLock ? VK_NUMPAD0 : VK_INSERT;
    case SDLK_KP_1: return numLock ? VK_NUMPAD1 : VK_END;
    case SDLK_KP_2: return numLock ? VK_NUMPAD2 : VK_DOWN;
    case SDLK_KP_3: return numLock ? VK_NUMPAD3 : VK_NEXT;
    case SDLK_KP_4: return numLock ? VK_NUMPAD4 : VK_LEFT;
    case SDLK_KP_5: return numLock ? VK_NUMPAD5 : VK_CLEAR;
    case SDLK_KP_6: return numLock ? VK_NUMPAD6 : VK_RIGHT;
    case SDLK_KP_7: return numLock ? VK_NUMPAD7 : VK_HOME;
    case SDLK_KP_8: return numLock ? VK_NUMPAD8 : VK_UP;
    case SDLK_KP_9: return numLock ? VK_NUMPAD9 : VK_PRIOR;
    case SDLK_KP_PERIOD: return numLock ? VK_DECIMAL : VK_DELETE;
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    default: return 0;
    }
}

// Whether the window should show its frames through OpenGL.
bool WantGlPresent() {
    const char* present = std::getenv("ZIGGURAT_PRESENT");
    if (present && *present) return std::strcmp(present, "gl") == 0;
    const char* renderer = std::getenv("ZIGGURAT_RENDERER");
    return !(renderer && std::strcmp(renderer, "software") == 0);
}

// Whether OpenGL was asked for by name, so that it is kept even where it
// draws on the processor.
bool GlPresentForced() {
    const char* present = std::getenv("ZIGGURAT_PRESENT");
    if (present && *present) return std::strcmp(present, "gl") == 0;
    const char* renderer = std::getenv("ZIGGURAT_RENDERER");
    return renderer && std::strcmp(renderer, "gl") == 0;
}

// Writes what the window shows (0xFFRRGGBB, rows top to bottom) as a 24-bit
// BMP file, for tests and for checking a display by hand.
void SaveWindowShot(const uint32_t* pixels, int width, int height, const char* path) {
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!view) return;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(view, SDL_PIXELFORMAT_BGR24, 0);
    if (rgb && SDL_SaveBMP(rgb, path) != 0)
        std::fprintf(stderr, "SDL window: cannot write %s: %s\n", path, SDL_GetError());
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(view);
}

class SdlBackend : public Backend {
public:
    bool Init(std::string& error) {
        // SDL would otherwise show a window surface through an OpenGL context
        // of its own, left current on this thread, where the hardware
        // devices' renderer could then make no context current.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // A full-screen window stays as it is when the focus goes (to a
        // message box that asked about the mode, for one): the shell pauses
        // then, and the window manager decides what shows.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return false;
        }
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
            error = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        int bpp = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
        desktop_ = {mode.w, mode.h, bpp == 24 ? 32 : bpp};
        current_ = desktop_;
        wantGl_ = WantGlPresent();
        const char* shot = std::getenv("ZIGGURAT_WINDOW_SHOT");
        if (shot && *shot) shotPath_ = shot;
        return true;
    }

    ~SdlBackend() override {
        Close();
        // SDL's video shut-down would wait on the dead window for an event
        // that never comes; the process ends anyway.
        if (!gone_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    const char* Name() const override { return "sdl"; }
    DisplayMode DesktopMode() const override { return current_; }

    std::vector<DisplayMode> DisplayModes() const override {
        std::vector<DisplayMode> modes;
        auto add = [&](int w, int h) {
            for (int bpp : {16, 32}) {
                bool known = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) {
                    return m.width == w && m.height == h && m.bpp == bpp;
                });
                if (!known) modes.push_back({w, h, bpp});
            }
        };
        int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(0, i, &m) == 0) add(m.w, m.h);
        }
        add(desktop_.width, desktop_.height);
        return modes;
    }

    bool SetFullScreenMode(const DisplayMode& mode) override {
        if (!window_) return false;
        // The window's size limits must not keep it from covering the screen.
        SDL_SetWindowMaximumSize(window_, kNoLimit, kNoLimit);
        sizeLimits_ = {};
        SDL_DisplayMode wanted{SDL_PIXELFORMAT_UNKNOWN, mode.width, mode.height, 0, nullptr};
        SDL_DisplayMode closest;
        bool exact = SDL_GetClosestDisplayMode(0, &wanted, &closest) && closest.w == mode.width &&
                     closest.h == mode.height;
        if (exact && SDL_SetWindowDisplayMode(window_, &closest) == 0 &&
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0) {
            scaled_ = false;
        } else if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
            scaled_ = true;  // the picture is scaled to the desktop
        } else {
            return false;
        }
        current_ = mode;
        fullScreen_ = true;
        // The full-screen window covers the screen from its corner, whatever
        // place the window had (with its menu row) before.
        SDL_SetWindowPosition(window_, 0, 0);
        // The mode the user picked shows, in front and with the focus, even
        // when a message box had the focus before.
        SDL_RaiseWindow(window_);
        // Without a window manager nobody acts on SDL's full-screen request:
        // the window covers the screen by itself.
        if (x11_ && !x11_->WindowManagerRunning()) {
            if (scaled_) {
                SDL_DisplayMode desktop;
                if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) x11_->CoverScreen(desktop.w, desktop.h);
            } else {
                x11_->CoverScreen(mode.width, mode.height);
            }
        }
        return true;
    }

    void RestoreDesktopMode() override {
        if (window_ && fullScreen_) SDL_SetWindowFullscreen(window_, 0);
        current_ = desktop_;
        fullScreen_ = false;
        if (window_) SyncWindow(MainWindow());
    }

    bool IsFullScreen() const override { return fullScreen_; }

    void PresentScreen(const PixelView& screen) override {
        NoteFramePresented();
        if (!window_ || !screen.pixels) return;
        if (fullScreen_) {
            Show(screen, SDL_Rect{0, 0, screen.width, screen.height});
            return;
        }
        RECT client = MainWindowClientRect();
        SDL_Rect area{client.left, client.top, client.right - client.left, client.bottom - client.top};
        Show(screen, area);
    }

    void PresentClient(const PixelView& client) override {
        if (!window_ || !client.pixels) return;
        Show(client, SDL_Rect{0, 0, client.width, client.height});
    }

    void WaitForVerticalBlank() override {
        if (VirtualClock()) return;
        // 60 Hz pacing against the real clock.
        Uint64 period = SDL_GetPerformanceFrequency() / 60;
        Uint64 now = SDL_GetPerformanceCounter();
        Uint64 next = (now / period + 1) * period;
        SDL_Delay(static_cast<Uint32>((next - now) * 1000 / SDL_GetPerformanceFrequency()));
    }

    void WaitForEvents(DWORD timeoutMs) override { SDL_WaitEventTimeout(nullptr, static_cast<int>(timeoutMs)); }

    void PumpEvents() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) Handle(event);
        if (x11_) PollX11();
    }

    int ShowMessageBox(const char* text, const char* caption, UINT type) override {
        const char* automatic = std::getenv("ZIGGURAT_MSGBOX");
        if (automatic && *automatic) {
            int answer = AutomaticMessageBoxAnswer(type);
            std::fprintf(stderr, "[message box] %s: %s -> %s\n", caption, text, answer == IDCANCEL ? "Cancel" : "OK");
            return answer;
        }
        Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
        UINT icon = type & 0xF0;
        if (icon == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
        else if (icon == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
        SDL_MessageBoxButtonData okCancel[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"},
        };
        SDL_MessageBoxButtonData yesNo[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
        };
        SDL_MessageBoxButtonData ok[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"},
        };
        SDL_MessageBoxData box{};
        box.flags = flags;
        box.window = window_;
        box.title = caption;
        box.message = text;
        switch (type & 0xF) {
        case MB_OKCANCEL: box.buttons = okCancel; box.numbuttons = 2; break;
        case MB_YESNO: box.buttons = yesNo; box.numbuttons = 2; break;
        default: box.buttons = ok; box.numbuttons = 1; break;
        }
        int pressed = -1;
        BoxWaitScope signalsCloseTheBox;
        if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0)
            return (type & 0xF) == MB_OKCANCEL ? IDCANCEL : (type & 0xF) == MB_YESNO ? IDNO : IDOK;
        return pressed;
    }

    void SyncWindow(HWND window) override {
        // A window destroyed from outside takes no more requests.
        WindowLook look = LookOf(window);
        if (gone_ && window && !look.destroyed) return;
        if (!window || window != MainWindow()) {
            if (window && look.destroyed && window_ && window == shown_) Close();
            return;
        }
        if (look.destroyed) {
            Close();
            return;
        }
        RECT client = ClientRectOnScreen(window);
        int w = std::max(1, static_cast<int>(client.right - client.left));
        // The menu row lies above the client area.
        int row = MenuRowHeight(window, fullScreen_);
        int h = std::max(1, static_cast<int>(client.bottom - client.top)) + row;
        if (!window_) {
            Uint32 flags = SDL_WINDOW_HIDDEN | (look.resizable ? SDL_WINDOW_RESIZABLE : 0);
            MakeSdlWindow(look.title.c_str(), client.left, client.top - row, w, h, flags);
            if (!window_) return;
            x11_ = X11Link::Attach(window_);
            shown_ = window;
        }
        syncing_ = true;
        SDL_SetWindowTitle(window_, look.title.c_str());
        if (look.icon != icon_) SetIcon(look.icon);
        SDL_SetWindowResizable(window_, look.resizable ? SDL_TRUE : SDL_FALSE);
        if (!fullScreen_) {
            // The limits first: SDL keeps a size it is given within them.
            ApplySizeLimits(window, row);
            int cw, ch;
            SDL_GetWindowSize(window_, &cw, &ch);
            if (cw != w || ch != h) SDL_SetWindowSize(window_, w, h);
            SDL_SetWindowPosition(window_, client.left, client.top - row);
            // The window procedure heard WM_SIZING for the limits and may have
            // changed the window: its look is read again.
            look = LookOf(window);
        }
        bool visible = (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
        if (look.visible && !visible) {
            SDL_ShowWindow(window_);
            SDL_RaiseWindow(window_);
        } else if (!look.visible && visible) {
            SDL_HideWindow(window_);
        }
        bool minimized = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
        if (look.minimised && !minimized) SDL_MinimizeWindow(window_);
        else if (!look.minimised && minimized) SDL_RestoreWindow(window_);
        syncing_ = false;
        // The bar and the popups follow the window and the menu loop.
        if (look.visible && !look.minimised) ShowPicture();
    }

    void SyncCursor(bool visible, const RECT* clip) override {
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
        if (!window_) return;
        if (!clip) {
            SDL_SetWindowMouseRect(window_, nullptr);
            return;
        }
        int originX = 0, originY = 0;
        WindowOrigin(originX, originY);
        SDL_Rect r{clip->left - originX, clip->top - originY, clip->right - clip->left, clip->bottom - clip->top};
        // In full screen the menu bar shows at the top of the screen when the
        // top row is clicked: a clip to the client area keeps that row
        // reachable.
        if (fullScreen_ && r.y > 0 && MenuRowHeight(MainWindow(), false) > 0) {
            r.h += r.y;
            r.y = 0;
        }
        SDL_SetWindowMouseRect(window_, &r);
    }

private:
    static constexpr int kNoLimit = 16384;

    // The window manager hears the sizes the window procedure allows (its
    // minimum and maximum size hints), so that a drag or a maximise stays
    // within them; a window of fixed size gets none (SDL makes it
    // unresizable).
    void ApplySizeLimits(HWND window, int row) {
        SIZE smallest{}, largest{};
        if (!ClientSizeLimits(window, smallest, largest)) return;
        SDL_Rect limits{smallest.cx, smallest.cy + row, largest.cx, largest.cy + row};
        if (limits.x == sizeLimits_.x && limits.y == sizeLimits_.y && limits.w == sizeLimits_.w &&
            limits.h == sizeLimits_.h)
            return;
        // SDL refuses a minimum above the maximum it has, and the other way
        // round: the order follows the direction of the change.
        bool shrinking = limits.w < sizeLimits_.x || limits.h < sizeLimits_.y;
        sizeLimits_ = limits;
        if (shrinking) SDL_SetWindowMinimumSize(window_, limits.x, limits.y);
        SDL_SetWindowMaximumSize(window_, limits.w, limits.h);
        if (!shrinking) SDL_SetWindowMinimumSize(window_, limits.x, limits.y);
    }

    // Makes the SDL window, with an OpenGL context to present through when
    // one is wanted and can be had; otherwise a plain window, saying why once.
    void MakeSdlWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
        if (wantGl_) {
            GlWindowPresenter::RequestWindowAttributes();
            window_ = SDL_CreateWindow(title, x, y, w, h, flags | SDL_WINDOW_OPENGL);
            std::string why = window_ ? "" : SDL_GetError();
            if (window_) gl_ = GlWindowPresenter::Create(window_, why);
            if (gl_ && !GlPresentForced() && gl::DrawsOnProcessor(gl_->Description())) {
                std::fprintf(stderr,
                             "SDL window: the window's OpenGL draws on the processor (%s); frames are shown "
                             "through its surface, which is faster there (ZIGGURAT_PRESENT=gl keeps OpenGL)\n",
                             gl_->Description().c_str());
                gl_.reset();
                SDL_DestroyWindow(window_);
                window_ = nullptr;
                wantGl_ = false;
                window_ = SDL_CreateWindow(title, x, y, w, h, flags);
                return;
            }
            if (gl_) {
                std::fprintf(stderr, "SDL window: frames are shown through OpenGL (%s)\n", gl_->Description().c_str());
                return;
            }
            if (window_) SDL_DestroyWindow(window_);
            window_ = nullptr;
            std::fprintf(stderr, "SDL window: no OpenGL context for the window (%s); frames are shown through its surface\n",
                         why.c_str());
            wantGl_ = false;
        }
        window_ = SDL_CreateWindow(title, x, y, w, h, flags);
    }

    void Close() {
        if (gone_) {
            // A window destroyed from outside is left to X: SDL would wait on
            // it for an event that never comes.
            (void)gl_.release();
        } else {
            gl_.reset();
            if (window_) SDL_DestroyWindow(window_);
        }
        x11_.reset();
        window_ = nullptr;
        shown_ = nullptr;
        icon_ = nullptr;
    }

    void SetIcon(HICON icon) {
        icon_ = icon;
        const IconImage* image = IconFromHandle(icon);
        if (!image || image->width <= 0 || image->height <= 0) return;
        SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(const_cast<uint32_t*>(image->argb.data()), image->width,
                                                        image->height, 32, image->width * 4, 0x00FF0000,
                                                        0x0000FF00, 0x000000FF, 0xFF000000);
        if (!surface) return;
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
    }

    // Keeps the area of the picture (what lies outside it is black) as the
    // window's last frame and shows it under the menu row and the popups.
    void Show(const PixelView& view, SDL_Rect area) {
        picture_.SetFrame(view, area.x, area.y, area.w, area.h);
        ShowPicture();
    }

    // Shows the window's composed picture (platform/win32/window_picture.cpp).
    void ShowPicture() {
        HWND main = MainWindow();
        if (!window_ || !main || gone_) return;
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (!target) return;
        RECT client = ClientRectOnScreen(main);
        int w = fullScreen_ ? current_.width : static_cast<int>(client.right - client.left);
        int h = fullScreen_ ? current_.height : static_cast<int>(client.bottom - client.top);
        picture_.Compose(main, fullScreen_, w, h);
        if (gl_) {
            PresentThroughGl();
            return;
        }
        SDL_Surface* source =
            SDL_CreateRGBSurfaceFrom(const_cast<uint32_t*>(picture_.Pixels().data()), picture_.Width(),
                                     picture_.Height(), 32, picture_.Width() * 4, 0xFF0000, 0xFF00, 0xFF, 0);
        if (!source) return;
        SDL_Rect destination{0, 0, picture_.Width(), picture_.Height()};
        if (fullScreen_ && scaled_) {
            destination = {0, 0, target->w, target->h};
            SDL_BlitScaled(source, nullptr, target, &destination);
        } else {
            SDL_BlitSurface(source, nullptr, target, &destination);
        }
        SDL_FreeSurface(source);
        SDL_UpdateWindowSurface(window_);
        if (!shotPath_.empty() && SDL_LockSurface(target) == 0) {
            SDL_Surface* argb = SDL_ConvertSurfaceFormat(target, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_UnlockSurface(target);
            if (argb) SaveWindowShot(static_cast<const uint32_t*>(argb->pixels), argb->w, argb->h, shotPath_.c_str());
            SDL_FreeSurface(argb);
        }
    }

    // Draws the composed picture with the window's OpenGL context and swaps.
    void PresentThroughGl() {
        bool stretch = fullScreen_ && scaled_;
        std::vector<uint32_t> shot;
        int shotWidth = 0, shotHeight = 0;
        bool ok = gl_->Present(picture_.Pixels().data(), picture_.Width(), picture_.Height(), stretch,
                               shotPath_.empty() ? nullptr : &shot, &shotWidth, &shotHeight);
        if (!ok && !reportedGlError_) {
            std::fprintf(stderr, "SDL window: OpenGL could not show a frame (%s)\n", gl_->Description().c_str());
            reportedGlError_ = true;
        }
        if (!shot.empty()) SaveWindowShot(shot.data(), shotWidth, shotHeight, shotPath_.c_str());
    }

    // The screen position of the SDL window's top-left pixel.
    void WindowOrigin(int& x, int& y) const {
        x = y = 0;
        HWND main = MainWindow();
        if (fullScreen_ || !main) return;
        RECT client = ClientRectOnScreen(main);
        x = client.left;
        y = client.top - MenuRowHeight(main, fullScreen_);
    }

    // The raw motion becomes the mouse's motion while the program is in the
    // foreground; a window destroyed from outside ends the program as its
    // close box would.
    void PollX11() {
        int dx = 0, dy = 0;
        x11_->Poll(dx, dy);
        HWND main = MainWindow();
        if ((dx || dy) && IsAppActive() && main && !LookOf(main).minimised) SendMouseMotion(dx, dy);
        if (gone_ || !x11_->WindowDestroyed()) return;
        gone_ = true;
        std::fprintf(stderr, "SDL window: the window was destroyed by another program; the program ends\n");
        SendClose();
    }

    // Whether the mouse's motion comes from X's raw events (else from the
    // pointer's moves within the window).
    bool RawMotion() const { return x11_ && x11_->ReadsRawMotion(); }

    // A mouse event at a point of the SDL window, for the menus: true when
    // they take it (it does not reach the DirectInput mouse then).
    bool MenuMouse(UINT message, int x, int y) {
        int originX = 0, originY = 0;
        WindowOrigin(originX, originY);
        if (fullScreen_ && scaled_ && window_) {
            // The picture is stretched over the window.
            int ww = 1, wh = 1;
            SDL_GetWindowSize(window_, &ww, &wh);
            x = x * current_.width / std::max(1, ww);
            y = y * current_.height / std::max(1, wh);
        }
        return SendMenuMouse(MainWindow(), message, originX + x, originY + y);
    }

    void Handle(const SDL_Event& event) {
        switch (event.type) {
        case SDL_WINDOWEVENT: HandleWindowEvent(event.window); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int vk = VirtualKeyOf(event.key.keysym);
            if (vk) SendKey(vk, event.type == SDL_KEYDOWN, event.key.keysym.scancode);
            break;
        }
        case SDL_MOUSEMOTION: {
            if (MenuMouse(WM_MOUSEMOVE, event.motion.x, event.motion.y) || RawMotion()) break;
            SendMouseMotion(event.motion.xrel, event.motion.yrel);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = event.button.button == SDL_BUTTON_LEFT ? 0 : event.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
            UINT message = button != 0 ? 0 : event.type == SDL_MOUSEBUTTONDOWN ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            if (MenuMouse(message, event.button.x, event.button.y)) break;
            SendMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL: SendMouseWheel(event.wheel.y * 120); break;
        default: break;
        }
    }

    void HandleWindowEvent(const SDL_WindowEvent& e) {
        if (!window_ || e.windowID != SDL_GetWindowID(window_) || syncing_) return;
        HWND main = MainWindow();
        switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: SendClose(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: SendFocus(true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: SendFocus(false); break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (main && !LookOf(main).minimised) SendMinimize();
            break;
        case SDL_WINDOWEVENT_RESTORED:
            if (main && LookOf(main).minimised) SendRestore();
            break;
        case SDL_WINDOWEVENT_MOVED:
            // Frames are placed by where the program thinks its window is.
            if (!fullScreen_ && main) SendMove(e.data1, e.data2 + MenuRowHeight(main, fullScreen_));
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (!fullScreen_ && main) {
                // The size the window procedure allows comes back through SyncWindow.
                RECT client = ClientRectOnScreen(main);
                int height = e.data2 - MenuRowHeight(main, fullScreen_);
                if (client.right - client.left != e.data1 || client.bottom - client.top != height)
                    SendResize(e.data1, height);
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            ShowPicture();
            if (main) InvalidateRect(main, nullptr, FALSE);
            break;
        default: break;
        }
    }

    SDL_Window* window_ = nullptr;
    HWND shown_ = nullptr;
    HICON icon_ = nullptr;
    DisplayMode desktop_{};
    DisplayMode current_{};
    bool fullScreen_ = false;
    bool scaled_ = false;
    bool syncing_ = false;
    WindowPicture picture_;  // the menu row, the last frame and the popups
    bool wantGl_ = false;
    std::unique_ptr<GlWindowPresenter> gl_;  // null: frames go through the window surface
    bool reportedGlError_ = false;
    std::unique_ptr<X11Link> x11_;  // raw motion and outside destruction; null off X11
    bool gone_ = false;             // the window was destroyed by another program
    SDL_Rect sizeLimits_{};  // the hints last given: minimum (x, y), maximum (w, h)
    std::string shotPath_;  // ZIGGURAT_WINDOW_SHOT: each shown frame is written there
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend(std::string& error) {
    auto backend = std::make_unique<SdlBackend>();
    if (!backend->Init(error)) return nullptr;
    return backend;
}

}  // namespace zg::win

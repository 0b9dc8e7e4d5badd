// What the SDL window shows: the menu row (when the window has a menu bar and
// is not full screen), the last frame under it, and the open popups over
// both. The last frame is kept, so that closing a popup shows it again
// without a new frame. Nothing here calls SDL: the backend hands the composed
// picture to its presentation.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/win32/menu_internal.h"
#include "platform/win32/window_internal.h"

namespace zg::win {

class WindowPicture {
public:
    // Keeps the part of a picture the window shows (area, in the picture's
    // pixels): the client area in a window, the whole screen in full screen.
    void SetFrame(const PixelView& view, int areaX, int areaY, int areaWidth, int areaHeight);
    bool HasFrame() const { return frameWidth_ > 0; }

    // Composes the window's picture: 0xFFRRGGBB, rows top to bottom.
    // fullScreen: the frame is the screen and the bar shows only while the
    // menu loop is open; otherwise the menu row (when the window has a menu)
    // lies above the frame. clientWidth/Height: the size of the area under
    // the row (the frame is cut or padded with black to it).
    void Compose(HWND window, bool fullScreen, int clientWidth, int clientHeight);
    const std::vector<uint32_t>& Pixels() const { return pixels_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The screen position of the picture's top-left pixel.
    int OriginX() const { return originX_; }
    int OriginY() const { return originY_; }
    // Rows of menu bar above the frame (0 or kMenuRow).
    int RowHeight() const { return rowHeight_; }

private:
    std::vector<uint32_t> frame_;
    int frameWidth_ = 0, frameHeight_ = 0;
    std::vector<uint32_t> pixels_;
    int width_ = 0, height_ = 0, originX_ = 0, originY_ = 0, rowHeight_ = 0;
};

// The menu row's height in the SDL window of this window: kMenuRow when it
// has a menu bar and is not full screen.
int MenuRowHeight(HWND window, bool fullScreen);

// A mouse event of the window at screen coordinates, for the menus (message
// WM_MOUSEMOVE, WM_LBUTTONDOWN or WM_LBUTTONUP, or 0 for another button).
// While the menu loop is open every event is the menus': the three messages
// are posted to the window for the loop. Otherwise a press on the menu bar
// posts WM_SYSCOMMAND SC_MOUSEMENU with the point. true when the menus took
// the event: the DirectInput mouse does not see it then.
bool RouteMenuMouse(HWND window, UINT message, int screenX, int screenY);

}  // namespace zg::win

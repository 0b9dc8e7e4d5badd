// What a backend's window shows: the menu row (when the window has a menu
// bar and is not full screen), the last frame under it, and the open popups
// over both. The last frame is kept, so that closing a popup shows it again
// without a new frame. The backend hands the composed picture to its
// presentation.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend.h"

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

}  // namespace zg::win

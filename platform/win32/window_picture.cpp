// A window's picture: the menu row, the last frame and the popups.
#include "platform/win32/backend_entry.h"
#include "platform/win32/window_picture.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/menu_internal.h"
#include "platform/win32/window_internal.h"

namespace zg::win {
namespace {

// How a channel mask maps to 8 bits.
struct Channel {
    int shift = 0;
    uint32_t max = 0;
    // Splits a mask into the position of its lowest bit and its largest value: 0xF800 gives shift
    // 11 and max 31.
    explicit Channel(uint32_t mask) {
        // A zero mask would keep the loop below running forever; max stays 0 and Eight then
        // returns 0.
        if (!mask) return;
        while (!(mask & 1u)) mask >>= 1, ++shift;
        max = mask;
    }
    uint32_t Eight(uint32_t pixel) const {
        if (!max) return 0;
        // Adding half of max rounds to the nearest: with max 31, the value 16 gives (4080 + 15) /
        // 31 = 132, and 31 gives 255.
        return (((pixel >> shift) & max) * 255u + max / 2) / max;
    }
};

// Mixes a translucent 0xAARRGGBB pixel over an opaque one.
uint32_t Over(uint32_t below, uint32_t above) {
    uint32_t a = above >> 24;
    if (a == 0xFF) return above;
    if (a == 0) return below;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t d = (below >> shift) & 0xFF, s = (above >> shift) & 0xFF;
        // Weights each colour by alpha, with 127 added for rounding. White at alpha 128 over black
        // gives (32640 + 127) / 255 = 128. The result is opaque.
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// x0 and y0 may be negative or the picture may reach past the edge; pixels outside are skipped.
// Without blend the source's alpha is ignored.
void Place(std::vector<uint32_t>& pixels, int width, int height, const MenuPicture& picture, int x0, int y0,
           bool blend) {
    for (int y = 0; y < picture.height; ++y) {
        int py = y0 + y;
        if (py < 0 || py >= height) continue;
        for (int x = 0; x < picture.width; ++x) {
            int px = x0 + x;
            if (px < 0 || px >= width) continue;
            uint32_t& d = pixels[static_cast<size_t>(py) * width + px];
            uint32_t s = picture.argb[static_cast<size_t>(y) * picture.width + x];
            d = blend ? Over(d, s) : (0xFF000000u | s);
        }
    }
}

}  // namespace

void WindowPicture::SetFrame(const PixelView& view, int areaX, int areaY, int areaWidth, int areaHeight) {
    frameWidth_ = std::max(0, areaWidth);
    frameHeight_ = std::max(0, areaHeight);
    // Starts all black, so a missing picture, another depth or an area beyond the picture leaves
    // black and not the old frame.
    frame_.assign(static_cast<size_t>(frameWidth_) * frameHeight_, 0xFF000000u);
    if (!view.pixels || (view.bpp != 16 && view.bpp != 32)) return;
    // Cuts the area to the picture. With areaX -10 and a width of 100 in a 640 wide picture,
    // columns 0 to 89 are read and land from frame column 10 on.
    int x0 = std::max(0, areaX), x1 = std::min(view.width, areaX + frameWidth_);
    int y0 = std::max(0, areaY), y1 = std::min(view.height, areaY + frameHeight_);
    if (x0 >= x1 || y0 >= y1) return;
    // This layout already matches the frame's, so only the alpha byte has to be set.
    bool plain32 = view.bpp == 32 && view.rMask == 0xFF0000u && view.gMask == 0xFF00u && view.bMask == 0xFFu;
    Channel r(view.rMask), g(view.gMask), b(view.bMask);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(view.pixels) + static_cast<size_t>(y) * view.pitch;
        uint32_t* out = &frame_[static_cast<size_t>(y - areaY) * frameWidth_ + (x0 - areaX)];
        if (plain32) {
            const uint32_t* in = reinterpret_cast<const uint32_t*>(row) + x0;
            for (int x = x0; x < x1; ++x) *out++ = *in++ | 0xFF000000u;
        } else if (view.bpp == 32) {
            const uint32_t* in = reinterpret_cast<const uint32_t*>(row) + x0;
            for (int x = x0; x < x1; ++x, ++in)
                *out++ = 0xFF000000u | (r.Eight(*in) << 16) | (g.Eight(*in) << 8) | b.Eight(*in);
        } else {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(row) + x0;
            for (int x = x0; x < x1; ++x, ++in)
                *out++ = 0xFF000000u | (r.Eight(*in) << 16) | (g.Eight(*in) << 8) | b.Eight(*in);
        }
    }
}

// Rebuilds everything from the kept frame, so it can run again whenever the menus change, without
// a new SetFrame.
void WindowPicture::Compose(HWND window, bool fullScreen, int clientWidth, int clientHeight) {
    rowHeight_ = MenuRowHeight(window, fullScreen);
    width_ = std::max(1, clientWidth);
    height_ = std::max(1, clientHeight) + rowHeight_;
    pixels_.assign(static_cast<size_t>(width_) * height_, 0xFF000000u);
    // Copies what fits; the rest stays black from the assign above.
    int w = std::min(width_, frameWidth_);
    for (int y = 0; y < std::min(height_ - rowHeight_, frameHeight_); ++y)
        std::memcpy(&pixels_[static_cast<size_t>(y + rowHeight_) * width_], &frame_[static_cast<size_t>(y) * frameWidth_],
                    static_cast<size_t>(w) * sizeof(uint32_t));
    originX_ = originY_ = 0;
    if (!IsLive(window)) return;
    if (!fullScreen) {
        RECT client = ClientRectOnScreen(window);
        originX_ = client.left;
        // The client area starts below the menu row, so the picture starts one row height higher.
        // With the client top at 142 and a row of 19, the origin is 123, and a popup at screen y
        // 142 lands on picture row 19.
        originY_ = client.top - rowHeight_;
    }
    if (!IsLiveMenu(window->menu)) return;
    const MenuTracking* tracking = ActiveMenuTracking();
    // Tracking that is finished or belongs to another window counts as closed: the bar is then
    // drawn without it.
    bool open = tracking && tracking->window == window && !tracking->done;
    // In full screen the bar is shown only while the menus are in use.
    if (fullScreen && !open) return;
    MenuPictures menus = DrawMenus(window, open ? tracking : nullptr);
    // The bar goes first and opaque; the popups follow in list order, blended over it, the frame
    // and earlier popups.
    Place(pixels_, width_, height_, menus.bar, menus.bar.x - originX_, menus.bar.y - originY_, false);
    for (const MenuPicture& popup : menus.popups)
        Place(pixels_, width_, height_, popup, popup.x - originX_, popup.y - originY_, true);
}

}  // namespace zg::win

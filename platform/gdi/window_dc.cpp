// Device contexts of windows and of the screen. Each window has a picture of
// its client area's size, 32 bits per pixel; what GDI draws through a window
// DC goes there, and releasing the DC shows the picture through the backend.
#include <algorithm>
#include <map>

#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/win32.h"

namespace zg::gdi {
namespace {

struct ClientPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    int openDCs = 0;
};

std::map<HWND, ClientPicture>& Pictures() {
    static std::map<HWND, ClientPicture> pictures;
    return pictures;
}

// Brings the picture to the client size, keeping what overlaps. The pixels
// do not move while a DC of the window is open.
ClientPicture& PictureFor(HWND window, int width, int height) {
    ClientPicture& p = Pictures()[window];
    if (p.openDCs == 0 && (p.width != width || p.height != height)) {
        std::vector<uint32_t> resized((size_t)width * height, 0);
        for (int y = 0; y < std::min(height, p.height); ++y)
            std::copy_n(p.pixels.begin() + (size_t)y * p.width, std::min(width, p.width),
                        resized.begin() + (size_t)y * width);
        p.pixels.swap(resized);
        p.width = width;
        p.height = height;
    }
    return p;
}

PixelView ViewOf(const ClientPicture& p) {
    return PixelView{p.pixels.data(), p.width, p.height, p.width * 4, 32, 0xFF0000, 0x00FF00, 0x0000FF};
}

HDC OpenWindowDC(HWND window, bool wholeWindow) {
    if (!window) {
        return NewDC(HDC__::Type::Screen);
    }
    RECT client{};
    if (!IsWindow(window) || !GetClientRect(window, &client)) return nullptr;
    int width = std::max<int>(client.right - client.left, 0);
    int height = std::max<int>(client.bottom - client.top, 0);
    ClientPicture& picture = PictureFor(window, width, height);
    ++picture.openDCs;

    HDC dc = NewDC(HDC__::Type::Window);
    dc->window = window;
    dc->wholeWindow = wholeWindow;
    PixelTarget& t = dc->canvas;
    t.pixels = reinterpret_cast<uint8_t*>(picture.pixels.data());
    t.width = picture.width;
    t.height = picture.height;
    t.pitch = picture.width * 4;
    t.bpp = 32;
    DefaultMasks(32, t.masks);
    if (wholeWindow) {
        // The origin is the window's outer corner; the picture starts at the
        // client area's corner inside it.
        RECT outer{};
        POINT origin{0, 0};
        GetWindowRect(window, &outer);
        ClientToScreen(window, &origin);
        dc->originX = outer.left - origin.x;
        dc->originY = outer.top - origin.y;
    }
    return dc;
}

}  // namespace
}  // namespace zg::gdi

using namespace zg::gdi;

HDC GetDC(HWND window) {
    if (zg::ShouldFail("GetDC")) return nullptr;
    return OpenWindowDC(window, false);
}

HDC GetWindowDC(HWND window) {
    if (zg::ShouldFail("GetWindowDC")) return nullptr;
    return OpenWindowDC(window, true);
}

int ReleaseDC(HWND window, HDC dc) {
    if (!IsLiveDC(dc) || dc->window != window) return 0;
    if (dc->type == HDC__::Type::Screen) {
        FreeDC(dc);
        return 1;
    }
    if (dc->type != HDC__::Type::Window) return 0;
    auto it = Pictures().find(window);
    FreeDC(dc);
    if (it == Pictures().end()) return 1;
    --it->second.openDCs;
    if (it->second.width > 0 && it->second.height > 0)
        zg::CurrentBackend().PresentClient(ViewOf(it->second));
    if (!IsWindow(window) && it->second.openDCs == 0) Pictures().erase(it);
    return 1;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    if (!paint) return nullptr;
    HDC dc = GetDC(window);
    if (!dc) return nullptr;
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    GetClientRect(window, &paint->rcPaint);
    ValidateRect(window, nullptr);
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    ReleaseDC(window, paint->hdc);
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
    if (!IsLiveDC(dc)) return 0;
    // A canvas reports its own picture; every other DC the desktop's.
    zg::DisplayMode mode{};
    if (dc->type == HDC__::Type::Canvas)
        mode = zg::DisplayMode{dc->canvas.width, dc->canvas.height, dc->canvas.bpp};
    else
        mode = zg::CurrentBackend().DesktopMode();
    switch (index) {
        case BITSPIXEL: return mode.bpp;
        case HORZRES: return mode.width;
        case VERTRES: return mode.height;
        case PLANES: return 1;
        default: return 0;
    }
}

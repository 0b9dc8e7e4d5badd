// Keyboard input: key messages posted by the backends, and the key state
// array that follows the key messages the program has removed from its queue.
#include <cstring>

#include "platform/win32/backend_entry.h"
#include "platform/win32/input_internal.h"

namespace zg::win {
namespace {

struct Keyboard {
    BYTE state[256]{};    // what GetKeyboardState reports
    bool live[256]{};     // keys down right now, as the backend sees them
    bool altAlone = false;  // Alt went down and no other key since
};

Keyboard& Keys() {
    static Keyboard keyboard;
    return keyboard;
}

// Left/right variants that the generic shift, control and alt keys stand for.
int SideOf(int vk) {
    switch (vk) {
    case VK_SHIFT: return VK_LSHIFT;
    case VK_CONTROL: return VK_LCONTROL;
    case VK_MENU: return VK_LMENU;
    default: return 0;
    }
}

void SetDown(BYTE* state, int vk, bool down) {
    if (down) {
        if (!(state[vk] & 0x80)) state[vk] ^= 0x01;  // toggles on each fresh press
        state[vk] |= 0x80;
    } else {
        state[vk] &= static_cast<BYTE>(~0x80);
    }
}

}  // namespace

void SendKey(int virtualKey, bool down, int scanCode) {
    HWND main = MainWindow();
    if (virtualKey <= 0 || virtualKey > 255) return;
    Keyboard& k = Keys();
    bool wasDown = k.live[virtualKey];
    k.live[virtualKey] = down;
    if (!main) return;
    bool altHeld = k.live[VK_MENU] || k.live[VK_LMENU] || k.live[VK_RMENU];
    bool system = virtualKey == VK_MENU || virtualKey == VK_F10 || altHeld;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM lParam = 1 | (static_cast<LPARAM>(scanCode & 0xFF) << 16);
    if (altHeld && virtualKey != VK_MENU) lParam |= 1L << 29;
    if (wasDown) lParam |= 1L << 30;
    if (!down) lParam |= (1L << 30) | (1L << 31);
    PostMessageA(main, message, static_cast<WPARAM>(virtualKey), lParam);
}

void ApplyKeyMessage(const MSG& msg) {
    bool down;
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: down = true; break;
    case WM_KEYUP:
    case WM_SYSKEYUP: down = false; break;
    default: return;
    }
    int vk = static_cast<int>(msg.wParam & 0xFF);
    if (down) Keys().altAlone = vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU;
    BYTE* state = Keys().state;
    SetDown(state, vk, down);
    if (int side = SideOf(vk)) SetDown(state, side, down);
}

bool LoneAltReleased() {
    bool alone = Keys().altAlone;
    Keys().altAlone = false;
    return alone;
}

void ResetKeyboard() { Keys() = Keyboard{}; }

}  // namespace zg::win

BOOL GetKeyboardState(BYTE* keyState) {
    if (!keyState) return FALSE;
    std::memcpy(keyState, zg::win::Keys().state, 256);
    return TRUE;
}

SHORT GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    BYTE b = zg::win::Keys().state[virtualKey];
    return static_cast<SHORT>(((b & 0x80) ? 0x8000 : 0) | (b & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    return zg::win::Keys().live[virtualKey] ? static_cast<SHORT>(0x8000) : 0;
}

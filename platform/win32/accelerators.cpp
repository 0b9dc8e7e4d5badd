// Accelerator tables: a key message that matches an entry becomes a
// WM_COMMAND sent to the window, and the message goes no further.
#include <algorithm>
#include <cstring>

#include "platform/win32/input_internal.h"

namespace {

bool Down(const BYTE* state, int vk) { return (state[vk] & 0x80) != 0; }

bool ModifiersMatch(const ACCEL& entry, const MSG& msg, const BYTE* state) {
    bool alt = (msg.lParam & (1L << 29)) != 0 || Down(state, VK_MENU);
    bool shift = Down(state, VK_SHIFT);
    bool control = Down(state, VK_CONTROL);
    return alt == ((entry.fVirt & FALT) != 0) && shift == ((entry.fVirt & FSHIFT) != 0) &&
           control == ((entry.fVirt & FCONTROL) != 0);
}

bool EntryMatches(const ACCEL& entry, const MSG& msg, const BYTE* state) {
    if (entry.fVirt & FVIRTKEY) {
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
        return msg.wParam == entry.key && ModifiersMatch(entry, msg, state);
    }
    // Character entries match the translated characters.
    if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR) return false;
    bool wantsAlt = (entry.fVirt & FALT) != 0;
    return msg.wParam == entry.key && wantsAlt == (msg.message == WM_SYSCHAR);
}

}  // namespace

HACCEL CreateAcceleratorTableA(LPACCEL entries, int count) {
    if (!entries || count <= 0) return nullptr;
    auto* table = new HACCEL__;
    table->entries.assign(entries, entries + count);
    return table;
}

int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count) {
    if (!table) return 0;
    int total = static_cast<int>(table->entries.size());
    if (!entries) return total;
    int n = std::min(count, total);
    if (n <= 0) return 0;
    std::memcpy(entries, table->entries.data(), sizeof(ACCEL) * static_cast<size_t>(n));
    return n;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    if (!table) return FALSE;
    delete table;
    return TRUE;
}

int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg) {
    if (!table || !msg || !window) return 0;
    BYTE state[256];
    GetKeyboardState(state);
    for (const ACCEL& entry : table->entries) {
        if (!EntryMatches(entry, *msg, state)) continue;
        // A key whose command is a greyed or disabled item of the window's
        // menu, or any menu item while the window is minimised, sends
        // nothing; the key counts as taken all the same.
        UINT itemState = GetMenuState(GetMenu(window), entry.cmd, MF_BYCOMMAND);
        bool isMenuItem = itemState != static_cast<UINT>(-1);
        if (isMenuItem && ((itemState & (MF_GRAYED | MF_DISABLED)) || IsIconic(window))) return 1;
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
        return 1;
    }
    return 0;
}

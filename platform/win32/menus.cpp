// Menus: menu bars and popups, their items and states, the window's menu
// bar, and picking an item by its text path.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_set>

#include "platform/faults.h"
#include "platform/win32/backend_entry.h"
#include "platform/win32/menu_internal.h"
#include "platform/win32/window_internal.h"

namespace zg::win {
namespace {

// Menus are heap objects whose pointers serve as the handles, and a set of live handles decides
// whether one may still be followed. Creation enters a handle in the set; destruction takes it
// out, runs the destructor and keeps the storage on a free list for the next menu. Calls that
// address an item by position or by command share one search, while picking by text path walks the
// labels one level at a time. Editing items changes only the stored data; the backend hears of it
// through SetMenu, DrawMenuBar or a frame redraw.
std::unordered_set<HMENU>& LiveMenus() {
    static std::unordered_set<HMENU> menus;
    return menus;
}

// A popup item's command is its handle, which callers pass as a 32-bit
// UINT. Menus are placed on 64 KiB boundaries so that the low 32 bits of a
// handle (what survives that cast) are a multiple of 65536: never equal to a
// real command identifier, which is a 16-bit number other than 0.
constexpr std::align_val_t kMenuAlignment{65536};

bool PopupMatches(HMENU popup, UINT item) {
    return static_cast<UINT>(reinterpret_cast<uintptr_t>(popup)) == item;
}

// Storage of destroyed menus, used again for new ones: every rebuild of a
// menu bar would otherwise carve fresh 64 KiB-aligned blocks out of the heap.
std::vector<void*>& FreeSlots() {
    static std::vector<void*> slots;
    return slots;
}

HMENU NewMenu(bool popup) {
    if (zg::ShouldFail(popup ? "CreatePopupMenu" : "CreateMenu")) return nullptr;
    void* slot;
    if (FreeSlots().empty()) {
        slot = ::operator new(sizeof(HMENU__), kMenuAlignment);
    } else {
        // All slots have the same size and alignment, so any of them fits. The latest one freed
        // goes first, which means a new menu can get the handle value of a destroyed one.
        slot = FreeSlots().back();
        FreeSlots().pop_back();
    }
    HMENU menu = new (slot) HMENU__;
    menu->isPopup = popup;
    LiveMenus().insert(menu);
    return menu;
}

// Ends the object but keeps its raw storage, hence the explicit destructor call. The handle must
// already be out of LiveMenus, or lookups would follow a dead object.
void Free(HMENU menu) {
    menu->~HMENU__();
    FreeSlots().push_back(menu);
}

void Destroy(HMENU menu) {
    if (!IsLiveMenu(menu)) return;
    // Leaving the set before the descent makes a second visit to the same menu return at once, so
    // a popup reached twice is freed only once.
    LiveMenus().erase(menu);
    for (MenuItem& item : menu->items)
        if (item.popup) Destroy(item.popup);
    Free(menu);
}

// The item a position or a command names, and the menu that holds it. By
// command the search goes depth first through the popups; a popup item is
// found by its handle.
MenuItem* Find(HMENU menu, UINT item, UINT flags, HMENU* holder = nullptr) {
    // The result points into the holder's item vector and holds only until that vector changes.
    // This check also ends the descent at a popup that was destroyed while an item still names it.
    if (!IsLiveMenu(menu)) return nullptr;
    // Positions count separators and stay within this one menu; without the flag the number is a
    // command.
    if (flags & MF_BYPOSITION) {
        if (item >= menu->items.size()) return nullptr;
        if (holder) *holder = menu;
        return &menu->items[item];
    }
    for (MenuItem& entry : menu->items) {
        if (entry.flags & MF_SEPARATOR) continue;
        // The first match in depth-first order wins: a command inside the first popup is found
        // before the same command on a later item of the bar.
        if (entry.popup ? PopupMatches(entry.popup, item) : entry.id == item) {
            if (holder) *holder = menu;
            return &entry;
        }
        if (entry.popup)
            if (MenuItem* inner = Find(entry.popup, item, flags, holder)) return inner;
    }
    return nullptr;
}

MenuItem MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    MenuItem item;
    // MF_BYPOSITION says how the caller addressed an item, so it is not kept as state. Bits such
    // as MF_CHECKED and MF_GRAYED stay.
    item.flags = flags & ~(MF_BYPOSITION);
    item.id = idOrPopup;
    if (flags & MF_POPUP) {
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
        // A menu made by CreateMenu becomes a popup once it hangs under an item.
        if (IsLiveMenu(item.popup)) item.popup->isPopup = true;
    }
    if (!(flags & MF_SEPARATOR) && text) item.text = text;
    return item;
}

bool Accepts(HMENU menu, UINT flags, UINT_PTR idOrPopup) {
    if (!IsLiveMenu(menu)) return false;
    if (flags & MF_POPUP) {
        HMENU popup = reinterpret_cast<HMENU>(idOrPopup);
        // A menu cannot hold itself.
        return IsLiveMenu(popup) && popup != menu;
    }
    return true;
}

// Only the main window's bar is synced, and only if this is the bar itself: a popup's handle
// matches no window here.
void RepaintBarOf(HMENU menu) {
    for (HWND window : Windows())
        if (window->menu == menu && window == MainWindow()) CurrentBackend().SyncWindow(window);
}

bool SplitPath(const std::string& path, std::vector<std::string>& parts) {
    size_t start = 0;
    // The test is <= so that a trailing slash still yields its empty last part: "File/" splits
    // into "File" and "", and is refused. An empty path gives one empty part and is refused too.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return std::none_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); });
}

bool SameLabel(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

bool IsLiveMenu(HMENU menu) { return menu && LiveMenus().count(menu) != 0; }

// What the user reads: mnemonic marks and the shortcut after the tab are dropped, and a doubled
// ampersand becomes one. "&Save &&Go\tCtrl+S" gives "Save &Go".
std::string MenuLabel(const std::string& text) {
    std::string label;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\t') break;
        if (c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') label += '&', ++i;
            continue;
        }
        label += c;
    }
    return label;
}

// Upper-case letter after the first single ampersand, or 0 if there is none. Doubled ones are
// stepped over as a pair, so "A&&B&c" gives 'C', not 'B'.
char MenuMnemonic(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\t') break;
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

// Sets command only on success and why only on failure.
bool FindMenuPath(HWND window, const std::string& path, UINT& command, std::string& why) {
    if (!IsLive(window) || !IsLiveMenu(window->menu)) {
        why = "the window has no menu bar";
        return false;
    }
    std::vector<std::string> parts;
    if (!SplitPath(path, parts)) {
        why = "\"" + path + "\" is not a menu path";
        return false;
    }
    HMENU menu = window->menu;
    for (size_t level = 0; level < parts.size(); ++level) {
        bool last = level + 1 == parts.size();
        const MenuItem* found = nullptr;
        for (const MenuItem& item : menu->items) {
            if (item.flags & MF_SEPARATOR) continue;
            // A disabled popup is passed over like a disabled item, which puts all below it out of
            // reach of a path.
            if ((item.flags & (MF_GRAYED | MF_DISABLED)) != 0) continue;
            if (!SameLabel(MenuLabel(item.text), parts[level])) continue;
            // The last part must name a plain item and the earlier ones a popup. For "File/Open",
            // a plain item labelled "File" is skipped and the search goes on to a popup with that
            // label.
            if (last == (item.popup != nullptr)) continue;
            found = &item;
            break;
        }
        if (!found) {
            why = "no enabled item \"" + path + "\"";
            return false;
        }
        if (last) {
            command = static_cast<UINT>(found->id);
            return true;
        }
        menu = found->popup;
        if (!IsLiveMenu(menu)) break;
    }
    why = "no enabled item \"" + path + "\"";
    return false;
}

void PickMenuCommand(HWND window, UINT command) {
    if (!IsLive(window)) return;
    SendMessageA(window, WM_ENTERMENULOOP, FALSE, 0);
    // Sent messages run the window procedure at once, and it may destroy the window, so it is
    // checked again before each further step. The command is posted instead and arrives through
    // the queue after both.
    if (IsLive(window)) SendMessageA(window, WM_EXITMENULOOP, FALSE, 0);
    if (IsLive(window)) PostMessageA(window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

void ResetMenus() {
    // Walks a copy, since erasing would invalidate an iterator into the set. Popups are in the set
    // themselves, so no descent is needed.
    for (HMENU menu : std::vector<HMENU>(LiveMenus().begin(), LiveMenus().end()))
        if (LiveMenus().count(menu)) {
            LiveMenus().erase(menu);
            Free(menu);
        }
    // Comes after the loop, because Free adds its slots to this list. The alignment must be the
    // one used for the allocation.
    for (void* slot : FreeSlots()) ::operator delete(slot, kMenuAlignment);
    FreeSlots().clear();
}

}  // namespace zg::win

using namespace zg::win;

HMENU CreateMenu() { return NewMenu(false); }

HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    if (!Accepts(menu, flags, idOrPopup)) return FALSE;
    menu->items.push_back(MakeItem(flags, idOrPopup, text));
    return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    if (!Accepts(menu, flags, idOrPopup)) return FALSE;
    size_t at = menu->items.size();
    if (flags & MF_BYPOSITION) {
        // A position past the end appends.
        if (position < at) at = position;
    } else {
        HMENU holder = nullptr;
        MenuItem* before = Find(menu, position, MF_BYCOMMAND, &holder);
        // An unknown command is no failure: the item goes to the end of the menu passed in.
        if (!before) {
            menu->items.push_back(MakeItem(flags, idOrPopup, text));
            return TRUE;
        }
        // The command may sit in a nested popup; the new item then goes into that popup, just
        // before it.
        at = static_cast<size_t>(before - holder->items.data());
        menu = holder;
    }
    menu->items.insert(menu->items.begin() + static_cast<long>(at), MakeItem(flags, idOrPopup, text));
    return TRUE;
}

static BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroyPopup) {
    HMENU holder = nullptr;
    MenuItem* item = Find(menu, position, flags, &holder);
    if (!item) return FALSE;
    // Read before the erase, which leaves the item pointer invalid.
    HMENU popup = item->popup;
    holder->items.erase(holder->items.begin() + (item - holder->items.data()));
    if (destroyPopup && popup) Destroy(popup);
    return TRUE;
}

// Detaches a popup but leaves it live, so the caller can attach it elsewhere or must destroy it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, false); }

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, true); }

BOOL DestroyMenu(HMENU menu) {
    if (!IsLiveMenu(menu)) return FALSE;
    // Windows let go of the bar first, so none keeps a handle to freed storage.
    for (HWND window : Windows())
        if (window->menu == menu) window->menu = nullptr;
    Destroy(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) { return IsLiveMenu(menu) ? TRUE : FALSE; }

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItem* entry = Find(menu, item, flags);
    if (!entry) return static_cast<DWORD>(-1);
    DWORD previous = entry->flags & MF_CHECKED;
    // The flags argument carries both the way of addressing and the new state; only the check bit
    // is taken over.
    entry->flags = (entry->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItem* entry = Find(menu, item, flags);
    if (!entry) return -1;
    BOOL previous = static_cast<BOOL>(entry->flags & (MF_GRAYED | MF_DISABLED));
    // MF_ENABLED is 0, so enabling is simply clearing both bits.
    entry->flags = (entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* entry = Find(menu, item, flags);
    if (!entry) return static_cast<UINT>(-1);
    if (entry->popup && IsLiveMenu(entry->popup)) {
        // The item count goes above the low byte of flags and is capped to fit eight bits: a popup
        // of 5 items with only MF_POPUP (0x10) set gives 0x0510.
        UINT count = static_cast<UINT>(std::min<size_t>(entry->popup->items.size(), 255));
        return (count << 8) | (entry->flags & 0xFF);
    }
    return entry->flags;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int max, UINT flags) {
    MenuItem* entry = Find(menu, item, flags);
    if (!entry) return 0;
    int length = static_cast<int>(entry->text.size());
    // Without a buffer the full length is returned, for sizing one. Otherwise a text of 10
    // characters with max 5 copies 4, adds the terminator and returns 4.
    if (!text || max <= 0) return length;
    int n = std::min(length, max - 1);
    std::memcpy(text, entry->text.data(), static_cast<size_t>(n));
    text[n] = '\0';
    return n;
}

int GetMenuItemCount(HMENU menu) { return IsLiveMenu(menu) ? static_cast<int>(menu->items.size()) : -1; }

UINT GetMenuItemID(HMENU menu, int position) {
    if (!IsLiveMenu(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return static_cast<UINT>(-1);
    const MenuItem& item = menu->items[static_cast<size_t>(position)];
    return item.popup ? static_cast<UINT>(-1) : static_cast<UINT>(item.id);
}

HMENU GetSubMenu(HMENU menu, int position) {
    if (!IsLiveMenu(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return nullptr;
    HMENU popup = menu->items[static_cast<size_t>(position)].popup;
    return IsLiveMenu(popup) ? popup : nullptr;
}

HMENU GetMenu(HWND window) {
    if (!IsLive(window)) return nullptr;
    return IsLiveMenu(window->menu) ? window->menu : nullptr;
}

BOOL SetMenu(HWND window, HMENU menu) {
    if (!IsLive(window) || (menu && !IsLiveMenu(menu))) return FALSE;
    // Taken before the assignment. Swapping one bar for another leaves the client size alone, so
    // WM_SIZE goes out only when a bar appears or disappears.
    bool hadBar = IsLiveMenu(window->menu);
    window->menu = menu;
    zg::CurrentBackend().SyncWindow(window);
    // The outer rectangle stays; the client area gains or loses the bar's row.
    if (hadBar != (menu != nullptr) && !window->iconic) {
        RECT client{};
        GetClientRect(window, &client);
        // The procedure may destroy the window while handling this, hence the check before it is
        // marked for painting.
        SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
        if (IsLive(window)) window->needsPaint = true;
    }
    return TRUE;
}

BOOL DrawMenuBar(HWND window) {
    if (!IsLive(window)) return FALSE;
    RepaintBarOf(window->menu);
    return TRUE;
}

BOOL RedrawWindow(HWND window, const RECT*, void*, UINT flags) {
    // A null window stands for the main window. The rectangle is ignored: an invalidation marks
    // the whole window.
    if (!window) window = MainWindow();
    if (!IsLive(window)) return FALSE;
    // The frame alone is not redrawn without an invalidation.
    if (flags & RDW_INVALIDATE) {
        window->needsPaint = true;
        if (flags & RDW_FRAME) zg::CurrentBackend().SyncWindow(window);
    }
    // Also paints when an earlier call left the window marked, even without RDW_INVALIDATE now.
    if ((flags & RDW_UPDATENOW) && window->needsPaint) UpdateWindow(window);
    return TRUE;
}

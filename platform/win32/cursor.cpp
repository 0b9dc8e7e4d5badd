// The cursor: its display counter (shown while it is at least 0), the
// confinement rectangle, and the few stock cursors the program loads.
#include "platform/backend.h"
#include "platform/win32/input_internal.h"

namespace zg::win {
namespace {
struct CursorState {
    int displayCount = 0;
    HCURSOR current = nullptr;
    bool clipped = false;
    RECT clip{};
};
CursorState& Cursor() {
    static CursorState cursor;
    return cursor;
}
void SyncCursor() {
    CursorState& c = Cursor();
    CurrentBackend().SyncCursor(c.displayCount >= 0, c.clipped ? &c.clip : nullptr);
}
// Stock cursors are static objects; their handles only need to be distinct.
HICON__* StockCursor(uintptr_t id) {
    static char arrow, wait, other;
    char* p = id == 32512 ? &arrow : id == 32514 ? &wait : &other;
    return reinterpret_cast<HICON__*>(p);
}
}  // namespace

void ResetCursor() { Cursor() = CursorState{}; }

}  // namespace zg::win

using namespace zg::win;

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (instance || !IS_INTRESOURCE(name)) return nullptr;
    return StockCursor(reinterpret_cast<uintptr_t>(name));
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = Cursor().current;
    Cursor().current = cursor;
    return previous;
}

int ShowCursor(BOOL show) {
    CursorState& c = Cursor();
    c.displayCount += show ? 1 : -1;
    SyncCursor();
    return c.displayCount;
}

BOOL ClipCursor(const RECT* rect) {
    CursorState& c = Cursor();
    c.clipped = rect != nullptr;
    if (rect) c.clip = *rect;
    SyncCursor();
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    *point = {0, 0};
    return TRUE;
}

BOOL SetCursorPos(int, int) { return TRUE; }

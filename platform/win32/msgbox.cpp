// Message boxes go to the backend; headless (or with ZIGGURAT_MSGBOX set)
// they are answered automatically.
#include <cstdlib>
#include <cstring>

#include "platform/win32/internal.h"

namespace zg::win {

int AutomaticMessageBoxAnswer(UINT type) {
    const char* answer = std::getenv("ZIGGURAT_MSGBOX");
    bool cancel = answer && std::strcmp(answer, "cancel") == 0;
    switch (type & 0xF) {
    case MB_OKCANCEL: return cancel ? IDCANCEL : IDOK;
    case MB_YESNO: return cancel ? IDNO : IDYES;
    default: return IDOK;
    }
}

}  // namespace zg::win

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    return zg::CurrentBackend().ShowMessageBox(text ? text : "", caption ? caption : "Error", type);
}

BOOL MessageBeep(UINT) { return TRUE; }

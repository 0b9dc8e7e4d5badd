// Message boxes go to the backend; headless (or with ZIGGURAT_MSGBOX set)
// they are answered automatically.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/backend_entry.h"
#include "platform/win32/window_internal.h"

namespace zg::win {
namespace {

// Boxes that asked so far; ZIGGURAT_MSGBOX=ok,cancel,ok answers them in
// turn, the last answer repeating.
unsigned gQuestionsAsked = 0;

bool CancelAnswer(const char* answers, unsigned index) {
    std::string list = answers;
    std::string answer;
    size_t start = 0;
    for (unsigned i = 0;; ++i) {
        size_t comma = list.find(',', start);
        answer = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (i == index || comma == std::string::npos) break;
        start = comma + 1;
    }
    return answer == "cancel";
}

}  // namespace

int AutomaticMessageBoxAnswer(UINT type) {
    const char* answers = std::getenv("ZIGGURAT_MSGBOX");
    UINT buttons = type & 0xF;
    if (buttons != MB_OKCANCEL && buttons != MB_YESNO) return IDOK;
    bool cancel = answers && CancelAnswer(answers, gQuestionsAsked);
    ++gQuestionsAsked;
    if (buttons == MB_OKCANCEL) return cancel ? IDCANCEL : IDOK;
    return cancel ? IDNO : IDYES;
}

void ResetMessageBoxAnswers() { gQuestionsAsked = 0; }

}  // namespace zg::win

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    return zg::CurrentBackend().ShowMessageBox(text ? text : "", caption ? caption : "Error", type);
}

BOOL MessageBeep(UINT) { return TRUE; }

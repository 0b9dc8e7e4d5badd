// Debugger output: the text goes unchanged to standard error and, with
// ZIGGURAT_LOG=path, is appended to that file as well.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32.h"

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    size_t length = std::strlen(text);
    std::fwrite(text, 1, length, stderr);
    std::fflush(stderr);
    const char* logPath = std::getenv("ZIGGURAT_LOG");
    if (logPath && *logPath) {
        if (FILE* log = std::fopen(logPath, "ab")) {
            std::fwrite(text, 1, length, log);
            std::fclose(log);
        }
    }
}

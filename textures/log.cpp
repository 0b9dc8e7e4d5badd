/*
 * Formats in two passes, measuring on a copy of the arguments because a va_list can be walked just
 * once, and sends nothing when the text is empty or formatting fails.
 */
#include "textures/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/win32.h"

void KovLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
        OutputDebugStringA(text.c_str());
    }
    va_end(args);
}

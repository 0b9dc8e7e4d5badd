// Diagnostics of the texture toolkit: one formatted line (or whatever text the
// caller formats) written to the debugger output.
#pragma once

void KovLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

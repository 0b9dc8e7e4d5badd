// The shell's command line as WinMain handles it: a line shorter than the
// shell's buffer, the shell's words stripped from the application's copy,
// then the words read into the shell's state.
#include <cstdint>
#include <cstring>

#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GtyResetState();
    char shellCopy[GANTRY_COMMAND_LINE_SIZE];
    char applicationCopy[GANTRY_COMMAND_LINE_SIZE];
    size_t length = size < sizeof shellCopy - 1 ? size : sizeof shellCopy - 1;
    std::memcpy(shellCopy, data, length);
    shellCopy[length] = '\0';
    GtyStripShellOptions(shellCopy, applicationCopy);
    if (std::strlen(applicationCopy) >= GANTRY_COMMAND_LINE_SIZE) __builtin_trap();
    GtyParseCommandLine(shellCopy);
    return 0;
}

// Process entry: joins the arguments into one command line, takes over the
// ending signals, starts the platform (backend, clock, scripted input) and
// hands control to WinMain.
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/win32.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    zg::InstallEndSignals();
    if (!zg::PlatformStart()) return 1;
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    int result = WinMain(GetModuleHandleA(nullptr), nullptr, writable.data(), SW_SHOWDEFAULT);
    zg::PlatformStop();
    zg::RemoveEndSignals();
    return result;
}

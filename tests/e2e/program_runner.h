// Runs build/ziggurat (or another program of the build) as a child process
// with a chosen environment, and collects its exit code and its standard
// error (where the diagnostic lines go).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    int exitCode = -1;     // -1 when it did not exit normally
    int killedBy = 0;      // the signal that ended it, when one did
    bool timedOut = false;
    std::string output;    // standard error and standard output together
};

// A signal sent to the program (not to xvfb-run) while it runs, once its
// condition holds: its output holds a text and, when asked, it has started a
// child process (a message box in the SDL window); then after a delay.
struct SignalToSend {
    int number = 0;
    std::string afterOutput;
    bool afterChildProcess = false;
    int delayMs = 0;
};

struct RunOptions {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;   // added to a clean headless environment
    std::string inputScript;                  // written to a file and passed as ZIGGURAT_INPUT
    int timeoutSeconds = 120;
    bool underXvfb = false;                   // run inside xvfb-run with the SDL backend
    std::string xvfbServerArgs = "-screen 0 1024x768x24";  // the X server's arguments there
    std::vector<SignalToSend> signals;        // sent in turn
};

std::string BinaryDir();
std::string TempDir(const std::string& name);
RunResult RunProgram(const std::string& program, const RunOptions& options);
inline RunResult RunZiggurat(const RunOptions& options) { return RunProgram(BinaryDir() + "/ziggurat", options); }
bool HaveCommand(const std::string& name);

}  // namespace e2e

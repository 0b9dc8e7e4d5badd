// Runs build/ziggurat-tex as a child process and collects its exit code and
// its standard output and standard error together.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ToolRun {
    int code;
    std::string output;  // standard output and standard error together
};

inline std::string ToolPath() { return std::string(ZIGGURAT_BINARY_DIR) + "/ziggurat-tex"; }

// A shell command line; code -1 when it did not exit normally.
inline ToolRun Shell(const std::string& command) {
    ToolRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline ToolRun Tool(const std::string& arguments) { return Shell(ToolPath() + " " + arguments + " 2>&1"); }

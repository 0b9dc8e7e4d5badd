#include "program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace e2e {

std::string BinaryDir() { return ZIGGURAT_BINARY_DIR; }

std::string TempDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("ziggurat_e2e_" + std::to_string(getpid()) + "_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

bool HaveCommand(const std::string& name) {
    std::string command = "command -v " + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

RunResult RunProgram(const std::string& program, const RunOptions& options) {
    RunResult result;
    std::string dir = TempDir("run");
    std::string outPath = dir + "/output.txt";
    std::map<std::string, std::string> env = {
        {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
        {"HOME", dir},
        {"ZIGGURAT_BACKEND", options.underXvfb ? "sdl" : "headless"},
        {"ZIGGURAT_CLOCK_STEP_MS", "16"},
        {"ASAN_OPTIONS", std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : ""},
        {"UBSAN_OPTIONS", "print_stacktrace=1"},
        {"LSAN_OPTIONS", "suppressions=" ZIGGURAT_SOURCE_DIR "/tests/lsan.supp"},
        // The renderer the test run chose for the hardware devices (the
        // picture tests check the rasterizer's).
        {"ZIGGURAT_RENDERER", std::getenv("ZIGGURAT_RENDERER") ? std::getenv("ZIGGURAT_RENDERER") : ""},
    };
    if (!options.inputScript.empty()) {
        std::string scriptPath = dir + "/input.txt";
        std::ofstream(scriptPath) << options.inputScript;
        env["ZIGGURAT_INPUT"] = scriptPath;
    }
    for (const auto& [key, value] : options.env) env[key] = value;

    std::vector<std::string> argv;
    if (options.underXvfb) {
        // Free server numbers are looked for from one of this process's own:
        // test processes started together do not race for the same one.
        argv = {"xvfb-run", "-a", "-n", std::to_string(100 + getpid() % 800), "-s", options.xvfbServerArgs};
        env["ZIGGURAT_MSGBOX"] = env.count("ZIGGURAT_MSGBOX") ? env["ZIGGURAT_MSGBOX"] : "ok";
        // The X client libraries leave a few small blocks at exit, allocated
        // from code without frame pointers, so no suppression can name them;
        // the headless runs check our own code for leaks.
        std::string& asan = env["ASAN_OPTIONS"];
        asan += asan.empty() ? "detect_leaks=0" : ":detect_leaks=0";
    }
    argv.push_back(program);
    argv.insert(argv.end(), options.args.begin(), options.args.end());

    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<std::string> envStrings;
        for (const auto& [key, value] : env) envStrings.push_back(key + "=" + value);
        std::vector<char*> envp, args;
        for (auto& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
        for (auto& s : argv) args.push_back(s.data());
        args.push_back(nullptr);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    while (true) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    std::ifstream in(outPath);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

}  // namespace e2e

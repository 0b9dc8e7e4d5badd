#include "program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

// The parent and the process group of a process, from /proc/PID/stat ("pid
// (name) state ppid pgrp ..."); false when it is gone.
bool ParentAndGroup(pid_t pid, pid_t& parent, pid_t& group, std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The name may itself hold blanks and parentheses, so it ends at the last ')' of the line; the
    // fields are read from behind that.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long p = 0, g = 0;
    if (!(rest >> state >> p >> g)) return false;
    parent = static_cast<pid_t>(p);
    group = static_cast<pid_t>(g);
    return true;
}

// Visits the processes found in /proc, whose folders are named by number alone. One that ends
// between the listing and the reading of its stat file is passed over.
template <typename Visit>
void ForEachProcess(Visit visit) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t parent = 0, group = 0;
        std::string command;
        if (ParentAndGroup(std::stoi(name), parent, group, command)) visit(std::stoi(name), parent, group, command);
    }
}

// The program's own process: the child itself, or under xvfb-run the process
// of its group that runs the program (not a child the program forked, which
// has the same name).
pid_t ProgramProcess(pid_t child, const std::string& program, bool underXvfb) {
    if (!underXvfb) return child;
    // The kernel keeps only the first 15 characters of a command name, so a longer program name
    // has to be cut to match.
    const std::string base = std::filesystem::path(program).filename().string().substr(0, 15);
    std::map<pid_t, pid_t> parents;
    ForEachProcess([&](pid_t pid, pid_t parent, pid_t group, const std::string& command) {
        if (group == child && command == base) parents[pid] = parent;
    });
    // With 210 (parent 200, the xvfb-run script) and 215 (parent 210) both bearing the name, 215
    // is passed over because its parent is in the map, and 210 is returned.
    for (const auto& [pid, parent] : parents)
        if (!parents.count(parent)) return pid;
    // Not started yet, or already gone: Poll() sends nothing and looks again on its next call.
    return 0;
}

bool HasChildProcess(pid_t pid) {
    bool found = false;
    ForEachProcess([&](pid_t, pid_t parent, pid_t, const std::string&) { found = found || parent == pid; });
    return found;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sends the signals of the options in turn as their conditions come true.
class SignalSender {
public:
    SignalSender(const RunOptions& options, const std::string& program, pid_t child, const std::string& outPath)
        : options_(options), program_(program), child_(child), outPath_(outPath) {}

    // Sends at most one signal per call, and never looks at a later one before the current one is
    // sent. The target is looked up anew each time, since under xvfb-run it appears some time
    // after the child.
    void Poll() {
        if (next_ >= options_.signals.size()) return;
        const SignalToSend& signal = options_.signals[next_];
        const pid_t target = ProgramProcess(child_, program_, options_.underXvfb);
        if (target <= 0) return;
        if (!conditionMet_) {
            conditionMet_ = ReadFile(outPath_).find(signal.afterOutput) != std::string::npos &&
                            (!signal.afterChildProcess || HasChildProcess(target));
            if (!conditionMet_) return;
            // The delay counts from the poll that first saw the condition hold; the condition is
            // not checked again afterwards.
            metAt_ = std::chrono::steady_clock::now();
        }
        if (std::chrono::steady_clock::now() < metAt_ + std::chrono::milliseconds(signal.delayMs)) return;
        kill(target, signal.number);
        ++next_;
        // The next signal's text is sought in the whole output so far, so a text written earlier
        // meets its condition at once.
        conditionMet_ = false;
    }

private:
    const RunOptions& options_;
    std::string program_;
    pid_t child_;
    std::string outPath_;
    size_t next_ = 0;
    bool conditionMet_ = false;
    std::chrono::steady_clock::time_point metAt_;
};

}  // namespace

std::string BinaryDir() { return ZIGGURAT_BINARY_DIR; }

// An earlier folder of the same name is emptied, so within one process each RunProgram call
// discards the files of the call before. The pid keeps test processes running side by side apart.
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
        // -noreset: when the last client leaves, a resetting server signals
        // xvfb-run again (SIGUSR1), and if that lands while xvfb-run removes
        // its temporary folder it ends with status 5 instead of the program's.
        argv = {"xvfb-run", "-a", "-n", std::to_string(100 + getpid() % 800), "-s", options.xvfbServerArgs + " -noreset"};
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
    SignalSender sender(options, program, child, outPath);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    while (true) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        sender.Poll();
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (!result.timedOut && WIFSIGNALED(status)) result.killedBy = WTERMSIG(status);
    std::ifstream in(outPath);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

}  // namespace e2e

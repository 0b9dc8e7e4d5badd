// Benchmark of a Direct3D rebuild of the real program: how long from the
// command (the Z-buffer key, F5) to the next presented frame, in a window of
// each size, headless.
//
//   bench_rebuild [--res 640x480,1024x768] [--rebuilds 20] [--attempts 3]
//                 [--program PATH] [--textures dxt|rgb]
//
// The program runs as a child process on the virtual clock, so each run
// renders exactly the same frames. Three runs per attempt, all with the same
// window: A renders F frames with R rebuilds among them (F5 every third
// frame), B the same F frames without rebuilds, C 2F frames without. Then
//   frame time        = (C - B) / F
//   rebuild time      = (A - B) / R            (what a rebuild adds)
//   command to frame  = rebuild time + frame time
// The start-up and the end cancel out of both differences. The best of the
// attempts is printed, one figure a line: "rebuild.WxH.NAME VALUE ms".
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Runs the program to its end; the wall time in milliseconds, or -1.
double RunMs(const std::string& program, const std::vector<std::string>& args, const std::string& scriptPath) {
    Clock::time_point start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("ZIGGURAT_BACKEND", "headless", 1);
        setenv("ZIGGURAT_SCREEN", "1280x1024x32", 1);
        setenv("ZIGGURAT_CLOCK_STEP_MS", "16", 1);
        setenv("ZIGGURAT_MSGBOX", "ok", 1);
        if (scriptPath.empty()) unsetenv("ZIGGURAT_INPUT");
        else setenv("ZIGGURAT_INPUT", scriptPath.c_str(), 1);
        std::vector<char*> argv;
        std::vector<std::string> all = args;
        all.insert(all.begin(), program);
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // AUTOKILL ends the program with 555, seen as 555 & 0xFF.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != (555 & 0xFF)) return -1;
    return ms;
}

std::vector<std::string> Args(int w, int h, int frames, bool rgb) {
    std::vector<std::string> args = {"WIDTH=" + std::to_string(w), "HEIGHT=" + std::to_string(h),
                                     "AUTOKILL_TIME=" + std::to_string(frames - 1)};
    if (rgb) args.push_back("RGBTEXTURES");
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> sizes = {"640x480", "1024x768"};
    int rebuilds = 20, attempts = 3;
    bool rgb = false;
    std::string program = DirectoryOf(argv[0]) + "/ziggurat";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i], value = argv[i + 1];
        if (option == "--res") sizes = Split(value);
        else if (option == "--rebuilds") rebuilds = std::max(1, std::atoi(value.c_str()));
        else if (option == "--attempts") attempts = std::max(1, std::atoi(value.c_str()));
        else if (option == "--program") program = value;
        else if (option == "--textures") rgb = value == "rgb";
        else {
            std::fprintf(stderr, "bench_rebuild: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_rebuild: no program at %s (--program PATH)\n", program.c_str());
        return 2;
    }
    // F5 every third frame from frame 3; the frames of the runs.
    const int frames = 3 * rebuilds + 6;
    char scriptPath[] = "/tmp/zg_bench_rebuild_XXXXXX";
    int fd = mkstemp(scriptPath);
    if (fd < 0) return 1;
    close(fd);
    {
        std::ofstream script(scriptPath);
        for (int i = 0; i < rebuilds; ++i) {
            int frame = 3 + 3 * i;
            script << frame << " keydown VK_F5\n" << frame << " keyup VK_F5\n";
        }
    }
    int failures = 0;
    for (const std::string& size : sizes) {
        int w = 0, h = 0;
        if (std::sscanf(size.c_str(), "%dx%d", &w, &h) != 2) continue;
        double bestRebuild = 1e30, bestFrame = 1e30;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            double a = RunMs(program, Args(w, h, frames, rgb), scriptPath);
            double b = RunMs(program, Args(w, h, frames, rgb), "");
            double c = RunMs(program, Args(w, h, 2 * frames, rgb), "");
            if (a < 0 || b < 0 || c < 0) {
                std::fprintf(stderr, "bench_rebuild: a run of %s failed\n", size.c_str());
                ++failures;
                continue;
            }
            double frame = (c - b) / frames;
            double rebuild = (a - b) / rebuilds;
            std::fprintf(stderr, "%s attempt %d: A %.0f ms, B %.0f ms, C %.0f ms\n", size.c_str(), attempt + 1, a, b, c);
            bestFrame = std::min(bestFrame, frame);
            bestRebuild = std::min(bestRebuild, rebuild);
        }
        if (bestRebuild > 1e29) continue;
        std::printf("rebuild.%s.frame %.2f ms\n", size.c_str(), bestFrame);
        std::printf("rebuild.%s.rebuild %.2f ms\n", size.c_str(), bestRebuild);
        std::printf("rebuild.%s.command_to_frame %.2f ms\n", size.c_str(), bestRebuild + bestFrame);
        std::printf("RESULT rebuild %s %s rebuilds=%d command_to_frame_ms=%.2f\n", size.c_str(),
                    rgb ? "rgb" : "dxt", rebuilds, bestRebuild + bestFrame);
    }
    unlink(scriptPath);
    return failures ? 1 : 0;
}

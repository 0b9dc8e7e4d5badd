// SIGINT, SIGTERM and SIGHUP end the program the way its close button does.
// The handler only records the signal and writes a byte to a pipe; the
// message loop takes the record and posts the close, so the shell's normal
// shut-down runs on the main thread. A second SIGINT while the first is still
// being acted on ends the process at once.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>

#include "platform/runtime.h"
#include "platform/win32/backend_entry.h"
#include "platform/win32/window_internal.h"

namespace zg {
namespace {

const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t gPendingSignal = 0;   // set by the handler, taken by the loop
volatile sig_atomic_t gInterrupted = 0;     // a SIGINT has been seen
int gWakePipe[2] = {-1, -1};                // written by the handler, for waits that poll
std::atomic<bool> gBoxWaiting{false};

void OnEndSignal(int signal) {
    const int savedErrno = errno;
    if (signal == SIGINT && gInterrupted) {
        // The second Ctrl+C: no more waiting for the shut-down.
        ::signal(SIGINT, SIG_DFL);
        raise(SIGINT);
    }
    if (signal == SIGINT) gInterrupted = 1;
    gPendingSignal = signal;
    if (gWakePipe[1] >= 0) {
        const char byte = static_cast<char>(signal);
        ssize_t ignored = write(gWakePipe[1], &byte, 1);
        (void)ignored;
    }
    errno = savedErrno;
}

bool MakeWakePipe() {
    if (pipe(gWakePipe) != 0) return false;
    for (int fd : gWakePipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return true;
}

void CloseWakePipe() {
    for (int& fd : gWakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

// The processes this one started (a message box is shown by one): they get
// the same signal so that a box waiting for an answer goes away.
void SignalChildren(int signal) {
    const std::string self = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    if (!proc) return;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::string path = std::string("/proc/") + entry->d_name + "/stat";
        FILE* stat = std::fopen(path.c_str(), "r");
        if (!stat) continue;
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, stat) != nullptr;
        std::fclose(stat);
        // "pid (name) state ppid ...": the name may hold blanks, so read
        // after its closing parenthesis.
        const char* close = read ? std::strrchr(line, ')') : nullptr;
        char state = 0;
        long parent = 0;
        if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == getpid())
            kill(static_cast<pid_t>(pid), signal);
    }
    closedir(proc);
}

// A child process (the message box is shown by one) ends on these signals as
// any process does, instead of recording them for a loop it does not run.
void DefaultSignalsInChild() {
    for (int signal : kEndSignals) ::signal(signal, SIG_DFL);
}

}  // namespace

void InstallEndSignals() {
    static bool forkHandlerAdded = false;
    if (!forkHandlerAdded) forkHandlerAdded = pthread_atfork(nullptr, nullptr, DefaultSignalsInChild) == 0;
    if (gWakePipe[0] < 0) MakeWakePipe();
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : kEndSignals) sigaction(signal, &action, nullptr);
}

void RemoveEndSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndSignals) sigaction(signal, &action, nullptr);
    CloseWakePipe();
    gPendingSignal = 0;
    gInterrupted = 0;
}

int EndSignalWakeFd() { return gWakePipe[0]; }

bool EndSignalPending() { return gPendingSignal != 0; }

int TakeEndSignal() {
    const int signal = gPendingSignal;
    if (!signal) return 0;
    gPendingSignal = 0;
    char drained[16];
    while (gWakePipe[0] >= 0 && read(gWakePipe[0], drained, sizeof drained) > 0) {
    }
    return signal;
}

// While a box waits for its answer a thread watches the pipe: the main thread
// is inside the box and cannot look at the record.
BoxWaitScope::BoxWaitScope() {
    if (gWakePipe[0] < 0) return;
    gBoxWaiting = true;
    watcher_ = std::thread([] {
        while (gBoxWaiting) {
            if (gPendingSignal) {
                SignalChildren(SIGTERM);
                return;
            }
            usleep(20 * 1000);
        }
    });
}

BoxWaitScope::~BoxWaitScope() {
    gBoxWaiting = false;
    if (watcher_.joinable()) watcher_.join();
}

namespace win {

// Called by each pass of the message loop: a recorded signal becomes the
// close the user could have asked for.
void ActOnEndSignal() {
    const int signal = TakeEndSignal();
    if (!signal) return;
    std::fprintf(stderr, "ziggurat: %s received, ending the program\n", SignalName(signal));
    std::fflush(stderr);
    if (HWND main = MainWindow(); main && IsLive(main))
        PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    else
        PostQuitMessage(0);
}

}  // namespace win
}  // namespace zg

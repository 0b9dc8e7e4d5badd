// Start and end of the platform for a process: picks the backend from the
// environment, reads the scripted input, and tears everything down again.
#pragma once

#include <thread>

namespace zg {

// Returns false (after a line on standard error) when the environment asks
// for something impossible, e.g. a malformed ZIGGURAT_INPUT script.
bool PlatformStart();
void PlatformStop();

// SIGINT, SIGTERM and SIGHUP: the handler records the signal, and the next
// unfiltered pass of the message loop posts the close of the main window (or
// the quit when there is none), so the program ends through its normal
// shut-down with exit status 0. A second SIGINT ends the process at once.
void InstallEndSignals();
void RemoveEndSignals();
// Becomes readable when a signal has been recorded: for waits that poll.
int EndSignalWakeFd();
bool EndSignalPending();
// The recorded signal (0 for none), which is then cleared.
int TakeEndSignal();

// Held while a message box waits for its answer: a recorded signal then
// closes the box (it is shown by a child process, which is ended), so that
// the close can follow.
class BoxWaitScope {
public:
    BoxWaitScope();
    ~BoxWaitScope();
    BoxWaitScope(const BoxWaitScope&) = delete;
    BoxWaitScope& operator=(const BoxWaitScope&) = delete;

private:
    std::thread watcher_;
};

}  // namespace zg

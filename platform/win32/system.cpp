// Version, last error, files and events.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/win32.h"

namespace {
// One value per thread. DeleteFileA alone writes it, and only when remove fails, so a later
// success leaves the old code standing.
thread_local DWORD lastError = 0;

struct Event {
    bool manualReset;
    bool signalled;
};
}  // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
    // The caller must fill in the size field first; a larger value passes too.
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) return FALSE;
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::strcpy(info->szCSDVersion, "");
    return TRUE;
}

DWORD GetLastError() { return lastError; }

BOOL DeleteFileA(LPCSTR path) {
    if (!path) return FALSE;
    if (std::remove(path) != 0) {
        // A missing file gives 2, every other failure gives 5.
        lastError = errno == ENOENT ? 2 : 5;
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR) {
    // The handle is the Event's own address; the caller owns it until CloseHandle deletes it.
    return new Event{manualReset != 0, initialState != 0};
}

BOOL SetEvent(HANDLE event) {
    if (!event) return FALSE;
    static_cast<Event*>(event)->signalled = true;
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    if (!event) return FALSE;
    static_cast<Event*>(event)->signalled = false;
    return TRUE;
}

BOOL CloseHandle(HANDLE object) {
    if (!object) return FALSE;
    delete static_cast<Event*>(object);
    return TRUE;
}

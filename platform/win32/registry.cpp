// The registry: this platform has none, so no key can be opened. The
// predefined root keys count as open and empty.
#include "platform/win32.h"

namespace {

bool IsRootKey(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR, DWORD, DWORD, HKEY* result) {
    if (result) *result = nullptr;
    return IsRootKey(key) ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY key, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) {
    return IsRootKey(key) ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE;
}

LONG RegCloseKey(HKEY key) { return IsRootKey(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }

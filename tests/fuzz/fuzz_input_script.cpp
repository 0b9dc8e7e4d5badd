// The scripted-input parser: any text is either a script or refused with a
// line that names the line number.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win32/clock_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (!zg::win::ParseInputScript(text, error) && error.rfind("line ", 0) != 0) std::abort();
    zg::win::ClearInputScript();
    return 0;
}

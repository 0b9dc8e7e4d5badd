// ziggurat-tex's DDS reading: any file either becomes a surface of its own
// format or is refused with a reason. The file is written to a private
// temporary file first, as the tool reads files by path.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz_rig.h"
#include "tools/tex/dds_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzrig::Devices devices = fuzzrig::MakeDevices(false);
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string p = std::string(dir && *dir ? dir : "/tmp") + "/zg-fuzz-tex-XXXXXX";
        int fd = mkstemp(p.data());
        if (fd < 0) std::abort();
        close(fd);
        std::atexit([] { std::remove(path.c_str()); });
        return p;
    }();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::string error;
    IDirectDrawSurface7* surface = ReadDdsFile(devices.directDraw, path, &error);
    if (surface) surface->Release();
    else if (error.empty()) std::abort();
    return 0;
}

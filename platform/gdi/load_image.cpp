// LoadImageA for bitmaps: a BMP among the program's resources (the whole
// file under RT_BITMAP) or a BMP file, read into a DIB section.
#include <cstdio>
#include <vector>

#include "platform/faults.h"
#include "platform/gdi/bmp_reader.h"
#include "platform/win32.h"

namespace zg::gdi {
namespace {

constexpr long kMaxFileBytes = 1L << 29;

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && size <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize((size_t)size);
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok;
}

HBITMAP LoadFromResources(HINSTANCE instance, LPCSTR name) {
    HRSRC resource = FindResourceA(instance, name, RT_BITMAP);
    if (!resource) return nullptr;
    HGLOBAL loaded = LoadResource(instance, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return nullptr;
    return LoadBmpFromMemory(data, SizeofResource(instance, resource));
}

}  // namespace
}  // namespace zg::gdi

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT load) {
    if (zg::ShouldFail("LoadImageA")) return nullptr;
    // Only bitmaps at their own size: icons come from LoadIconA, and the
    // program never asks for a resampled image.
    if (!name || type != IMAGE_BITMAP || cx != 0 || cy != 0) return nullptr;
    if (load & LR_LOADFROMFILE) {
        std::vector<uint8_t> bytes;
        if (!zg::gdi::ReadWholeFile(name, bytes)) return nullptr;
        return zg::gdi::LoadBmpFromMemory(bytes.data(), bytes.size());
    }
    return zg::gdi::LoadFromResources(instance, name);
}

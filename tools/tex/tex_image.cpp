// Pictures as 0x00RRGGBB texels for the subcommands that look at them: one
// level of a DDS file (RGB and DXT images with the toolkit's DDS reader, the
// other formats the tool writes into a surface of their own format), or a BMP
// with the toolkit's BMP reader, converted by the platform's blitter.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "textures/bmp_texture.h"
#include "textures/dds_image.h"
#include "textures/dds_reader.h"
#include "textures/upload.h"
#include "tools/tex/dds_file.h"
#include "tools/tex/tex_commands.h"

namespace {

DDPIXELFORMAT Format(DWORD flags, DWORD fourCC) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(f);
    f.dwFlags = flags;
    f.dwFourCC = fourCC;
    if (flags & DDPF_RGB) {
        f.dwRGBBitCount = 32;
        f.dwRBitMask = 0xFF0000;
        f.dwGBitMask = 0xFF00;
        f.dwBBitMask = 0xFF;
    }
    return f;
}

// The toolkit's readers look among the program's own images before the
// files: a bare name such as PATH.BMP would give the carried image, so a
// name without a folder goes to them as ./NAME.
std::string FileName(const std::string& path) {
    return path.find('/') == std::string::npos ? "./" + path : path;
}

// The first bytes of the file; fewer when it is shorter. False when it
// cannot be opened.
bool ReadStart(const std::string& path, unsigned char* bytes, size_t size, size_t* got) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    *got = std::fread(bytes, 1, size, file);
    std::fclose(file);
    return true;
}

// The file's length in bytes (0 when it cannot be read).
uint64_t FileLength(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

IDirectDrawSurface7* LevelOf(IDirectDrawSurface7* top, int level) {
    IDirectDrawSurface7* surface = top;
    surface->AddRef();
    for (int k = 0; k < level && surface; ++k) {
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface7* next = nullptr;
        if (FAILED(surface->GetAttachedSurface(&caps, &next))) next = nullptr;
        surface->Release();
        surface = next;
    }
    return surface;
}

// The level as 0x00RRGGBB texels, through a 32-bit surface the blitter fills.
bool ReadTexels(const ToolDevice& tool, IDirectDrawSurface7* level, Texels* image) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    if (FAILED(level->GetSurfaceDesc(&desc))) return false;
    DDSURFACEDESC2 plain{};
    plain.dwSize = sizeof(plain);
    plain.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    plain.dwWidth = desc.dwWidth;
    plain.dwHeight = desc.dwHeight;
    plain.ddpfPixelFormat = Format(DDPF_RGB, 0);
    plain.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface7* canvas = nullptr;
    if (FAILED(tool.directDraw->CreateSurface(&plain, &canvas, nullptr))) return false;
    bool ok = SUCCEEDED(canvas->Blt(nullptr, level, nullptr, DDBLT_WAIT, nullptr));
    DDSURFACEDESC2 locked{};
    locked.dwSize = sizeof(locked);
    if (ok && SUCCEEDED(canvas->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) {
        const int width = static_cast<int>(locked.dwWidth), height = static_cast<int>(locked.dwHeight);
        image->width = width;
        image->height = height;
        image->rgb.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const unsigned*>(static_cast<const unsigned char*>(locked.lpSurface) +
                                                                static_cast<size_t>(y) * locked.lPitch);
            for (int x = 0; x < width; ++x) image->rgb[static_cast<size_t>(y) * width + x] = row[x] & 0xFFFFFF;
        }
        canvas->Unlock(nullptr);
    } else {
        ok = false;
    }
    canvas->Release();
    return ok;
}

// One level of a texture the caller holds a reference to, which it keeps.
bool LevelTexels(const ToolDevice& tool, IDirectDrawSurface7* texture, const std::string& path, int level,
                 Texels* image, std::string* error) {
    IDirectDrawSurface7* surface = LevelOf(texture, level);
    if (!surface) return *error = "'" + path + "' has no level " + std::to_string(level), false;
    const bool read = ReadTexels(tool, surface, image);
    surface->Release();
    if (!read) return *error = "the blitter could not convert level " + std::to_string(level), false;
    return true;
}

}  // namespace

bool LoadDdsTexels(const ToolDevice& tool, const std::string& path, int level, Texels* image, std::string* error) {
    unsigned char bytes[DDS_DATA_OFFSET];
    size_t got = 0;
    if (!ReadStart(path, bytes, sizeof(bytes), &got) || got < sizeof(bytes))
        return *error = "cannot read a DDS header from '" + path + "'", false;
    DdsHeader header{};
    DecodeDdsHeader(bytes + 4, &header);
    DdsLayout layout;
    DdsFault fault;
    if (JudgeDdsImage(header, FileLength(path) - DDS_DATA_OFFSET, &layout, &fault) != DdsProblem::None)
        return *error = "'" + path + "' is refused: " + fault.Text(), false;
    IDirectDrawSurface7* texture = nullptr;
    if (layout.kind == DdsKind::Rgb || layout.kind == DdsKind::Dxt) {
        const DDPIXELFORMAT request = layout.compressed ? Format(DDPF_FOURCC, FOURCC_DXT1) : Format(DDPF_RGB, 0);
        if (!KovTextureReadDDS(tool.directDraw, tool.device, FileName(path).c_str(), 0, &request, &texture))
            return *error = "the texture toolkit could not read '" + path + "'", false;
    } else {
        texture = ReadDdsFile(tool.directDraw, path, error);
        if (!texture) return false;
    }
    const bool read = LevelTexels(tool, texture, path, level, image, error);
    KovTextureRelease(&texture);
    return read;
}

bool LoadBmpTexels(const ToolDevice& tool, const std::string& path, int level, Texels* image, std::string* error) {
    DDPIXELFORMAT x888 = Format(DDPF_RGB, 0);
    IDirectDrawSurface7* texture = nullptr;
    if (!KovTextureReadBMP(tool.directDraw, tool.device, FileName(path).c_str(), 0, 0, 0, 0, &x888, &texture))
        return *error = "the texture toolkit could not read the BMP '" + path + "' (see the lines above)", false;
    const bool read = LevelTexels(tool, texture, path, level, image, error);
    KovTextureRelease(&texture);
    return read;
}

bool LoadImageTexels(const ToolDevice& tool, const std::string& path, int level, Texels* image, std::string* error) {
    unsigned char start[4] = {};
    size_t got = 0;
    if (!ReadStart(path, start, sizeof(start), &got)) return *error = "cannot open '" + path + "'", false;
    if (got == 4 && start[0] == 'D' && start[1] == 'D' && start[2] == 'S' && start[3] == ' ')
        return LoadDdsTexels(tool, path, level, image, error);
    if (got >= 2 && start[0] == 'B' && start[1] == 'M') return LoadBmpTexels(tool, path, level, image, error);
    if (IsPictureFile(path)) return LoadPictureTexels(path, level, image, error);
    return *error = "'" + path + "' is not a DDS, BMP, PNG, JPEG or TGA file", false;
}

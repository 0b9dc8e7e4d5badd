// ziggurat-tex decode FILE.dds OUT.bmp [LEVEL]: reads the image (RGB and DXT
// images with the toolkit's DDS reader, the other formats the tool writes
// into a surface of their own format) and writes one level of its first face
// as a 24-bit BMP, converted by the platform's blitter.
#include <cstdio>
#include <string>
#include <vector>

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

bool ReadHeader(const std::string& path, DdsHeader* header) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    unsigned char bytes[DDS_DATA_OFFSET];
    const bool ok = std::fread(bytes, 1, sizeof(bytes), file) == sizeof(bytes);
    std::fclose(file);
    if (!ok) return false;
    DecodeDdsHeader(bytes + 4, header);
    return true;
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
bool ReadTexels(const ToolDevice& tool, IDirectDrawSurface7* level, int* width, int* height,
                std::vector<unsigned>* rgb) {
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
        *width = static_cast<int>(locked.dwWidth);
        *height = static_cast<int>(locked.dwHeight);
        rgb->resize(static_cast<size_t>(*width) * *height);
        for (int y = 0; y < *height; ++y) {
            const auto* row = reinterpret_cast<const unsigned*>(static_cast<const unsigned char*>(locked.lpSurface) +
                                                                static_cast<size_t>(y) * locked.lPitch);
            for (int x = 0; x < *width; ++x) (*rgb)[static_cast<size_t>(y) * *width + x] = row[x] & 0xFFFFFF;
        }
        canvas->Unlock(nullptr);
    } else {
        ok = false;
    }
    canvas->Release();
    return ok;
}

}  // namespace

int RunDecode(const Arguments& args) {
    if (args.size() < 2 || args.size() > 3) return ToolError("usage: ziggurat-tex decode FILE.dds OUT.bmp [LEVEL]", 2);
    const std::string& in = args[0];
    const std::string& out = args[1];
    int level = 0;
    if (args.size() == 3) {
        size_t used = 0;
        try {
            level = std::stoi(args[2], &used);
        } catch (...) {
            used = 0;
        }
        if (used != args[2].size() || level < 0) return ToolError("LEVEL must be a number from 0: '" + args[2] + "'", 2);
    }
    DdsHeader header{};
    if (!ReadHeader(in, &header)) return ToolError("cannot read a DDS header from '" + in + "'");

    ToolDevice tool;
    if (!tool.Ready()) return ToolError("the software Direct3D device could not be created");
    DdsLayout layout;
    if (DescribeDdsLayout(header, &layout) != DdsProblem::None)
        return ToolError("'" + in + "' is malformed (see ziggurat-tex info)");
    IDirectDrawSurface7* texture = nullptr;
    if (layout.kind == DdsKind::Rgb || layout.kind == DdsKind::Dxt) {
        const DDPIXELFORMAT request = layout.compressed ? Format(DDPF_FOURCC, FOURCC_DXT1) : Format(DDPF_RGB, 0);
        if (!KovTextureReadDDS(tool.directDraw, tool.device, in.c_str(), 0, &request, &texture))
            return ToolError("the texture toolkit could not read '" + in + "'");
    } else {
        std::string error;
        texture = ReadDdsFile(tool.directDraw, in, &error);
        if (!texture) return ToolError(error);
    }
    IDirectDrawSurface7* surface = LevelOf(texture, level);
    KovTextureRelease(&texture);
    if (!surface) return ToolError("'" + in + "' has no level " + std::to_string(level));
    int width = 0, height = 0;
    std::vector<unsigned> rgb;
    const bool read = ReadTexels(tool, surface, &width, &height, &rgb);
    surface->Release();
    if (!read) return ToolError("the blitter could not convert level " + std::to_string(level));
    if (!WriteBmp24(out, width, height, rgb)) return ToolError("cannot write '" + out + "'");
    std::printf("%s: level %d, %d x %d, written to %s\n", in.c_str(), level, width, height, out.c_str());
    return 0;
}

// Builds DDS images in memory for the reader's tests: header fields at their
// file offsets, then the data of every face and level, each byte a function
// of face, level and position so that misplaced copies show.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/ddraw.h"

struct DdsLayout {
    DWORD width = 16, height = 16;
    DWORD fourCC = 0;            // DXT1..DXT5, or 0 for RGB
    DWORD rgbBits = 32;
    DWORD masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};  // R, G, B, A (A 0: no DDPF_ALPHAPIXELS)
    DWORD levels = 1;            // 1: no mipmap fields
    DWORD faceMask = 0;          // DDSCAPS2_CUBEMAP_* bits, 0 for a plain texture
};

inline DWORD LayoutLevelBytes(const DdsLayout& s, DWORD level) {
    const DWORD w = std::max<DWORD>(1, s.width >> level), h = std::max<DWORD>(1, s.height >> level);
    if (s.fourCC) return ((w + 3) / 4) * ((h + 3) / 4) * (s.fourCC == FOURCC_DXT1 ? 8 : 16);
    return (w * s.rgbBits + 7) / 8 * h;
}

inline unsigned char PatternByte(int face, DWORD level, size_t i) {
    return static_cast<unsigned char>(face * 53 + level * 17 + i * 7 + (i >> 8));
}

inline void Put32(std::vector<unsigned char>& out, size_t at, DWORD value) {
    for (int b = 0; b < 4; ++b) out[at + b] = static_cast<unsigned char>(value >> (8 * b));
}

inline std::vector<unsigned char> MakeDds(const DdsLayout& s) {
    std::vector<unsigned char> out(128, 0);
    Put32(out, 0, 0x20534444);
    Put32(out, 4, 124);
    DWORD flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    flags |= s.fourCC ? DDSD_LINEARSIZE : DDSD_PITCH;
    if (s.levels > 1) flags |= DDSD_MIPMAPCOUNT;
    Put32(out, 8, flags);
    Put32(out, 12, s.height);
    Put32(out, 16, s.width);
    Put32(out, 20, s.fourCC ? LayoutLevelBytes(s, 0) : s.width * s.rgbBits / 8);
    Put32(out, 28, s.levels > 1 ? s.levels : 0);
    Put32(out, 76, 32);
    if (s.fourCC) {
        Put32(out, 80, DDPF_FOURCC);
        Put32(out, 84, s.fourCC);
    } else {
        Put32(out, 80, DDPF_RGB | (s.masks[3] ? DDPF_ALPHAPIXELS : 0));
        Put32(out, 88, s.rgbBits);
        for (int m = 0; m < 4; ++m) Put32(out, 92 + 4 * m, s.masks[m]);
    }
    DWORD caps = DDSCAPS_TEXTURE;
    if (s.levels > 1) caps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    if (s.faceMask) caps |= DDSCAPS_COMPLEX;
    Put32(out, 108, caps);
    Put32(out, 112, s.faceMask ? DDSCAPS2_CUBEMAP | s.faceMask : 0);
    for (int face = 0; face < 6; ++face) {
        if (s.faceMask ? !(s.faceMask & (DDSCAPS2_CUBEMAP_POSITIVEX << face)) : face > 0) continue;
        for (DWORD level = 0; level < s.levels; ++level) {
            const DWORD bytes = LayoutLevelBytes(s, level);
            for (size_t i = 0; i < bytes; ++i) out.push_back(PatternByte(face, level, i));
        }
    }
    return out;
}

// The bytes of one face's level as MakeDds stores them.
inline std::vector<unsigned char> StoredLevel(const DdsLayout& s, int face, DWORD level) {
    std::vector<unsigned char> out(LayoutLevelBytes(s, level));
    for (size_t i = 0; i < out.size(); ++i) out[i] = PatternByte(face, level, i);
    return out;
}

// A file in the temporary folder, removed when the test ends.
class TempFile {
public:
    TempFile(const std::string& stem, const std::vector<unsigned char>& bytes) {
        path_ = "/tmp/zg_textures_" + std::to_string(getpid()) + "_" + stem;
        FILE* f = std::fopen(path_.c_str(), "wb");
        if (f) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

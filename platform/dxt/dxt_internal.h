// Helpers shared by the DXT decoder and encoders; not part of the public interface.
#pragma once

#include <cstdint>

#include "platform/dxt/dxt.h"  // the palettes

namespace zg::dxt::detail {

inline uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t ReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t ReadLE64(const uint8_t* p) {
    return static_cast<uint64_t>(ReadLE32(p)) | static_cast<uint64_t>(ReadLE32(p + 4)) << 32;
}
inline void WriteLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void WriteLE64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Encodes the 8-byte colour block of 16 texels. Texels outside validMask are ignored; with
// transparentMask nonzero (DXT1 only) the block is three-colour and those texels take index 3.
// fourColorOnly forbids three-colour blocks (DXT2..DXT5); threeColorOpaque lets blocks without
// transparent texels use the three-colour mode where it fits better (index 3 stays unused).
struct ColorEncodeParams {
    uint16_t validMask = 0xFFFF;
    uint16_t transparentMask = 0;
    bool fourColorOnly = false;
    bool threeColorOpaque = true;
    int quality = 1;
};
void EncodeColorBlock(const uint8_t rgba[64], const ColorEncodeParams& params, uint8_t out[8]);

// Alpha blocks of DXT2/3 and DXT4/5.
void EncodeExplicitAlpha(const uint8_t rgba[64], uint16_t validMask, uint8_t out[8]);
void EncodeInterpolatedAlpha(const uint8_t rgba[64], uint16_t validMask, int quality, uint8_t out[8]);

}  // namespace zg::dxt::detail

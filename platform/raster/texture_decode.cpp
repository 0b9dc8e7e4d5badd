// Decoding of every texture format to 0xAARRGGBB texels, including exact
// DXT1..DXT5 block decoding, and the lazily filled decoded-texture cache.
#include <cstring>

#include "platform/raster/raster_internal.h"

namespace zg::raster {
namespace {

using detail::Expand4;
using detail::Expand5;
using detail::Expand6;

constexpr uint32_t kMaxDimension = 16384;

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Load32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool IsBlockFormat(TextureFormat f) {
  return f == TextureFormat::DXT1 || f == TextureFormat::DXT2 || f == TextureFormat::DXT3 ||
         f == TextureFormat::DXT4 || f == TextureFormat::DXT5;
}

uint32_t BitsPerTexel(TextureFormat f) {
  switch (f) {
    case TextureFormat::P4: return 4;
    case TextureFormat::P8: case TextureFormat::L8: case TextureFormat::A4L4: return 8;
    case TextureFormat::R8G8B8: return 24;
    case TextureFormat::X8R8G8B8: case TextureFormat::A8R8G8B8: return 32;
    default: return 16;
  }
}

uint32_t DecodeTexel16(TextureFormat f, uint32_t v) {
  switch (f) {
    case TextureFormat::R5G6B5:
      return Argb(255, Expand5(v >> 11), Expand6((v >> 5) & 63), Expand5(v & 31));
    case TextureFormat::X1R5G5B5:
      return Argb(255, Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31));
    case TextureFormat::A1R5G5B5:
      return Argb((v & 0x8000) ? 255 : 0, Expand5((v >> 10) & 31), Expand5((v >> 5) & 31),
                  Expand5(v & 31));
    case TextureFormat::A4R4G4B4:
      return Argb(Expand4(v >> 12), Expand4((v >> 8) & 15), Expand4((v >> 4) & 15),
                  Expand4(v & 15));
    case TextureFormat::X4R4G4B4:
      return Argb(255, Expand4((v >> 8) & 15), Expand4((v >> 4) & 15), Expand4(v & 15));
    case TextureFormat::A8L8: {
      uint32_t l = v & 255;
      return Argb(v >> 8, l, l, l);
    }
    default: return 0xFF000000u;
  }
}

// The four colours of a DXT colour block; three-colour mode only for DXT1.
void BlockColors(const uint8_t* block, bool allowThreeColor, uint32_t colors[4]) {
  uint32_t c0 = Load16(block), c1 = Load16(block + 2);
  uint32_t r[4], g[4], b[4], a[4] = {255, 255, 255, 255};
  r[0] = Expand5(c0 >> 11); g[0] = Expand6((c0 >> 5) & 63); b[0] = Expand5(c0 & 31);
  r[1] = Expand5(c1 >> 11); g[1] = Expand6((c1 >> 5) & 63); b[1] = Expand5(c1 & 31);
  if (c0 > c1 || !allowThreeColor) {
    r[2] = (2 * r[0] + r[1] + 1) / 3; g[2] = (2 * g[0] + g[1] + 1) / 3; b[2] = (2 * b[0] + b[1] + 1) / 3;
    r[3] = (r[0] + 2 * r[1] + 1) / 3; g[3] = (g[0] + 2 * g[1] + 1) / 3; b[3] = (b[0] + 2 * b[1] + 1) / 3;
  } else {
    r[2] = (r[0] + r[1] + 1) / 2; g[2] = (g[0] + g[1] + 1) / 2; b[2] = (b[0] + b[1] + 1) / 2;
    r[3] = g[3] = b[3] = a[3] = 0;
  }
  for (int i = 0; i < 4; ++i) colors[i] = Argb(a[i], r[i], g[i], b[i]);
}

// DXT4/5 interpolated alpha palette, rounded to nearest.
void BlockAlphas(uint32_t a0, uint32_t a1, uint32_t alphas[8]) {
  alphas[0] = a0;
  alphas[1] = a1;
  if (a0 > a1) {
    for (uint32_t k = 2; k <= 7; ++k) alphas[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
  } else {
    for (uint32_t k = 2; k <= 5; ++k) alphas[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
    alphas[6] = 0;
    alphas[7] = 255;
  }
}

// Decodes one 4×4 block into texels[16] (row-major).
void DecodeBlock(TextureFormat f, const uint8_t* block, uint32_t texels[16]) {
  bool dxt1 = f == TextureFormat::DXT1;
  const uint8_t* colorBlock = dxt1 ? block : block + 8;
  uint32_t colors[4];
  BlockColors(colorBlock, dxt1, colors);
  uint32_t indices = Load32(colorBlock + 4);
  for (int i = 0; i < 16; ++i) texels[i] = colors[(indices >> (2 * i)) & 3];
  if (f == TextureFormat::DXT2 || f == TextureFormat::DXT3) {
    uint64_t bits = Load32(block) | (static_cast<uint64_t>(Load32(block + 4)) << 32);
    for (int i = 0; i < 16; ++i) {
      uint32_t a = Expand4(static_cast<uint32_t>(bits >> (4 * i)) & 15);
      texels[i] = (texels[i] & 0x00FFFFFFu) | (a << 24);
    }
  } else if (f == TextureFormat::DXT4 || f == TextureFormat::DXT5) {
    uint32_t alphas[8];
    BlockAlphas(block[0], block[1], alphas);
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) {
      uint32_t a = alphas[(bits >> (3 * i)) & 7];
      texels[i] = (texels[i] & 0x00FFFFFFu) | (a << 24);
    }
  }
}

void DecodeBlocks(const Texture& t, const TextureLevel& lv, uint32_t* out) {
  uint32_t blockBytes = t.format == TextureFormat::DXT1 ? 8 : 16;
  uint32_t bx = (lv.width + 3) / 4, by = (lv.height + 3) / 4;
  const auto* base = static_cast<const uint8_t*>(lv.data);
  for (uint32_t j = 0; j < by; ++j) {
    for (uint32_t i = 0; i < bx; ++i) {
      uint32_t texels[16];
      DecodeBlock(t.format, base + static_cast<size_t>(j) * lv.pitch + i * blockBytes, texels);
      for (uint32_t y = 0; y < 4 && j * 4 + y < lv.height; ++y)
        for (uint32_t x = 0; x < 4 && i * 4 + x < lv.width; ++x)
          out[static_cast<size_t>(j * 4 + y) * lv.width + i * 4 + x] = texels[y * 4 + x];
    }
  }
}

uint32_t PaletteEntry(const Texture& t, uint32_t index) {
  return index < t.paletteSize ? t.palette[index] : 0xFF000000u;
}

void DecodeRow(const Texture& t, const uint8_t* row, uint32_t width, uint32_t* out) {
  switch (t.format) {
    case TextureFormat::X8R8G8B8:
      for (uint32_t x = 0; x < width; ++x) out[x] = Load32(row + 4 * x) | 0xFF000000u;
      break;
    case TextureFormat::A8R8G8B8:
      std::memcpy(out, row, width * 4);
      break;
    case TextureFormat::R8G8B8:
      for (uint32_t x = 0; x < width; ++x)
        out[x] = Argb(255, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      break;
    case TextureFormat::P8:
      for (uint32_t x = 0; x < width; ++x) out[x] = PaletteEntry(t, row[x]);
      break;
    case TextureFormat::P4:  // leftmost texel in the low nibble, as the surfaces store it
      for (uint32_t x = 0; x < width; ++x)
        out[x] = PaletteEntry(t, (x & 1) ? row[x / 2] >> 4 : row[x / 2] & 15);
      break;
    case TextureFormat::L8:
      for (uint32_t x = 0; x < width; ++x) out[x] = Argb(255, row[x], row[x], row[x]);
      break;
    case TextureFormat::A4L4:
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t l = Expand4(row[x] & 15);
        out[x] = Argb(Expand4(row[x] >> 4), l, l, l);
      }
      break;
    default:
      for (uint32_t x = 0; x < width; ++x) out[x] = DecodeTexel16(t.format, Load16(row + 2 * x));
      break;
  }
}

}  // namespace

bool DecodeLevel(const Texture& t, uint32_t level, uint32_t* out) {
  if (level >= t.levelCount || level >= static_cast<uint32_t>(kMaxLevels) || !out) return false;
  const TextureLevel& lv = t.levels[level];
  if (!lv.data || lv.width == 0 || lv.height == 0 || lv.width > kMaxDimension ||
      lv.height > kMaxDimension || lv.pitch <= 0)
    return false;
  if (IsBlockFormat(t.format)) {
    uint32_t blockBytes = t.format == TextureFormat::DXT1 ? 8 : 16;
    if (static_cast<uint32_t>(lv.pitch) < (lv.width + 3) / 4 * blockBytes) return false;
    DecodeBlocks(t, lv, out);
    return true;
  }
  if ((t.format == TextureFormat::P4 || t.format == TextureFormat::P8) && !t.palette) return false;
  if (static_cast<uint64_t>(lv.pitch) * 8 < static_cast<uint64_t>(lv.width) * BitsPerTexel(t.format))
    return false;
  const auto* base = static_cast<const uint8_t*>(lv.data);
  for (uint32_t y = 0; y < lv.height; ++y)
    DecodeRow(t, base + static_cast<size_t>(y) * lv.pitch, lv.width, out + static_cast<size_t>(y) * lv.width);
  return true;
}

namespace detail {

const TextureEntry::Level& TextureEntry::Get(uint32_t index) {
  Level& level = levels[index];
  std::call_once(level.once, [&] {
    const TextureLevel& src = desc.levels[index];
    uint32_t w = src.width ? src.width : 1, h = src.height ? src.height : 1;
    if (w > kMaxDimension || h > kMaxDimension) w = h = 1;
    auto texels = std::make_unique<uint32_t[]>(static_cast<size_t>(w) * h);
    if (!DecodeLevel(desc, index, texels.get())) {
      w = h = 1;
      texels[0] = 0xFF000000u;
    }
    level.width = w;
    level.height = h;
    uint32_t* data = texels.get();
    level.storage = std::move(texels);
    __atomic_store_n(&level.texels, data, __ATOMIC_RELEASE);
    bytes += static_cast<size_t>(w) * h * 4;
  });
  return level;
}

}  // namespace detail
}  // namespace zg::raster

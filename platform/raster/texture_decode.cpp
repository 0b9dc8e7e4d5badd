// Decoding of every texture format to 0xAARRGGBB texels, including exact
// DXT1..DXT5 block decoding (with platform/dxt's palettes), the lines of the
// block cache, and the lazily filled cache of decoded levels for the formats
// that are not block sampled.
#include <cstring>

#include "platform/dxt/dxt.h"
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

// The four colours of a DXT colour block as 0xAARRGGBB; three-colour mode
// only for DXT1. The palette is platform/dxt's.
void BlockColors(const uint8_t* block, bool allowThreeColor, uint32_t colors[4]) {
  dxt::ColorPalette(block, allowThreeColor,
                    [&](int k, uint32_t r, uint32_t g, uint32_t b, uint32_t a) { colors[k] = Argb(a, r, g, b); });
}

// DXT4/5 interpolated alpha palette (platform/dxt's).
void BlockAlphas(uint32_t a0, uint32_t a1, uint32_t alphas[8]) {
  uint8_t values[8];
  dxt::AlphaPalette(static_cast<uint8_t>(a0), static_cast<uint8_t>(a1), values);
  for (int k = 0; k < 8; ++k) alphas[k] = values[k];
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

// Decodes texels first, first + step, ... (count of them) of a block: the
// column or row of a neighbouring block that widens a cached block.
void DecodeBlockTexels(TextureFormat f, const uint8_t* block, uint32_t first, uint32_t step, uint32_t count,
                       uint32_t* out, uint32_t outStep) {
  bool dxt1 = f == TextureFormat::DXT1;
  const uint8_t* colorBlock = dxt1 ? block : block + 8;
  uint32_t colors[4];
  BlockColors(colorBlock, dxt1, colors);
  uint32_t indices = Load32(colorBlock + 4);
  uint32_t alphas[8];
  uint64_t alphaBits = 0;
  if (f == TextureFormat::DXT2 || f == TextureFormat::DXT3) {
    alphaBits = Load32(block) | (static_cast<uint64_t>(Load32(block + 4)) << 32);
  } else if (f == TextureFormat::DXT4 || f == TextureFormat::DXT5) {
    BlockAlphas(block[0], block[1], alphas);
    for (int i = 0; i < 6; ++i) alphaBits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  }
  for (uint32_t k = 0, i = first; k < count; ++k, i += step) {
    uint32_t texel = colors[(indices >> (2 * i)) & 3];
    if (f == TextureFormat::DXT2 || f == TextureFormat::DXT3)
      texel = (texel & 0x00FFFFFFu) | (Expand4(static_cast<uint32_t>(alphaBits >> (4 * i)) & 15) << 24);
    else if (f == TextureFormat::DXT4 || f == TextureFormat::DXT5)
      texel = (texel & 0x00FFFFFFu) | (alphas[(alphaBits >> (3 * i)) & 7] << 24);
    out[k * outStep] = texel;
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

// Whether a level of a block format can be read: blocks present, sizes in
// range and a pitch that holds a row of blocks.
bool UsableBlockLevel(const Texture& t, uint32_t level) {
  if (level >= t.levelCount || level >= static_cast<uint32_t>(kMaxLevels)) return false;
  const TextureLevel& lv = t.levels[level];
  if (!lv.data || lv.width == 0 || lv.height == 0 || lv.width > kMaxDimension ||
      lv.height > kMaxDimension || lv.pitch <= 0)
    return false;
  uint32_t blockBytes = t.format == TextureFormat::DXT1 ? 8 : 16;
  return static_cast<uint32_t>(lv.pitch) >= (lv.width + 3) / 4 * blockBytes;
}

}  // namespace

bool DecodeLevel(const Texture& t, uint32_t level, uint32_t* out) {
  if (level >= t.levelCount || level >= static_cast<uint32_t>(kMaxLevels) || !out) return false;
  const TextureLevel& lv = t.levels[level];
  if (!lv.data || lv.width == 0 || lv.height == 0 || lv.width > kMaxDimension ||
      lv.height > kMaxDimension || lv.pitch <= 0)
    return false;
  if (IsBlockFormat(t.format)) {
    if (!UsableBlockLevel(t, level)) return false;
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

BlockCache::BlockCache() {
  // All ones: a tag no level ever has (its key would need 2^40 entries).
  for (uint32_t& t : tags) t = 0xFFFFFFFFu;
}

void FillBlockLine(const Texture& t, uint32_t level, uint32_t bx, uint32_t by, uint32_t* line) {
  const TextureLevel& lv = t.levels[level];
  const uint32_t blockBytes = t.format == TextureFormat::DXT1 ? 8 : 16;
  const auto* base = static_cast<const uint8_t*>(lv.data);
  auto block = [&](uint32_t i, uint32_t j) { return base + static_cast<size_t>(j) * lv.pitch + i * blockBytes; };
  constexpr int kRow = BlockCache::kRow;
  uint32_t texels[16];
  if (lv.width % 4 == 0 && lv.height % 4 == 0) {
    // Whole blocks: the extra column and row are the first ones of the
    // blocks to the right and below (wrapping to the first block).
    const uint32_t right = bx + 1 == lv.width / 4 ? 0 : bx + 1;
    const uint32_t below = by + 1 == lv.height / 4 ? 0 : by + 1;
    DecodeBlock(t.format, block(bx, by), texels);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) line[r * kRow + c] = texels[r * 4 + c];
    DecodeBlockTexels(t.format, block(right, by), 0, 4, 4, line + 4, kRow);
    DecodeBlockTexels(t.format, block(bx, below), 0, 1, 4, line + 4 * kRow, 1);
    DecodeBlockTexels(t.format, block(right, below), 0, 1, 1, line + 4 * kRow + 4, 1);
    return;
  }
  // Levels of 1 or 2 texels, or sizes that are no multiple of 4: texel by
  // texel, wrapping each coordinate into the level, with the last decoded
  // block remembered.
  uint32_t decodedX = ~0u, decodedY = ~0u;
  for (uint32_t r = 0; r < 5; ++r) {
    const uint32_t y = (by * 4 + r) % lv.height;
    for (uint32_t c = 0; c < 5; ++c) {
      const uint32_t x = (bx * 4 + c) % lv.width;
      if (x / 4 != decodedX || y / 4 != decodedY) {
        decodedX = x / 4;
        decodedY = y / 4;
        DecodeBlock(t.format, block(decodedX, decodedY), texels);
      }
      line[r * kRow + c] = texels[(y % 4) * 4 + x % 4];
    }
  }
}

void TextureEntry::PrepareBlockLevels(uint64_t serial) {
  blockLevelMask = 0;
  if (!IsBlockFormat(desc.format)) return;
  // A scramble of the line index per texture, so that two textures drawn side
  // by side do not fight for the same lines block for block.
  const uint32_t scramble = static_cast<uint32_t>((serial * 0x9E3779B97F4A7C15ull) >> 54) & 1023;
  for (uint32_t l = 0; l < desc.levelCount && l < static_cast<uint32_t>(kMaxLevels); ++l) {
    if (!UsableBlockLevel(desc, l)) continue;
    const uint64_t key = serial * kMaxLevels + l;  // below 2^40 for any real count of entries
    BlockLevel& b = blockLevels[l];
    b.width = static_cast<int32_t>(desc.levels[l].width);
    b.height = static_cast<int32_t>(desc.levels[l].height);
    b.blocksX = (b.width + 3) / 4;
    b.keyLo = static_cast<uint32_t>(key & 255) << 24;
    b.keyHi = static_cast<uint32_t>(key >> 8);
    // Consecutive levels use the two halves of the cache: trilinear filtering
    // reads two levels at once.
    b.salt = scramble | ((l & 1) << 10);
    blockLevelMask |= 1u << l;
  }
}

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

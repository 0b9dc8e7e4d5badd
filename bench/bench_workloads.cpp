// Workload geometry and textures, exactly as the benchmark definition gives them.
#include "bench/bench_workloads.h"

#include <algorithm>
#include <cmath>

namespace bench {
namespace {

// Advances the caller's state in place and returns it, so the state after a call is also the
// number it gave. A zero state would stay zero, which is why both seeds here are non-zero.
uint32_t XorShift(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// Clamping comes before the shifts, so callers may pass values outside 0..255, such as a colour
// plus or minus 40. For example 255, 128, 0 packs to 31, 32, 0, which is 0xFC00.
uint16_t To565(int r, int g, int b) {
  r = std::clamp(r, 0, 255);
  g = std::clamp(g, 0, 255);
  b = std::clamp(b, 0, 255);
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Screen position of an NDC point.
Vertex ToScreen(float x, float y, float z, float w, uint32_t diffuse, float u, float v, uint32_t width,
                uint32_t height) {
  // NDC y points up and screen y points down, hence 1 - y: y = 1 lands on row 0. Depth goes from
  // -1..1 to 0..1, and w must not be zero.
  return {(x + 1) / 2 * static_cast<float>(width), (1 - y) / 2 * static_cast<float>(height), (z + 1) / 2,
          1.0f / w, diffuse, u, v};
}

}  // namespace

// Both generators start from fixed seeds, so each run builds the same data. One extra or missing
// draw would change all blocks or quads after it.
Workloads::Workloads() {
  uint32_t rng = 0x12345678u;
  levels_.resize(kTextureCount);
  for (int t = 0; t < kTextureCount; ++t) {
    int base[3] = {60 + (53 * t) % 180, 60 + (97 * t) % 180, 60 + (31 * t) % 180};
    for (int l = 0; l < kLevels; ++l) {
      int size = std::max(1, kTextureSize >> l);
      // Rounding up keeps one whole 4x4 block for the 2x2 and 1x1 levels. The 1024 level has 256
      // blocks a side, 524288 bytes.
      int blocks = std::max(1, (size + 3) / 4);
      std::vector<uint8_t> data(static_cast<size_t>(blocks) * blocks * 8);
      int tint = 255 - 18 * l;
      for (int by = 0; by < blocks; ++by) {
        for (int bx = 0; bx < blocks; ++bx) {
          // The block's position is scaled back to top-level texels, then cut into 128-texel
          // checker cells: at level 0, block 32 starts at texel 128 and so begins cell 1. From
          // level 6 on, the scaled positions are multiples of 256, so every block gets the dark
          // shade.
          int cell = (((4 * bx << l) >> 7) + ((4 * by << l) >> 7)) & 1;
          int k = cell ? 255 : 120;
          int c[3];
          for (int i = 0; i < 3; ++i) c[i] = base[i] * k / 255 * tint / 255;
          uint16_t e0 = To565(c[0] + 40, c[1] + 40, c[2] + 40);
          uint16_t e1 = To565(c[0] - 40, c[1] - 40, c[2] - 40);
          // A DXT1 block has four opaque colours only when its first endpoint is the larger
          // number; otherwise one index means transparent black.
          if (e0 < e1) std::swap(e0, e1);
          if (e0 == e1) {
            e0 = static_cast<uint16_t>(e0 | 0x20);
            e1 = static_cast<uint16_t>(e1 & ~0x20);
          }
          // One draw fills all sixteen 2-bit texel indices of the block.
          uint32_t bits = XorShift(rng);
          uint8_t* p = &data[(static_cast<size_t>(by) * blocks + bx) * 8];
          p[0] = static_cast<uint8_t>(e0);
          p[1] = static_cast<uint8_t>(e0 >> 8);
          p[2] = static_cast<uint8_t>(e1);
          p[3] = static_cast<uint8_t>(e1 >> 8);
          for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
        }
      }
      levels_[t].push_back(std::move(data));
    }
  }

  // The quads have a generator state of their own, so changing the texture loops leaves them as
  // they are.
  uint32_t q = 0xC0FFEEu;
  auto frand = [&](float lo, float hi) {
    // 24 random bits convert to float exactly, and dividing by 2^24 keeps the fraction below 1.
    return lo + (hi - lo) * static_cast<float>(XorShift(q) & 0xFFFFFF) / 16777216.0f;
  };
  for (int i = 0; i < 450; ++i) {
    float frac = frand(0.02f, 0.05f);
    float aspect = frand(0.75f, 1.33f);
    // The NDC square is 2 by 2, so a screen fraction of 0.04 is an area of 0.16; with aspect 1 the
    // quad is 0.4 by 0.4.
    float area = 4 * frac;
    float width = std::sqrt(area * aspect);
    float height = area / width;
    // Subtracting the quad's own size from the upper bound keeps it wholly on the screen.
    float x0 = frand(-1, 1 - width);
    float y0 = frand(-1, 1 - height);
    float z = frand(-0.9f, 0.9f);
    quads_.push_back({x0, y0, width, height, z, i % kTextureCount});
  }
  // Stable insertion sort, farthest (largest z) first.
  for (size_t i = 1; i < quads_.size(); ++i) {
    Quad3 key = quads_[i];
    size_t j = i;
    while (j > 0 && quads_[j - 1].z < key.z) {
      quads_[j] = quads_[j - 1];
      --j;
    }
    quads_[j] = key;
  }
}

// Counts covered pixels including overdraw, with nothing taken off for depth tests. Names other
// than W2 and W3 get the four full-screen layers.
double Workloads::Fragments(const std::string& work, uint32_t width, uint32_t height) const {
  double pixels = static_cast<double>(width) * height;
  if (work == "W2") return 10 * pixels;
  if (work == "W3") {
    double sum = 0;
    for (const Quad3& q : quads_) sum += q.width * q.height / 4.0 * pixels;
    return sum;
  }
  return 4 * pixels;
}

std::vector<Vertex> Workloads::W1Layer(int layer, uint32_t width, uint32_t height) {
  // With these terms A + B / w is -1 at w = n and 1 at w = f. The bottom edge at w = 1 and the top
  // at w = 8 make a receding plane that still fills the screen; each layer lies 2% farther.
  const float n = 0.5f, f = 64.0f, A = (f + n) / (f - n), B = -2 * f * n / (f - n);
  float s = 1 + 0.02f * static_cast<float>(layer);
  auto v = [&](float x, float y, float w, float u, float tv) {
    return ToScreen(x, y, A + B / w, w, 0xFFFFFFFFu, u, tv, width, height);
  };
  return {v(-1, -1, 1 * s, -0.25f, 0), v(1, -1, 1 * s, 0.25f, 0), v(-1, 1, 8 * s, -2, 2.85f),
          v(1, 1, 8 * s, 2, 2.85f)};
}

std::vector<Vertex> Workloads::W2Layer(int layer, uint32_t width, uint32_t height) {
  static const float C[4][3] = {{1, 0.2f, 0.1f}, {0.1f, 1, 0.2f}, {0.2f, 0.1f, 1}, {1, 1, 1}};
  const float pos[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  float z = 0.5f - 0.01f * static_cast<float>(layer);
  std::vector<Vertex> out;
  for (int j = 0; j < 4; ++j) {
    // Each layer shifts the four corner colours by one place. Alpha 0.5 rounds to 128, so the
    // first corner of layer 0 is 0x80FF331A.
    const float* c = C[(j + layer) & 3];
    auto byte = [](float f) { return static_cast<uint32_t>(std::lround(f * 255)); };
    uint32_t color = (byte(0.5f) << 24) | (byte(c[0]) << 16) | (byte(c[1]) << 8) | byte(c[2]);
    out.push_back(ToScreen(pos[j][0], pos[j][1], z, 1, color, 0, 0, width, height));
  }
  return out;
}

// The right edge has w = 1.4 against 1 on the left, so the texture coordinates need perspective
// correction although depth is constant.
std::vector<Vertex> Workloads::W3Quad(const Quad3& q, uint32_t width, uint32_t height) {
  float x1 = q.x0 + q.width, y1 = q.y0 + q.height;
  return {ToScreen(q.x0, q.y0, q.z, 1, 0xFFFFFFFFu, 0, 0, width, height),
          ToScreen(x1, q.y0, q.z, 1.4f, 0xFFFFFFFFu, 1, 0, width, height),
          ToScreen(q.x0, y1, q.z, 1, 0xFFFFFFFFu, 0, 1, width, height),
          ToScreen(x1, y1, q.z, 1.4f, 0xFFFFFFFFu, 1, 1, width, height)};
}

}  // namespace bench

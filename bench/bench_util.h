// Small pieces the benchmarks share: reading their comma-separated options
// and the pixel formats of their render targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ddraw.h"

// "a,b,,c" gives a, b, c: empty pieces are dropped.
inline std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    if (comma > start) out.push_back(s.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

// A 32-bit X8R8G8B8 or a 16-bit R5G6B5 target format.
inline DDPIXELFORMAT RgbFormat(uint32_t bpp) {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof f;
  f.dwFlags = DDPF_RGB;
  f.dwRGBBitCount = bpp;
  f.dwRBitMask = bpp == 32 ? 0xFF0000 : 0xF800;
  f.dwGBitMask = bpp == 32 ? 0x00FF00 : 0x07E0;
  f.dwBBitMask = bpp == 32 ? 0x0000FF : 0x001F;
  return f;
}

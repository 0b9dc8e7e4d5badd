// Small pieces the benchmarks share: reading their comma-separated options.
#pragma once

#include <string>
#include <vector>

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

// Test helpers: frames written as hex.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Drops spaces only, then reads the digits in pairs; a single digit left at the end is ignored, so
// "2C 0" gives one byte.
inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  }
  return out;
}

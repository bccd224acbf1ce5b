// The dense SCS report the print benchmarks send: 66 lines of 132 characters in host code a
// page, each ended by NL, the page by FF; and a front end that takes every buffer and only
// counts its bytes.
#pragma once

#include <cstddef>
#include <vector>

#include "frontend.h"

namespace scsbench {

constexpr int kLines = 66, kColumns = 132;
constexpr size_t kRuSize = 256;

inline size_t& BytesPrinted() {
  static size_t n = 0;
  return n;
}

inline LRESULT WINAPI NullFrontEnd(DWORD, DWORD msg, DWORD, DWORD l) {
  if (msg == FE_PRINT_BUFFER) {
    const BYTE* p = reinterpret_cast<const BYTE*>(l);
    BytesPrinted() += p[0] | (p[1] << 8);
  }
  return 0;
}

inline std::vector<BYTE> ReportPage() {
  std::vector<BYTE> page;
  for (int line = 0; line < kLines; ++line) {
    for (int c = 0; c < kColumns; ++c) page.push_back(static_cast<BYTE>(0xC1 + (line + c) % 9));
    page.push_back(0x15);
  }
  page.push_back(0x0C);
  return page;
}

}  // namespace scsbench

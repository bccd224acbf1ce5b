// One byte through iconv, for the build tools that make code-page tables.
#pragma once

#include <iconv.h>

#include <cstddef>

// The byte cd makes of byte; -1 when it has no single-byte counterpart.
inline int IconvOneByte(iconv_t cd, unsigned char byte) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* src = in;
  char* dst = out;
  size_t left = 1, room = sizeof out;
  if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1)) return -1;
  if (sizeof out - room != 1) return -1;
  return static_cast<unsigned char>(out[0]);
}

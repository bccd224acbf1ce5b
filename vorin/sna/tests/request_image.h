// The wire image of an LU-LU request as the node hands it to a session: the FID2 header of
// sequence number 1, a request header (only in chain, definite response, rh2 as byte 2) and
// the request unit.
#pragma once

#include <cstddef>
#include <vector>

#include "plat/win32.h"

inline std::vector<BYTE> RequestImage(const BYTE* ru, size_t size, BYTE rh2 = 0) {
  std::vector<BYTE> image = {0x2C, 0x00, 0x02, 0x01, 0x00, 0x01, 0x03, 0x80, rh2};
  image.insert(image.end(), ru, ru + size);
  return image;
}

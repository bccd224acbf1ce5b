// Text in the host's code page, EBCDIC 037, by way of Latin-1 (037 is a permutation of it),
// with the tables taken from glibc's iconv.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace h5250 {

// UTF-8 text to EBCDIC 037; a character outside Latin-1 becomes "?".
std::vector<uint8_t> ToEbcdic(const std::string& utf8);
// EBCDIC 037 to UTF-8.
std::string FromEbcdic(const uint8_t* bytes, size_t length);

}  // namespace h5250

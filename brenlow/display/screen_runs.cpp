// Run-length packing of attribute words for the saved-screen image: a run of 2 to 63 equal
// words is a count byte and the word, a single word its two bytes (little-endian).
#include "../protocol/reply_codes.h"
#include "screen.h"

namespace {
bool LooksLikeCount(WORD word) { return (static_cast<BYTE>(word) & c5250::kRunMarkMask) == c5250::kRunMark; }
}  // namespace

int SCREEN::PackRuns(const WORD* words, UINT count, BYTE* out) {
  if (words == nullptr || out == nullptr) return scr::kPackTooLong;
  size_t capacity = static_cast<size_t>(count) * sizeof(WORD);
  size_t k = 0;
  for (UINT i = 0; i < count;) {
    WORD word = words[i];
    UINT run = 1;
    while (i + run < count && run < c5250::kRunMax && words[i + run] == word) ++run;
    size_t item = run >= c5250::kRunMin ? 3 : 2;
    // A single word whose first byte reads as a count byte cannot stand alone.
    if (run < c5250::kRunMin && LooksLikeCount(word)) return scr::kPackTooLong;
    if (k + item > capacity) return scr::kPackTooLong;
    if (run >= c5250::kRunMin) out[k++] = static_cast<BYTE>(c5250::kRunMark + run);
    out[k++] = static_cast<BYTE>(word);
    out[k++] = static_cast<BYTE>(word >> 8);
    i += run;
  }
  return static_cast<int>(k);
}

int SCREEN::UnpackRuns(const BYTE* in, UINT length, WORD* out, UINT capacity) {
  if (in == nullptr || out == nullptr) return scr::kUnpackMalformed;
  UINT n = 0;
  for (UINT k = 0; k < length;) {
    UINT run = 1;
    if ((in[k] & c5250::kRunMarkMask) == c5250::kRunMark) {
      run = in[k] & c5250::kRunCountMask;
      if (run < c5250::kRunMin) return scr::kUnpackMalformed;
      ++k;
    }
    if (length - k < sizeof(WORD) || run > capacity - n) return scr::kUnpackMalformed;
    WORD word = static_cast<WORD>(in[k] | (in[k + 1] << 8));
    k += sizeof(WORD);
    for (UINT i = 0; i < run; ++i) out[n++] = word;
  }
  return static_cast<int>(n);
}

// Whole runs of a word plane (attributes or extended attributes) set at once: two words to a
// 32-bit step, the odd one alone.
#pragma once

#include <cstddef>
#include <cstring>

#include "plat/wintypes.h"

namespace planes {

constexpr DWORD Pair(WORD w) { return static_cast<DWORD>(w) * 0x10001u; }

// count words set to the value: the first one, then copies of what is set so far.
inline void FillWords(WORD* words, WORD value, size_t count) {
  if (count == 0) return;
  words[0] = value;
  for (size_t done = 1; done < count;) {
    size_t step = done < count - done ? done : count - done;
    memcpy(words + done, words, step * sizeof(WORD));
    done += step;
  }
}

// Each of count words becomes (word & keep) | set.
inline void MaskWords(WORD* words, size_t count, WORD keep, WORD set) {
  const DWORD keep2 = Pair(keep), set2 = Pair(set);
  size_t i = 0;
#pragma GCC unroll 4
  for (; i + 2 <= count; i += 2) {
    DWORD pair;
    memcpy(&pair, words + i, sizeof pair);
    pair = (pair & keep2) | set2;
    memcpy(words + i, &pair, sizeof pair);
  }
  if (i < count) words[i] = static_cast<WORD>((words[i] & keep) | set);
}

// As MaskWords up to the first word that has any of the stop bits (it and those after it
// stay): the words changed.
inline size_t MaskWordsUntil(WORD* words, size_t count, WORD stop, WORD keep, WORD set) {
  const DWORD stop2 = Pair(stop), keep2 = Pair(keep), set2 = Pair(set);
  size_t i = 0;
#pragma GCC unroll 4
  for (; i + 2 <= count; i += 2) {
    DWORD pair;
    memcpy(&pair, words + i, sizeof pair);
    if (pair & stop2) break;
    pair = (pair & keep2) | set2;
    memcpy(words + i, &pair, sizeof pair);
  }
  for (; i < count && !(words[i] & stop); ++i) words[i] = static_cast<WORD>((words[i] & keep) | set);
  return i;
}

}  // namespace planes

/*
 * Translates between escape mnemonics and key codes through two tables, one for single characters
 * and one for four-character forms. Send Key looks up codes with MnemonicCode and MatchMnemonic,
 * and FormatKey searches the same tables backwards for Get Key, so a changed row affects both
 * directions.
 */
#include "hll_mnemonics.h"

#include <cstring>

#include "keyqueue.h"

namespace {

constexpr WORD kNone = 0xFFFF;
constexpr WORD kEraseInput = 64;

struct MNEMONIC {
  char c;
  BYTE ucCode;
};
const MNEMONIC kTwo[] = {
    {'E', 0},  {'C', 2},  {'1', 11}, {'2', 12}, {'3', 13}, {'4', 14}, {'5', 15}, {'6', 16}, {'7', 17},
    {'8', 18}, {'9', 19}, {'a', 20}, {'b', 21}, {'c', 22}, {'d', 23}, {'e', 24}, {'f', 25}, {'g', 26},
    {'h', 27}, {'i', 28}, {'j', 29}, {'k', 30}, {'l', 31}, {'m', 32}, {'n', 33}, {'o', 34}, {'x', 35},
    {'y', 36}, {'z', 37}, {'I', 50}, {'N', 51}, {'U', 52}, {'V', 53}, {'<', 54}, {'L', 55}, {'Z', 56},
    {'T', 57}, {'0', 58}, {'D', 59}, {'R', 60}, {'F', 63}, {'B', 68},
};
struct LONG_MNEMONIC {
  char sz[5];
  BYTE ucCode;
};
const LONG_MNEMONIC kFour[] = {
    {"@S@x", 61}, {"@S@y", 62}, {"@A@F", 64}, {"@A@H", 3}, {"@A@Q", 4}, {"@A@J", 1}, {"@A@y", 57}, {"@A@z", 54},
};

}  // namespace

WORD MnemonicCode(BYTE c, BYTE ucEscape) {
  for (const MNEMONIC& m : kTwo)
    if (static_cast<BYTE>(m.c) == c) return m.ucCode;
  // With '!' as the escape, "!@" gives 64. When '@' is the escape, a doubled one is a typed
  // character instead.
  if (c == '@' && ucEscape != '@') return kEraseInput;
  return kNone;
}

WORD MatchMnemonic(const BYTE* p4, BYTE) {
  for (const LONG_MNEMONIC& m : kFour)
    if (memcmp(p4, m.sz, 4) == 0) return m.ucCode;
  return kNone;
}

void FormatKey(DWORD dwKey, BYTE* p) {
  memset(p, 0, 7);
  if (!(dwKey & KEYQUEUE::kFunctionBit)) {
    p[0] = 'A';
    p[1] = static_cast<BYTE>(dwKey);
    return;
  }
  const BYTE code = static_cast<BYTE>(dwKey);
  p[0] = 'M';
  p[1] = '@';
  // Codes 57 and 54 are in both tables; they are passed over here so that they come out in the
  // short forms "@T" and "@<".
  for (const LONG_MNEMONIC& m : kFour)
    if (m.ucCode == code && code != 57 && code != 54) {
      memcpy(p + 1, m.sz, 4);
      return;
    }
  for (const MNEMONIC& m : kTwo)
    if (m.ucCode == code) {
      p[2] = static_cast<BYTE>(m.c);
      return;
    }
  p[2] = code == 65 ? 'P' : (code == 70 || code == 71) ? 'Y' : (code == 72 || code == 73) ? 'S' : '!';
}

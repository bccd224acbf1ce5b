// The escape mnemonics of Send Key and Get Key.
#pragma once

#include "plat/win32.h"

namespace hlm {
constexpr BYTE kReset = 60;
}  // namespace hlm

// The key code of the escape character followed by c, or 0xFFFF for none.
WORD MnemonicCode(BYTE c, BYTE ucEscape);
// The key code of a four-character mnemonic (a literal "@" in both escape places), or 0xFFFF.
WORD MatchMnemonic(const BYTE* p4, BYTE ucEscape);
// Get Key's bytes 1 to 7 for a queued key (a character, or a code with bit 31 set).
void FormatKey(DWORD dwKey, BYTE* pOut7);

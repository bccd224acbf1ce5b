// KEYQUEUE: the ring of intercepted keys. A character key holds the character in the low
// byte; a function key its code with bit 31 set. At most 255 keys: one entry stays free.
#pragma once

#include "plat/win32.h"

class KEYQUEUE {
 public:
  static constexpr DWORD kEntries = 256;
  static constexpr DWORD kFunctionBit = 0x80000000u;

  // False (and a beep) when the ring is full: the key is dropped.
  bool Put(DWORD dwEntry);
  // The oldest key, or 0 when the ring is empty.
  DWORD Get();
  bool IsEmpty() const { return m_dwHead == m_dwTail; }

 private:
  DWORD m_adwRing[kEntries] = {};
  DWORD m_dwHead = 0;
  DWORD m_dwTail = 0;
};
static_assert(sizeof(KEYQUEUE) == 256 * 4 + 8);

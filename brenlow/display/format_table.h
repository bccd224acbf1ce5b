// The format table of the presentation space: fields 1 to 255 (entry 0 holds none), each
// with its field format word, condensed control word, start and length.
#pragma once

#include "plat/win32.h"
#include "screen_codes.h"

struct FORMAT_TABLE {
  WORD wFfw[scr::kFieldSlots];
  WORD wFcw[scr::kFieldSlots];
  WORD wStart[scr::kFieldSlots];   // the first data cell, one after the attribute
  WORD wLength[scr::kFieldSlots];
  WORD wCount;                     // fields defined
  WORD wCurrent;                   // the field under the cursor, 0 for none

  void Clear();
  // The lowest field that contains the address, 0 for none.
  WORD FieldAt(DWORD address) const;
  // The start of field n for 1 to 255, else 0.
  WORD Start(UINT n) const { return n >= 1 && n <= scr::kMaxFields ? wStart[n] : 0; }
  // The field whose start is the address, 0 for none.
  WORD FieldStartingAt(DWORD address) const;
  static bool IsBypass(WORD ffw);
};

// Folds one field control word into the condensed control word. Returns false for a
// self-check word of an unknown kind, which ends the order.
bool FoldFcw(WORD& control, BYTE kind, BYTE value);

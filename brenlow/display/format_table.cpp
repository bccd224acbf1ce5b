/*
 * Looks up fields by screen address and condenses field control words. Both searches go up from
 * entry 1, stop at wCount or the table's end, and return 0 for no match.
 */
#include "format_table.h"

#include <cstring>

#include "../protocol/field_codes.h"

void FORMAT_TABLE::Clear() { memset(this, 0, sizeof *this); }

WORD FORMAT_TABLE::FieldAt(DWORD address) const {
  // The field's end is summed as a DWORD so that it cannot wrap at 65535. Start 81 and length 10
  // cover 81 to 90; a field of length 0 contains no address.
  for (UINT n = 1; n <= wCount && n <= scr::kMaxFields; ++n)
    if (address >= wStart[n] && address < static_cast<DWORD>(wStart[n]) + wLength[n]) return static_cast<WORD>(n);
  return 0;
}

WORD FORMAT_TABLE::FieldStartingAt(DWORD address) const {
  for (UINT n = 1; n <= wCount && n <= scr::kMaxFields; ++n)
    if (wStart[n] == address) return static_cast<WORD>(n);
  return 0;
}

bool FORMAT_TABLE::IsBypass(WORD ffw) { return (ffw & c5250::kFfwBypass) != 0; }

// The first word to set its bits wins: later resequence or double-byte words change nothing, and a
// valid self-check word is passed over once a kFcwCheckOrDbcs bit is set.
bool FoldFcw(WORD& control, BYTE kind, BYTE value) {
  using namespace c5250;
  switch (kind) {
    case kFcwResequence:
      if (!(control & scr::kFcwResequencePresent))
        control = static_cast<WORD>(control + scr::kFcwResequencePresent + value);
      return true;
    case kFcwDoubleByte: {
      if (control & scr::kFcwDbcsAny) return true;
      WORD bit = value == kFcwDbcsOnly     ? scr::kFcwDbcsOnly
                 : value == kFcwDbcsPure   ? scr::kFcwDbcsPure
                 : value == kFcwDbcsEither ? scr::kFcwDbcsEither
                 : (value == kFcwDbcsOpen || value == kFcwDbcsOpenAlt) ? scr::kFcwDbcsOpen
                                                                         : 0;
      control = static_cast<WORD>(control | bit);
      return true;
    }
    case kFcwTransparency:
      control = static_cast<WORD>(control | scr::kFcwTransparency);
      return true;
    case kFcwSelfCheck:
      if (value != kFcwModulus11 && value != kFcwModulus10) return false;
      if (!(control & scr::kFcwCheckOrDbcs))
        control = static_cast<WORD>(control | (value == kFcwModulus11 ? scr::kFcwModulus11 : scr::kFcwModulus10));
      return true;
    default:
      return true;
  }
}

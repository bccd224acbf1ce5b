// Cells of the text planes as one unit (host byte, display character, text attributes) for
// the editing keys: moved, emptied and kept aside while an edit may still fail.
#pragma once

#include <vector>

#include "ta_codes.h"
#include "ta_state.h"

namespace taedit {

struct CELL {
  BYTE host;
  BYTE display;
  TextCellAttributes attr;
};

CELL GetCell(DWORD cell);
void PutCell(DWORD cell, const CELL& c);
// Host byte 0, a blank shown, no attributes.
void EmptyCell(DWORD cell);
bool IsEmpty(DWORD cell);
BYTE HostAt(DWORD cell);
// count cells from `from` to `to` (the runs may overlap); the cells they leave are emptied.
void MoveCells(DWORD from, DWORD to, DWORD count);
// The last cell in [from, to] whose host byte is not 0.
bool LastNonEmpty(DWORD from, DWORD to, DWORD& cell);
bool IsProtectedMark(BYTE host);
bool IsTabChar(BYTE host);

// The text rows as they were, put back when an edit fails part way.
class ROWS_SAVED {
 public:
  ROWS_SAVED();
  void Restore() const;

 private:
  std::vector<BYTE> m_Host, m_Display;
  std::vector<TextCellAttributes> m_Attrs;
  TextLineRecord m_Lines[ta::kMaxRows];
  int m_nStatusBase;
};

}  // namespace taedit

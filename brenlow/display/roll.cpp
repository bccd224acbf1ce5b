// The Roll command: a block of rows moves up or down by a number of lines in the host,
// display and attribute planes; the rows it leaves keep their old contents.
#include <cstring>

#include "../engine/callback.h"
#include "screen.h"

WORD SCREEN::Roll(int down, BYTE lines, BYTE top, BYTE bottom) {
  // The rows lie on the screen, the top one above the error row.
  if (!InPlanes() || top == 0 || top >= m_uRows || bottom < top || bottom > m_uRows || bottom - top < lines)
    return scr::kRollRefused;
  UINT moved = bottom - top + 1 - lines;  // rows
  UINT from = down ? top : top + lines;
  UINT to = down ? top + lines : top;
  DWORD source = AddressOf(from, 1), target = AddressOf(to, 1);
  DWORD cells = moved * m_uColumns;
  memmove(m_pHost + target, m_pHost + source, cells);
  memmove(m_pDisplay + target, m_pDisplay + source, cells);
  memmove(m_pAttr + target, m_pAttr + source, cells * sizeof(WORD));
  FE_ScreenSize(target, cells);
  NotifyHllapiClient(1);
  return scr::kRollDone;
}

/*
 * Keeps the host, display and attribute planes in step by handling a position in all three at
 * once. Single-cell access goes through Inside, so a cell off the screen, or planes not ready,
 * reads as empty and ignores writes. An edit that may fail takes a ROWS_SAVED first and calls
 * Restore to undo what it did to the planes, the line records and the status base.
 */
#include "ta_cells.h"

#include <cstring>

namespace taedit {

namespace {
bool Inside(DWORD cell) { return TaPlanesReady() && cell < TaTextCells(); }
}  // namespace

CELL GetCell(DWORD cell) {
  if (!Inside(cell)) return CELL{ta::kEmpty, ta::kBlank, {}};
  return CELL{TaHostPlane()[cell], TaDisplayPlane()[cell], TaTextAttrs()[cell]};
}

void PutCell(DWORD cell, const CELL& c) {
  if (!Inside(cell)) return;
  TaHostPlane()[cell] = c.host;
  TaDisplayPlane()[cell] = c.display;
  TaTextAttrs()[cell] = c.attr;
}

void EmptyCell(DWORD cell) { PutCell(cell, CELL{ta::kEmpty, ta::kBlank, {}}); }

bool IsEmpty(DWORD cell) { return HostAt(cell) == ta::kEmpty; }

BYTE HostAt(DWORD cell) { return Inside(cell) ? TaHostPlane()[cell] : ta::kEmpty; }

void MoveCells(DWORD from, DWORD to, DWORD count) {
  DWORD cells = TaTextCells();
  if (!TaPlanesReady() || count == 0 || from >= cells || to >= cells) return;
  // Both ends are cut to the screen. With 1920 cells, 30 cells from 1900 to 1910 become 20 and
  // then 10.
  if (count > cells - from) count = cells - from;
  if (count > cells - to) count = cells - to;
  memmove(TaHostPlane() + to, TaHostPlane() + from, count);
  memmove(TaDisplayPlane() + to, TaDisplayPlane() + from, count);
  memmove(TaTextAttrs() + to, TaTextAttrs() + from, count * sizeof(TextCellAttributes));
  // The cells of the old run that the new one does not cover.
  for (DWORD c = from; c < from + count; ++c)
    if (c < to || c >= to + count) EmptyCell(c);
}

bool LastNonEmpty(DWORD from, DWORD to, DWORD& cell) {
  // The test comes before the decrement, so the unsigned loop also ends when from is 0. When
  // nothing is found, cell is left untouched.
  for (DWORD c = to + 1; c-- > from;)
    if (!IsEmpty(c)) {
      cell = c;
      return true;
    }
  return false;
}

bool IsProtectedMark(BYTE host) {
  return host == ta::kProtected || host == ta::kFieldStop || host == ta::kDup || host == ta::kProtectedFC;
}

bool IsTabChar(BYTE host) { return host == ta::kTab || host == ta::kIndentTab; }

ROWS_SAVED::ROWS_SAVED() {
  const TA_STATE& s = TaState();
  memcpy(m_Lines, s.lines, sizeof m_Lines);
  m_nStatusBase = s.nStatusBase;
  if (!TaPlanesReady()) return;
  DWORD cells = TaTextCells();
  m_Host.assign(TaHostPlane(), TaHostPlane() + cells);
  m_Display.assign(TaDisplayPlane(), TaDisplayPlane() + cells);
  m_Attrs.assign(TaTextAttrs(), TaTextAttrs() + cells);
}

void ROWS_SAVED::Restore() const {
  TA_STATE& s = TaState();
  memcpy(s.lines, m_Lines, sizeof m_Lines);
  s.nStatusBase = m_nStatusBase;
  // The planes go back only if the screen still has as many cells as when they were saved; the
  // line records and status base are back by then.
  if (!TaPlanesReady() || m_Host.size() != TaTextCells()) return;
  memcpy(TaHostPlane(), m_Host.data(), m_Host.size());
  memcpy(TaDisplayPlane(), m_Display.data(), m_Display.size());
  memcpy(TaTextAttrs(), m_Attrs.data(), m_Attrs.size() * sizeof(TextCellAttributes));
}

}  // namespace taedit

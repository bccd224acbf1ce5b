/*
 * Works out what a run of cells shows and passes it to the screen, and separately zeroes a row in
 * the host, display and text attribute planes. A cell without values of its own takes them from
 * the cell before it, so the loop must run left to right, and a change reaches only as far as the
 * range the caller gives.
 */
#include "ta_repaint.h"

#include <cstring>

#include "../text_assist.h"
#include "ta_state.h"

void TaRepaintRange(DWORD first, DWORD count) {
  if (!TaPlanesReady()) return;
  DWORD end = TaState().dwCells;
  if (first >= end) return;
  // Comparing with the difference avoids overflow in first + count: with 1920 cells, first 1900
  // and count 80 give 20.
  if (count > end - first) count = end - first;
  BYTE* host = TaHostPlane();
  BYTE* display = TaDisplayPlane();
  TextCellAttributes* cells = TaTextAttrs();
  BYTE* shown = TaDisplayAttrs();
  const TA_STATE& s = TaState();
  for (DWORD cell = first; cell < first + count; ++cell) {
    TextCellAttributes& a = cells[cell];
    if (display[cell] == 0) display[cell] = ta::kBlank;
    if (cell != 0) {
      const TextCellAttributes& prev = cells[cell - 1];
      if ((a.ucOwn & (ta::kOwnMark | ta::kOwnColour)) == 0) {
        a.ucMark = prev.ucMark;
        a.ucColour = prev.ucColour;
      }
      // 0x6F keeps bits 0x80 and 0x10 from spreading to the next cell, while the symbol bit 0x08
      // does carry on.
      if ((a.ucOwn & ta::kOwnAttr) == 0) a.ucAttr = prev.ucAttr & 0x6F;
    }
    BYTE attr = static_cast<BYTE>((a.ucAttr & 0x0F) | a.ucMark | a.ucColour);
    if (a.ucAttr & ta::kAttrSymbol) {
      BYTE symbol = TaSymbolOf(host[cell]);
      if (symbol != 0) {
        display[cell] = symbol;
        // Bit 0x08 is set here, so taking 8 away clears just that bit.
        attr = static_cast<BYTE>(attr - 8);
      } else {
        display[cell] = s.ucHostToDisplay[host[cell]];
      }
    }
    shown[cell] = attr;
  }
  TaHostWriteText(first, shown + first, count);
}

void TaEmptyRow(int row) {
  if (!TaPlanesReady() || row < 1 || row > static_cast<int>(TaState().dwRows)) return;
  DWORD start = TaRowStart(row);
  DWORD columns = TaState().dwColumns;
  memset(TaHostPlane() + start, 0, columns);
  memset(TaDisplayPlane() + start, ta::kBlank, columns);
  memset(TaTextAttrs() + start, 0, columns * sizeof(TextCellAttributes));
}

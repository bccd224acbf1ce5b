// Tab alignment: the text after each tab character placed on the stop that follows it.
#include "ta_actions.h"
#include "ta_edit.h"

namespace {

using namespace taedit;

// The cell of a segment that goes on a stop of the type.
DWORD AlignedCell(BYTE type, DWORD first, DWORD last) {
  BYTE point = 0;
  switch (type) {
    case 4: return last + 1;
    case 5: return first + (last + 1 - first) / 2;
    case 6: point = 0x4B; break;
    case 7: point = 0x6B; break;
    case 8: point = 0x7A; break;
    default: return first;
  }
  for (DWORD c = first; c <= last; ++c)
    if (HostAt(c) == point) return c;
  return last + 1;
}

}  // namespace

void TaRealignTabs(int row) {
  if (!TaPlanesReady() || !TaIsTextRow(row)) return;
  DWORD start = TaLineStart(row), end = TaLineEnd(row);
  bool moved = false;
  for (DWORD t = start; t <= end; ++t) {
    if (!IsTabChar(HostAt(t))) continue;
    DWORD stop = 0;
    BYTE type = 0;
    if (!NextStop(row, t, end, stop, type)) break;
    // The segment: from the tab to the next tab character or the line's end.
    DWORD limit = end;
    for (DWORD n = t + 1; n <= end; ++n)
      if (IsTabChar(HostAt(n))) {
        limit = n - 1;
        break;
      }
    DWORD first = t + 1, last = 0;
    if (first > limit || !LastNonEmpty(first, limit, last)) continue;
    // A line-end mark or required new line behind the text is not part of it.
    while (last >= first && (IsEmpty(last) || HostAt(last) == ta::kLineEnd || HostAt(last) == TaState().ucSpecial))
      --last;
    if (last < first) continue;
    while (IsEmpty(first)) ++first;
    for (DWORD n = last + 1; n <= limit; ++n)
      if (!IsEmpty(n)) {
        limit = n - 1;  // the mark behind the text stays where it is
        break;
      }
    long delta = static_cast<long>(stop) - static_cast<long>(AlignedCell(type, first, last));
    // As far as the segment has room; a segment that cannot be aligned ends the walk.
    long lowest = static_cast<long>(t + 1) - static_cast<long>(first);
    long highest = static_cast<long>(limit) - static_cast<long>(last);
    bool short_ = delta < lowest || delta > highest;
    if (delta < lowest) delta = lowest;
    if (delta > highest) delta = highest;
    if (delta != 0) {
      MoveCells(first, static_cast<DWORD>(static_cast<long>(first) + delta), last - first + 1);
      // A cursor in the segment, or just behind it, moves with it.
      DWORD& cursor = TaState().dwCursor;
      if (cursor >= first && cursor <= last + 1) cursor = static_cast<DWORD>(static_cast<long>(cursor) + delta);
      moved = true;
    }
    if (short_) break;
  }
  if (moved) {
    MarkChanged(start);
    RepaintCells(start, end);
  }
}

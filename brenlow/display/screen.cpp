/*
 * Holds the presentation space as parallel planes of host codes, display characters, attributes
 * and extended attributes, all indexed by one cell address that counts from 0 at the top left.
 * Init must come first: it allocates the planes, fixes their capacity and hands their addresses to
 * the view. An address equal to the cell count means off the screen, and the routines that write
 * test for it. Cursor changes from both entry points end in MoveCursor, which keeps the current
 * field, the rulers and the operator information area in step.
 */
#include "screen.h"

#include <cstring>

#include "../engine/callback.h"
#include "../engine/code_pages.h"
#include "../engine/lumvex.h"
#include "../engine/trace.h"
#include "../engine/transport/dspappc.h"
#include "../protocol/field_codes.h"
#include "coh.h"
#include "keyboard.h"
#include "oia.h"
#include "plat/memory.h"
#include "plat/user.h"
#include "plane_words.h"
#include "ta_link.h"

namespace {
// One link serves all screens of the process and may be null, so each use tests it first.
const SCREEN_TA_LINK* g_pTaLink = nullptr;
}  // namespace

// Keeps the pointer and not a copy, so the table must live as long as screens use it.
void SetScreenTaLink(const SCREEN_TA_LINK* link) { g_pTaLink = link; }
const SCREEN_TA_LINK* ScreenTaLink() { return g_pTaLink; }

// ---- life ----

SCREEN::SCREEN() {
  TRACE_DEBUG("SCREEN::SCREEN( void )\r\n");
  m_Notify.Reset();
}

SCREEN::~SCREEN() {
  TRACE_DEBUG("SCREEN::~SCREEN( void )\r\n");
  FreeBuffers();
}

// GHND memory is movable and zeroed; the lock is held for the life of the plane so that its
// address stays fixed. When the lock fails the handle is kept, which lets Free release it.
bool SCREEN::Allocate(Plane& plane, SIZE_T bytes) {
  plane.handle = GlobalAlloc(GHND, bytes);
  if (plane.handle == nullptr) return false;
  plane.data = static_cast<BYTE*>(GlobalLock(plane.handle));
  return plane.data != nullptr;
}

bool SCREEN::Free(Plane& plane) {
  if (plane.handle == nullptr) return true;
  if (plane.data != nullptr) GlobalUnlock(plane.handle);
  // GlobalFree gives null on success. On failure the handle stays in the plane and the caller is
  // told.
  if (GlobalFree(plane.handle) != nullptr) return false;
  plane.handle = nullptr;
  plane.data = nullptr;
  return true;
}

void SCREEN::SetGeometry(BYTE sizeCode) {
  bool small = sizeCode == scr::kSizeCode24x80;
  m_uRows = small ? scr::kRows24x80 : scr::kRows27x132;
  m_uColumns = small ? scr::kColumns24x80 : scr::kColumns27x132;
  m_uCells = small ? scr::kCells24x80 : scr::kCells27x132;
}

// Can be called again on a used screen, since the old planes are freed first. Returns 1 when
// memory runs out.
WORD SCREEN::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("SCREEN::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  FreeBuffers();
  m_pObjs = objs;
  m_pConfig = params ? params->pConfig : nullptr;
  m_pCodePages = objs ? CodePagesOf(objs->pSession) : nullptr;
  m_bMasterModified = 0;
  m_ucResequence = 0;
  m_Fields.Clear();
  m_Notify.Reset();
  // Without a configuration the larger screen is chosen.
  bool small = m_pConfig != nullptr && ConfigOf(m_pConfig)->ucModel == scr::kModel24x80;
  SetGeometry(small ? scr::kSizeCode24x80 : scr::kSizeCode27x132);
  // This limit stays until the planes are freed. SetScreenSize and RestoreScreen compare against
  // it before they go to the wide screen.
  m_uCapacity = m_uCells;
  m_ucErrorRow = LastRow();
  m_dwCursor = scr::kCursorAtStart;
  m_dwInsertCursor = 0;
  m_dwBufferAddress = 0;
  if (!Allocate(m_Host, m_uCells) || !Allocate(m_Display, m_uCells + 1) || !Allocate(m_Attr, m_uCells * 2 + 1) ||
      !Allocate(m_ExtAttr, m_uCells * 2 + 1) || !Allocate(m_GridMap, scr::kGridMapSize))
    return 1;
  m_pHost = m_Host.data;
  m_pDisplay = m_Display.data;
  m_pAttr = reinterpret_cast<WORD*>(m_Attr.data);
  m_pExt = reinterpret_cast<WORD*>(m_ExtAttr.data);
  memset(m_pHost, 0, m_uCells);
  memset(m_pDisplay, scr::kShowBlank, m_uCells + 1);
  planes::FillWords(m_pAttr, scr::kAttrOutside, m_uCells);
  memset(m_pExt, 0, m_uCells * 2 + 1);
  memset(m_GridMap.data, 0, scr::kGridMapSize);
  if (params != nullptr && params->pView != nullptr) {
    // The view reads the planes directly. A new Init allocates new ones, so their addresses have
    // to be handed over again here.
    params->pView->pDisplay = m_pDisplay;
    params->pView->pAttr = m_pAttr;
    params->pView->pExtAttr = m_pExt;
    params->pView->pGridColour = &m_dwGridColour;
  }
  m_ucTranslation = 1;
  m_dwGridColour = 0;
  m_wPendingDbcs = 0;
  m_bDbcsData = 0;
  m_bSosiDisplay = 0;
  m_bAttrDisplay = 0;
  m_Window = WINDOW_RESTRICTION{};
  SetDefaultWindowBorder();
  return 0;
}

// Planes already freed count as success, so Init on a new screen and the destructor can both call
// this freely.
WORD SCREEN::FreeBuffers() {
  Plane* planes[] = {&m_Host, &m_Display, &m_Attr, &m_ExtAttr, &m_GridMap};
  for (Plane* plane : planes)
    if (!Free(*plane)) return 1;
  m_pHost = nullptr;
  m_pDisplay = nullptr;
  m_pAttr = nullptr;
  m_pExt = nullptr;
  m_uCapacity = 0;
  return 0;
}

void SCREEN::SetScreenSize(BYTE sizeCode) {
  if (!InPlanes()) return;
  memset(m_pExt, 0, m_uCells * sizeof(WORD));
  // A wide screen that the planes cannot hold is not taken up; the old geometry stays, and the
  // screen is cleared all the same.
  bool fits = sizeCode == scr::kSizeCode24x80 ||
              (sizeCode == scr::kSizeCode27x132 && m_uCapacity >= scr::kCells27x132);
  if (fits) ApplyGeometry(sizeCode);
  memset(m_pHost, 0, m_uCells);
  memset(m_pDisplay, scr::kShowBlank, m_uCells);
  planes::FillWords(m_pAttr, scr::kAttrOutside, m_uCells);
  m_bMasterModified = 0;
}

// Changes only sizes and addresses; the caller fills the planes afterwards. It does not test the
// capacity, so the caller must have done so.
void SCREEN::ApplyGeometry(BYTE sizeCode) {
  SetGeometry(sizeCode);
  const SCREEN_TA_LINK* link = g_pTaLink;
  if (link != nullptr && link->SetGeometry != nullptr && m_pObjs != nullptr && m_pObjs->pTextAssist != nullptr)
    link->SetGeometry(m_pObjs->pTextAssist, m_uRows - 1, m_uColumns, m_uCells);
  // A smaller screen: addresses past its cells become the place off the screen, and a
  // cursor there goes back to its start.
  if (m_dwBufferAddress > m_uCells) m_dwBufferAddress = m_uCells;
  // Going from 27 by 132 to 24 by 80, a cursor at 2500 is past cell 1919 and goes back to its
  // start.
  if (m_dwCursor >= m_uCells) m_dwCursor = scr::kCursorAtStart;
  if (m_dwInsertCursor >= m_uCells) m_dwInsertCursor = 0;
}

// Along with the fields goes what was tied to them: the resequence value, error row, modified
// flag, command key mask, read command and AID. The planes are not touched.
void SCREEN::ClearFormatTable() {
  TRACE_DEBUG("SCREEN::ClearFormatTable\r\n");
  m_Fields.Clear();
  m_ucResequence = 0;
  if (m_pObjs != nullptr && m_pObjs->pCoh != nullptr) m_pObjs->pCoh->ResetCursorOrders();
  m_ucErrorRow = LastRow();
  m_bMasterModified = 0;
  m_bFieldExit = 0;  // a field filled on the old table asks nothing of the new one
  if (m_pObjs != nullptr && m_pObjs->pKeyboard != nullptr) m_pObjs->pKeyboard->SetCommandKeyMask(0);
  if (m_pObjs != nullptr && m_pObjs->pDspTransport != nullptr) m_pObjs->pDspTransport->SetReadCommand(0);
  if (m_pObjs != nullptr && m_pObjs->pCoh != nullptr) m_pObjs->pCoh->ResetAid();
}

// ---- addressing ----

DWORD SCREEN::AddressOf(UINT row, UINT column) const {
  // Rows and columns count from 1. On 24 by 80, row 2, column 5 gives 84, and row 25 gives 1920,
  // the value for off the screen.
  if (row < 1 || row > m_uRows || column < 1 || column > m_uColumns) return m_uCells;
  return (row - 1) * m_uColumns + (column - 1);
}

DWORD SCREEN::SetBufferAddress(BYTE row, BYTE column) {
  // A place off the screen leaves the address one past the last cell, where nothing is written.
  m_dwBufferAddress = AddressOf(row, column);
  return m_dwBufferAddress;
}

void SCREEN::AddressErrorRow() { m_dwBufferAddress = AddressOf(ErrorRowOrLast(), 1); }

void SCREEN::SetInsertCursor(BYTE row, BYTE column) { m_dwInsertCursor = AddressOf(row, column); }

void SCREEN::AddressToRowCol(DWORD address, BYTE* row, BYTE* column) const {
  // The reverse of AddressOf: 84 gives row 2, column 5. The fallback avoids a division by zero
  // while no geometry is set. Either pointer may be null.
  UINT columns = m_uColumns ? m_uColumns : scr::kColumns24x80;
  if (row) *row = static_cast<BYTE>(address / columns + 1);
  if (column) *column = static_cast<BYTE>(address % columns + 1);
}

void SCREEN::GetCursorRowCol(BYTE* row, BYTE* column) const { AddressToRowCol(m_dwCursor, row, column); }

// ---- cursor ----

bool SCREEN::OutsideWindow(UINT row, UINT column) const {
  // The window's edges belong to it, so a cursor on the border row or column is still inside.
  return m_Window.bOn && (column < m_Window.wLeft || column > m_Window.wRight || row < m_Window.wTop ||
                          row > m_Window.wBottom);
}

// Unlike SetCursorRowCol, this also passes the move to an active Text Assist and has double-byte
// halves marked. A refused move returns the unchanged cursor.
DWORD SCREEN::SetCursor(DWORD address, int keepRulers) {
  if (!InPlanes() || address >= m_uCells) return m_dwCursor;
  BYTE row, column;
  AddressToRowCol(address, &row, &column);
  if (OutsideWindow(row, column)) {
    MessageBeep(MB_ICONEXCLAMATION);
    return m_dwCursor;
  }
  const SCREEN_TA_LINK* link = g_pTaLink;
  if (link != nullptr && m_pObjs != nullptr && m_pObjs->pTextAssist != nullptr && link->IsActive(m_pObjs->pTextAssist))
    link->SetCursor(m_pObjs->pTextAssist, address);
  return MoveCursor(address, keepRulers, true);
}

DWORD SCREEN::SetCursorRowCol(BYTE row, BYTE column, int keepRulers) {
  DWORD address = AddressOf(row, column);
  if (!InPlanes() || address >= m_uCells) return m_dwCursor;
  if (OutsideWindow(row, column)) {
    MessageBeep(MB_ICONEXCLAMATION);
    return m_dwCursor;
  }
  return MoveCursor(address, keepRulers, false);
}

DWORD SCREEN::MoveCursor(DWORD address, int keepRulers, bool halves) {
  // The old cursor may lie off the present screen. Cell 0 then stands in for it, as the ruler code
  // below would otherwise index outside the planes.
  DWORD old = m_dwCursor < m_uCells ? m_dwCursor : 0;
  // What was remembered about typing in a field ends when the cursor goes to another one; moves
  // inside a field keep it.
  if (m_Fields.FieldAt(old) != m_Fields.FieldAt(address)) {
    m_dwFieldEntry = 0;
    m_bFieldExit = 0;
  }
  m_dwCursor = address;
  m_Fields.wCurrent = m_Fields.FieldAt(address);
  BYTE oldRow, oldColumn, row, column;
  AddressToRowCol(old, &oldRow, &oldColumn);
  AddressToRowCol(address, &row, &column);
  if (MoveRulerMarks(oldRow, oldColumn, row, column, keepRulers)) {
    BYTE state = m_pObjs && m_pObjs->pKeyboard ? m_pObjs->pKeyboard->GetRulerState() : 0;
    if (state == scr::kRulerRowOnly) {
      // With just the row ruler, the rows from the old to the new one are repainted. From row 5 to
      // row 3 on 80 columns, top is 3 and span is 3, so cells 160 to 399 are repainted.
      UINT top = oldRow < row ? oldRow : row;
      UINT span = (oldRow < row ? row - oldRow : oldRow - row) + 1;
      FE_UpdateRegion((top - 1) * m_uColumns, span * m_uColumns);
    } else {
      // A column ruler runs through every row, so the whole screen is repainted.
      FE_UpdateRegion(0, m_uCells);
    }
  }
  WORD ext = m_pExt[m_dwCursor];
  bool secondHalf = (ext & scr::kExtSecondCell) == scr::kExtSecondCell;
  bool firstHalf = (ext & scr::kExtFirstCell) == scr::kExtFirstCell;
  // The cursor may not rest on the second half of a character and steps back to the first. The
  // current field is looked up again because the address changed.
  if (secondHalf && !firstHalf && m_dwCursor > 0) {
    --m_dwCursor;
    m_Fields.wCurrent = m_Fields.FieldAt(m_dwCursor);
  }
  MarkDbcsOnlyField(halves);
  UpdateImeState();
  // Worked out once more, since the step back may have moved the cursor after the first
  // calculation.
  AddressToRowCol(m_dwCursor, &row, &column);
  if (m_pObjs != nullptr && m_pObjs->pOia != nullptr) {
    m_pObjs->pOia->SetCursorRow(row);
    m_pObjs->pOia->SetCursorColumn(column);
  }
  FE_CursorMoved(m_dwCursor);
  return m_dwCursor;
}

bool SCREEN::MoveRulerMarks(UINT oldRow, UINT oldColumn, UINT row, UINT column, int keepRulers) {
  BYTE state = m_pObjs && m_pObjs->pKeyboard ? m_pObjs->pKeyboard->GetRulerState() : 0;
  bool changed = false;
  // Sets or clears one ruler bit and notes whether the word really changed; the result decides if
  // MoveCursor repaints.
  auto mark = [&](DWORD cell, WORD bit, bool on) {
    WORD before = m_pAttr[cell];
    m_pAttr[cell] = static_cast<WORD>(on ? before | bit : before & ~bit);
    changed = changed || m_pAttr[cell] != before;
  };
  // The old row or column is cleared unless it is the new one, so only real changes count.
  if ((state & scr::kRulerRow) && (row != oldRow || !keepRulers)) {
    for (UINT c = 0; c < m_uColumns && row != oldRow; ++c)
      mark((oldRow - 1) * m_uColumns + c, scr::kAttrRowRuler, false);
    // Also reached with an unchanged row when keepRulers is 0, which draws a ruler that has just
    // been switched on.
    for (UINT c = 0; c < m_uColumns; ++c) mark((row - 1) * m_uColumns + c, scr::kAttrRowRuler, true);
  }
  if ((state & scr::kRulerColumn) && (column != oldColumn || !keepRulers)) {
    for (UINT r = 0; r < m_uRows && column != oldColumn; ++r)
      mark(r * m_uColumns + oldColumn - 1, scr::kAttrColumnRuler, false);
    for (UINT r = 0; r < m_uRows; ++r) mark(r * m_uColumns + column - 1, scr::kAttrColumnRuler, true);
  }
  return changed;
}

// Gives a double-byte-only field its shift codes as soon as the cursor enters it. The cells inside
// are marked only when the opening shift was missing, so a field already set up keeps its marks.
void SCREEN::MarkDbcsOnlyField(bool halves) {
  WORD n = m_Fields.wCurrent;
  DWORD first, count;
  if (n == 0 || !(m_Fields.wFcw[n] & scr::kFcwDbcsOnly) || !FieldCells(n, &first, &count)) return;
  if (m_pHost[first] != c5250::kSo) {
    m_pHost[first] = c5250::kSo;
    for (DWORD i = 1; i + 2 < count; ++i) {
      // Offset 0 is the shift-out, so characters begin at odd offsets and their second halves lie
      // at even ones.
      WORD bits = !halves ? scr::kExtDbcs : (i % 2 == 1) ? scr::kExtFirstCell : scr::kExtSecondCell;
      m_pExt[first + i] = static_cast<WORD>(m_pExt[first + i] | bits);
    }
  }
  DWORD last = first + count - 1;
  if (m_pHost[last] != c5250::kSi) m_pHost[last] = c5250::kSi;
}

DWORD SCREEN::PlaceCursorAfterWrite() {
  WORD n = m_Fields.FieldAt(m_dwCursor);
  // In a double-byte-only field the cursor goes one cell on instead of to the insert address.
  if (n != 0 && (m_Fields.wFcw[n] & scr::kFcwDbcsOnly)) return SetCursor(m_dwCursor + 1, 1);
  return SetCursor(m_dwInsertCursor, 0);
}

// Success promises at least one cell, all on the screen, so callers may use first + count - 1 as
// the last cell.
bool SCREEN::FieldCells(UINT n, DWORD* first, DWORD* count) const {
  if (n < 1 || n > scr::kMaxFields || m_Fields.wStart[n] >= m_uCells) return false;
  *first = m_Fields.wStart[n];
  // A field that runs over the end is cut: on 1920 cells, start 1915 with length 10 gives 5.
  DWORD room = m_uCells - *first;
  *count = m_Fields.wLength[n] < room ? m_Fields.wLength[n] : room;
  return *count != 0;
}

void SCREEN::SetCursorState(BYTE state) {
  if (state != 0) {
    m_ucCursorState = state;
  } else if (m_ucCursorState == 1 || m_ucCursorState == 2) {
    // State 0 asks for a switch between the two values of a pair: 3 - 1 is 2, and 0x23 - 0x11 is
    // 0x12. Other states stay as they are.
    m_ucCursorState = static_cast<BYTE>(3 - m_ucCursorState);
  } else if (m_ucCursorState == 0x11 || m_ucCursorState == 0x12) {
    m_ucCursorState = static_cast<BYTE>(0x23 - m_ucCursorState);
  }
  FE_ScreenState(state);
}

WORD SCREEN::NextInputField(UINT n) const {
  // Searches forward without wrapping, so 0 as the start finds the first input field and a result
  // of 0 means there is none after n.
  for (UINT i = n + 1; i <= m_Fields.wCount && i <= scr::kMaxFields; ++i)
    if (!FORMAT_TABLE::IsBypass(m_Fields.wFfw[i])) return static_cast<WORD>(i);
  return 0;
}

// ---- error line ----

BYTE SCREEN::ErrorRowOrLast() const {
  return (m_ucErrorRow == 0 || m_ucErrorRow > m_uRows) ? LastRow() : m_ucErrorRow;
}

void SCREEN::SetErrorRow(BYTE row) { m_ucErrorRow = (row == 0 || row >= m_uRows) ? LastRow() : row; }

// The row must be on the screen, because the address is used without a test. The planes are saved
// together, so a restored row keeps its double-byte marks and attributes.
void SCREEN::SaveRow(SCREEN_ROW_SAVE& save, BYTE row) const {
  DWORD first = AddressOf(row, 1);
  save.ucRow = row;
  memcpy(save.host, m_pHost + first, m_uColumns);
  memcpy(save.display, m_pDisplay + first, m_uColumns);
  memcpy(save.attr, m_pAttr + first, m_uColumns * sizeof(WORD));
  memcpy(save.ext, m_pExt + first, m_uColumns * sizeof(WORD));
}

void SCREEN::RestoreRow(const SCREEN_ROW_SAVE& save) {
  DWORD first = AddressOf(save.ucRow, 1);
  if (first >= m_uCells) return;  // nothing saved, or a row the screen no longer has
  memcpy(m_pHost + first, save.host, m_uColumns);
  memcpy(m_pDisplay + first, save.display, m_uColumns);
  memcpy(m_pAttr + first, save.attr, m_uColumns * sizeof(WORD));
  memcpy(m_pExt + first, save.ext, m_uColumns * sizeof(WORD));
}

void SCREEN::RepaintRow(BYTE row) {
  DWORD first = AddressOf(row, 1);
  if (first < m_uCells) FE_UpdateRegion(first, m_uColumns);
}

void SCREEN::SaveErrorLine(int mode) {
  if (!InPlanes()) return;
  // This mode only takes a copy. The other one also remembers the cursor and blanks the bottom
  // row, which is why its copy must be made before the loop below.
  if (mode == scr::kSaveErrorLine) {
    SaveRow(m_ErrorSave, ErrorRowOrLast());
    return;
  }
  m_dwSavedCursor = m_dwCursor;
  SaveRow(m_BottomSave, LastRow());
  DWORD first = AddressOf(LastRow(), 1);
  for (UINT c = 0; c < m_uColumns; ++c) {
    m_pAttr[first + c] = scr::kAttrBlankedRow;
    m_pExt[first + c] = static_cast<WORD>(m_pExt[first + c] & scr::kExtKeptOnBlank);
    m_pHost[first + c] = c5250::kNull;
    m_pDisplay[first + c] = scr::kShowBlank;
  }
  FE_UpdateRegion(first, m_uColumns);
}

void SCREEN::RestoreErrorLine(int mode) {
  if (!InPlanes()) return;
  if (mode == scr::kSaveBottomRow) {
    RestoreRow(m_BottomSave);
    // The row goes back first, as placing the cursor reads the extended attributes and may set
    // ruler bits in the attribute plane.
    SetCursor(m_dwSavedCursor, 1);
    RepaintRow(m_BottomSave.ucRow);
    return;
  }
  RestoreRow(m_ErrorSave);
  RepaintRow(ErrorRowOrLast());
}

void SCREEN::ClearErrorLineSaves() {
  if (!InPlanes()) return;
  // After this a restore brings back an empty row and not old text. The row numbers in the saves
  // are kept.
  for (SCREEN_ROW_SAVE* save : {&m_ErrorSave, &m_BottomSave}) {
    memset(save->host, c5250::kNull, sizeof save->host);
    memset(save->display, scr::kShowBlank, sizeof save->display);
    for (WORD& w : save->attr) w = scr::kAttrOutside;
    for (WORD& w : save->ext) w = 0;
  }
  DWORD first = AddressOf(ErrorRowOrLast(), 1);
  memset(m_pHost + first, c5250::kNull, m_uColumns);
  memset(m_pDisplay + first, scr::kShowBlank, m_uColumns);
  RepaintRow(ErrorRowOrLast());
  SetCursor(m_dwCursor, 1);
}

// ---- attributes ----

void SCREEN::PropagateAttribute(DWORD source, DWORD first, DWORD last) {
  if (!InPlanes() || source >= m_uCells || first >= m_uCells) return;
  // The marks belong to the source cell alone and must not spread over the run.
  WORD word = static_cast<WORD>(m_pAttr[source] & ~scr::kAttrMarks);
  const SCREEN_TA_LINK* link = g_pTaLink;
  TEXT_ASSIST* ta = m_pObjs ? m_pObjs->pTextAssist : nullptr;
  if (link != nullptr && ta != nullptr && link->WasActive(ta)) {
    // The flag is used up here, so it affects one propagation and not those that follow.
    link->ClearWasActive(ta);
    word = static_cast<WORD>(word & scr::kAttrRulerBitsMask);
  }
  DWORD end;  // one past the last cell to set
  // A last before first means the run goes to the end of the screen; a word of 0 then has nothing
  // to spread and the planes stay as they are.
  if (last < first) {
    if (word == 0) return;
    end = m_uCells;
  } else {
    end = last < m_uCells ? last + 1 : m_uCells;
  }
  // Up to the next field attribute.
  planes::MaskWordsUntil(m_pAttr + first, end - first, scr::kAttrPosition, scr::kAttrOutside, word);
}

void SCREEN::SetCellAttributes(const BYTE* values, UINT first, UINT count) {
  if (values == nullptr || !InPlanes() || first >= m_uCells) return;
  // Written as a subtraction so that a huge count cannot overflow; first is already known to be on
  // the screen.
  if (count > m_uCells - first) count = m_uCells - first;
  for (UINT i = 0; i < count; ++i)
    m_pAttr[first + i] = static_cast<WORD>((m_pAttr[first + i] & scr::kAttrLowMask) | values[i]);
}


// ---- translation ----


WORD SCREEN::HostToPcDbcs(WORD hostCode) const { return wNHCToDBCS(hostCode); }
WORD SCREEN::PcToHostDbcs(WORD pcCode) const { return wDBCSToNHC(pcCode); }

// The presentation space of a display session: the four cell planes the front end reads in
// place, the format table, the cursor and buffer address, the error-line saves, the window
// restriction and the writing operations of the data stream interpreter.
//
// Bounds: every address, length and count that reaches a plane is checked against the cells
// of the screen; an operation given one outside is refused whole and changes nothing.
#pragma once

#include "../engine/records.h"
#include "format_table.h"
#include "host_notify.h"
#include "screen_codes.h"

class CODE_PAGES;

// One saved row of the screen.
struct SCREEN_ROW_SAVE {
  BYTE ucRow;  // 1-based; 0 while nothing is saved
  BYTE display[scr::kSaveRowWidth];
  BYTE host[scr::kSaveRowWidth];
  WORD attr[scr::kSaveRowWidth];
  WORD ext[scr::kSaveRowWidth];
};

// The window the cursor is kept in (1-based, inclusive).
struct WINDOW_RESTRICTION {
  int bOn;
  WORD wLeft, wTop, wRight, wBottom;
};

struct WINDOW_BORDER {
  BYTE ucAttribute;
  BYTE chars[scr::kBorderParts];  // top-left, top, top-right, left, right, bottom-left, bottom, bottom-right
};

class SCREEN {
 public:
  SCREEN();
  virtual ~SCREEN();

  // ---- life ----
  // 0, or 1 when a plane cannot be allocated or locked.
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  // 0, or 1 at the first plane that cannot be freed.
  WORD FreeBuffers();
  // 6: 24 x 80, 7: 27 x 132 (only where the planes hold it), any other: clear only.
  void SetScreenSize(BYTE sizeCode);
  void ClearFormatTable();

  // ---- geometry and planes ----
  UINT Rows() const { return m_uRows; }
  UINT Columns() const { return m_uColumns; }
  UINT Cells() const { return m_uCells; }
  UINT GetCellCount() const { return m_uCells; }
  UINT GetColumnCount() const { return m_uColumns; }
  const BYTE* HostPlane() const { return m_pHost; }
  const BYTE* DisplayPlane() const { return m_pDisplay; }
  const WORD* AttrPlane() const { return m_pAttr; }
  const WORD* ExtPlane() const { return m_pExt; }
  // The planes Text Assist works on (the session hands them over once they exist).
  BYTE* HostData() const { return m_pHost; }
  BYTE* DisplayData() const { return m_pDisplay; }
  WORD* AttrData() const { return m_pAttr; }
  const FORMAT_TABLE& Fields() const { return m_Fields; }
  int MasterModified() const { return m_bMasterModified; }
  BYTE ResequenceField() const { return m_ucResequence; }

  // ---- addressing and cursor ----
  DWORD GetBufferAddress() const { return m_dwBufferAddress; }
  DWORD SetBufferAddress(BYTE row, BYTE column);
  void SetBufferAddressRaw(DWORD address) { m_dwBufferAddress = address; }
  void BufferAddressToCursor() { m_dwBufferAddress = m_dwCursor; }
  void AddressErrorRow();
  void SetInsertCursor(BYTE row, BYTE column);
  DWORD GetInsertCursor() const { return m_dwInsertCursor; }
  DWORD GetCursor() const { return m_dwCursor; }
  void GetCursorRowCol(BYTE* row, BYTE* column) const;
  void AddressToRowCol(DWORD address, BYTE* row, BYTE* column) const;
  WORD GetFieldStart(UINT n) const { return m_Fields.Start(n); }
  WORD FieldAt(DWORD address) const { return m_Fields.FieldAt(address); }
  void SetResequenceField(BYTE n) { m_ucResequence = n; }
  static bool IsBypassField(WORD ffw) { return FORMAT_TABLE::IsBypass(ffw); }
  DWORD SetCursor(DWORD address, int keepRulers);
  DWORD SetCursorRowCol(BYTE row, BYTE column, int keepRulers);
  DWORD PlaceCursorAfterWrite();
  DWORD FieldEntryAddress() const { return m_dwFieldEntry; }
  void SetFieldEntryAddress(DWORD address) { m_dwFieldEntry = address; }
  void ClearLastAutoField() { m_dwFieldEntry = 0; }

  // ---- error line ----
  void SetErrorRow(BYTE row);
  BYTE GetErrorRow() const { return m_ucErrorRow; }
  void SaveErrorLine(int mode);
  void RestoreErrorLine(int mode);
  void ClearErrorLineSaves();

  // ---- attributes ----
  void PropagateAttribute(DWORD source, DWORD first, DWORD last);
  void SetCellAttributes(const BYTE* values, UINT first, UINT count);

  // ---- writing ----
  WORD WriteDataByte(BYTE host);
  // Data bytes one after another, as WriteDataByte each; returns how many were written (a
  // byte that would pass the last cell is refused, with those after it).
  UINT WriteDataBytes(const BYTE* bytes, UINT count);
  WORD WriteAttribute(BYTE attribute, UINT count);
  // bytes: in, the record bytes from the order byte on; out, the data bytes written after it.
  WORD SetField(const BYTE* order, UINT orderLength, UINT* bytes);
  WORD WriteTransparentData(const BYTE* bytes, UINT length);
  WORD RepeatToAddress(BYTE row, BYTE column, BYTE host);
  WORD EraseToAddress(BYTE row, BYTE column, BYTE attributeTypes);
  void ResetMdtAllFields();
  void ResetMdtNonBypassFields();
  void NullModifiedNonBypassFields();
  void NullNonBypassFields();
  WORD DrawWindowBorder(BYTE width, BYTE height);
  void SetWindowRestriction(BYTE width, BYTE height);
  void ClearWindowRestriction() { m_Window.bOn = 0; }
  const WINDOW_RESTRICTION& Window() const { return m_Window; }
  void SetDefaultWindowBorder();
  WINDOW_BORDER& Border() { return m_Border; }
  void SetDbcsData(int on) { m_bDbcsData = on; }
  int DbcsData() const { return m_bDbcsData; }
  void ClearPendingDbcs() { m_wPendingDbcs = 0; }
  void SetSosiDisplay(int on) { m_bSosiDisplay = on; }
  void SetAttributeDisplay(int on) { m_bAttrDisplay = on; }
  WORD HostToPcDbcs(WORD hostCode) const;
  WORD PcToHostDbcs(WORD pcCode) const;

  // ---- HLLAPI host notification of presentation-space changes ----
  WORD SetHostNotify(WORD request, WORD type, HWND window, UINT message, WORD wParam) {
    return m_Notify.Request(request, type, window, message, wParam);
  }
  void NotifyHllapiClient(int flag) { m_Notify.Changed(flag); }

  // ---- HLLAPI presentation-space services (hllapi/ps_services.cpp) ----
  // Every address given is checked against the cells; outputs are written only up to the
  // cells the caller asked for (two bytes a cell with EAB).
  // 1920 for the 24 x 80 model of the configuration, else 3564.
  UINT HllapiScreenSize() const;
  // 1920 or 3564, or all cells when the last row holds anything.
  UINT PresentationSpaceSize() const;
  WORD GetCellAttribute(DWORD address) const { return address < m_uCells ? m_pAttr[address] : 0; }
  WORD GetCellWord(DWORD address) const { return GetCellAttribute(address); }
  DWORD GetCursorForHllapi() const { return m_dwCursor; }
  WORD HllapiFieldAttribute(BYTE* out, DWORD address) const;
  // flags 0x0002: backward. found: the first cell of the match.
  WORD SearchPresentationSpace(const BYTE* text, UINT length, int start, int end, WORD flags, WORD* found) const;
  WORD CopyPresentationSpaceToString(BYTE* out, DWORD start, WORD* length, WORD options) const;
  WORD CopyFieldToString(BYTE* out, DWORD address, WORD* length, WORD options) const;
  WORD CopyStringToPresentationSpace(const BYTE* text, DWORD start, WORD* length, int mode);
  // mode 1 position, 2 length; direction 1 previous, 2 next, 3 this; protection 1, 2, 3 any.
  WORD FindFieldPosition(int mode, DWORD address, int direction, int protection, WORD* out) const;
  WORD HllapiSetCursor(DWORD address);
  // The start of the field that holds the address, 0 for none.
  DWORD FieldStartOf(DWORD address) const;

  // The cursor form (1 or 2, bit 0x10 while it blinks); 0 swaps the two forms.
  void SetCursorState(BYTE state);
  BYTE GetCursorState() const { return m_ucCursorState; }
  // The first input (non-bypass) field after field n, 0 for none.
  WORD NextInputField(UINT n) const;
  // The grid-line map (a byte a cell for the first 1920 cells) and the extended-attribute
  // plane the grid lines are drawn into; the grid colour the front end reads.
  BYTE* GridMap() const { return m_GridMap.data; }
  WORD* ExtData() const { return m_pExt; }
  void SetGridColour(DWORD colour) { m_dwGridColour = colour; }
  DWORD GridColour() const { return m_dwGridColour; }

  void CycleRuler(BYTE key);
  BYTE LastRulerKey() const { return m_ucRuler; }

 private:
  struct Plane {
    HGLOBAL handle = nullptr;
    BYTE* data = nullptr;
  };
  bool Allocate(Plane& plane, SIZE_T bytes);
  bool Free(Plane& plane);
  void SetGeometry(BYTE sizeCode);
  bool InPlanes() const { return m_pHost != nullptr; }
  // 0-based address of row and column, or m_uCells for a place off the screen.
  DWORD AddressOf(UINT row, UINT column) const;
  BYTE LastRow() const { return static_cast<BYTE>(m_uRows); }
  BYTE ErrorRowOrLast() const;
  bool OutsideWindow(UINT row, UINT column) const;
  DWORD MoveCursor(DWORD address, int keepRulers, bool halves);
  bool MoveRulerMarks(UINT oldRow, UINT oldColumn, UINT row, UINT column, int keepRulers);
  void MarkDbcsOnlyField(bool halves);
  void SaveRow(SCREEN_ROW_SAVE& save, BYTE row) const;
  void RestoreRow(const SCREEN_ROW_SAVE& save);
  void RepaintRow(BYTE row);
  BYTE Translate(BYTE host) const;
  // One single-byte data byte at a cell of the screen.
  void PutDataByte(DWORD address, BYTE host);
  WORD InheritedAttr(DWORD address) const;
  // The cells of field n on the screen: false when it has none there.
  bool FieldCells(UINT n, DWORD* first, DWORD* count) const;
  void NullFields(bool modifiedOnly);
  void ResetMdt(bool bypassToo);
  void WriteBorderLine(BYTE row, BYTE column, BYTE width, BYTE left, BYTE middle, BYTE right);
  void StepBackOverFirstHalf();
  // HLLAPI services' helpers.
  bool IsAttrPosition(int cell) const { return (m_pAttr[cell] & scr::kAttrPosition) != 0; }
  BYTE FieldAttributeByte(DWORD cell, DWORD fieldCell) const;
  BYTE ExtendedByte(DWORD cell, bool xlate) const;
  // One cell of a copy: the bytes written (1, or 2 with EAB).
  UINT CopyCell(BYTE* out, DWORD cell, WORD options, bool fieldCopy) const;
  bool MatchAt(int cell, const BYTE* text, UINT length) const;
  bool PassesProtection(int attributeCell, int protection) const;
  WORD ThisFieldPosition(int from, int protection, int* attributeCell) const;
  WORD NextFieldPosition(int from, int protection, int* attributeCell) const;
  WORD PrevFieldPosition(int from, int protection, int* attributeCell) const;
  WORD FieldLengthAt(int from, WORD* length) const;
  DWORD NextInputFieldStart(DWORD address) const;
  DWORD PrevInputFieldStart(DWORD address) const;

  BYTE m_ucReplyForm = 0;
  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  const CODE_PAGES* m_pCodePages = nullptr;
  BYTE m_ucErrorRow = 0;
  SCREEN_ROW_SAVE m_ErrorSave{};
  SCREEN_ROW_SAVE m_BottomSave{};
  FORMAT_TABLE m_Fields{};
  Plane m_Host, m_Display, m_Attr, m_ExtAttr, m_GridMap;
  BYTE* m_pHost = nullptr;
  BYTE* m_pDisplay = nullptr;
  WORD* m_pAttr = nullptr;
  WORD* m_pExt = nullptr;
  BYTE m_ucResequence = 0;
  int m_bMasterModified = 0;
  DWORD m_dwCursor = 0;
  DWORD m_dwInsertCursor = 0;
  DWORD m_dwBufferAddress = 0;
  DWORD m_dwSavedCursor = 0;
  UINT m_uRows = 0;
  UINT m_uColumns = 0;
  UINT m_uCells = 0;
  UINT m_uCapacity = 0;  // the cells the planes were allocated for
  DWORD m_dwFieldEntry = 0;
  int m_bFieldExit = 0;
  HOST_NOTIFY m_Notify{hn::kPsChanged, hn::kOk, hn::kTypePs};
  BYTE m_ucTranslation = 0;
  DWORD m_dwGridColour = 0;
  BYTE m_ucCursorState = 0;
  int m_bSosiDisplay = 0;
  int m_bAttrDisplay = 0;
  WINDOW_RESTRICTION m_Window{};
  WORD m_wPendingDbcs = 0;
  int m_bDbcsData = 0;
  WINDOW_BORDER m_Border{};
  BYTE m_ucRuler = 0;
};

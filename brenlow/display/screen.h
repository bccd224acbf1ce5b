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
class WIRE_WRITER;

namespace scr {
// Results of RestoreScreen.
constexpr WORD kRestoreApplied = 0;
constexpr WORD kRestoreTextAssist = 1;  // a Text Assist image: the record's commands go on
constexpr WORD kRestoreRefused = 2;     // not an image this screen can take: nothing changed
// Results of BuildReadReply and Roll.
constexpr WORD kReplyBuilt = 0;
constexpr WORD kSelfCheckFailed = 1;
constexpr WORD kRollDone = 0;
constexpr WORD kRollRefused = 1;
constexpr WORD kErrSelfCheck = 0x0015;
constexpr WORD kErrMandatoryEnter = 0x0007;
constexpr WORD kErrRightAdjust = 0x0020;
// Run packing that does not fit.
constexpr int kPackTooLong = -1;
constexpr int kUnpackMalformed = -1;
}  // namespace scr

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

  SESSION_OBJS* Objs() const { return m_pObjs; }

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
  void SetMasterModified(int on) { m_bMasterModified = on ? 1 : 0; }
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
  // 0 after a single-byte keystroke, 1 after the first double-byte one, 0xFF after later ones.
  BYTE DbcsHalves() const { return m_ucHalves; }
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

  // The ruler key (120 only): off, row, column, both; the new state, 0 for another key.
  BYTE CycleRuler(BYTE key);

  // ---- local editing (local_edit*.cpp) ----
  void CursorRight(UINT n);
  void CursorLeft(UINT n);
  void CursorUp(UINT n);
  void CursorDown(UINT n);
  void FieldAdvance();
  void FieldBackspace();
  void NewLine();
  void Backspace();
  // The new cursor, or 0 when it did not move.
  DWORD CursorToEndOfField();
  WORD NullAtCursor();
  // 0, or 1 after an operator error.
  WORD Dup();
  // 0 Field Exit, 1 Field Plus, 2 Field Minus: 0, or 1 after an operator error.
  WORD FieldExit(int mode);
  WORD EraseToEndOfField();
  void EraseInput();
  // Home: 1 when the cursor is already home and the key goes as an AID, else 0.
  WORD Home();
  // ---- double-byte input (dbcs_input.cpp) ----
  // The input method in step with the field and the double-byte data under the cursor.
  void UpdateImeState();
  // The SO/SI key: opens or closes a double-byte segment, or opens a double-byte-either field.
  void DbcsKey();
  void ToggleSosiDisplay();
  void ToggleAttributeDisplay();
  // The other display code page (037 and 290) or the configured one again.
  void ToggleTranslation();
  BYTE TranslationOn() const { return m_ucTranslation; }
  int SosiDisplay() const { return m_bSosiDisplay; }
  int AttributeDisplay() const { return m_bAttrDisplay; }

  // The input field at or before the address, backwards with wrap; 0 for none.
  WORD FieldAtOrBefore(DWORD address) const;

  // ---- typing ----
  // One character at the cursor with the field's rules; mode kTypeFieldMark only for ">" of
  // the Field Mark key. kTypeRefused after an operator error, else the cursor after the key
  // (0 when it ends on the last cell of a signed-numeric field or of the system-request line).
  DWORD TypeChar(BYTE character, int mode);
  // Delete (0) or destructive Backspace (1): 0 done, 1 refused or no field.
  WORD DeleteChar(int backspace);
  // The cursor to the first cell of the next input field (past an SO); stays without one.
  void AdvanceToNextField();
  // Before an AID key: a mandatory-enter field under the cursor gets its MDT bit.
  void MarkAidField();
  // The first input field starting after the address, else the first of the table; 0: none.
  WORD NextInputFieldAfter(DWORD address) const;
  // For a tab of SendString: 0 outside fields; in the last field the start of the first input
  // field (the last field when all are bypass); else the start of the field holding it.
  DWORD SendStringNextField(DWORD address) const;
  // The window double-byte input works with.
  void SetImeWindow(HWND window) { m_hImeWindow = window; }
  HWND ImeWindow() const { return m_hImeWindow; }
  // The field-exit flag: set when a keystroke filled a field that needs Field Exit.
  int FieldExitPending() const { return m_bFieldExit; }
  // Set for every data key from the front end.
  void SetKeyboardInput(int on) { m_bKeyboardInput = on; }
  int KeyboardInput() const { return m_bKeyboardInput; }

  // ---- the operator error on the error row ----
  void ShowOperatorErrorCode(WORD code);
  WORD GetOperatorErrorCode() const;

  // Options A and B (kept, read by nothing).
  void SetOptionA(int on) { m_bOptionA = on ? 1 : 0; }
  void SetOptionB(int on) { m_bOptionB = on ? 1 : 0; }
  int OptionA() const { return m_bOptionA; }
  int OptionB() const { return m_bOptionB; }
  BYTE LastRulerKey() const { return m_ucRuler; }

  // ---- replies to the host, in the session's reply buffer (screen_replies.cpp) ----
  // The Read Input Fields / Read MDT Fields reply at the offset (mode 0: nulls sent as
  // blanks). 1 when a self-check field failed (no reply), else 0.
  virtual WORD BuildReadReply(int mode, UINT offset);
  // The reply to an AID key: the system-request line, or the field checks (mandatory enter,
  // mandatory fill, right adjust) and the input reply. 0 built, 1 after an operator error.
  virtual WORD BuildAidReply();
  // Every field's data: Read Immediate (only while a field was modified) and Read Input Fields.
  void ReadImmediate();
  void ReadInputFields();
  void BuildFieldReply(UINT offset);
  void BuildCursorReply();
  void ReadScreen();
  void ReadScreenExtended();
  void BuildTrimmedScreenReply();
  void BuildFullScreenReply();
  // Whether a read reply for the AID byte carries field data (the host's command-key mask).
  bool AidSendsFieldData(BYTE aid) const;
  // The reply form: set, the read reply carries neither the repeated cursor and AID nor the
  // field addresses.
  void MarkWritePending() { m_ucReplyForm = kReplyFormShort; }
  void ClearWritePending() { m_ucReplyForm = 0; }
  BYTE ReplyForm() const { return m_ucReplyForm; }
  // The outside-field mark off every cell of every input field.
  void ClearInputMarks();
  // The self-check digit of field n (of the current field): 0 valid, 1 invalid.
  WORD CheckSelfCheckField(UINT n) const;
  WORD CheckSelfCheckField() const { return CheckSelfCheckField(m_Fields.wCurrent); }

  // ---- the saved screen (save_restore.cpp) ----
  virtual void SaveScreen();
  // data: the Restore Screen record from its escape byte. scr::kRestoreApplied,
  // kRestoreTextAssist or kRestoreRefused; the image is checked whole before any of it is used.
  WORD RestoreScreen(const BYTE* data, UINT length);
  // Packs the words (2 x count bytes) into at most 2 x count bytes: the packed length, or
  // scr::kPackTooLong. Unpacks into at most capacity words: the words, or kUnpackMalformed.
  static int PackRuns(const WORD* words, UINT count, BYTE* out);
  static int UnpackRuns(const BYTE* in, UINT length, WORD* out, UINT capacity);

  // ---- Roll (roll.cpp): rows top to bottom (1-based) by lines; 0, or 1 for bad rows ----
  WORD Roll(int down, BYTE lines, BYTE top, BYTE bottom);

 protected:
  static constexpr BYTE kReplyFormShort = 0xFF;
  // The field data of an input reply (the MDT fields); false after a self-check failure.
  bool WriteFieldData(WIRE_WRITER& w, int mode, BYTE aid);
  // The saved-screen image from its first byte; false when it does not fit.
  bool WriteSaveImage(WIRE_WRITER& w) const;
  // The reply buffer, and its total length into the header and the component block.
  BYTE* ReplyBuffer() const { return m_pObjs != nullptr ? m_pObjs->pReplyBuf : nullptr; }
  void FinishReply(size_t length);
  // The reply prefix {6, cursor row, cursor column, AID, 0, 0}; header byte 8 marks it unless
  // it is the read reply's.
  void WritePrefix(WIRE_WRITER& w, BYTE aid, bool mark);
  // An operator error raised while a reply is built.
  void ReplyError(WORD code);
  // The AID reply's checks of one input field: 0, or the operator error it raises.
  WORD CheckAidField(UINT n) const;
  // The system-request line as its record.
  void BuildSysReqRecord();
  // The field visited after field n along the resequence chain (0 for none).
  UINT NextInChain(UINT n, bool stepOn) const;

 private:
  struct Plane {
    HGLOBAL handle = nullptr;
    BYTE* data = nullptr;
  };
  bool Allocate(Plane& plane, SIZE_T bytes);
  bool Free(Plane& plane);
  void SetGeometry(BYTE sizeCode);
  // A new geometry within the planes (6 or 7), told to Text Assist; addresses past it move in.
  void ApplyGeometry(BYTE sizeCode);
  // One field's bytes as a read sends them.
  void WriteFieldBytes(WIRE_WRITER& w, UINT n, bool trim, bool blanks, bool signedZone) const;
  // The display plane and double-byte marks from the host plane, after a restore.
  void RebuildDisplay();
  // Every row up to its last non-null byte, each ended by 0xFF, under a header of its own.
  void BuildTrimmedReply(BYTE opcode);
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
  DWORD Refuse(WORD code);
  // The cursor's target after a cursor key, or the cursor itself when the move is refused.
  void MoveByCursorKey(DWORD target, bool right);
  // A mandatory-fill field that was entered and still holds a null.
  bool MandatoryFillPending(UINT n, bool needMdt) const;
  // The double-byte rules of a keystroke in a double-byte field: true when they took the key
  // whole (its result in *result), false when it goes on as a single-byte character.
  bool TypeDoubleByte(WORD n, BYTE c, int mode, DWORD first, DWORD lastData, DWORD* result);
  // The composition of the input method dropped: a new context replaces the window's.
  void DiscardComposition();
  // The input method's characters still queued for the window removed, so none is typed.
  void DropQueuedImeChars();
  // A first byte refused for want of room: the pending code, the queued characters and the
  // composition go.
  DWORD RefuseNoRoom();
  // A single-byte character typed over an SO: the segment's start moves past it.
  void OvertypeSo(DWORD cursor, DWORD last);
  // A cell made a null single-byte cell.
  void PutNullCell(DWORD address);
  // The insert rule for the first byte c of a double-byte character.
  bool NeedsInsertRoom(BYTE c) const;
  // An SO or SI cell shown as the SO/SI display switch says.
  void ShowShiftCell(DWORD address);
  // The last two cells of a field are blank and neither is SI.
  bool LastTwoCellsFree(DWORD last) const;
  // A double-byte-either field made double-byte only by the SO/SI key on its first cell.
  void OpenDbcsOnlyField(WORD n, DWORD first, DWORD count);
  // The cursor placed again where it is (rulers kept), for the front end and the indicators.
  void PlaceCursorAgain();
  // The double-byte data flag for a cell: either half of a character, or an SI.
  void NoteDbcsData(DWORD address);
  // Field n's last data cell (the cell before the sign position of a signed-numeric field).
  DWORD LastDataCell(DWORD first, DWORD count, WORD ffw) const;
  // An SO or SI cell as it shows; the double-byte marks go.
  void PutShiftCell(DWORD address, BYTE host, bool glyph);
  // A double-byte character cut at the address is closed with SI: the first cell to erase.
  DWORD CloseCutDbcs(DWORD address, DWORD end, bool glyph);
  void ShiftRight(DWORD from, DWORD last);
  void ShiftLeft(DWORD from, DWORD last);
  void BecomeDataCell(DWORD address);
  BYTE PcToHost(BYTE pc) const;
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
  int m_bKeyboardInput = 0;
  int m_bOptionA = 0;
  int m_bOptionB = 0;
  HWND m_hImeWindow = nullptr;
  BYTE m_ucImeMode = 0;   // 1 while the input method was switched to native full-shape input
  int m_bInsert1 = 0;     // the first insert flag: the second counts only while it is clear
  int m_bInsert2 = 1;     // set by the SO/SI key's two-cell shift
  BYTE m_ucHalves = 0;    // 0 after a single-byte key, 1 after a first double-byte byte, then 0xFF
};

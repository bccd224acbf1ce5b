// SCREEN: the 3270 presentation space of one LU session. Five planes (characters, field
// locations, field attributes with the cell marks of data positions, extended attributes and
// the 16-bit video words the front end reads), the four size values, the buffer and cursor
// addresses, the outbound write operations, the operator's editing operations and the
// inbound replies.
#pragma once

#include <vector>

#include "../print/lu_services.h"
#include "plat/win32.h"

class SCREEN_HANDLER;
class DUMP_FILE;
class SNA_PIU;

namespace scr {
constexpr DWORD kMaxPositions = 3564;
constexpr DWORD kSize24x80 = 1920, kSize32x80 = 2560, kSize43x80 = 3440, kSize27x132 = 3564;
constexpr DWORD kNoField = 0xFFFF;
constexpr DWORD kKindDisplay = 2, kKindPrinter = 0xFF;
constexpr DWORD kPlanes = 5;

// Field attribute bits.
enum : BYTE {
  FA_PROTECTED = 0x20,
  FA_NUMERIC = 0x10,
  FA_DISPLAY = 0x0C,
  FA_NONDISPLAY = 0x0C,
  FA_INTENSIFIED = 0x08,
  FA_DETECTABLE = 0x04,
  FA_MDT = 0x01,
  FA_AUTOSKIP = FA_PROTECTED | FA_NUMERIC,
};
// Field location plane.
constexpr BYTE kFieldHere = 0xFF;
// Cell marks of data positions (the field attribute plane there).
enum : BYTE { MARK_CHAR = 0x00, MARK_NULL = 0x80, MARK_SUPPRESSED = 0xFF };
// Characters the display shows for the duplicate and field mark controls.
constexpr BYTE kDupChar = 0x8D, kFieldMarkChar = 0x8E, kBlank = 0x20, kHostBlank = 0x40;
// Extended attribute byte: highlighting bits 7-5, reserved bit 4, colour bits 3-0.
enum : BYTE {
  XA_DEFAULT = 0x8E,
  XA_OPERATOR = 0x8F,
  XA_HIGHLIGHT_MASK = 0xE0,
  XA_HIGHLIGHT_DEFAULT = 0x80,
  XA_RESERVED = 0x10,
  XA_COLOR_MASK = 0x0F,
  XA_COLOR_DEFAULT = 0x0E,
  XA_COLOR_OPERATOR = 0x0F,
};
// Video words.
enum : WORD {
  VIDEO_NONDISPLAY = 0xC000,
  VIDEO_RESERVED = 0x4000,
  VIDEO_HIGHLIGHT = 0x3000,
  VIDEO_BASE_COLOR = 0x0800,
  VIDEO_COLOR = 0x0F00,
  VIDEO_INTENSIFIED = 0x0080,
  VIDEO_FIELD = 0x0002,
  VIDEO_PLAIN = 0x0400,
  VIDEO_END = 0xFFFF,
};
// Update word.
constexpr WORD kUpdateIdle = 0, kUpdating = 2;
// Results of the key operations.
enum : DWORD { KEY_DONE = 0, KEY_ON_ATTRIBUTE = 1, KEY_PROTECTED = 2, KEY_NO_ROOM = 3 };
// Reply modes of Read Buffer.
enum : DWORD { REPLY_FIELD = 0, REPLY_EXTENDED = 1, REPLY_CHARACTER = 2 };
// The option byte's numeric-check bit.
constexpr BYTE kOptionNumericCheck = 0x20;
// The largest reply: every position an attribute with three pairs.
constexpr DWORD kReplyCapacity = 3 + kMaxPositions * 8;
}  // namespace scr

// The three pointers a display session's front end reads the space through.
struct SCREEN_VIEW {
  BYTE* pChars;
  WORD* pVideo;
  WORD* pUpdate;
};
static_assert(sizeof(SCREEN_VIEW) == 12);

class SCREEN {
 public:
  SCREEN() = default;
  ~SCREEN() { FreeBuffers(); }
  SCREEN(const SCREEN&) = delete;
  SCREEN& operator=(const SCREEN&) = delete;

  // 1 when a plane could not be allocated or locked, else 0.
  DWORD Init(LU_COMPONENTS components, BYTE ucModel, DWORD dwKind, BYTE ucOption, SCREEN_VIEW* pView);
  void FreeBuffers();
  // The handler whose AID and reply attribute list the replies use.
  void BindHandler(SCREEN_HANDLER* pHandler) { m_pHandler = pHandler; }
  SCREEN_HANDLER* GetHandler() const { return m_pHandler; }

  // ---- Sizes ----
  void Clear(DWORD dwSizeCode);
  void ApplySize();
  void SetDefaultSize();
  void SetAlternateSize();
  void SetDefaultSizeValue(DWORD dwSize) { m_dwDefaultSize = dwSize; }
  void SetAlternateSizeValue(DWORD dwSize) { m_dwAlternateSize = dwSize; }
  DWORD GetBufferSize() const { return m_dwCurrentSize; }
  DWORD GetModelSize() const { return m_dwModelSize; }
  DWORD GetDefaultSize() const { return m_dwDefaultSize; }
  DWORD GetAlternateSize() const { return m_dwAlternateSize; }
  DWORD GetRowWidth() const { return m_dwRowWidth; }
  static void GetRowsColumns(DWORD dwSize, DWORD* pdwRows, DWORD* pdwColumns);
  static DWORD SizeOfModel(BYTE ucModel);
  static DWORD SizeCode(DWORD dwSize);

  // ---- Fields, cursor and buffer address ----
  DWORD FindFieldAttribute(DWORD dwPos) const;
  bool IsFormatted() const;
  bool IsFieldAttribute(DWORD dwPos) const { return dwPos < scr::kMaxPositions && m_pFieldLoc[dwPos] == scr::kFieldHere; }
  bool IsNotFieldAttribute() const { return !IsFieldAttribute(m_dwBA); }
  DWORD GetCursor() const { return m_dwCursor; }
  void SetCursor(DWORD dwPos) { m_dwCursor = dwPos; }
  void SetCursorAddress(DWORD dwPos);
  DWORD GetBufferAddress() const { return m_dwBA; }
  // 1 when the address is outside the current size (nothing changes).
  DWORD SetBufferAddress(DWORD dwPos);
  void SetBufferAddressToCursor() { m_dwBA = m_dwCursor; }
  void NextBufferAddress() { m_dwBA = Next(m_dwBA); }

  // ---- Updates and video ----
  void BeginUpdate() { m_wUpdate = scr::kUpdating; }
  void EndUpdate();
  void RefreshVideoAttributes();
  void FieldCellsVideo(DWORD dwFrom, DWORD dwTo);
  void UpdateCellVideo(DWORD dwPos, DWORD dwField);
  WORD ComputeFieldVideo(DWORD dwField);
  WORD AttrToVideo(BYTE ucXa) const;
  // Keeps the flag; 1 with a registered window posts its message (screen_hllapi.cpp).
  void SetPsChanged(DWORD dwFlag);
  DWORD GetPsChanged() const { return m_dwPsChanged; }

  // ---- Translation of the whole plane ----
  void ToPC();
  void ToHost();
  void SetHostCodeMode(BYTE ucMode) { m_ucHostCode = ucMode; }
  BYTE GetHostCodeMode() const { return m_ucHostCode; }

  void SetQueryAllowed(BYTE uc) { m_ucQueryAllowed = uc; }
  BYTE GetQueryAllowed() const { return m_ucQueryAllowed; }
  void SetDdmBufferSize(DWORD dw) { m_dwDdmBufferSize = dw; }
  void SetPassThrough(BYTE uc) { m_ucPassThrough = uc; }
  BYTE GetPassThrough() const { return m_ucPassThrough; }

  // ---- Print accessors ----
  bool IsPrintSuppressed(DWORD dwPos) const;
  BYTE GetPrintChar(DWORD dwPos) const;
  void SuppressFrom(DWORD dwPos);

  // Labelled records of every plane; false when a write failed.
  bool Dump(DUMP_FILE* pFile) const;

  // ---- Outbound operations (screen_write.cpp) ----
  void PutDataChar(BYTE c);
  // Host data characters (0x40 and above) through a translation table, as PutDataChar of
  // each, up to the first byte below 0x40 or n; how many were taken.
  DWORD PutDataRun(const BYTE* pHost, DWORD n, const BYTE* pToPc);
  void StartField(BYTE ucAttr);
  void StartFieldNoAttr();
  DWORD SetExtendedAttribute(BYTE ucType, BYTE ucValue);
  void SetCharAttribute(BYTE ucType, BYTE ucValue);
  void InsertCursor();
  void ClearToNextField();
  void SkipToUnprotected();
  DWORD RepeatToAddress(BYTE c, DWORD dwStop);
  DWORD EraseUnprotectedTo(DWORD dwStop);
  void EraseInput();
  void ResetMDT();
  void FillToLineEnd();
  // Blanks the nondisplay fields and has the print composer print the space.
  void Print();
  void BlankNondisplayFields();

  // ---- Key operations (screen_keys.cpp) ----
  void CursorUp();
  void CursorDown();
  void CursorLeft();
  void CursorRight();
  void CursorLeftFast();
  void CursorRightFast();
  void Tab();
  void BackTab();
  void Home();
  void NewLine();
  DWORD ReplaceChar(BYTE c);
  DWORD InsertChar(BYTE c);
  DWORD DeleteChar();
  DWORD EraseEOF();
  DWORD Dup();
  DWORD FieldMark();
  void CursorSelect();
  void LocalPrint();

  // ---- Services of the HLLAPI server and the emulator API (screen_hllapi.cpp) ----
  // Positions in are 0-based; the field searches give 1-based positions. Results: 0 done,
  // 5 nothing written or input inhibited, 6 truncated, 8 notification state, 21-23 changes,
  // 24 not found or unformatted, 28 a field of length 0.
  DWORD Search(const BYTE* pString, DWORD dwLength, DWORD dwStart, DWORD dwEnd, DWORD dwFlags, DWORD* pdwPos) const;
  DWORD FindField(DWORD dwWhat, DWORD dwPos, DWORD dwDirection, DWORD dwSelector, DWORD* pdwValue) const;
  DWORD CopyToString(BYTE* pBuffer, DWORD dwStart, DWORD* pdwLength, DWORD dwFlags) const;
  DWORD CopyFromString(const BYTE* pString, DWORD dwStart, DWORD* pdwLength, DWORD dwMode);
  // True when the space is unformatted (the byte is left), else the attribute OR 0xC0.
  bool GetFieldAttribute(BYTE* pucAttr, DWORD dwPos) const;
  DWORD HostNotify(DWORD dwRequest, DWORD dwKind, DWORD dwWindow, DWORD dwMessage, DWORD dwParam);

  // ---- Inbound replies (screen_read.cpp) ----
  void ReadBuffer(DWORD dwMode);
  void ReadModified(DWORD dwData);
  void SendQueryReply();
  void SendSscpText();
  // The request unit of the last reply built.
  const BYTE* Reply() const { return m_reply.data(); }
  DWORD ReplyLength() const { return m_dwReplyLength; }
  static void EncodeAddress(DWORD dwPos, BYTE* pb1, BYTE* pb2);

  // ---- The planes, read in place ----
  BYTE Char(DWORD p) const { return m_pChars[p]; }
  BYTE Attr(DWORD p) const { return m_pFieldAttr[p]; }
  BYTE FieldLoc(DWORD p) const { return m_pFieldLoc[p]; }
  BYTE ExtAttr(DWORD p) const { return m_pExtAttr[p]; }
  WORD Video(DWORD p) const { return m_pVideo[p]; }
  BYTE CharAttribute() const { return m_ucCharAttr; }
  WORD UpdateWord() const { return m_wUpdate; }
  DWORD ExtendedUsed() const { return m_dwExtUsed; }
  DWORD Kind() const { return m_dwKind; }
  bool IsNull(DWORD p) const { return !IsFieldAttribute(p) && m_pFieldAttr[p] == scr::MARK_NULL; }
  // Sets the MDT of the field governing the position (a formatted space only).
  void SetFieldModified(DWORD dwPos);

 private:
  DWORD Next(DWORD p) const { return p + 1 >= m_dwCurrentSize ? 0 : p + 1; }
  DWORD Prev(DWORD p) const { return p == 0 ? m_dwCurrentSize - 1 : p - 1; }
  bool IsDisplay() const { return m_dwKind == scr::kKindDisplay; }
  bool Reports() const { return IsDisplay() && !m_ucHostCode; }
  BYTE PcToHost(BYTE b) const;
  BYTE HostToPc(BYTE b) const;
  void MakeNull(DWORD p);
  // A data character at p outside host-code mode (PutDataChar without the address step).
  void StoreChar(DWORD p, BYTE c) {
    m_pFieldLoc[p] = 0;
    m_pChars[p] = m_aucCellChar[c];
    m_pFieldAttr[p] = m_aucCellMark[c];
    m_pExtAttr[p] = m_ucCharAttr;
  }
  // What a data character stores: its character and its cell mark, by session kind.
  void MakeCellTables();
  void FillPlain(DWORD n);
  // The first position of the first unprotected field from position 0; none: 0.
  DWORD FirstUnprotected(DWORD dwFrom, DWORD dwEnd, DWORD* pdwPos) const;
  // Erases the unprotected data positions of [dwFrom, dwEnd) (no wrap).
  void EraseUnprotectedSpan(DWORD dwFrom, DWORD dwEnd);
  // The operator's change of a cell: its extended attribute and video word.
  void TouchCell(DWORD p);
  void ReportRun(DWORD dwFirst, DWORD dwCount);
  void ReportCursor();
  bool Protected(DWORD dwField) const { return dwField != scr::kNoField && (m_pFieldAttr[dwField] & scr::FA_PROTECTED); }
  DWORD CheckTyping(BYTE c, DWORD* pdwField) const;
  void AdvanceAfterTyping();
  void StoreTyped(DWORD p, BYTE c);
  DWORD DupOrMark(BYTE c);
  void MoveCell(DWORD dwTo, DWORD dwFrom);
  // A byte of the reply; none is written past the buffer's end.
  void Put(BYTE b) {
    if (m_dwReplyLength < m_reply.size()) m_reply[m_dwReplyLength++] = b;
  }
  // The reply's request unit: its AID and cursor address.
  void StartReply(BYTE ucAid);
  void PutReplyChar(DWORD p, bool bNullAsZero);
  void PutReplyAddress(DWORD p);
  void Send(const BYTE* pRh, bool bSscp);
  bool InputInhibited() const;
  // The first data position of a matching field reached from the attribute search; 24 none.
  DWORD FieldResult(DWORD dwField, DWORD* pdwValue) const;
  DWORD FindFieldThis(DWORD dwPos, BYTE ucMask, BYTE ucValue, DWORD* pdwField) const;
  DWORD FindFieldNext(DWORD dwPos, BYTE ucMask, BYTE ucValue, DWORD* pdwField) const;
  DWORD FindFieldPrevious(DWORD dwPos, BYTE ucMask, BYTE ucValue, DWORD* pdwField) const;
  BYTE ExtendedByte(DWORD p, DWORD dwFlags) const;

  BYTE* m_pChars = nullptr;
  BYTE* m_pFieldLoc = nullptr;
  BYTE* m_pFieldAttr = nullptr;
  BYTE* m_pExtAttr = nullptr;
  WORD* m_pVideo = nullptr;
  DWORD m_dwBA = 0;
  DWORD m_dwCursor = 0;
  DWORD m_dwModelSize = scr::kSize24x80;
  DWORD m_dwDefaultSize = scr::kSize24x80;
  DWORD m_dwAlternateSize = scr::kSize24x80;
  DWORD m_dwCurrentSize = scr::kSize24x80;
  DWORD m_dwRowWidth = 80;
  DWORD m_dwExtUsed = 0;
  WORD m_wFieldDefaultColor = 0;
  WORD m_wUpdate = 0;
  BYTE m_ucCharAttr = scr::XA_DEFAULT;
  BYTE m_ucLastC0 = 0;
  WORD m_wFieldVideo = 0;
  DWORD m_dwPsChanged = 0;
  DWORD m_dwCursorMoved = 0;
  HGLOBAL m_ahMem[scr::kPlanes] = {};
  DWORD m_dwNotifyTarget = 0;
  DWORD m_dwKind = scr::kKindDisplay;
  BYTE m_ucOption = 0;
  LU_SERVICES* m_pSession = nullptr;
  OIA* m_pOia = nullptr;
  KEYBOARD* m_pKeyboard = nullptr;
  PRINTER* m_pPrinter = nullptr;
  sna::HALF_SESSION* m_pHalfSession = nullptr;
  SCREEN_HANDLER* m_pHandler = nullptr;
  BYTE m_ucQueryAllowed = 0;
  DWORD m_dwDdmBufferSize = 0;
  BYTE m_ucHostCode = 0;
  BYTE m_ucPassThrough = 0;
  BYTE m_aucCellChar[256] = {};
  BYTE m_aucCellMark[256] = {};
  std::vector<BYTE> m_reply;
  DWORD m_dwReplyLength = 0;
  // Host notification.
  DWORD m_dwNotifyKind = 0;  // 0 not started, 1 OIA, 2 space, 3 both
  DWORD m_dwNotifyWindow = 0;
  DWORD m_dwNotifyMessage = 0;
  DWORD m_dwNotifyParam = 0;
};

// The command and order handler of a display session (the 5250 data stream interpreter):
// the record's operation code, the chain of commands in its data, Write to Display with its
// control characters and orders, and the grid lines and host command marker carried on it.
#pragma once

#include "../engine/records.h"
#include "../protocol/wire.h"

constexpr BYTE kAidNone = 0xFE;

namespace coh {
// Results of a record and of the commands.
constexpr WORD kOk = 0;
constexpr WORD kMalformed = 1;
constexpr WORD kPlaceCursor = 29;  // internal: Write to Display asks for the cursor after the write
constexpr WORD kReplyReady = 31;
constexpr WORD kNoAddress = 0xFFFF;
constexpr size_t kErrorReplyLength = 12;
}  // namespace coh

// The address, row and column of an Insert Cursor or Move Cursor order.
struct CURSOR_ORDER {
  DWORD dwAddress = coh::kNoAddress;
  DWORD dwRow = 0;
  DWORD dwColumn = 0;
};

class COH {
 public:
  COH();
  virtual ~COH();
  void Init(SESSION_OBJS* objs, SESSION_PARAMS* params);

  // One record: data after the header, its length, the 10-byte header, its operation code.
  // 0 nothing to send, 31 a reply is ready in the reply buffer.
  virtual WORD Process_RX(const BYTE* data, WORD length, const BYTE* header, BYTE opcode);
  virtual WORD WriteStructuredField();

  // ---- the commands: 0, or 1 for a malformed command ----
  WORD ClearUnit(BYTE sizeCode);
  WORD ClearUnitAlternate();
  WORD ClearFormatTable();
  WORD WriteErrorCode();
  WORD WriteErrorCodeToWindow();
  WORD ReadMdtFields(int alternate);
  WORD ReadImmediate();
  WORD ReadScreen();
  WORD ReadScreenExtended();
  WORD Roll();
  WORD WriteToDisplay();

  // ---- accessors ----
  BYTE GetScreenSizeCode() const { return m_ucSizeCode; }
  BYTE GetCC1() const { return m_ucCC1; }
  void SetCC1(BYTE b) { m_ucCC1 = b; }
  BYTE GetCC2() const { return m_ucCC2; }
  void SetCC2(BYTE b) { m_ucCC2 = b; }
  void SetAid(BYTE key) { m_ucAid = key; }
  BYTE GetAid() const { return m_ucAid; }
  // The pending AID to none; returns it.
  BYTE ResetAid();
  int IsReplyPending() const { return m_ucReplyPending; }
  void ClearReplyPending() { m_ucReplyPending = 0; }
  void SetReplyPending() { m_ucReplyPending = 1; }
  int IsReadRequest() const { return m_bReadRequest; }
  void ClearReadRequest() { m_bReadRequest = 0; }
  void SetInsertCursor(DWORD address) { m_InsertCursor.dwAddress = address; }
  DWORD GetInsertCursor() const { return m_InsertCursor.dwAddress; }
  void ResetMoveCursor() { m_MoveCursor.dwAddress = coh::kNoAddress; }
  const CURSOR_ORDER& InsertCursorOrder() const { return m_InsertCursor; }
  const CURSOR_ORDER& MoveCursorOrder() const { return m_MoveCursor; }
  int HasCursorOrder() const {
    return m_InsertCursor.dwAddress != coh::kNoAddress || m_MoveCursor.dwAddress != coh::kNoAddress;
  }
  void ResetCursorOrders();
  int GetWtdCursorFlag() const { return m_bWriteCursor; }
  void ClearWtdCursorFlag() { m_bWriteCursor = 0; }
  // Set by a Set Buffer Address order to row 1 column 0; the next attribute at cell 0 is skipped.
  int GetHomeSbaFlag() const { return m_bHomeSba; }
  void SetHomeSbaFlag(int on) { m_bHomeSba = on; }
  void ClearHomeSbaFlag() { m_bHomeSba = 0; }
  BYTE GetOpcode() const { return m_ucOpcode; }
  // The header of the record being processed (null outside a record), and the engine's
  // configuration copy.
  const BYTE* Header() const { return m_pHeader; }
  const BYTE* Config() const { return m_pConfig; }
  // Writes the 12-byte record that reports an operator error code into the reply buffer.
  void BuildErrorReply(WORD code);
  WORD ReadInputFields();

  // ---- Write to Display (wtd.cpp) ----
  void CC0Proc();
  // Applies the second control character; true when it placed the insert cursor.
  bool CC1Proc();
  static int ClassifyByte(BYTE b);
  WORD OrderSOH();
  WORD OrderRA();
  WORD OrderEA();
  WORD OrderSO();
  WORD OrderSI();
  WORD OrderTD();
  WORD OrderSBA();
  WORD OrderWEA();
  WORD OrderIC();
  WORD OrderMC();
  WORD OrderWDSF();
  WORD OrderSF(UINT available);

  // ---- grid lines (wtd_grid.cpp) ----
  void DefineGridLines(BYTE kind);
  void ClearGridLines(BYTE kind);
  void DrawGridLines();
  void ResetGridAttributes();
  // The grid colour table: entry for a colour byte, or -1 for a byte that selects none.
  static int GridColourEntry(BYTE colour);
  static DWORD GridColour(UINT entry);

 protected:
  // The record cursor: the bytes of the record not yet consumed.
  WIRE_READER& Rec() { return m_Record; }
  size_t Remaining() const { return m_Record.Remaining(); }
  // The byte index places past the next one; 0 when the record has no such byte.
  BYTE Ahead(size_t index) const {
    BYTE b = 0;
    m_Record.PeekAt(index, b);
    return b;
  }
  void Consume(size_t count) { m_Record.Skip(count); }
  // The offset in the record of the next byte.
  size_t Position() const { return m_Record.Offset(); }
  // Write Error Code's text: one byte class step; false ends the text with result 1.
  bool ErrorCodeByte(BYTE b, bool window, WORD& code, int& digits, CURSOR_ORDER& pending, WORD& result);
  void FinishErrorCode(WORD code, const CURSOR_ORDER& pending);
  // After the walk: the host command marker at record offset p (the Set Buffer Address order).
  bool HostCommandMarker(size_t p);
  void StartReply(const BYTE* header);

  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  // The TN5250 interpreter's form of the record and its commands.
  bool m_bTelnet = false;
  const BYTE* m_pHeader = nullptr;
  BYTE m_ucReplyPending = 0;
  BYTE m_ucCC1 = 0;
  BYTE m_ucCC2 = 0;
  BYTE m_ucAid = kAidNone;
  WIRE_READER m_Record{nullptr, 0};
  const BYTE* m_pRecord = nullptr;
  WORD m_wRecordLength = 0;
  BYTE m_ucOpcode = 0;
  BYTE m_ucSizeCode = 6;
  CURSOR_ORDER m_InsertCursor;
  CURSOR_ORDER m_MoveCursor;
  int m_bReadRequest = 0;
  int m_bWriteCursor = 0;
  int m_bHomeSba = 0;
  int m_bSbaSet = 0;
  size_t m_uLastSba = 0;       // record offset of the first order of the last run of Set Buffer Address
  bool m_bCursorPlaced = false;
  bool m_bFieldSeen = false;
  BYTE m_ucGridColourC6 = 0;   // colour bytes of the two grid kinds
  BYTE m_ucGridColourOther = 0;
  BYTE m_ucGridDrawKind = 0;   // 1 for kind 0xC6, 2 for the other
  int m_bGridArmed = 0;
  BYTE m_ucGridKind = 0;
};

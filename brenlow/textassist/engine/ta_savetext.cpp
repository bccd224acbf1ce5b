/*
 * Writes the text screen out as a chain of structured fields from which it can be rebuilt. The
 * format comes first, then a write head whose length is patched to cover the line records, then
 * pending operations, scale line and special field, and last a second write head unless an
 * operator error is up. Room for the trailing fields is reserved before any line is added, so
 * their length functions must agree with what is later appended. For a Save Screen, restore and
 * clear commands go in front, and outside text mode they are sent alone.
 */
#include "ta_savetext.h"

#include "../../protocol/codes5250.h"
#include "../../protocol/wire.h"
#include "../../engine/trace.h"
#include "ta_outbuf.h"
#include "ta_state.h"

namespace {

constexpr DWORD kFormatField = 14;
constexpr DWORD kWriteHead = 12;
constexpr DWORD kPendingOperationsMax = 14;
constexpr DWORD kScaleHead = 8;
constexpr DWORD kSpecialField = 9;

void AppendFormat() {
  const TextScreenFormat& t = TaState().tsf;
  BYTE f[kFormatField] = {0x00, 0x0E, 0xD9, 0x34, 0x00};
  f[5] = static_cast<BYTE>((t.b5Bit80 ? 0x80 : 0) | (t.b5Bit40 ? 0x40 : 0) | (t.b5Bit20 ? 0x20 : 0) |
                           (t.b5Bit10 ? 0x10 : 0) | (t.b5Bit08 ? 0x08 : 0));
  // Bit 0x40 is set whatever the format holds, and the mask keeps n6Low out of the flag bits.
  f[6] = static_cast<BYTE>(0x40 | (t.b6Bit80 ? 0x80 : 0) | (t.bAboveStatus ? 0x20 : 0) | (t.bSecondSlot ? 0x10 : 0) |
                           (t.n6Low & 0x0F));
  f[8] = static_cast<BYTE>(t.nTextLines);
  f[9] = static_cast<BYTE>(t.nStatusRow);
  f[10] = static_cast<BYTE>(t.nScaleRow);
  f[11] = static_cast<BYTE>(t.nColumnOffset);
  f[12] = static_cast<BYTE>(t.nPitchColumn);
  f[13] = static_cast<BYTE>(t.nFirstRow);
  OutBufAppend(f, sizeof f);
}

// A Write Text Screen head with the engine cursor; returns where it starts.
DWORD AppendWriteHead(BYTE b6, BYTE cursorFlags) {
  const TA_STATE& s = TaState();
  DWORD at = OutBufLength();
  BYTE f[kWriteHead] = {0x00, 0x0C, 0xD9, 0x36, 0x00};
  f[5] = static_cast<BYTE>(0x80 | (s.bWriteTextFlag ? 0x40 : 0));
  f[6] = b6;
  f[7] = cursorFlags;
  // Row and column are sent 1-based: cursor 85 on 80 columns gives row 2, column 6.
  f[9] = static_cast<BYTE>(TaRowOf(s.dwCursor));
  f[11] = static_cast<BYTE>(s.dwCursor % s.dwColumns + 1);
  OutBufAppend(f, sizeof f);
  return at;
}

// SaveText reserves room with this before AppendPendingOperations uses it, so state it depends on
// must not change in between.
DWORD PendingOperationsLength() {
  const TA_STATE& s = TaState();
  return (s.ucPendingData & ta::kPdOperations) || s.bPendingByteMode ? 14 : 7;
}

void AppendPendingOperations() {
  const TA_STATE& s = TaState();
  const PendingOperations& po = s.po;
  BYTE pd = s.ucPendingData;
  BYTE f[kPendingOperationsMax] = {0x00, 0x07, 0xD9, 0x33, 0x00};
  // Insert and search hold the same bit positions in ucPendingData and in this byte, so they are
  // copied without shifting.
  f[5] = static_cast<BYTE>(0x01 | (pd & ta::kPdInsert) | (pd & ta::kPdSearch) | (po.b5Bit20 ? 0x20 : 0) |
                           (po.b5Bit10 ? 0x10 : 0) | (po.b5Bit08 ? 0x08 : 0) | (po.b5Bit04 ? 0x04 : 0));
  BYTE b6 = 0x02;
  if (pd & ta::kPdCommandLine) b6 |= 0x08;
  if (s.bOperatorError) b6 |= 0x04;
  DWORD length = PendingOperationsLength();
  // The long form adds the operation flags, the three pending bytes and the anchor; the short form
  // stops after byte 6.
  if (length == 14) {
    b6 |= 0x80;
    if (pd & ta::kPdKind3) b6 |= 0x40;
    if (pd & ta::kPdKind5) b6 |= 0x20;
    if (pd & ta::kPdKind4) b6 |= 0x10;
    if (s.bPendingByteMode) b6 |= 0x01;
    f[1] = 14;
    for (int i = 0; i < 3; ++i) f[7 + i] = po.ucPending[i];
    f[11] = static_cast<BYTE>(po.wPending[0]);
    f[13] = static_cast<BYTE>(po.wPending[1]);
  }
  f[6] = b6;
  OutBufAppend(f, length);
}

void AppendScaleLine() {
  const TA_STATE& s = TaState();
  // The ruler start at byte 0 of the area is not counted here; it travels as the head's last byte.
  // The six initial records take 68 bytes, which makes a field of 76.
  DWORD records = TaFormatLinesLength();
  BYTE head[kScaleHead] = {0x00, 0x00, 0xD9, 0x35, 0x00, 0x00, 0x00, s.ucFormatLines[0]};
  head[0] = static_cast<BYTE>((kScaleHead + records) >> 8);
  head[1] = static_cast<BYTE>(kScaleHead + records);
  OutBufAppend(head, sizeof head);
  OutBufAppend(s.ucFormatLines + 1, records);
}

void AppendSpecial() {
  const BYTE f[kSpecialField] = {0x00, 0x09, 0xD9, 0x37, 0x00, 0x00, 0x00, 0x01, TaState().ucSpecial};
  OutBufAppend(f, sizeof f);
}

}  // namespace

void SaveText() {
  TA_STATE& s = TaState();
  AppendFormat();
  DWORD head = AppendWriteHead(0x20, 0x00);
  // The fields behind the lines keep their room, so the record always ends with them; a row
  // that would not fit is left out.
  DWORD tail = PendingOperationsLength() + kScaleHead + TaFormatLinesLength() + kSpecialField +
               (s.bOperatorError ? 0 : kWriteHead);
  BYTE line[kTaLineMax];
  int dropped = 0;
  for (int row = 1; row <= static_cast<int>(s.dwRows); ++row) {
    size_t length = TaBuildLine(row, line);
    // With the initial format lines, no pending operation and no error, the tail is 7 + 8 + 68 + 9
    // + 12 = 104 bytes. The loop goes on after a row that does not fit, because a shorter one
    // below may still go in.
    if (length + tail > OutBufRoom()) {
      ++dropped;
      continue;
    }
    OutBufAppend(line, static_cast<DWORD>(length));
  }
  if (dropped != 0) TRACE_ERROR("SaveText: %d rows left out of the saved text\r\n", dropped);
  // Has to come before the next field is appended, or the length would swallow that field too.
  OutBufPutWord(head, static_cast<WORD>(OutBufLength() - head));
  AppendPendingOperations();
  AppendScaleLine();
  AppendSpecial();
  // The tail reserved room for this head under the same condition.
  if (!s.bOperatorError) AppendWriteHead(0x00, 0x08);
  OutBufSend(0);
}

void TaAppendSaveScreenCommands() {
  TaState().dwReplyLength = ta::kHeaderLength;
  const BYTE commands[] = {c5250::kEscape, c5250::kCmdRestoreScreen, c5250::kEscape, c5250::kCmdClearUnit};
  OutBufAppend(commands, sizeof commands);
  if (!TaState().bTextMode) {
    OutBufSend(0);
    return;
  }
  const BYTE wsf[] = {c5250::kEscape, c5250::kCmdWriteStructuredField};
  OutBufAppend(wsf, sizeof wsf);
  SaveText();
}

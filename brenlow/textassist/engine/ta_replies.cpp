/*
 * Answers the host's read of the text screen with the changed lines, or remembers the key when no
 * read is pending. The reply goes out as cursor and key, a field head, line records and the
 * pending data. Its order matters: the head's length is patched once the lines are in, and the
 * flags and modes are cleared only after they have been reported. A second path sends the kept
 * header alone and then puts it back as it was.
 */
#include "ta_replies.h"

#include <cstring>

#include "../../protocol/codes5250.h"
#include "../../protocol/wire.h"
#include "../text_assist.h"
#include "ta_outbuf.h"
#include "ta_state.h"

namespace {

constexpr BYTE kAidCursorOverEdge = 0xE2;
constexpr size_t kPendingDataField = 18;  // the field and the two zero bytes behind it
constexpr WORD kReadHeadLength = 12;
constexpr int kWindowRows = 6;

bool Changed(int row) {
  const TextLineRecord* line = TaLine(row);
  return line != nullptr && line->bChanged;
}

// The rows to report: [*from, *to], or false when none is changed.
bool ChooseRows(DWORD cursor, BYTE aid, int* from, int* to) {
  const TA_STATE& s = TaState();
  int rows = static_cast<int>(s.dwRows);
  int first = 0, last = 0;
  for (int row = 1; row <= rows; ++row)
    if (Changed(row)) {
      if (first == 0) first = row;
      last = row;
    }
  if (first == 0) return false;
  // The cursor-over-edge key reports a window of at most six rows. With rows 4 to 20 changed, a
  // cursor at the top of the text area gives 15 to 20, and one further down gives 4 to 9. Other
  // keys report the whole span from first to last changed row.
  if (aid != kAidCursorOverEdge) {
    *from = first;
    *to = last;
  } else if (TaRowOf(cursor) <= s.tsf.nFirstRow + 1) {
    *to = last;
    *from = last - (kWindowRows - 1) < 1 ? 1 : last - (kWindowRows - 1);
  } else {
    *from = first;
    *to = first + (kWindowRows - 1) > rows ? rows : first + (kWindowRows - 1);
  }
  return true;
}

void AppendPendingData() {
  const TA_STATE& s = TaState();
  BYTE f[kPendingDataField] = {0x00, 0x10, 0xD9, 0x38, 0x00};
  f[5] = s.ucPendingData;
  // Modes other than 1 and 2 leave their bits zero.
  f[6] = static_cast<BYTE>((s.nStatusMode == 1 ? 0x40 : s.nStatusMode == 2 ? 0x20 : 0) |
                           (s.nPendingModeB == 1 ? 0x10 : s.nPendingModeB == 2 ? 0x08 : 0));
  for (int i = 0; i < 3; ++i) f[7 + i] = s.po.ucPending[i];
  // Only the low byte of the anchor row and column is sent; the bytes at 10 and 12 stay zero.
  f[11] = static_cast<BYTE>(s.po.wPending[0]);
  f[13] = static_cast<BYTE>(s.po.wPending[1]);
  f[14] = s.ucDefined[0];
  f[15] = s.ucDefined[1];
  OutBufAppend(f, sizeof f);
}

}  // namespace

void TaBuildReadTextScreen(DWORD cursor, BYTE aid) {
  TA_STATE& s = TaState();
  s.dwReplyLength = ta::kHeaderLength;
  s.ucLastAid = aid;
  // Without a pending read nothing is built. The key is kept in ucLastAid, and bSendOnRead is
  // raised except for the cursor-over-edge key.
  if (!s.bReadPending) {
    if (aid != kAidCursorOverEdge) s.bSendOnRead = 1;
    return;
  }
  if (!TaPlanesReady()) return;
  if (aid != kAidCursorOverEdge) TaSetKeyboardLock(1);
  const BYTE head[3] = {static_cast<BYTE>(TaRowOf(cursor)), static_cast<BYTE>(cursor % s.dwColumns + 1), aid};
  OutBufAppend(head, sizeof head);
  // The field's start is kept because its length is unknown until the lines are in. With no
  // changed row the 12 already in the head stands.
  DWORD fieldAt = OutBufLength();
  const BYTE field[kReadHeadLength] = {0x00, 0x0C, 0xD9, 0x32, 0x00, 0xD0, 0x00, 0x00, 0x00,
                                       static_cast<BYTE>(TaRowOf(s.dwSavedCursor)), 0x00,
                                       static_cast<BYTE>(s.dwSavedCursor % s.dwColumns + 1)};
  OutBufAppend(field, sizeof field);

  // A row that does not fit with the Pending Data field behind it stays changed, and so do
  // the rows after it: the next reply carries them.
  int from = 0, to = 0;
  if (ChooseRows(cursor, aid, &from, &to)) {
    BYTE line[kTaLineMax];
    for (int row = from; row <= to; ++row) {
      if (!Changed(row)) continue;
      size_t length = TaBuildLine(row, line);
      if (length + kPendingDataField > OutBufRoom()) break;
      OutBufAppend(line, static_cast<DWORD>(length));
      TextLineRecord* record = TaLine(row);
      record->bChanged = 0;
      record->bChangedInRange = 0;
    }
    OutBufPutWord(fieldAt, static_cast<WORD>(OutBufLength() - fieldAt));
  }
  // Must follow the clearing of bChanged above, since a line still marked changed keeps its
  // sub-number.
  TaRenumberLines();
  AppendPendingData();
  TaHostSendResponse();
  // Cleared after AppendPendingData has reported them; the other flags, insert mode among them,
  // stay set.
  s.ucPendingData &= static_cast<BYTE>(~(ta::kPdKind5Done | ta::kPd10));
  s.bReadPending = 0;
  s.nPendingModeB = 0;
}

void TaSendHeaderOnly(BYTE flags) {
  TA_STATE& s = TaState();
  BYTE* kept = TaKeptHeader();
  BYTE saved[ta::kHeaderLength];
  // The header is edited in place, so a copy is taken first and restored on both paths. Otherwise
  // the flag bits and length set here would leak into the next record.
  memcpy(saved, kept, sizeof saved);
  WORD type = static_cast<WORD>(kept[2] << 8 | kept[3]);
  if (type != c5250::kRecordType) {
    TaHostErrorBox(0, "Send data failed no data sent.\nError:", 0);
  } else {
    kept[0] = static_cast<BYTE>(s.dwReplyLength >> 8);
    kept[1] = static_cast<BYTE>(s.dwReplyLength);
    kept[7] |= flags;
    // Masks off bit 0x80 of the second flag byte, whatever the kept header had there.
    kept[8] &= 0x7F;
    TaHostAppendResponse(kept, ta::kHeaderLength);
    TaHostSendResponse();
  }
  s.dwReplyLength = ta::kHeaderLength;
  memcpy(kept, saved, sizeof saved);
}

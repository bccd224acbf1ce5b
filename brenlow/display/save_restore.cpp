// The saved screen: the image the host keeps (the station's state, the format table, the
// host plane and the attribute words) and its restore. An image from the host is read and
// checked whole, against the record and the planes, before any of it is applied.
#include <cstring>

#include "../engine/callback.h"
#include "../engine/trace.h"
#include "../engine/transport/dspappc.h"
#include "../protocol/codes5250.h"
#include "../protocol/field_codes.h"
#include "../protocol/reply_codes.h"
#include "../protocol/wire.h"
#include "coh.h"
#include "keyboard.h"
#include "oia.h"
#include "screen.h"
#include "ta_link.h"

namespace img = c5250::image;

namespace {

// Message waiting belongs to the present state of the station, so a restore keeps the live bit and
// ignores the saved one.
constexpr WORD kKeptIndicators = 1u << kOiaMessageWaiting;
constexpr UINT kFieldTableCount = 4;  // format words, control words, starts, lengths

// The image's own words are low byte first, 0x1234 going out as 34 12, whatever the byte order of
// the machine. The length of the attribute block is the exception and uses the writer's U16.
void PutLe16(WIRE_WRITER& w, WORD v) {
  w.U8(static_cast<BYTE>(v));
  w.U8(static_cast<BYTE>(v >> 8));
}

void PutLe32(WIRE_WRITER& w, DWORD v) {
  PutLe16(w, static_cast<WORD>(v));
  PutLe16(w, static_cast<WORD>(v >> 16));
}

// Reads byte by byte, because words in a record may lie at odd addresses.
WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD Le32(const BYTE* p) { return static_cast<DWORD>(Le16(p)) | (static_cast<DWORD>(Le16(p + 2)) << 16); }

// An image read from a record: the fixed part and where its variable parts lie.
struct SAVED_IMAGE {
  // The pointers lead into the caller's record and copy nothing, so that record must stay in place
  // until the restore is done.
  const BYTE* fixed = nullptr;  // the first kFixedPart bytes
  WORD wFields = 0;
  const BYTE* tables = nullptr;  // kFieldTableCount tables of wFields words
  const BYTE* host = nullptr;
  BYTE ucSizeCode = scr::kSizeCode24x80;
  UINT uCells = 0;
};

}  // namespace

// ---- save ----

bool SCREEN::WriteSaveImage(WIRE_WRITER& w) const {
  // The bytes written from here must stand exactly where the img offsets look for them on restore.
  // A component that is absent therefore writes a neutral value and never shortens the image.
  COH* coh = m_pObjs != nullptr ? m_pObjs->pCoh : nullptr;
  Keyboard* kb = m_pObjs != nullptr ? m_pObjs->pKeyboard : nullptr;
  OIA* oia = m_pObjs != nullptr ? m_pObjs->pOia : nullptr;
  DSPAPPC* dsp = m_pObjs != nullptr ? m_pObjs->pDspTransport : nullptr;
  w.U8(c5250::kEscape);
  w.U8(c5250::kCmdRestoreScreen);
  w.U8(m_bMasterModified ? 1 : 0);
  w.U8(coh != nullptr ? coh->GetAid() : kAidNone);
  w.U8(dsp != nullptr ? dsp->GetReadCommand() : 0);
  w.U8(m_ucResequence);
  PutLe32(w, kb != nullptr ? kb->GetCommandKeyMask() : 0);
  w.U8(m_ucErrorRow);
  w.U8(kb != nullptr ? kb->GetRulerState() : 0);
  w.U8(kb != nullptr && kb->IsSysReq() ? 1 : 0);
  PutLe16(w, kb != nullptr ? kb->GetErrorCode() : 0);
  w.U8(kb != nullptr && kb->GetHelpState() ? 1 : 0);
  w.U8(kb != nullptr && kb->IsLocked() ? 1 : 0);
  // Both stay 0 in the image when there is no operator information area.
  BYTE row = 0, column = 0;
  WORD indicators = oia != nullptr ? oia->GetIndicators(&row, &column) : 0;
  PutLe32(w, indicators);
  w.U8(row);
  w.U8(column);
  w.U8(0x00);
  w.U8(m_uCells < img::kWideCells ? scr::kSizeCode24x80 : scr::kSizeCode27x132);
  w.U8(m_ucCursorState);
  PutLe32(w, m_dwCursor);
  PutLe32(w, m_dwInsertCursor);
  w.U8(coh != nullptr ? coh->GetCC1() : 0);
  w.U8(coh != nullptr ? coh->GetCC2() : 0);
  // The tables count fields from 1 and hold at most kMaxFields, so a larger count is cut before it
  // is written and used as a loop bound.
  WORD n = m_Fields.wCount < scr::kMaxFields ? m_Fields.wCount : scr::kMaxFields;
  PutLe16(w, n);
  w.Bytes(m_ErrorSave.display, img::kErrorLineWidth);
  w.Bytes(m_ErrorSave.host, img::kErrorLineWidth);
  for (size_t i = 0; i < img::kErrorLineWidth; ++i) PutLe16(w, m_ErrorSave.attr[i]);
  PutLe32(w, coh != nullptr ? coh->GetInsertCursor() : coh::kNoAddress);
  // Four whole tables follow one another. ReadImage finds the starts after two of them and the
  // lengths after three, so this order is part of the format.
  for (const WORD* table : {m_Fields.wFfw, m_Fields.wFcw, m_Fields.wStart, m_Fields.wLength})
    for (UINT i = 1; i <= n; ++i) PutLe16(w, table[i]);
  w.Bytes(m_pHost, m_uCells);
  // The attribute words, packed when that is shorter.
  BYTE block[scr::kCells27x132 * sizeof(WORD)];
  UINT raw = m_uCells * sizeof(WORD);
  int packed = PackRuns(m_pAttr, m_uCells, block);
  // The packed form is used only when strictly shorter. The reader takes a block of exactly the
  // raw length as plain words, so a packed block of that length would be misread. For 24 by 80 the
  // raw length is 1920 times 2, or 3840 bytes.
  if (packed < 0 || static_cast<UINT>(packed) >= raw) {
    WIRE_WRITER words(block, sizeof block);
    for (UINT i = 0; i < m_uCells; ++i) PutLe16(words, m_pAttr[i]);
    packed = static_cast<int>(raw);
  }
  w.U16(static_cast<WORD>(packed));
  w.Bytes(block, static_cast<size_t>(packed));
  // Failure is looked at once, after the last write; until then a buffer that is too small goes
  // unreported.
  return !w.Failed();
}

void SCREEN::SaveScreen() {
  BYTE* reply = ReplyBuffer();
  if (reply == nullptr || !InPlanes()) return;
  // The image starts behind the header, so the room is smaller by the header's length, and
  // FinishReply gets the two lengths together.
  WIRE_WRITER w(reply + c5250::kHeaderLength, kReplyBufferSize - c5250::kHeaderLength);
  WritePrefix(w, 0x00, true);
  if (!WriteSaveImage(w)) {
    TRACE_ERROR("SCREEN::SaveScreen image does not fit\r\n");
    return;
  }
  FinishReply(c5250::kHeaderLength + w.Length());
}

// ---- restore ----

namespace {

// Reads and checks the image whole; attr receives the unpacked attribute words. False for an
// image this screen cannot take: cut short, its size beyond the planes, a field count over
// 255, a field, cursor or address outside the screen, an attribute block that does not cover
// the screen exactly.
bool ReadImage(WIRE_READER& r, UINT capacity, SAVED_IMAGE& image, WORD* attr) {
  // The pattern here is to note where a part begins, then let Skip prove that all its bytes are
  // present before any is read.
  image.fixed = r.Rest();
  if (!r.Skip(img::kFixedPart)) return false;
  const BYTE* f = image.fixed;
  // Any code other than the wide one is read as 24 by 80.
  image.ucSizeCode = f[img::kSizeCode] == scr::kSizeCode27x132 ? scr::kSizeCode27x132 : scr::kSizeCode24x80;
  bool wide = image.ucSizeCode == scr::kSizeCode27x132;
  image.uCells = wide ? scr::kCells27x132 : scr::kCells24x80;
  // The planes keep the size they got in Init, so a wide image cannot go into planes made for 24
  // by 80.
  if (image.uCells > capacity) return false;
  image.wFields = Le16(f + img::kFieldCount);
  if (image.wFields > scr::kMaxFields) return false;
  UINT cells = image.uCells;
  // The insert cursor may equal the cell count, since AddressOf gives that value for a place off
  // the screen. The cursor itself must lie on a cell.
  if (Le32(f + img::kCursor) >= cells || Le32(f + img::kInsertCursor) > cells) return false;
  DWORD cohInsert = Le32(f + img::kCohInsertCursor);
  if (cohInsert != coh::kNoAddress && cohInsert >= cells) return false;

  size_t tableBytes = static_cast<size_t>(image.wFields) * sizeof(WORD);
  image.tables = r.Rest();
  if (!r.Skip(tableBytes * kFieldTableCount)) return false;
  const BYTE* starts = image.tables + 2 * tableBytes;
  const BYTE* lengths = image.tables + 3 * tableBytes;
  // The sum is made in 32 bits so that it cannot wrap. On 1920 cells a field at 1910 of length 10
  // passes, as it ends with the last cell, and length 11 is refused.
  for (UINT i = 0; i < image.wFields; ++i)
    if (static_cast<DWORD>(Le16(starts + 2 * i)) + Le16(lengths + 2 * i) > cells) return false;

  image.host = r.Rest();
  WORD blockLength = 0;
  if (!r.Skip(cells) || !r.U16(blockLength)) return false;
  const BYTE* block = r.Rest();
  if (!r.Skip(blockLength)) return false;
  // This length marks plain words; any other is taken as packed runs.
  if (blockLength == cells * sizeof(WORD)) {
    for (UINT i = 0; i < cells; ++i) attr[i] = Le16(block + 2 * i);
    return true;
  }
  // Too few words would leave cells unset, so the runs must give exactly one word for each cell.
  return SCREEN::UnpackRuns(block, blockLength, attr, cells) == static_cast<int>(cells);
}

}  // namespace

// The image carries neither the display nor the extended plane, so both are worked out from the
// host plane in one pass. Whether a byte is half of a character depends on the last shift before
// it, which dbcs carries from cell to cell.
void SCREEN::RebuildDisplay() {
  bool dbcs = false;
  for (DWORD a = 0; a < m_uCells; ++a) {
    BYTE b = m_pHost[a];
    m_pExt[a] = 0;
    if (c5250::IsAttributeByte(b)) {
      // An attribute ends a double-byte run even when no shift-in came before it.
      dbcs = false;
      m_pDisplay[a] = scr::kShowBlank;
      continue;
    }
    if (b == c5250::kSo || b == c5250::kSi) {
      dbcs = b == c5250::kSo;
      m_pDisplay[a] = scr::kShowBlank;
      if (m_bSosiDisplay) {
        m_pDisplay[a] = b == c5250::kSo ? scr::kShowSo : scr::kShowSi;
        m_pExt[a] = scr::kExtGlyph;
      }
      continue;
    }
    // A pair needs a second cell that is on the screen and is neither a shift-in nor an attribute.
    // A lone byte left in a run falls through and is shown as a single-byte character.
    if (dbcs && a + 1 < m_uCells) {
      BYTE second = m_pHost[a + 1];
      if (second != c5250::kSi && !c5250::IsAttributeByte(second)) {
        // A null half is replaced for the conversion only; the host plane keeps its null. Halves
        // 0x45 and 0x41 are looked up as 0x4541.
        BYTE high = b == c5250::kNull ? scr::kDbcsNullHalf : b;
        BYTE low = second == c5250::kNull ? scr::kDbcsNullHalf : second;
        WORD pc = HostToPcDbcs(static_cast<WORD>((high << 8) | low));
        if (pc == 0) pc = scr::kPcDbcsBlank;
        m_pDisplay[a] = static_cast<BYTE>(pc >> 8);
        m_pDisplay[a + 1] = static_cast<BYTE>(pc);
        m_pExt[a] = scr::kExtFirstCell;
        m_pExt[a + 1] = scr::kExtSecondCell;
        // The second cell is already done. Visiting it again would clear its mark and read it as
        // the first half of the next pair.
        ++a;
        continue;
      }
    }
    BYTE shown = scr::kShowBlank;
    if (b == c5250::kDup) {
      shown = scr::kShowDup;
    } else if (b == c5250::kFieldMark) {
      shown = scr::kShowFieldMark;
    } else if (b >= c5250::kDataFirst) {
      shown = Translate(b);
      if (shown == 0) shown = scr::kShowBlank;
    }
    m_pDisplay[a] = shown;
  }
}

// Gives one of three answers: refused with nothing changed, a Text Assist image left to that
// component, or applied. The checks all come first, so a bad image cannot leave the screen half
// restored.
WORD SCREEN::RestoreScreen(const BYTE* data, UINT length) {
  if (!InPlanes() || data == nullptr) return scr::kRestoreRefused;
  WIRE_READER r(data, length);
  BYTE escape = 0, command = 0, mark = 0;
  if (!r.PeekAt(img::kMark, escape) || !r.PeekAt(img::kMark + 1, command) || escape != c5250::kEscape ||
      command != c5250::kCmdRestoreScreen) {
    TRACE_ERROR("SCREEN::RestoreScreen not an image\r\n");
    return scr::kRestoreRefused;
  }
  // This mark stands where an ordinary image has its resequence value, so it must be tested before
  // ReadImage takes the record for a screen.
  if (r.PeekAt(img::kResequence, mark) && mark == img::kTextAssistMark) {
    const SCREEN_TA_LINK* link = ScreenTaLink();
    if (link != nullptr && link->ClearSendPending != nullptr && m_pObjs != nullptr && m_pObjs->pTextAssist != nullptr)
      link->ClearSendPending(m_pObjs->pTextAssist);
    return scr::kRestoreTextAssist;
  }
  SAVED_IMAGE image;
  WORD attr[scr::kCells27x132];
  if (!ReadImage(r, m_uCapacity, image, attr)) {
    TRACE_ERROR("SCREEN::RestoreScreen image refused\r\n");
    return scr::kRestoreRefused;
  }

  const BYTE* f = image.fixed;
  COH* coh = m_pObjs != nullptr ? m_pObjs->pCoh : nullptr;
  Keyboard* kb = m_pObjs != nullptr ? m_pObjs->pKeyboard : nullptr;
  OIA* oia = m_pObjs != nullptr ? m_pObjs->pOia : nullptr;
  DSPAPPC* dsp = m_pObjs != nullptr ? m_pObjs->pDspTransport : nullptr;
  m_bMasterModified = f[img::kMasterModified] ? 1 : 0;
  if (coh != nullptr) coh->SetAid(f[img::kAid]);
  if (dsp != nullptr) dsp->SetReadCommand(f[img::kReadCommand]);
  m_ucResequence = f[img::kResequence];
  if (kb != nullptr) {
    kb->SetCommandKeyMask(Le32(f + img::kCommandKeyMask));
    kb->SetRulerState(f[img::kRulerState]);
    kb->SetSysReq(f[img::kSysReq] ? 1 : 0);
    kb->SetErrorCode(Le16(f + img::kErrorCode));
    kb->SetHelpState(f[img::kHelpState]);
    bool locked = f[img::kLocked] == 1;
    kb->SetLocked(locked ? 1 : 0);
    if (locked)
      TRACE_DEBUG("SCREEN::RestoreScreen Lock Keyboard\r\n");
    else
      TRACE_DEBUG("SCREEN::RestoreScreen Unlock Keyboard\r\n");
  }
  if (oia != nullptr) {
    BYTE row = 0, column = 0;
    WORD now = oia->GetIndicators(&row, &column);
    // With 0x22 saved and no message waiting now, the result is 0x20. Row and column are the
    // present ones, as the cursor is placed only at the end.
    WORD mask = static_cast<WORD>((Le32(f + img::kIndicators) & ~kKeptIndicators) | (now & kKeptIndicators));
    oia->SetIndicators(mask, row, column);
  }
  // The geometry must change before the planes are filled, since the copies below use m_uCells. It
  // also comes before the cursors are set, because ApplyGeometry may reset them.
  if (m_uCells != image.uCells) {
    ApplyGeometry(image.ucSizeCode);
    FE_ScreenMode(image.ucSizeCode);
  }
  BYTE errorRow = f[img::kErrorRow];
  // The row is checked against the new number of rows; 0 or anything from the last row on means
  // the last row.
  m_ucErrorRow = (errorRow == 0 || errorRow >= m_uRows) ? LastRow() : errorRow;
  m_ucCursorState = f[img::kCursorState];
  m_dwCursor = Le32(f + img::kCursor);
  m_dwInsertCursor = Le32(f + img::kInsertCursor);
  if (coh != nullptr) {
    coh->SetInsertCursor(Le32(f + img::kCohInsertCursor));
    coh->ResetMoveCursor();
    coh->SetCC1(f[img::kCc1]);
    coh->SetCC2(f[img::kCc2]);
  }
  m_Fields.Clear();
  m_Fields.wCount = image.wFields;
  size_t tableBytes = static_cast<size_t>(image.wFields) * sizeof(WORD);
  WORD* tables[] = {m_Fields.wFfw, m_Fields.wFcw, m_Fields.wStart, m_Fields.wLength};
  // The image counts from 0 and the tables from 1, so the first word goes to entry 1.
  for (UINT t = 0; t < kFieldTableCount; ++t)
    for (UINT i = 0; i < image.wFields; ++i) tables[t][i + 1] = Le16(image.tables + t * tableBytes + 2 * i);
  memcpy(m_pHost, image.host, m_uCells);
  memcpy(m_pAttr, attr, m_uCells * sizeof(WORD));
  // Needs the new host plane and the new cell count, so it follows both.
  RebuildDisplay();
  // The save area belongs to the restored error row, so Reset brings that row back.
  m_ErrorSave.ucRow = ErrorRowOrLast();
  memcpy(m_ErrorSave.display, f + img::kErrorLineDisplay, img::kErrorLineWidth);
  memcpy(m_ErrorSave.host, f + img::kErrorLineHost, img::kErrorLineWidth);
  for (size_t i = 0; i < img::kErrorLineWidth; ++i) m_ErrorSave.attr[i] = Le16(f + img::kErrorLineAttr + 2 * i);
  FE_OiaChanged();
  FE_ScreenSize(0, m_uCells);
  BYTE row, column;
  AddressToRowCol(m_dwCursor, &row, &column);
  // Placing the cursor last lets MoveCursor find the current field in the restored table and pass
  // the position to the operator information area.
  SetCursorRowCol(row, column, 1);
  return scr::kRestoreApplied;
}

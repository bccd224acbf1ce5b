/*
 * Keeps the operator information block that the front end reads in place and tells its readers
 * when it changes. Single values go through SetByte, which stores a byte and reports only a real
 * change; names, whole masks and Reset write the block directly and report once at the end. Each
 * report marks the host notification first and then calls the front end. CopyOia builds the HLLAPI
 * image from the same block on request, so no second copy has to be kept in step.
 */
#include "oia.h"

#include <cstdio>
#include <cstring>

#include "../engine/callback.h"
#include "../engine/trace.h"
#include "plat/user.h"

namespace {

// Where the labels and status bytes of the HLLAPI image lie.
constexpr BYTE kImageFormat = '9';
constexpr size_t kImagePosition = 2;
constexpr size_t kImagePositionWidth = 6;
constexpr size_t kImageTextEnd = 80;  // blanks and labels before, binary status after
struct IMAGE_LABEL {
  size_t offset;
  char text[3];
};
// The text has room for its terminator, but CopyOia copies two characters, so the image holds
// none.
constexpr IMAGE_LABEL kImageLabels[] = {{18, "SA"}, {28, "MW"}, {37, "IM"}, {43, "DM"},
                                        {57, "II"}, {63, "KS"}, {69, "KB"}};
struct IMAGE_STATUS {
  size_t offset;
  BYTE indicator;
  BYTE bits;
};
// One indicator may drive several status bytes, as input inhibited does at 90 and 91.
constexpr IMAGE_STATUS kImageStatus[] = {
    {81, kOiaSystemAvailable, 0x14}, {82, kOiaDm, 0x04},           {83, kOiaOptionB, 0x04},
    {87, kOiaInsertMode, 0x80},      {90, kOiaInputInhibited, 0x04}, {91, kOiaInputInhibited, 0x20},
    {96, kOiaMessageWaiting, 0x01}};

}  // namespace

OIA::OIA() {
  TRACE_DEBUG("OIA::OIA( void )\r\n");
  memset(m_Ind.ucIndicator, 0, sizeof m_Ind.ucIndicator);
  m_Ind.ucRow = 1;
  m_Ind.ucColumn = 1;
  memset(m_Ind.szDevice, ' ', sizeof m_Ind.szDevice);
  memset(m_Ind.szSystem, ' ', sizeof m_Ind.szSystem);
}

OIA::~OIA() { TRACE_DEBUG("OIA::~OIA( void )\r\n"); }

void OIA::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("OIA::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  m_pObjs = objs;
  // The view gets the address of the member itself, so this object must outlive every use of the
  // view.
  if (params != nullptr && params->pView != nullptr) params->pView->pOia = &m_Ind;
}

void OIA::PostChange() { m_Notify.Changed(1); }

void OIA::Told() {
  PostChange();
  FE_OiaChanged();
}

// Only the low byte is kept and compared, so 256 is stored as 0. An equal value returns early,
// which spares the front end a repaint.
void OIA::SetByte(BYTE* slot, int value) {
  BYTE low = static_cast<BYTE>(value);
  if (*slot == low) return;
  *slot = low;
  Told();
}

void OIA::SetSystemAvailable(int value) {
  TRACE_DEBUG("OIA::SetSystemAvailable( %d )\r\n", value);
  SetByte(&m_Ind.ucIndicator[kOiaSystemAvailable], value);
}

void OIA::SetMessageWaiting(int value) {
  BYTE before = m_Ind.ucIndicator[kOiaMessageWaiting];
  SetByte(&m_Ind.ucIndicator[kOiaMessageWaiting], value);
  // Beeps on the change to 1 alone; setting 1 twice sounds once.
  if (before != 1 && m_Ind.ucIndicator[kOiaMessageWaiting] == 1) MessageBeep(MB_ICONEXCLAMATION);
}

void OIA::SetOptionB(int value) { SetByte(&m_Ind.ucIndicator[kOiaOptionB], value); }
void OIA::SetInsertMode(int value) { SetByte(&m_Ind.ucIndicator[kOiaInsertMode], value); }
void OIA::SetDmIndicator(int value) { SetByte(&m_Ind.ucIndicator[kOiaDm], value); }
void OIA::SetInputInhibited(int value) { SetByte(&m_Ind.ucIndicator[kOiaInputInhibited], value); }
void OIA::SetReservedIndicator(int value) { SetByte(&m_Ind.ucIndicator[kOiaReserved6], value); }
void OIA::SetOptionA(int value) { SetByte(&m_Ind.ucIndicator[kOiaOptionA], value); }
void OIA::SetKeysWaiting(int value) { SetByte(&m_Ind.ucIndicator[kOiaKeysWaiting], value); }
void OIA::SetCursorRow(BYTE row) { SetByte(&m_Ind.ucRow, row); }
void OIA::SetCursorColumn(BYTE column) { SetByte(&m_Ind.ucColumn, column); }

void OIA::SetDeviceName(const char* name) {
  if (name == nullptr) return;
  // Copies the full width without looking for a terminator, so a shorter name must come padded
  // with blanks.
  memcpy(m_Ind.szDevice, name, sizeof m_Ind.szDevice);
  Told();
}

void OIA::SetSystemName(const char* name) {
  if (name == nullptr) return;
  memcpy(m_Ind.szSystem, name, sizeof m_Ind.szSystem);
  Told();
}

// Any nonzero indicator gives a set bit: message waiting and input inhibited together give 0x22.
WORD OIA::GetIndicators(BYTE* row, BYTE* column) {
  WORD mask = 0;
  for (int i = 0; i < kOiaIndicators; ++i)
    if (m_Ind.ucIndicator[i] != 0) mask = static_cast<WORD>(mask | (1u << i));
  if (row != nullptr) *row = m_Ind.ucRow;
  if (column != nullptr) *column = m_Ind.ucColumn;
  FE_OiaChanged();
  return mask;
}

void OIA::SetIndicators(WORD mask, BYTE row, BYTE column) {
  // With nothing set and both positions kept the call is ignored, so it does not clear the
  // indicators; Reset does that.
  if (mask == 0 && row == kOiaKeepPosition && column == kOiaKeepPosition) return;
  // Writes the bytes directly, so restoring message waiting this way makes no beep.
  for (int i = 0; i < kOiaIndicators; ++i) m_Ind.ucIndicator[i] = (mask >> i) & 1;
  if (row != kOiaKeepPosition) m_Ind.ucRow = row;
  if (column != kOiaKeepPosition) m_Ind.ucColumn = column;
  Told();
}

void OIA::Reset() {
  memset(m_Ind.ucIndicator, 0, sizeof m_Ind.ucIndicator);
  m_Ind.ucRow = 1;
  m_Ind.ucColumn = 1;
  memset(m_Ind.szDevice, ' ', sizeof m_Ind.szDevice);
  memset(m_Ind.szSystem, ' ', sizeof m_Ind.szSystem);
  Told();
}

WORD OIA::CopyOia(BYTE* out) const {
  if (out == nullptr) return 0;
  memset(out, ' ', kImageTextEnd);
  memset(out + kImageTextEnd, 0, kOiaImageSize - kImageTextEnd);
  out[0] = kImageFormat;
  char position[16];
  // Row 5, column 7 gives "05- 07" and row 24, column 132 gives "24-132", both filling the six
  // places. A longer result is cut by the copy below.
  snprintf(position, sizeof position, "%2.2d-%3.2d", m_Ind.ucRow, m_Ind.ucColumn);
  size_t length = strlen(position);
  memcpy(out + kImagePosition, position, length < kImagePositionWidth ? length : kImagePositionWidth);
  for (const IMAGE_LABEL& label : kImageLabels) memcpy(out + label.offset, label.text, 2);
  // Indicators that are off leave the zero set above.
  for (const IMAGE_STATUS& status : kImageStatus)
    if (m_Ind.ucIndicator[status.indicator] != 0) out[status.offset] = status.bits;
  return 0;
}

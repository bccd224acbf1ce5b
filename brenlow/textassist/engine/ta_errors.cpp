// Operator errors: the keyboard locked and the code shown on the screen's last row, with the
// host's own message text when its table has one; Reset puts the row back.
#include <cstring>

#include "ta_edit.h"
#include "ta_repaint.h"
#include "ta_state.h"

namespace {

struct ERROR_TEXT {
  int code;
  char text[8];
  BYTE id;  // the code's decimal digits read as a hexadecimal byte
};

constexpr ERROR_TEXT kErrorTexts[] = {
    {11, " 0011 ", 0x11}, {70, " 0070 ", 0x70}, {71, " 0071 ", 0x71}, {72, " 0072 ", 0x72},
    {73, " 0073 ", 0x73}, {74, " 0074 ", 0x74}, {75, " 0075 ", 0x75}, {76, " 0076 ", 0x76},
    {77, " 0077 ", 0x77}, {78, " 0078 ", 0x78}, {99, " 0099 ", 0x99},
};
constexpr ERROR_TEXT kOtherError = {0, " 0000 ", 0x00};
constexpr DWORD kTextCells = 6;  // the fallback text's characters
constexpr DWORD kMessageAt = kTextCells + 1;

// The row's text attribute cells while the error is shown, beside its host bytes in the state.
TextCellAttributes g_SavedCells[ta::kMaxColumns];

const ERROR_TEXT& TextOf(int code) {
  for (const ERROR_TEXT& e : kErrorTexts)
    if (e.code == code) return e;
  return kOtherError;
}

// The host's message for the id: an entry whose second byte is 0, third the id, with text
// behind. Entries that would pass the slot end the walk.
bool FindMessage(BYTE id, const BYTE** text, DWORD* length) {
  const BYTE* table = TaHostTable(ta::kTableErrorMessages, TaSlotInUse());
  const DWORD size = kTaSlotSizes[ta::kTableErrorMessages];
  for (DWORD at = 0; at < size && table[at] != 0; at += table[at]) {
    DWORD entry = table[at];
    if (entry < 3 || entry > size - at) return false;
    if (entry > 3 && table[at + 1] == 0 && table[at + 2] == id) {
      *text = table + at + 3;
      *length = entry - 3;
      return true;
    }
  }
  return false;
}

}  // namespace

void TaOperatorError(int code) {
  TA_STATE& s = TaState();
  TaSetKeyboardLock(1);
  if (!TaPlanesReady()) {
    s.bOperatorError = 1;
    return;
  }
  const ERROR_TEXT& e = TextOf(code);
  const BYTE* message = nullptr;
  DWORD length = 0;
  bool hosted = FindMessage(e.id, &message, &length);

  int row = static_cast<int>(s.dwRows);
  DWORD start = TaRowStart(row), columns = s.dwColumns;
  BYTE* host = TaHostPlane();
  BYTE* display = TaDisplayPlane();
  TextCellAttributes* cells = TaTextAttrs();
  // A second error keeps the row saved by the first, so Reset still gives back the text.
  if (!s.bOperatorError) {
    memcpy(s.ucSavedErrorRow, host + start, columns);
    memcpy(g_SavedCells, cells + start, columns * sizeof(TextCellAttributes));
  }
  s.bOperatorError = 1;
  TaEmptyRow(row);
  cells[start].ucColour = 2;
  cells[start].ucOwn |= ta::kOwnColour;

  for (DWORD i = 0; i < kTextCells; ++i) {
    BYTE c = static_cast<BYTE>(e.text[i]);
    display[start + i] = c;
    if (!hosted) host[start + i] = s.ucDisplayToHost[c];
  }
  if (hosted) {
    // The message is cut at the row's end.
    if (length > columns - kMessageAt) length = columns - kMessageAt;
    for (DWORD i = 0; i < length; ++i) {
      host[start + kMessageAt + i] = message[i];
      display[start + kMessageAt + i] = s.ucHostToDisplay[message[i]];
    }
  }
  TaRepaintRange(start, columns);
}

void TaClearOperatorError() {
  TA_STATE& s = TaState();
  if (!s.bOperatorError) return;
  if (TaPlanesReady()) {
    int row = static_cast<int>(s.dwRows);
    DWORD start = TaRowStart(row), columns = s.dwColumns;
    TaEmptyRow(row);
    memcpy(TaHostPlane() + start, s.ucSavedErrorRow, columns);
    memcpy(TaTextAttrs() + start, g_SavedCells, columns * sizeof(TextCellAttributes));
    TaCopyToDisplayBuffer(start, columns);
    // Marks show as blanks; their values came back with the attribute cells.
    BYTE* display = TaDisplayPlane();
    for (DWORD cell = start; cell < start + columns; ++cell)
      if (s.ucSavedErrorRow[cell - start] >= 0x20 && s.ucSavedErrorRow[cell - start] <= 0x3F)
        display[cell] = ta::kBlank;
    TaRepaintRange(start, columns);
  }
  TaSetKeyboardLock(0);
  s.bOperatorError = 0;
}

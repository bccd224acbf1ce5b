// HLLAPI functions 0 to 99: connection, keys, waits, copies, searches, queries, host
// notification and the keystroke intercept.
#include <cstdio>
#include <cstring>

#include "../../engine/callback.h"
#include "../../engine/engine_state.h"
#include "../oia.h"
#include "../screen.h"
#include "hllapi.h"
#include "hllapi_codes.h"
#include "keyboard_link.h"

namespace {

// Stores the low byte first, whatever the alignment of out, and drops bits above 16: 3564 (0x0DEC)
// is written as EC 0D.
void PutWord(BYTE* out, UINT value) {
  out[0] = static_cast<BYTE>(value);
  out[1] = static_cast<BYTE>(value >> 8);
}

// The window-status record of a connect or disconnect.
void TellConnection(WORD status) {
  // The record starts as zeros, so only bytes 2 and 3 carry the status: 0x1088 goes out as 88 10.
  BYTE record[32] = {};
  PutWord(record + 2, status);
  FE_SetWindowStatus(record);
}

}  // namespace

// ---- connection and reservation ----

void HLLAPI::ConnectPresentationSpace() {
  // A second connect is turned away before anything is touched, so the letter of the first
  // connection stays in force.
  if (m_bConnected) {
    m_wPosition = hll::kInUse;
    return;
  }
  if (m_Params.ucConPhys) TellConnection(0x1088);
  // The letter is taken from the client's data as it stands. QuerySessions, QuerySessionStatus and
  // ConvertPositionRowCol work with it later.
  m_cLetter = static_cast<char>(m_pData[0]);
  m_bConnected = 1;
  m_wPosition = hll::kOk;
}

// Drops the connected flag and, under CONPHYS, tells the front end. The reservation, host
// notification and keystroke intercept are left as they are; ResetSystemState is what ends those.
void HLLAPI::DisconnectPresentationSpace() {
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
    return;
  }
  if (m_Params.ucConPhys) TellConnection(0x0500);
  m_bConnected = 0;
  m_wPosition = hll::kOk;
}

// A locked keyboard cannot be reserved: the client gets kInhibited and the reserved flag keeps its
// old value.
void HLLAPI::Reserve() {
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
  } else if (hllkb::IsLocked(m_pKeyboard)) {
    m_wPosition = hll::kInhibited;
  } else {
    hllkb::SetReserved(m_pKeyboard, 1);
    m_wPosition = hll::kOk;
  }
}

// The flag is simply set to 0, so a release without an earlier Reserve also answers kOk.
void HLLAPI::Release() {
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
    return;
  }
  hllkb::SetReserved(m_pKeyboard, 0);
  m_wPosition = hll::kOk;
}

// Ends what the client may have started: request 3 stops both host notifications and the keystroke
// intercept, and the close intercept gets kStop. The answers of these stops are dropped, so
// stopping something that was not started is no error. The session ends up disconnected, with the
// parameters reset by ResetParams.
WORD HLLAPI::ResetSystemState() {
  if (m_pScreen != nullptr) m_pScreen->SetHostNotify(3, 0, nullptr, 0, 0);
  if (m_pOia != nullptr) m_pOia->HostNotify(3, 0, nullptr, 0, 0);
  if (m_pKeyboard != nullptr) {
    hllkb::Intercept(m_pKeyboard, 3, 0, nullptr, nullptr, 0, 0);
    hllkb::SetReserved(m_pKeyboard, 0);
  }
  if (m_pIntercept != nullptr) m_pIntercept->Control(hllci::kStop, nullptr, 0, 0);
  m_bConnected = 0;
  ResetParams();
  return hll::kOk;
}

void HLLAPI::ResetSystem() { m_wPosition = ResetSystemState(); }

// ---- waits ----

void HLLAPI::Wait() {
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
    return;
  }
  switch (m_Params.ucWaitMode) {
    case hll::kTwait: {
      // TWAIT polls right here without dispatching window messages. The abort test comes first, so
      // an abort wins even when the keyboard has just been unlocked.
      DWORD start = GetTickCount();
      for (;;) {
        if (Aborted()) {
          m_wPosition = hll::kNoSession;
          return;
        }
        if (!hllkb::IsLocked(m_pKeyboard)) {
          m_wPosition = hll::kOk;
          return;
        }
        // The unsigned difference survives the wrap of the tick counter: a start of 0xFFFFFFF0 and
        // a reading of 0x10 give 32 ms.
        if (GetTickCount() - start >= m_dwWaitLimit) {
          m_wPosition = hll::kBusy;
          return;
        }
        Sleep(2);
      }
    }
    case hll::kLwait:
      // The flag makes a nested GetKey answer kInUse. The start tick has to be set before
      // BlockingLoop, which measures its elapsed time from it.
      m_bBlocking = 1;
      m_dwWaitStart = GetTickCount();
      m_wPosition = BlockingLoop(kBlockWait);
      m_bBlocking = 0;
      return;
    default:
      // Any other mode, NWAIT among them, reports the present state at once.
      m_wPosition = WaitStatus();
      return;
  }
}

// Needs no connection. The duration is m_wLength in units of kPauseUnitMs, which BlockingLoop
// reads itself; with IPAUSE a host event can end the pause early.
void HLLAPI::Pause() {
  m_bBlocking = 1;
  m_dwWaitStart = GetTickCount();
  m_wPosition = BlockingLoop(kBlockPause);
  m_bBlocking = 0;
}

// ---- copies and searches ----

void HLLAPI::CopyPresentationSpace() {
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
    return;
  }
  WORD options = CopyOptions();
  // m_wLength counts cells, and with EAB each cell takes two bytes: 1920 cells need room for 3840.
  // The product is kept in 32 bits, as twice a large WORD would not fit in one.
  DWORD bytes = static_cast<DWORD>(m_wLength) * (options & hll::kCopyEab ? 2 : 1);
  if (!Fits(bytes)) {
    m_wPosition = hll::kParameterError;
    return;
  }
  // The screen gets a local copy through the pointer, so the client's m_wLength goes back
  // unchanged.
  WORD length = m_wLength;
  m_pScreen->CopyPresentationSpaceToString(m_pData, 0, &length, options);
  // The client is told the keyboard state after the copy; the screen's own result is not used.
  m_wPosition = WaitStatus();
}

void HLLAPI::CopyPresentationSpaceToString() {
  WORD options = CopyOptions();
  DWORD perCell = options & hll::kCopyEab ? 2 : 1;
  DWORD size = PsSize() * perCell;
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
  } else if (m_wLength < 1 || !Fits(m_wLength * perCell)) {
    m_wPosition = hll::kParameterError;
  } else if (m_wPosition < 1 || static_cast<DWORD>(m_wLength) + m_wPosition > size + 1) {
    // The last cell copied must lie inside the space. With one byte a cell and 1920 cells,
    // position 1911 and length 10 add up to 1921 and pass, while position 1912 is refused.
    m_wPosition = hll::kBadPosition;
  } else {
    WORD length = m_wLength;
    // Clients count positions from 1 and the screen counts cells from 0, hence the subtraction
    // here and in the functions below.
    m_pScreen->CopyPresentationSpaceToString(m_pData, m_wPosition - 1U, &length, options);
    m_wPosition = WaitStatus();
  }
}

// The end mark is looked for before the connection is tested, so a string without its mark is a
// parameter error even when disconnected. On success m_wLength holds the string's length in both
// the STRLEN and the STREOT mode.
bool HLLAPI::StringReady() {
  if (!StringLength()) {
    m_wPosition = hll::kParameterError;
    return false;
  }
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
    return false;
  }
  return true;
}

// Functions 6 and 30: the search over the whole presentation space, forward from the first
// cell or the position, backward from the last cell or the position. Function 30 needs the
// position whatever the search mode.
void HLLAPI::Search(bool positionAlways) {
  if (!StringReady()) return;
  int size = static_cast<int>(PsSize());
  if ((positionAlways || m_Params.ucSrchFrom) && (m_wPosition < 1 || m_wPosition > size)) {
    m_wPosition = hll::kBadPosition;
    return;
  }
  if (m_wLength < 1 || !Fits(m_wLength)) {
    m_wPosition = hll::kParameterError;
    m_wLength = 0;
    return;
  }
  bool back = m_Params.ucSrchBkwd != 0;
  // With 1920 cells, SRCHFROM at position 81 starts at cell 80 and runs to 1919, or down to 0 with
  // SRCHBKWD. Under SRCHALL the start is cell 0 or, backward, cell 1919, even if function 30 had
  // its position checked.
  int from = m_Params.ucSrchFrom ? m_wPosition - 1 : (back ? size - 1 : 0);
  WORD found = 0;
  WORD rc = m_pScreen->SearchPresentationSpace(m_pData, m_wLength, from, back ? 0 : size - 1,
                                               back ? hll::kSearchBackward : 0, &found);
  m_wPosition = rc;
  // m_wLength carries the found position out, counted from 1, so a match in the first cell gives 1
  // and 0 is left to mean no match.
  m_wLength = rc == hll::kOk ? static_cast<WORD>(found + 1) : 0;
}

void HLLAPI::SearchPresentationSpace() { Search(false); }

void HLLAPI::SearchField() { Search(true); }

void HLLAPI::QueryCursorLocation() {
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
    m_wLength = 0;
    return;
  }
  m_wLength = static_cast<WORD>(m_pScreen->GetCursorForHllapi() + 1);
  m_wPosition = hll::kOk;
}

void HLLAPI::CopyOia() {
  // Both the stated length and the real data area must hold a whole image, because CopyOia is
  // given no size to stop at.
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
  } else if (m_wLength < kOiaImageSize || !Fits(kOiaImageSize)) {
    m_wPosition = hll::kParameterError;
  } else {
    m_pOia->CopyOia(m_pData);
    m_wPosition = WaitStatus();
  }
}

void HLLAPI::QueryFieldAttribute() {
  // Cleared first, so that the error exits hand back 0 instead of the length the client sent.
  m_wLength = 0;
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
    return;
  }
  if (m_wPosition < 1 || m_wPosition > PsSize()) {
    m_wPosition = hll::kBadPosition;
    return;
  }
  BYTE attribute = 0;
  m_pScreen->HllapiFieldAttribute(&attribute, m_wPosition - 1U);
  m_wLength = attribute;
  m_wPosition = hll::kOk;
}

// The text is written straight to the screen rather than typed key by key, as CopyStringToField
// does. A string longer than the whole space counts as a bad position here, where
// CopyStringToField calls it a parameter error.
void HLLAPI::CopyStringToPresentationSpace() {
  if (!StringReady()) return;
  UINT size = PsSize();
  if (m_wLength == 0 || !Fits(m_wLength)) {
    m_wPosition = hll::kParameterError;
  } else if (m_wPosition == 0 || m_wPosition > size || m_wLength > size) {
    m_wPosition = hll::kBadPosition;
  } else if (m_pScreen->FieldStartOf(m_wPosition - 1U) == 0) {
    // A 0 from FieldStartOf is answered as inhibited here, while CopyStringToField answers it as a
    // bad position.
    m_wPosition = hll::kInhibited;
  } else {
    // The old reservation is kept and put back afterwards, so a client that called Reserve still
    // holds the keyboard and one that did not is not left holding it.
    WORD reserved = hllkb::IsReserved(m_pKeyboard);
    hllkb::SetReserved(m_pKeyboard, 1);
    WORD length = m_wLength;
    WORD rc = m_pScreen->CopyStringToPresentationSpace(m_pData, m_wPosition - 1U, &length, 0);
    hllkb::SetReserved(m_pKeyboard, reserved);
    // The client gets back the count the screen left in length, not the one it sent.
    m_wLength = length;
    m_wPosition = rc;
  }
}

void HLLAPI::CopyStringToField() {
  if (!StringReady()) return;
  UINT size = PsSize();
  if (m_wPosition < 1 || m_wPosition > size) {
    m_wPosition = hll::kBadPosition;
    return;
  }
  if (m_wLength < 1 || m_wLength > size || !Fits(m_wLength)) {
    m_wPosition = hll::kParameterError;
    return;
  }
  // This function enters its text through TypeChar, so a locked keyboard is refused before the
  // cursor is moved.
  if (hllkb::IsLocked(m_pKeyboard)) {
    m_wPosition = hll::kInhibited;
    return;
  }
  WORD reserved = hllkb::IsReserved(m_pKeyboard);
  hllkb::SetReserved(m_pKeyboard, 1);
  WORD rc = hll::kOk;
  // Typing begins at the start of the field that contains the position, not at the position
  // itself. The length query below is given start - 1 and the cursor start: for 81 these are 80
  // and 81.
  DWORD start = m_pScreen->FieldStartOf(m_wPosition - 1U);
  WORD fieldLength = 0;
  if (start == 0) {
    rc = hll::kBadPosition;
  } else {
    rc = m_pScreen->FindFieldPosition(hll::kFindLength, start - 1, hll::kThis, hll::kAnyProtection, &fieldLength);
  }
  if (start != 0 && rc == hll::kOk) {
    UINT n = m_wLength;
    // Text that is too long is cut to the field: 15 characters for a field of 10 type the first 10
    // and answer kTruncated. A refused key during the loop replaces that code with kInhibited.
    if (n > fieldLength) {
      n = fieldLength;
      rc = hll::kTruncated;
    }
    m_pScreen->SetCursor(start, 0);
    for (UINT i = 0; i < n; ++i)
      if (hllkb::TypeChar(m_pKeyboard, m_pData[i]) != 0) {
        rc = hll::kInhibited;
        break;
      }
    // The answer is the length of the field, not the number of characters typed.
    m_wLength = fieldLength;
  }
  hllkb::SetReserved(m_pKeyboard, reserved);
  m_wPosition = rc;
}

void HLLAPI::CopyFieldToString() {
  UINT cells = m_pScreen->GetCellCount();
  WORD options = CopyOptions();
  DWORD perCell = options & hll::kCopyEab ? 2 : 1;
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
  } else if (m_wPosition < 1 || m_wPosition > cells) {
    m_wPosition = hll::kBadPosition;
  } else if (m_wLength < 1 || m_wLength > cells || !Fits(m_wLength * perCell)) {
    m_wPosition = hll::kParameterError;
  } else {
    // On entry m_wLength counts cells, on return bytes: 10 cells copied with EAB come back as 20.
    // The multiplication is made whatever code the copy returns.
    WORD length = m_wLength;
    m_wPosition = m_pScreen->CopyFieldToString(m_pData, m_wPosition - 1U, &length, options | hll::kCopyField);
    m_wLength = static_cast<WORD>(length * perCell);
  }
}

// Turns two option letters into a direction and a protection filter. P and N combine with P, U or
// a blank; T and a blank go only with a blank and both mean the present field. So NU gives kNext
// with kUnprotected, TU is refused, and a refusal leaves both outputs untouched.
bool HLLAPI::FieldOption(int* direction, int* protection) {
  BYTE d = m_pData[0], p = m_pData[1];
  bool ok = ((d == 'P' || d == 'N') && (p == 'P' || p == 'U' || p == ' ')) || (d == ' ' && p == ' ') ||
            (d == 'T' && p == ' ');
  if (!ok) return false;
  *direction = d == 'P' ? hll::kPrevious : d == 'N' ? hll::kNext : hll::kThis;
  *protection = p == 'P' ? hll::kProtected : p == 'U' ? hll::kUnprotected : hll::kAnyProtection;
  return true;
}

// The checks of functions 31 and 32: false with the return code set.
bool HLLAPI::FieldRequest(int* direction, int* protection) {
  // The option letters are read last, so a request that is wrong in both position and option
  // reports kBadPosition.
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
  } else if (m_wPosition < 1 || m_wPosition > PsSize()) {
    m_wPosition = hll::kBadPosition;
  } else if (!FieldOption(direction, protection)) {
    m_wPosition = hll::kParameterError;
  } else {
    return true;
  }
  return false;
}

void HLLAPI::FindFieldPosition() {
  int direction = 0, protection = 0;
  if (!FieldRequest(&direction, &protection)) return;
  WORD position = 0;
  m_wPosition = m_pScreen->FindFieldPosition(hll::kFindPosition, m_wPosition - 1U, direction, protection, &position);
  m_wLength = position;
}

void HLLAPI::FindFieldLength() {
  int direction = 0, protection = 0;
  if (!FieldRequest(&direction, &protection)) return;
  // Two steps: find where the wanted field starts, then measure the field at that place with
  // kThis. A start of 81 is measured from cell 80. If the first step fails, length stays 0 and its
  // code is the answer.
  WORD position = 0, length = 0;
  WORD rc = m_pScreen->FindFieldPosition(hll::kFindPosition, m_wPosition - 1U, direction, protection, &position);
  if (rc == hll::kOk)
    rc = m_pScreen->FindFieldPosition(hll::kFindLength, position - 1U, hll::kThis, hll::kAnyProtection, &length);
  m_wPosition = rc;
  m_wLength = length;
}

void HLLAPI::SetCursor() {
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
  } else if (m_wPosition < 1 || m_wPosition > PsSize()) {
    m_wPosition = hll::kBadPosition;
  } else if (WaitStatus() == hll::kBusy) {
    // Only the busy state holds the cursor back; an inhibited keyboard does not stop the move.
    m_wPosition = hll::kBusy;
  } else {
    m_pScreen->HllapiSetCursor(m_wPosition - 1U);
    m_wPosition = hll::kOk;
  }
}

// ---- queries ----

void HLLAPI::QuerySessions() {
  // Twelve bytes are needed because the size is written into bytes 10 and 11. No connection is
  // required.
  if (m_wLength < 12) {
    m_wLength = 1;
    m_wPosition = hll::kParameterError;
    return;
  }
  UINT size = ConfiguredOrCurrentSize();
  m_pData[0] = static_cast<BYTE>(m_cLetter);
  m_pData[9] = 'H';
  // Only two sizes are reported: 3564 and 3696 both give 3564, and every other size, 2000 for
  // instance, gives 1920.
  PutWord(m_pData + 10, size == 3564 || size == 3696 ? 3564 : 1920);
  m_wLength = 12;
  m_wPosition = hll::kOk;
}

void HLLAPI::QuerySystem() {
  memset(m_pData, ' ', 35);
  // The 28 bytes are the 27 characters and their closing zero, so byte 27 is 0 and bytes 28 to 34
  // keep the blanks.
  memcpy(m_pData, "110020195   UE1.10 00000000", 28);
  m_wPosition = hll::kOk;
}

void HLLAPI::QuerySessionStatus() {
  // Byte 17 is the last one written, so at least 18 are required.
  if (m_wLength <= 17) {
    m_wPosition = hll::kParameterError;
    return;
  }
  // A blank or zero name stands for the connected session and is replaced by its letter; a name
  // that is given needs no connection.
  if (m_pData[0] == ' ' || m_pData[0] == 0) {
    if (!m_bConnected) {
      m_wPosition = hll::kNotConnected;
      return;
    }
    m_pData[0] = static_cast<BYTE>(m_cLetter);
  }
  UINT size = ConfiguredOrCurrentSize();
  bool wide = size == 3564 || size == 3696;
  int codePage = 0;
  // Reads up to three leading digits and stops at the first other character: 037 gives 37, an
  // empty code page gives 0.
  for (int i = 0; i < 3 && m_szHostCodePage[i] >= '0' && m_szHostCodePage[i] <= '9'; ++i)
    codePage = codePage * 10 + (m_szHostCodePage[i] - '0');
  m_pData[9] = 'F';
  m_pData[10] = 0;
  PutWord(m_pData + 11, wide ? 27 : 24);
  PutWord(m_pData + 13, wide ? 132 : 80);
  PutWord(m_pData + 15, static_cast<UINT>(codePage));
  m_pData[17] = 0;
  m_wPosition = hll::kOk;
}

// ---- host notification ----

void HLLAPI::StartHostNotification() {
  m_wPosition = hll::kOk;
  if (!ShortNameA()) return;
  BYTE which = m_pData[1];
  if (which != 'P' && which != 'O' && which != 'B') {
    m_wPosition = hll::kParameterError;
    return;
  }
  // Types 1 and 2 add up to 3 for both. The screen is started for P and B, the OIA for O and B,
  // and with B each of them is given type 3.
  WORD type = which == 'P' ? 2 : which == 'O' ? 1 : 3;
  if (which != 'O') m_pScreen->SetHostNotify(1, type, nullptr, 0, 0);
  if (which != 'P') m_pOia->HostNotify(1, type, nullptr, 0, 0);
  m_wPosition = hll::kOk;
}

void HLLAPI::QueryHostUpdate() {
  if (!ShortNameA()) return;
  // Both sources are asked before anything is decided. One that was not started does not hide the
  // other's answer, and two started ones have their codes ORed together.
  WORD a = m_pScreen->SetHostNotify(2, 0, nullptr, 0, 0);
  WORD b = m_pOia->HostNotify(2, 0, nullptr, 0, 0);
  if (a == hll::kNoPriorStart && b == hll::kNoPriorStart)
    m_wPosition = hll::kNoPriorStart;
  else if (a == hll::kNoPriorStart)
    m_wPosition = b;
  else if (b == hll::kNoPriorStart)
    m_wPosition = a;
  else
    m_wPosition = static_cast<WORD>(a | b);
}

void HLLAPI::StopHostNotification() {
  if (!ShortNameA()) return;
  // Both stops run before the results are compared, so neither source stays active. One of them
  // having been started is enough for kOk.
  WORD a = m_pScreen->SetHostNotify(3, 0, nullptr, 0, 0);
  WORD b = m_pOia->HostNotify(3, 0, nullptr, 0, 0);
  m_wPosition = a == hll::kNoPriorStart && b == hll::kNoPriorStart ? hll::kNoPriorStart : hll::kOk;
}

// ---- keystroke intercept ----

void HLLAPI::StartKeystrokeIntercept() {
  if (!ShortNameA()) return;
  BYTE option = m_pData[1];
  if (option != 'D' && option != 'L') {
    m_wPosition = hll::kParameterError;
  } else if (WaitStatus() == hll::kBusy) {
    m_wPosition = hll::kBusy;
  } else {
    // D is passed on as 1 and L as 2. The answer is kOk whatever Intercept returns.
    hllkb::Intercept(m_pKeyboard, 1, option == 'D' ? 1 : 2, nullptr, nullptr, 0, 0);
    m_wPosition = hll::kOk;
  }
}

void HLLAPI::GetKey() {
  if (!ShortNameA()) return;
  // NWAIT takes a single look at the queue, and the data area is filled only when a key was there.
  // The other modes wait in BlockingLoop, which sets no time limit on a key.
  if (m_Params.ucWaitMode == hll::kNwait) {
    DWORD key = 0;
    m_wPosition = hllkb::Intercept(m_pKeyboard, 2, 0, &key, nullptr, 0, 0);
    if (m_wPosition == hll::kOk) FormatKey(key);
    return;
  }
  // BlockingLoop dispatches window messages, and a critical section lets its own thread in again,
  // so a second call can arrive during a wait. It is refused here, before it would overwrite the
  // start tick and clear the flag.
  if (m_bBlocking.load()) {
    m_wPosition = hll::kInUse;
    return;
  }
  m_bBlocking = 1;
  m_dwWaitStart = GetTickCount();
  m_wPosition = BlockingLoop(kBlockGetKey);
  m_bBlocking = 0;
}

// A is merely acknowledged and R sounds a beep; the keyboard is told nothing in either case.
void HLLAPI::PostInterceptStatus() {
  if (!ShortNameA()) return;
  BYTE status = m_pData[1];
  if (status == 'A') {
    m_wPosition = hll::kOk;
  } else if (status == 'R') {
    MessageBeep(MB_OK);
    m_wPosition = hll::kOk;
  } else {
    m_wPosition = hll::kParameterError;
  }
}

void HLLAPI::StopKeystrokeIntercept() { m_wPosition = hllkb::Intercept(m_pKeyboard, 3, 0, nullptr, nullptr, 0, 0); }

// ---- conversion and the OEM function ----

void HLLAPI::ConvertPositionRowCol() {
  // No connection is needed, only the recorded letter. The converted value goes back in
  // m_wPosition, where other functions put their return code, so errors have codes of their own
  // here.
  if (m_pData[0] != static_cast<BYTE>(m_cLetter)) {
    m_wPosition = hll::kConvertWrongName;
    return;
  }
  UINT size = PsSize();
  // Sizes not listed below, 1920 among them, count as 24 rows of 80.
  UINT rows = 24, columns = 80;
  if (size == 2000) rows = 25;
  if (size == 3564) rows = 27, columns = 132;
  if (size == 3696) rows = 28, columns = 132;
  BYTE option = m_pData[1];
  if (option == 'R') {
    if (m_wLength >= 1 && m_wLength <= rows && m_wPosition >= 1 && m_wPosition <= columns) {
      // Row in m_wLength, column in m_wPosition: row 2, column 5 on 80 columns gives 80 + 5 = 85.
      m_wPosition = static_cast<WORD>((m_wLength - 1) * columns + m_wPosition);
    } else {
      m_wLength = 0;
      m_wPosition = 0;
    }
  } else if (option == 'P') {
    if (m_wPosition >= 1 && m_wPosition <= size) {
      // The row has to be worked out before m_wPosition is overwritten by the column. Position 85
      // gives row 2, column 5; position 160 gives row 2 and remainder 0, which stands for column
      // 80.
      m_wLength = static_cast<WORD>((m_wPosition - 1) / columns + 1);
      UINT column = m_wPosition % columns;
      m_wPosition = static_cast<WORD>(column == 0 ? columns : column);
    } else {
      m_wPosition = 0;
    }
  } else {
    m_wPosition = hll::kConvertWrongOption;
  }
}

void HLLAPI::oemfunction() {
  // The second data byte picks the operation. process() lets function 0 through with no session
  // attached, so nothing here may touch the screen, OIA or keyboard pointers.
  switch (m_pData[1]) {
    case 1:
    case 2:
      m_wPosition = hll::kOk;
      break;
    case 3:
      FE_PostOemNotify();
      m_wPosition = hll::kOk;
      break;
    case 4:
      FE_OemNotify();
      m_wPosition = hll::kOk;
      break;
    case 200: {
      char name[hll::kScratchSize] = {};
      // The name starts at byte 2 and may lack a closing zero, so the scan stops at the end of the
      // data or one short of the zeroed buffer, which keeps the copy terminated. A capacity of 2
      // or less gives no room instead of wrapping round.
      DWORD room = m_dwCapacity > 2 ? m_dwCapacity - 2 : 0;
      size_t n = strnlen(reinterpret_cast<const char*>(m_pData + 2), room < sizeof name - 1 ? room : sizeof name - 1);
      memcpy(name, m_pData + 2, n);
      m_wPosition = FEAPI::IsInstanceName(name) ? hll::kOk : hll::kNotConnected;
      break;
    }
    default:
      m_wPosition = hll::kUnsupported;
      break;
  }
}

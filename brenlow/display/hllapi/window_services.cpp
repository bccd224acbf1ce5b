// HLLAPI window services (101 to 105) and the Windows functions (501 to 512): the session
// window through the front end, asynchronous starts whose results are posted to the client's
// window, cancelling them, and the blocking-call management.
#include <cstring>

#include "../../engine/callback.h"
#include "../oia.h"
#include "../screen.h"
#include "hllapi.h"
#include "hllapi_codes.h"
#include "keyboard_link.h"

namespace {

// The window record the front end fills: fourteen 16-bit words.
struct WINDOW_RECORD {
  WORD w[14];
};
// The front end fills the record through a plain pointer, so its size has to stay at 28 bytes.
static_assert(sizeof(WINDOW_RECORD) == 28);

// Stores the low byte first, one byte at a time, because the callers also write at odd offsets
// such as m_pData + 3.
void PutWord(BYTE* out, WORD value) {
  out[0] = static_cast<BYTE>(value);
  out[1] = static_cast<BYTE>(value >> 8);
}

// Leaves one byte of the 64-byte name buffer for the terminator.
constexpr size_t kWindowNameMax = 63;

}  // namespace

// A blank or a zero byte means the connected session; anything else must equal this session's
// letter. On failure m_wPosition already holds the answer, so callers just return.
bool HLLAPI::ShortNameB() {
  BYTE name = m_pData[0];
  if (name == ' ' || name == 0) {
    if (!m_bConnected) {
      m_wPosition = hll::kNotConnected;
      return false;
    }
    return true;
  }
  if (name != static_cast<BYTE>(m_cLetter)) {
    m_wPosition = hll::kNotConnected;
    return false;
  }
  return true;
}

// Checks the window services connection, which is separate from m_bConnected, and does not look at
// the name in m_pData[0].
bool HLLAPI::ShortNameC() {
  if (!m_bWindowServices) {
    m_wPosition = hll::kNotConnected;
    return false;
  }
  return true;
}

// ---- window services ----

void HLLAPI::ConnectWindowServices() {
  // Connecting again succeeds too and replaces the stored letter.
  m_bWindowServices = 1;
  m_dwWindowServicesLetter = m_pData[0];
  m_wPosition = hll::kOk;
}

void HLLAPI::DisconnectWindowServices() {
  if (!m_bWindowServices) {
    m_wPosition = hll::kNotConnected;
    return;
  }
  m_bWindowServices = 0;
  m_dwWindowServicesLetter = 0;
  m_wPosition = hll::kOk;
}

void HLLAPI::QueryWindowCoordinates() {
  if (!ShortNameC()) return;
  // Zeroed first, so words the front end does not fill are returned as 0.
  WINDOW_RECORD r = {};
  FE_QueryWindow(&r);
  // Words 3 and 4 are extents, added to the position in words 1 and 2. With 10, 20, 300, 200 the
  // values are 10, 220, 310, 20.
  const WORD values[4] = {r.w[1], static_cast<WORD>(r.w[2] + r.w[4]), static_cast<WORD>(r.w[1] + r.w[3]), r.w[2]};
  for (int i = 0; i < 4; ++i) {
    // The groups start at offsets 1, 5, 9 and 13, so the reply ends at offset 16 and leaves the
    // name byte alone.
    BYTE* group = m_pData + 1 + 4 * i;
    group[0] = group[1] = 0;
    PutWord(group + 2, values[i]);
  }
  m_wPosition = hll::kOk;
}

void HLLAPI::WindowStatus() {
  if (!ShortNameC()) return;
  m_wPosition = hll::kOk;
  WINDOW_RECORD r = {};
  switch (m_pData[1]) {
    case 1:
      // The front end gets the whole data area, name and option bytes included, and not a
      // converted record.
      FE_SetWindowStatus(m_pData);
      break;
    case 2:
      FE_QueryWindow(&r);
      // Words 0 to 4 go to offsets 2, 4, 6, 8 and 10.
      for (int i = 0; i <= 4; ++i) PutWord(m_pData + 2 + 2 * i, r.w[i]);
      break;
    case 3:
      FE_QueryWindow(&r);
      PutWord(m_pData + 2, r.w[0]);
      // Words 5 to 10 follow word 0 directly, at offsets 4 to 14; words 1 to 4 are left out of
      // this reply.
      for (int i = 5; i <= 10; ++i) PutWord(m_pData + 4 + 2 * (i - 5), r.w[i]);
      break;
    default:
      m_wPosition = hll::kNotConnected;
      break;
  }
}

void HLLAPI::ChangeWindowName() {
  if (!ShortNameC()) return;
  m_wPosition = hll::kOk;
  if (m_pData[1] == 1) {
    // Checked before the copy, because the buffer holds 63 characters and the terminator. The
    // length does not count the two bytes before the name.
    if (m_wLength > kWindowNameMax) {
      m_wPosition = hll::kParameterError;
      return;
    }
    // The zero fill ends the name, as the client's text need not carry a terminator; length 0
    // gives an empty name.
    char name[kWindowNameMax + 1] = {};
    memcpy(name, m_pData + 2, m_wLength);
    FE_SetWindowName(name);
  } else if (m_pData[1] == 2) {
    FE_ResetWindowName();
  } else {
    m_wPosition = hll::kParameterError;
  }
}

// ---- asynchronous starts ----

void HLLAPI::AsyncWait() {
  // m_lExtra brings the window handle in and takes the task identifier out. It is read first and
  // then cleared, so each refusal below returns 0 as the task.
  m_hClientWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(m_lExtra));
  m_lExtra = 0;
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
    return;
  }
  // Without waiting, the status is the whole answer: no thread starts, no notice follows and the
  // task stays 0.
  if (m_Params.ucWaitMode == hll::kNwait) {
    m_wPosition = WaitStatus();
    return;
  }
  if (m_bWaitRunning.load()) {
    m_wPosition = hll::kInUse;
    return;
  }
  // The start time and the task are stored before the thread starts, so the thread cannot run
  // ahead of them.
  m_dwWaitStart = GetTickCount();
  m_wWaitTask = Task(hll::kTaskWait);
  m_bBlocking = 0;
  m_wPosition = StartAsyncWaitThread();
  // The client gets an identifier only when the thread has started, so it holds none for a wait
  // that does not exist.
  if (m_wPosition == hll::kOk) m_lExtra = m_wWaitTask;
}

void HLLAPI::AsyncStartHostNotification() {
  m_hClientWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(m_lExtra));
  m_lExtra = 0;
  if (!ShortNameB()) return;
  BYTE which = m_pData[6];
  if (which != 'P' && which != 'O' && which != 'B') {
    m_wPosition = hll::kParameterError;
    return;
  }
  // The same identifier goes to either source, so for B the client sees one task whichever kind of
  // change posts the notice.
  WORD task = Task(hll::kTaskHostNotify);
  WORD rc = hll::kOk;
  if (which == 'O') rc = m_pOia->HostNotify(1, 1, m_hClientWindow, m_uAsyncMessage, task);
  if (which == 'P') rc = m_pScreen->SetHostNotify(1, 2, m_hClientWindow, m_uAsyncMessage, task);
  if (which == 'B') {
    m_pOia->HostNotify(1, 3, m_hClientWindow, m_uAsyncMessage, task);
    rc = m_pScreen->SetHostNotify(1, 3, m_hClientWindow, m_uAsyncMessage, task);
  }
  // A refused start is reported to the client as kInUse, and the task stays 0.
  if (rc == hll::kNoPriorStart) {
    m_wPosition = hll::kInUse;
    return;
  }
  m_wPosition = hll::kOk;
  m_lExtra = task;
}

void HLLAPI::AsyncStartCloseIntercept() {
  m_hClientWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(m_lExtra));
  m_lExtra = 0;
  if (!ShortNameB()) return;
  WORD task = Task(hll::kTaskCloseIntercept);
  // Without an intercept object the start takes the same path as a refused one and ends as kInUse.
  WORD rc = m_pIntercept != nullptr
                ? m_pIntercept->Control(hllci::kStart, m_hClientWindow, static_cast<WORD>(m_uAsyncMessage), task)
                : hll::kNoPriorStart;
  if (rc == hll::kNoPriorStart) {
    m_wPosition = hll::kInUse;
    return;
  }
  m_wPosition = hll::kOk;
  m_lExtra = task;
}

// The name, the option and the busy state are checked in that order before the keyboard link is
// called, so a refusal leaves no intercept started. D is passed on as 1 and L as 2.
void HLLAPI::AsyncStartKeystrokeIntercept() {
  m_hClientWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(m_lExtra));
  m_lExtra = 0;
  if (!ShortNameB()) return;
  BYTE option = m_pData[1];
  if (option != 'D' && option != 'L') {
    m_wPosition = hll::kParameterError;
    return;
  }
  if (WaitStatus() == hll::kBusy) {
    m_wPosition = hll::kBusy;
    return;
  }
  WORD task = Task(hll::kTaskKeyIntercept);
  WORD rc = hllkb::Intercept(m_pKeyboard, 1, option == 'D' ? 1 : 2, nullptr, m_hClientWindow,
                             static_cast<WORD>(m_uAsyncMessage), task);
  if (rc == hll::kNoPriorStart) {
    m_wPosition = hll::kInUse;
    return;
  }
  m_wPosition = hll::kOk;
  m_lExtra = task;
}

void HLLAPI::AsyncResetSystem() {
  m_wPosition = ResetSystemState();
  m_lExtra = 0;
}

// ---- cancel and blocking management ----

void HLLAPI::CancelAsyncRequest() {
  // The identifier is taken apart again: 0x6104 is letter 'a' and function 4. A letter of another
  // session fails before anything is stopped.
  DWORD task = static_cast<DWORD>(m_lExtra);
  if (static_cast<BYTE>(task >> 8) != static_cast<BYTE>(m_cLetter)) {
    m_lExtra = hll::kAsyncFailed;
    return;
  }
  switch (task & 0xFF) {
    case hll::kTaskWait:
      // Stopping reports whether a wait was running, so a second cancel of the same task fails.
      m_lExtra = StopAsyncWaitThread() ? 0 : hll::kAsyncFailed;
      break;
    case hll::kTaskHostNotify:
      // Both sources are stopped, since the identifier does not tell whether P, O or B was
      // started. Their answers are ignored, so this cancel gives 0 even when nothing was started.
      m_pScreen->SetHostNotify(3, 0, nullptr, 0, 0);
      m_pOia->HostNotify(3, 0, nullptr, 0, 0);
      m_lExtra = 0;
      break;
    case hll::kTaskKeyIntercept:
      hllkb::Intercept(m_pKeyboard, 3, 0, nullptr, nullptr, 0, 0);
      m_lExtra = 0;
      break;
    default:
      // For other function numbers, such as the close intercept's, m_lExtra keeps the identifier
      // it came with.
      break;
  }
}

void HLLAPI::IsBlocking() { m_lExtra = m_bBlocking.load() ? 1 : 0; }

// Answers in m_lExtra and leaves m_wPosition as the client passed it, like the other blocking
// functions here.
void HLLAPI::CancelBlockingCall() {
  if (m_bBlocking.load()) {
    m_bBlocking = 0;
    m_lExtra = 0;
  } else {
    m_lExtra = hll::kAsyncFailed;
  }
}

void HLLAPI::SetBlockingHook() {
  // The value is kept as a plain number, and the client gets 0 back, not the value set before.
  m_dwBlockingHook = static_cast<DWORD>(m_lExtra);
  m_lExtra = 0;
}

void HLLAPI::UnhookBlockingCall() {
  m_dwBlockingHook = 0;
  m_lExtra = 0;
}

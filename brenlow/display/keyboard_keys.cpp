// The keyboard's keys: data keys into typing, function keys into the local functions and the
// AID keys that lock the keyboard and go to the transport.
#include "../engine/callback.h"
#include "../engine/trace.h"
#include "../engine/transport/critsec.h"
#include "../engine/transport/dspappc.h"
#include "../engine/transport/pu_api.h"
#include "coh.h"
#include "keyboard.h"
#include "oia.h"
#include "screen.h"

namespace {
// Releases the session lock on every way out of a function key.
class SESSION_HOLD {
 public:
  // The lock pointer is taken once, so the destructor leaves the same lock that was entered.
  // Without session objects or a lock, only the trace strings are written.
  explicit SESSION_HOLD(SESSION_OBJS* objs) : m_pLock(objs ? objs->pSessLock : nullptr) {
    OutputDebugStringA("[sess]Enter KB PutFunctionKey\n");
    if (m_pLock != nullptr) m_pLock->Enter();
  }
  ~SESSION_HOLD() {
    if (m_pLock != nullptr) m_pLock->Leave();
    OutputDebugStringA("[sess]Leave KB PutFunctionKey\n");
  }
  SESSION_HOLD(const SESSION_HOLD&) = delete;
  SESSION_HOLD& operator=(const SESSION_HOLD&) = delete;

 private:
  CRITSEC* m_pLock;
};
}  // namespace

WORD Keyboard::SendAid() {
  DSPAPPC* transport = m_pObjs ? m_pObjs->pDspTransport : nullptr;
  return transport != nullptr ? transport->SendAid() : 0;
}

WORD Keyboard::PutDataKey(DWORD key) {
  if (m_pObjs != nullptr && m_pObjs->pScreen != nullptr) m_pObjs->pScreen->SetKeyboardInput(1);
  RouteDataKey(key);
  return 0;
}

// The order of the tests decides where a key goes: intercept first, then type-ahead, then the
// lock. A key is therefore still intercepted or queued while the keyboard is locked, and only a
// key bound for direct typing is dropped by the lock.
WORD Keyboard::RouteDataKey(DWORD key) {
  BYTE c = kbd::KeyOf(key);
  if (m_wInterceptMode == 2) {
    PushIntercept(c);
    NoticeIntercept();
    return 0;
  }
  if (m_wReserved == 1) {
    PushTypeAhead(c);
    return 0;
  }
  if (m_bLocked) return 0;
  OutputDebugStringA("[sess]Enter KB\n");
  LockSession();
  if (TextAssistActive()) {
    // Text Assist gets the whole key code with its upper bits; the screen below gets just the low
    // byte.
    KeyboardTaLink()->PutChar(m_pObjs->pTextAssist, key);
  } else if (m_pObjs != nullptr && m_pObjs->pScreen != nullptr) {
    m_pObjs->pScreen->TypeChar(c, 0);
  }
  UnlockSession();
  OutputDebugStringA("[sess]Leave KB\n");
  return 0;
}

// Function keys are intercepted in modes 1 and 2, data keys in mode 2 alone. The whole code is
// queued, so kFunctionBit, when set, still tells the reader a function key from a data key. While
// m_wReserved is 1 a function key is dropped, where a data key would be queued.
WORD Keyboard::RouteFunctionKey(DWORD key) {
  if (m_wInterceptMode == 1 || m_wInterceptMode == 2) {
    PushIntercept(key);
    NoticeIntercept();
    return 0;
  }
  if (m_wReserved == 1) return 0;
  return PutFunctionKey(key);
}

// A failed AID send takes the session down: no system, a blank screen, no conversation.
WORD Keyboard::AfterFailedSend(WORD result) {
  if (result == 0 || m_pObjs == nullptr) return result;
  if (m_pObjs->pOia != nullptr) m_pObjs->pOia->SetSystemAvailable(0);
  if (m_pObjs->pScreen != nullptr) m_pObjs->pScreen->SetScreenSize(scr::kSizeClearOnly);
  if (m_pObjs->pConv != nullptr) {
    CM_RETCODE rc = 0;
    m_pObjs->pConv->Deallocate(&rc);
  }
  return result;
}

WORD Keyboard::PutFunctionKey(DWORD code) {
  BYTE key = kbd::KeyOf(code);
  COH* coh = m_pObjs ? m_pObjs->pCoh : nullptr;
  // These two conditions drop every function key, Attention and Reset included, before the lock
  // state is looked at.
  if ((coh != nullptr && coh->IsReadRequest()) || m_bKeyHold) return 0;
  if (m_bLocked) {
    // While locked, Attention and codes 70 to 73 pass, and Reset and Help pass if an error or help
    // is shown. Enter, for example, is dropped unless Text Assist is active.
    bool always = key == kbd::kAttention || (key >= kbd::kOptionAOn && key <= kbd::kOptionBOff);
    bool inError = (key == kbd::kReset || key == kbd::kHelp) && (m_wError != 0 || m_bHelp);
    if (!always && !inError && !TextAssistActive()) return 0;
  }
  // Taken after the tests above, so a dropped key does not touch the session lock. From here it is
  // held until the return, through the AID send and the cleanup after a failed one.
  SESSION_HOLD hold(m_pObjs);
  // Codes 0 to 49 go this way, so Help (40) counts as an AID key. Reset (60) and Home (58) lie
  // above and are offered to Text Assist before the local functions.
  if (key <= kbd::kLastAid) return AfterFailedSend(PutAidKey(key));
  if (TextAssistActive()) return KeyboardTaLink()->CommandKey(m_pObjs->pTextAssist, key);
  return LocalFunction(key);
}

WORD Keyboard::LocalFunction(BYTE key) {
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  if (screen == nullptr) return 0;
  switch (key) {
    case kbd::kInsert:
      // Insert mode toggles only on an unlocked keyboard without an error; Reset turns it off
      // again.
      if (!m_bLocked && m_wError == 0) SetInsertMode(!m_bInsert);
      break;
    case 59:
      screen->DeleteChar(0);
      break;
    case kbd::kReset:
      ResetKey();
      break;
    case 61:
      if (m_bSysReq) {
        ErrorKey(kbd::kErrSysReqKey);
      } else {
        screen->Dup();
      }
      break;
    case 76:
      if (m_bSysReq) {
        ErrorKey(kbd::kErrSysReqKey);
      } else {
        screen->FieldExit(scr::kExitMinus);
      }
      break;
    case kbd::kFieldMark:
      screen->TypeChar('>', 1);
      break;
    case 65:
      FE_ScreenEvent();
      break;
    case kbd::kOptionAOn:
    case kbd::kOptionAOff:
      screen->SetOptionA(key == kbd::kOptionAOn);
      break;
    case kbd::kOptionBOn:
    case kbd::kOptionBOff:
      screen->SetOptionB(key == kbd::kOptionBOn);
      break;
    case 74:
      screen->SetCursorState(0);
      break;
    case 78:
      screen->DeleteChar(1);
      break;
    case 120:
      screen->CycleRuler(scr::kRulerKey);
      break;
    case kbd::kHome:
      // Home returns 1 when the cursor already stands in the field that holds the insert cursor.
      // Pressing the key there sends code 58 as an AID; elsewhere it just moves the cursor.
      if (screen->Home() == 1) return AfterFailedSend(PutAidKey(kbd::kHome));
      break;
    case 82:
    case 84:
    case 88:
    case 110:
    case 111:
    case 112:
    case 113:
    case 115:
    case 116:
      ErrorKey(kbd::kErrInvalidKey);
      break;
    case 114:
      screen->ToggleAttributeDisplay();
      break;
    case 117:
      screen->DbcsKey();
      break;
    case 118:
      screen->ToggleSosiDisplay();
      break;
    case 119:
      screen->ToggleTranslation();
      break;
    default:
      // 69, 85-87 and 89-109 do nothing.
      if (key > 120) ErrorKey(kbd::kErrInvalidKey);
      // Codes with a case of their own above do not get here; those in the range that
      // CursorFunction does not list, such as 69, are ignored.
      if (key >= 51 && key <= 83) CursorFunction(screen, key);
      break;
  }
  return 0;
}

void Keyboard::CursorFunction(SCREEN* screen, BYTE key) {
  // Columns for the fast left and right keys, rows for the fast up and down keys.
  constexpr UINT kFast = 3;
  switch (key) {
    case 51: screen->NewLine(); break;
    case 52: screen->CursorUp(1); break;
    case 53: screen->CursorDown(1); break;
    case 54: screen->Backspace(); break;
    case 55: screen->CursorLeft(1); break;
    case 56: screen->CursorRight(1); break;
    case 57: screen->FieldAdvance(); break;
    case 63: screen->EraseToEndOfField(); break;
    case 64: screen->EraseInput(); break;
    case 66: screen->CursorLeft(kFast); break;
    case 67: screen->CursorRight(kFast); break;
    case 68: screen->FieldBackspace(); break;
    case 75: screen->FieldExit(scr::kExitPlain); break;
    case 77: screen->FieldExit(scr::kExitPlus); break;
    case 79: screen->CursorToEndOfField(); break;
    case 80: screen->CursorDown(kFast); break;
    case 81: screen->CursorUp(kFast); break;
    case 83: screen->NullAtCursor(); break;
    default: break;
  }
}

WORD Keyboard::PutAidKey(DWORD code) {
  BYTE key = kbd::KeyOf(code);
  // In system-request mode Enter is the one AID key taken. The others put up the operator error,
  // which also ends the mode unless the keyboard was already locked.
  if (m_bSysReq && key != kbd::kEnter) {
    ErrorKey(kbd::kErrSysReqKey);
    return 0;
  }
  COH* coh = m_pObjs ? m_pObjs->pCoh : nullptr;
  // Stored before the key is acted on, because SendAid is given no key. Keys that end in ErrorKey
  // have it set back to 0 there.
  if (coh != nullptr) coh->SetAid(key);
  // Text Assist takes the key over: nothing is locked or sent here, and 0 is returned whatever its
  // handler answers.
  if (TextAssistActive()) {
    KeyboardTaLink()->AidKey(m_pObjs->pTextAssist, key);
    return 0;
  }
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  switch (key) {
    case kbd::kEnter:
      if (!m_bSysReq) {
        SetLocked(1);
        TRACE_DEBUG("Keyboard::PutAidKey Lock keyboard\r\n");
      } else {
        // Enter in system-request mode leaves the keyboard unlocked and sets the pending flag
        // instead.
        SetSysReqAidPending();
      }
      if (screen != nullptr) screen->MarkAidField();
      return SendAid();
    case kbd::kClear:
    // Unlike Enter and the keys below, these two are sent without locking the keyboard here.
    case kbd::kAttention:
      return SendAid();
    case kbd::kSysReq:
      // Nothing is sent yet: the key opens the system-request line, and the Enter that follows
      // sends it. With an error or help shown, the key does nothing.
      if (!m_bSysReq && m_wError == 0 && !m_bHelp) SetSysReq(1);
      return 0;
    case 1:
    case 49:
      return 0;
    default:
      break;
  }
  if (key >= kbd::kPf1 && key <= kbd::kPf24) {
    SetLocked(1);
    TRACE_DEBUG("Keyboard::PutAidKey PF Lock keyboard\r\n");
    return SendAid();
  }
  // Together with the cases above this leaves codes 5 to 10 and 45 to 48 to the invalid-key error.
  if ((key >= 35 && key <= 44) || key == kbd::kHome) {
    SetLocked(1);
    TRACE_DEBUG("Keyboard::PutAidKey Home Lock keyboard\r\n");
    return SendAid();
  }
  ErrorKey(kbd::kErrInvalidKey);
  return 0;
}

// The bare form of Enter: it skips the system-request and Text Assist tests and the marking of the
// AID field. It takes no session lock itself and leaves a failed send to the caller.
WORD Keyboard::EnterKey() {
  SetLocked(1);
  TRACE_DEBUG("Keyboard::EnterKey Lock keyboard\r\n");
  if (m_pObjs != nullptr && m_pObjs->pCoh != nullptr) m_pObjs->pCoh->SetAid(kbd::kEnter);
  return SendAid();
}

// Types straight into the screen, past the intercept, type-ahead and lock tests of RouteDataKey,
// so a refusal comes from TypeChar or from having no screen.
WORD Keyboard::HllapiTypeChar(BYTE character) {
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  if (screen == nullptr) return kbd::kHllLocked;
  LockSession();
  DWORD result = screen->TypeChar(character, 0);
  UnlockSession();
  if (result != scr::kTypeRefused) return kbd::kHllOk;
  ClearTypeAhead();
  // Sets the indicator alone; m_bLocked is not changed here.
  if (m_pObjs->pOia != nullptr) m_pObjs->pOia->SetInputInhibited(1);
  return kbd::kHllLocked;
}

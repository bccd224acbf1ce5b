// The keyboard's life, state setters, intercept queue and HLLAPI services.
#include "keyboard.h"

#include "../engine/trace.h"
#include "../engine/transport/critsec.h"
#include "oia.h"

namespace {
const KEYBOARD_TA_LINK* g_pKeyboardTaLink = nullptr;
}

void SetKeyboardTaLink(const KEYBOARD_TA_LINK* link) { g_pKeyboardTaLink = link; }
const KEYBOARD_TA_LINK* KeyboardTaLink() { return g_pKeyboardTaLink; }

Keyboard::Keyboard() { TRACE_DEBUG("Keyboard::Keyboard( void )\r\n"); }
Keyboard::~Keyboard() { TRACE_DEBUG("Keyboard::~Keyboard( void )\r\n"); }

// Keeps the pointer, not a copy, so objs must outlive its use here. The lock, the error state and
// both queues are left as they were.
WORD Keyboard::Init(SESSION_OBJS* objs, SESSION_PARAMS*) {
  TRACE_DEBUG("Keyboard::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  m_pObjs = objs;
  m_dwCommandKeyMask = 0;
  m_wReserved = 0;
  m_wInterceptMode = 0;
  return 0;
}

void Keyboard::SetLocked(int locked) {
  m_bLocked = locked ? 1 : 0;
  if (m_pObjs != nullptr && m_pObjs->pOia != nullptr) m_pObjs->pOia->SetInputInhibited(m_bLocked);
}

void Keyboard::SetInsertMode(int on) {
  m_bInsert = on ? 1 : 0;
  if (m_pObjs != nullptr && m_pObjs->pOia != nullptr) m_pObjs->pOia->SetInsertMode(m_bInsert);
}

void Keyboard::LockSession() {
  if (m_pObjs != nullptr && m_pObjs->pSessLock != nullptr) m_pObjs->pSessLock->Enter();
}

void Keyboard::UnlockSession() {
  if (m_pObjs != nullptr && m_pObjs->pSessLock != nullptr) m_pObjs->pSessLock->Leave();
}

// Nonzero needs a bound table, a Text Assist object and its own word that it is active. Callers
// then use KeyboardTaLink() and m_pObjs without null tests of their own, so both tests must stay
// here.
int Keyboard::TextAssistActive() const {
  const KEYBOARD_TA_LINK* link = g_pKeyboardTaLink;
  TEXT_ASSIST* ta = m_pObjs ? m_pObjs->pTextAssist : nullptr;
  return link != nullptr && ta != nullptr && link->IsActive(ta);
}

int Keyboard::PushIntercept(DWORD key) {
  // The high bit of GetAsyncKeyState means the key is down now, so the bits show the moment of
  // queuing. Key 0x41 with Shift down is stored as 0x20000041.
  if (GetAsyncKeyState(VK_SHIFT) & 0x8000) key |= kbd::kShiftBit;
  if (GetAsyncKeyState(VK_CONTROL) & 0x8000) key |= kbd::kControlBit;
  return m_Intercept.Push(key);
}

// Posted rather than sent, so the key path does not wait for the window to handle the notice. The
// message carries no key; the receiver fetches it from the queue.
void Keyboard::NoticeIntercept() {
  if (m_hInterceptWindow != nullptr)
    PostMessageA(m_hInterceptWindow, m_wInterceptMessage, m_wInterceptParameter, kbd::kInterceptNotice);
}

// ---- HLLAPI services ----

WORD Keyboard::HllapiFunctionKey(DWORD key) {
  BYTE k = kbd::KeyOf(key);
  if (m_bLocked && k != kbd::kSysReq && k != kbd::kAttention && k != kbd::kReset) return kbd::kHllLocked;
  // kHllOk means the key was handed on. PutFunctionKey makes its own tests and may still drop it,
  // and its result is not passed back.
  PutFunctionKey(key);
  return kbd::kHllOk;
}

WORD Keyboard::InterceptControl(WORD request, WORD mode, DWORD* keyOut, HWND window, WORD message,
                                WORD parameter) {
  switch (request) {
    case 1:
      if (m_wInterceptMode != 0) return kbd::kHllNotStarted;
      m_wInterceptMode = mode;
      // A start without a window keeps the window of an earlier start, and notices go on to it.
      if (window != nullptr) {
        m_hInterceptWindow = window;
        m_wInterceptMessage = message;
        m_wInterceptParameter = parameter;
      }
      return kbd::kHllOk;
    case 2:
      if (m_wInterceptMode == 0) return kbd::kHllNotStarted;
      if (m_Intercept.IsEmpty()) return kbd::kHllEmpty;
      {
        DWORD key = m_Intercept.Pop();
        // The key leaves the queue even when keyOut is null.
        if (keyOut != nullptr) *keyOut = key;
      }
      return kbd::kHllOk;
    case 3:
      if (m_wInterceptMode == 0) return kbd::kHllNotStarted;
      // Stopping does not empty the queue: keys still waiting can be read after the next start.
      m_wInterceptMode = 0;
      return kbd::kHllOk;
    case 4:
      if (m_wInterceptMode == 0) return kbd::kHllNotStarted;
      return m_Intercept.IsEmpty() ? kbd::kHllEmpty : kbd::kHllOk;
    default:
      return kbd::kHllOk;
  }
}

WORD Keyboard::GetWaitStatus() {
  LockSession();
  WORD status = kbd::kHllOk;
  if (m_bLocked) {
    bool inhibited = m_pObjs != nullptr && m_pObjs->pOia != nullptr && m_pObjs->pOia->IsInputInhibited();
    // A lock with no operator error, such as the one Enter sets, gives kHllWaiting; with an error
    // code and the indicator on it gives kHllLocked.
    status = inhibited && m_wError != 0 ? kbd::kHllLocked : kbd::kHllWaiting;
  }
  UnlockSession();
  return status;
}

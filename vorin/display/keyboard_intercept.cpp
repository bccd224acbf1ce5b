// The keystroke intercept: the front end's keys go into the queue for an HLLAPI client
// instead of the presentation space.
#include "keyboard.h"

WORD KEYBOARD::KeyIntercept(WORD wOperation, WORD wMode, DWORD* pdwKey, DWORD dwWindow, DWORD dwMessage,
                            WORD wTaskId) {
  const bool bStarted = m_wInterceptMode != kbd::kInterceptOff;
  switch (wOperation) {
    case kbd::kInterceptStart:
      if (bStarted || (wMode != kbd::kInterceptFunctionKeys && wMode != kbd::kInterceptAllKeys))
        return kbd::kInterceptNotStarted;
      m_wInterceptMode = wMode;
      // A start without a window posts nothing, even after an earlier one that had one.
      m_dwInterceptWindow = dwWindow;
      m_dwInterceptMessage = dwWindow ? dwMessage : 0;
      m_wInterceptTask = dwWindow ? wTaskId : 0;
      return kbd::kInterceptDone;
    case kbd::kInterceptGet:
      if (!bStarted) return kbd::kInterceptNotStarted;
      if (m_keyQueue.IsEmpty()) return kbd::kInterceptNoKey;
      {
        const DWORD dwKey = m_keyQueue.Get();
        if (pdwKey) *pdwKey = dwKey;
      }
      return kbd::kInterceptDone;
    case kbd::kInterceptStop:
      if (!bStarted) return kbd::kInterceptNotStarted;
      m_wInterceptMode = kbd::kInterceptOff;
      return kbd::kInterceptDone;
    case kbd::kInterceptQuery:
      if (!bStarted) return kbd::kInterceptNotStarted;
      return m_keyQueue.IsEmpty() ? kbd::kInterceptNoKey : kbd::kInterceptDone;
    default:
      return kbd::kInterceptNotStarted;
  }
}

void KEYBOARD::Intercept(DWORD dwEntry) {
  // A full queue drops the key with a beep; nothing is posted for it.
  if (!m_keyQueue.Put(dwEntry)) return;
  if (m_dwInterceptWindow)
    PostMessageA(reinterpret_cast<HWND>(m_dwInterceptWindow), m_dwInterceptMessage, m_wInterceptTask,
                 kbd::kInterceptLParam);
}

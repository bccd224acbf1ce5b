/*
 * Keeps one client's registration for a kind of change and posts a window message when such a
 * change is stored. A start must come before queries and stop; a second start is refused and
 * leaves the first registration as it was.
 */
#include "host_notify.h"

#include "plat/user.h"

WORD HOST_NOTIFY::Request(WORD request, WORD type, HWND window, UINT message, WORD wParam) {
  switch (request) {
    case hn::kStart:
      if (m_bStarted) return m_wStartedAnswer;
      m_bStarted = 1;
      m_wType = type;
      if (window != nullptr) {
        m_hWindow = window;
        m_wMessage = static_cast<WORD>(message);
        m_wParam = wParam;
      }
      m_bChanged = 0;
      return hn::kOk;
    case hn::kQuery:
    case hn::kCheck: {
      if (!m_bStarted) return hn::kNotStarted;
      WORD answer = m_bChanged ? m_wChangedAnswer : hn::kOk;
      // Query consumes the change, so the next one answers kOk; check leaves it pending.
      if (request == hn::kQuery) m_bChanged = 0;
      return answer;
    }
    case hn::kStop:
      if (!m_bStarted) return hn::kNotStarted;
      m_bStarted = 0;
      m_hWindow = nullptr;
      m_wMessage = 0;
      m_wParam = 0;
      return hn::kOk;
    default:
      return hn::kOk;
  }
}

void HOST_NOTIFY::Changed(int flag) {
  m_bChanged = flag;
  // Each call with 1 posts again, even if an earlier change is still unread.
  if (flag == 1 && m_hWindow != nullptr && (m_wType == m_wKind || m_wType == hn::kTypeBoth))
    PostMessageA(m_hWindow, m_wMessage, m_wParam, hn::kNoticeLParam);
}

void HOST_NOTIFY::Reset() {
  m_hWindow = nullptr;
  m_wMessage = 0;
  m_wParam = 0;
  m_bStarted = 0;
  m_wType = 0;
  m_bChanged = 0;
}

// Send and Receive File, their asynchronous forms and the reports of the file-transfer
// program.
#include "../engine/frontend.h"
#include "../lu/lu_session.h"
#include "hllapi.h"

using namespace hll;

namespace {
constexpr DWORD kCommandMax = 255;
enum : DWORD { kEventProgress = 0, kEventCompletion = 1, kEventEnd = 2 };
}  // namespace

void HLLAPI::FileTransfer(HLLAPI_CLIENT& c, bool bSend, bool bAsync) {
  // The window is taken out before dwExtra is cleared, so a failed asynchronous request returns
  // task id 0.
  const DWORD dwWindow = c.dwExtra;
  if (bAsync) c.dwExtra = 0;
  CopyIn(c);
  const DWORD n = c.wLength;
  if (n == 0 || n > kCommandMax || !Fits(c, n)) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  // Blanks, the PC file, blanks, then the host side's id followed by ":".
  const BYTE* s = c.pData;
  DWORD i = 0;
  while (i < n && s[i] == ' ') ++i;
  while (i < n && s[i] != ' ') ++i;
  while (i < n && s[i] == ' ') ++i;
  // In "a.txt B:x" the scan stops at index 6, the 'B', with ':' at 7. The length test comes first
  // to keep s[i + 1] inside the string.
  if (i + 1 >= n || s[i + 1] != ':') {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  const BYTE id = s[i];
  LU_SESSION* p = m_pSessions ? m_pSessions->HllSession(id) : nullptr;
  if (p == nullptr) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  // Both forms are refused during a blocking call, because FileTransferEvent then treats every
  // event as belonging to that call.
  if (m_dwBlocking) {
    c.wReturnCode = RC_BLOCKED;
    return;
  }
  const DWORD dwTarget = p->GetNotifyTarget();
  if (bAsync) {
    // The notify target is set before the start, so that the first report already has somewhere to
    // go. It is a window here and a thread id in the blocking form.
    p->SetTransferNotify(dwWindow);
    if (bSend) FtpStartSend(dwTarget, c.pData);
    else FtpStartReceive(dwTarget, c.pData);
    // Sending with session 'B' (0x42) gives 0x425A.
    c.dwExtra = static_cast<DWORD>(id) << 8 | (bSend ? 90 : 91);
    c.wReturnCode = RC_OK;
    return;
  }
  // Cleared so that a code from an earlier transfer cannot be returned.
  m_wTransferCode = 0;
  // The flag is raised by the wait itself; the front end is asked from inside it, first.
  bool bAsked = false;
  const WORD rc = BlockingWait(
      [&]() -> WORD {
        // The wait may call this more than once; bAsked keeps the transfer from being started
        // again.
        if (!bAsked) {
          bAsked = true;
          p->SetTransferNotify(GetCurrentThreadId());
          if (bSend) FtpStartSend(dwTarget, c.pData);
          else FtpStartReceive(dwTarget, c.pData);
        }
        return 0xFFFF;
      },
      true);
  // 0xFFFF means the wait brought no code of its own, so the one stored by the completion event is
  // the result.
  c.wReturnCode = rc == 0xFFFF ? m_wTransferCode : rc;
}

void HLLAPI::FileTransferEvent(BYTE ucPsId, DWORD dwEvent, DWORD dwValue) {
  LU_SESSION* p = m_pSessions ? m_pSessions->HllSession(ucPsId) : nullptr;
  if (m_dwBlocking) {
    if (dwEvent == kEventCompletion) m_wTransferCode = static_cast<WORD>(dwValue);
    if (dwEvent == kEventEnd) {
      // The flag is lowered before the message is posted, so the waiting thread finds it clear
      // when it wakes.
      m_dwBlocking = 0;
      if (p) PostThreadMessageA(p->GetTransferNotify(), m_dwAsyncMessage, 0, 0);
    }
    return;
  }
  if (p == nullptr) return;
  const HWND hWindow = reinterpret_cast<HWND>(p->GetTransferNotify());
  // Progress posts the bare session id and the end posts 256 more: 66 and 322 for 'B'. The
  // completion event only stores the count, which the end event then reports, so it has to come
  // first.
  if (dwEvent == kEventProgress) PostMessageA(hWindow, m_dwFileTransferMessage, ucPsId, dwValue);
  else if (dwEvent == kEventCompletion) p->SetTransferCount(dwValue);
  else if (dwEvent == kEventEnd)
    PostMessageA(hWindow, m_dwFileTransferMessage, 256u + ucPsId, p->GetTransferCount());
}

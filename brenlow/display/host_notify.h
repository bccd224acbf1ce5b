// The HLLAPI host-notification state of one kind of change (the operator information or the
// presentation space): started by a client, queried for changes, and posting a notice to the
// client's window when one is stored.
#pragma once

#include "plat/win32.h"

namespace hn {
// Requests.
constexpr WORD kStart = 1;
constexpr WORD kQuery = 2;
constexpr WORD kStop = 3;
constexpr WORD kCheck = 4;
// Types: which changes the client asked for.
constexpr WORD kTypeOia = 1;
constexpr WORD kTypePs = 2;
constexpr WORD kTypeBoth = 3;
// Answers.
constexpr WORD kOk = 0;
constexpr WORD kNotStarted = 8;
constexpr WORD kOiaChanged = 21;
constexpr WORD kPsChanged = 22;
// The notice's lParam: the number of the Start Host Notification function.
constexpr LPARAM kNoticeLParam = 23;
}  // namespace hn

class HOST_NOTIFY {
 public:
  // changedAnswer: the query's answer for a change; startedAnswer: a second start's answer;
  // kind: the type (kTypeOia or kTypePs) whose changes this state tracks.
  HOST_NOTIFY(WORD changedAnswer, WORD startedAnswer, WORD kind)
      : m_wChangedAnswer(changedAnswer), m_wStartedAnswer(startedAnswer), m_wKind(kind) {}
  WORD Request(WORD request, WORD type, HWND window, UINT message, WORD wParam);
  // Marks the change (or clears it) and posts the notice when a window waits for it.
  void Changed(int flag);
  void Reset();
  int IsChanged() const { return m_bChanged; }
  void ClearChanged() { m_bChanged = 0; }
  int IsStarted() const { return m_bStarted; }
  HWND Window() const { return m_hWindow; }

 private:
  WORD m_wChangedAnswer, m_wStartedAnswer, m_wKind;
  HWND m_hWindow = nullptr;
  WORD m_wMessage = 0;
  WORD m_wParam = 0;
  int m_bStarted = 0;
  WORD m_wType = 0;
  int m_bChanged = 0;
};

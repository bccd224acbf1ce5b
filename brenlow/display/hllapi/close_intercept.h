// The close intercept an HLLAPI client holds on the session: while it is active the front
// end's close is refused and the client is told.
#pragma once

#include "plat/win32.h"

struct CLOSE_INTERCEPT {
  int bActive;
  int bCloseRequested;
  HWND hNoticeWindow;
  WORD wNoticeMessage;
  WORD wNoticeWParam;

  // 1 start, 2 query, 3 stop: 0, 8 (not started, or started twice) or 26 (a close was asked).
  WORD Control(WORD request, HWND window, WORD message, WORD wParam);
  // A close was asked: marked, and the stored window told (lParam 41).
  void PostNotice();
  void Clear() { *this = CLOSE_INTERCEPT{}; }
};

namespace hllci {
constexpr WORD kStart = 1;
constexpr WORD kQuery = 2;
constexpr WORD kStop = 3;
constexpr LPARAM kNoticeLParam = 41;
}  // namespace hllci

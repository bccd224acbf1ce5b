/*
 * Records a close request for a client that has started the intercept, which learns of it by query
 * or by a message posted to its window.
 */
#include "close_intercept.h"

#include "plat/user.h"

WORD CLOSE_INTERCEPT::Control(WORD request, HWND window, WORD message, WORD wParam) {
  switch (request) {
    case hllci::kStart:
      if (bActive) return 8;
      bActive = 1;
      bCloseRequested = 0;
      if (window != nullptr) {
        hNoticeWindow = window;
        wNoticeMessage = message;
        wNoticeWParam = wParam;
      }
      return 0;
    case hllci::kQuery:
      if (!bActive) return 8;
      // Reading does not reset the flag, so further queries go on returning 26.
      return bCloseRequested ? 26 : 0;
    case hllci::kStop:
      if (!bActive) return 8;
      Clear();
      return 0;
    default:
      return 0;
  }
}

void CLOSE_INTERCEPT::PostNotice() {
  bCloseRequested = 1;
  if (hNoticeWindow != nullptr) PostMessageA(hNoticeWindow, wNoticeMessage, wNoticeWParam, hllci::kNoticeLParam);
}

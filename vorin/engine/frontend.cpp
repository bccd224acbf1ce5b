/*
 * Turns engine events into calls of the one front-end callback, each with a handle, a message
 * number and two DWORDs. Pointers travel inside those DWORDs, so the code depends on 32-bit
 * addresses. SetFrontEndCallback has to run before the first event. File-transfer requests bypass
 * the callback: they are sent to the window itself and carry the address of FtpCallback, through
 * which status comes back to the engine.
 */
#include "frontend.h"

#include "engine_state.h"
#include "ftp_status.h"

namespace {
FRONT_END_CALLBACK gpfnCallback = nullptr;
}

void SetFrontEndCallback(FRONT_END_CALLBACK pfn) { gpfnCallback = pfn; }
FRONT_END_CALLBACK GetFrontEndCallback() { return gpfnCallback; }

LRESULT NotifyFrontEnd(DWORD dwHandle, DWORD dwMsg, DWORD wParam, DWORD lParam) {
  if (gpfnCallback == nullptr) {
    MessageBoxA(nullptr, "Error: using VELDA.dll of service.", "Wrong Dll", MB_OK);
    return 0;
  }
  return gpfnCallback(dwHandle, dwMsg, wParam, lParam);
}

LRESULT FeCursorMoved(DWORD h, DWORD dwAddress) { return NotifyFrontEnd(h, FE_CURSOR_MOVED, dwAddress, 0); }

LRESULT FeScreenCleared(DWORD h, DWORD dwModel) {
  LRESULT r = NotifyFrontEnd(h, FE_SCREEN_CLEARED, dwModel, 0);
  // Model 0 clears the screen without a text. If the language library lacks the string, only the
  // text is left out; the caller gets the answer to the clear message either way.
  if (dwModel != 0) {
    char format[128];
    char text[256];
    if (LoadStringA(TheEngine().hLanguage, TEXT_SCREEN_MODEL, format, sizeof format) > 0) {
      // The loaded string serves as the format, so it may take one integer and nothing more.
      wsprintfA(text, format, static_cast<int>(dwModel));
      FeShowText(h, text);
    }
  }
  return r;
}

LRESULT FeScreenChanged(DWORD h, DWORD dwFirst, DWORD dwCount) {
  return NotifyFrontEnd(h, FE_SCREEN_CHANGED, dwFirst, dwCount);
}

LRESULT FeScreenChangedDirect(DWORD h, DWORD dwFirst, DWORD dwCount) {
  // Unlike NotifyFrontEnd, this stays silent when no callback is held.
  if (gpfnCallback == nullptr) return 0;
  return gpfnCallback(h, FE_SCREEN_CHANGED, dwFirst, dwCount);
}

LRESULT FeOiaChanged(DWORD h, const void* pOiaStatus) {
  return NotifyFrontEnd(h, FE_OIA_CHANGED, 0, reinterpret_cast<DWORD>(pOiaStatus));
}

LRESULT FeShowText(DWORD h, LPCSTR pszText) {
  if (pszText == nullptr) return 0;
  return NotifyFrontEnd(h, FE_SHOW_TEXT, 0, reinterpret_cast<DWORD>(pszText));
}

LRESULT FeStartPrintJob(DWORD h, BOOL bRawMode) { return NotifyFrontEnd(h, FE_START_PRINT_JOB, bRawMode ? 1 : 0, 0); }

LRESULT FePrintBuffer(DWORD h, BYTE ucRightMargin, BYTE ucBottomMargin, const BYTE* pBuffer) {
  // The right margin fills bits 8 to 15 and the bottom margin the low byte: 132 and 66 give
  // 0x8442.
  DWORD w = (static_cast<DWORD>(ucRightMargin) << 8) | ucBottomMargin;
  return NotifyFrontEnd(h, FE_PRINT_BUFFER, w, reinterpret_cast<DWORD>(pBuffer));
}

// All three endings share one message; wParam 0, 1 or 2 tells them apart, and only 2 carries a
// value.
LRESULT FeEndPrintJob(DWORD h) { return NotifyFrontEnd(h, FE_END_PRINT_JOB, 0, 0); }
LRESULT FeEndPrintJobEmpty(DWORD h) { return NotifyFrontEnd(h, FE_END_PRINT_JOB, 1, 0); }
LRESULT FeEndPrintJobCode(DWORD h, DWORD dwValue) { return NotifyFrontEnd(h, FE_END_PRINT_JOB, 2, dwValue); }

LRESULT FeSetWindowName(DWORD h, LPCSTR pszName) {
  return NotifyFrontEnd(h, FE_WINDOW, 0, reinterpret_cast<DWORD>(pszName));
}
LRESULT FeResetWindowName(DWORD h) { return NotifyFrontEnd(h, FE_WINDOW, 1, 0); }
LRESULT FeQueryWindowStatus(DWORD h, void* pRecord) {
  return NotifyFrontEnd(h, FE_WINDOW, 2, reinterpret_cast<DWORD>(pRecord));
}
LRESULT FeSetWindowStatus(DWORD h, void* pRecord) {
  return NotifyFrontEnd(h, FE_WINDOW, 3, reinterpret_cast<DWORD>(pRecord));
}

LRESULT FeLuAssigned(DWORD h, BYTE ucLocalAddr) { return NotifyFrontEnd(h, FE_LU_ASSIGNED, ucLocalAddr, 0); }

LRESULT FePrintRawBuffer(DWORD h, const BYTE* pBuffer) {
  return NotifyFrontEnd(h, FE_PRINT_RAW_BUFFER, 0, reinterpret_cast<DWORD>(pBuffer));
}

namespace {
LRESULT SendFtp(DWORD h, UINT msg, void* pData) {
  // The request lives on this stack frame, which works because SendMessageA returns only after the
  // window has handled it. The window must not keep its address.
  FTP_REQUEST request{reinterpret_cast<void*>(&FtpCallback), pData};
  return SendMessageA(reinterpret_cast<HWND>(h), msg, 0, reinterpret_cast<LPARAM>(&request));
}
}  // namespace

LRESULT FtpStartSend(DWORD h, void* pData) { return SendFtp(h, FE_FTP_SEND, pData); }
LRESULT FtpStartReceive(DWORD h, void* pData) { return SendFtp(h, FE_FTP_RECEIVE, pData); }
LRESULT FtpCancel(DWORD h) { return SendMessageA(reinterpret_cast<HWND>(h), FE_FTP_CANCEL, 0, 0); }

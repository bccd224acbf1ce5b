/*
 * Passes the engine's events to the front end as message codes with two parameters, through one
 * registered callback. Most FE_ functions only pack their arguments and go through Send, which
 * calls the front end directly and returns its answer. Print output goes through SendPrint
 * instead, which falls silent once FE_NotePrintAnswer has recorded a refusal and speaks again
 * after FE_PrintEnd. The callback and the print flags are atomics shared by all callers.
 */
#include "callback.h"

#include "plat/debug.h"
#include "plat/user.h"

std::atomic<LONG> g_bPrintFailed{0};
std::atomic<LONG> g_bPrintCancelled{0};
// Set together with the cancelled flag, but FE_PrintEnd does not clear it, so it outlasts the job.
std::atomic<LONG> g_bCancelOwed{0};

namespace {

std::atomic<FE_CALLBACK> g_pfnCallback{nullptr};

LRESULT Send(UINT code, WPARAM wParam, LPARAM lParam) {
  // Loaded once, so the null test and the call use the same pointer even if FE_SetCallback runs in
  // between.
  FE_CALLBACK callback = g_pfnCallback.load();
  // Without a callback the answer is 0, which FE_NotePrintAnswer takes as no refusal.
  if (callback == nullptr) return 0;
  return callback(nullptr, code, wParam, lParam);
}

// The print output that a refused print message stops until the job ends.
LRESULT SendPrint(UINT code, WPARAM wParam, LPARAM lParam) {
  // The answer is only returned, not recorded: a refusal stops later output once it has been given
  // to FE_NotePrintAnswer.
  if (g_bPrintFailed.load() != 0) return 0;
  return Send(code, wParam, lParam);
}

LPARAM Addr(const void* p) { return reinterpret_cast<LPARAM>(p); }

}  // namespace

void ReportNumberedMessage(HMODULE language, UINT id, int number, int statusType) {
  char text[512];
  // If no text could be formatted, neither the debugger nor the front end gets anything.
  if (FeFormatMessage(language, id, text, sizeof text, number) == 0) return;
  OutputDebugStringA(text);
  // The text lives on this stack frame, so the front end has to use or copy it before its callback
  // returns.
  SendSessionStatus(statusType, text);
}

// Stores the pointer twice: Send reads the atomic, and FeState carries a copy. Null turns the
// notifications off.
void FE_SetCallback(FE_CALLBACK callback) {
  g_pfnCallback.store(callback);
  FeState().pfnCallback = callback;
}

// Any nonzero answer marks the job as failed; -1 also marks it as cancelled and leaves a cancel
// owed.
void FE_NotePrintAnswer(LRESULT answer) {
  if (answer == 0) return;
  g_bPrintFailed.store(1);
  if (answer == -1) {
    g_bPrintCancelled.store(1);
    g_bCancelOwed.store(1);
  }
}

LRESULT FE_CursorMoved(UINT pos) { return Send(WC_CURSOR, pos, 0); }
LRESULT FE_ScreenState(BYTE state) { return Send(WC_SCREENSTATE, state, 0); }
LRESULT FE_ScreenMode(UINT code) { return Send(WC_SCREENMODE, code, 0); }
LRESULT FE_ScreenSize(UINT first, UINT count) { return Send(WC_SCREENSIZE, first, static_cast<LPARAM>(count)); }
LRESULT FE_UpdateRegion(UINT first, UINT count) { return Send(WC_UPDATE, first, static_cast<LPARAM>(count)); }
LRESULT FE_OiaChanged() { return Send(WC_OIA, 0, 0); }
LRESULT FE_PrintStart() { return Send(WC_PRINTSTART, 0, 0); }
LRESULT FE_PrintText(const void* line, const void* margin) {
  return SendPrint(WC_PRINTTEXT, reinterpret_cast<WPARAM>(margin), Addr(line));
}
LRESULT FE_PutTransparent(const void* record) { return SendPrint(WC_TRANSPARENT, 0, Addr(record)); }
LRESULT FE_PrintEnd() {
  // The flags are cleared before the message goes out, and Send is used rather than SendPrint, so
  // the end of a refused job still reaches the front end.
  g_bPrintFailed.store(0);
  g_bPrintCancelled.store(0);
  return Send(WC_PRINTEND, 0, 0);
}
LRESULT FE_SetWindowName(const char* name) { return Send(WC_HLLAPI, 0, Addr(name)); }
LRESULT FE_ResetWindowName() { return Send(WC_HLLAPI, 1, 0); }
LRESULT FE_QueryWindow(void* record) { return Send(WC_HLLAPI, 2, Addr(record)); }
LRESULT FE_SetWindowStatus(void* record) { return Send(WC_HLLAPI, 3, Addr(record)); }
LRESULT FE_OemNotify() {
  Send(WC_HLLAPI, 6, 0);
  return 0;
}
// Posts to the front end's window instead of calling the callback, so it returns before the
// message is handled.
LRESULT FE_PostOemNotify() {
  PostMessageA(FeState().hFrontEndWindow, WC_HLLAPI, 0, 0);
  return 0;
}
LRESULT FE_FormFeed() { return SendPrint(WC_FORMFEED, 0, 0); }
LRESULT FE_PrintTextNoJustify(const void* record) { return SendPrint(WC_PRINTLINE, 0, Addr(record)); }
// Font, pitch, tray, orientation and feed settings use Send, so they still go out after a refused
// print message, unlike text and form feeds.
LRESULT FE_SetFont(WORD a, WORD b) { return Send(WC_SETFONT, a, b); }
LRESULT FE_SetCPI(WORD cpi) { return Send(WC_SETCPI, cpi, 0); }
LRESULT FE_SetTray(WORD tray) { return Send(WC_SETTRAY, tray, 0); }
LRESULT FE_SetOrientation(WORD orientation) { return Send(WC_ORIENTATION, orientation, 0); }
LRESULT FE_Bell() { return Send(WC_BELL, 0, 0); }
LRESULT FE_SetLPI(WORD lpi) { return Send(WC_SETLPI, lpi, 0); }
LRESULT FE_GetPrintWidth(WORD width) { return Send(WC_GETPAGEWIDTH, width, 0); }
LRESULT FE_GetPrintLength(WORD length) { return Send(WC_GETPAGELENGTH, length, 0); }
LRESULT FE_SetPaperFeed(WORD feed) { return Send(WC_SETFEED, feed, 0); }
LRESULT FE_SetSystemName(const char* text) { return Send(WC_SYSTEMINFO, 0, Addr(text)); }
LRESULT FE_SetDeviceName(const char* text) { return Send(WC_SYSTEMINFO, 1, Addr(text)); }
LRESULT FE_SetMessageQueue(const char* text) { return Send(WC_SYSTEMINFO, 2, Addr(text)); }

// A printer session reports the state unchanged. Any other session, or one without a
// configuration, reports 0 for a nonzero state and -1 for state 0, so state 2 arrives as 2 from a
// printer and as 0 from a display. State 0 also beeps.
LRESULT FE_SessionState(int state) {
  if (state == 0) MessageBeep(MB_OK);
  const BYTE* config = FeState().pConfig;
  bool printer = config != nullptr && ConfigOf(const_cast<BYTE*>(config))->ucKind == kKindPrinter;
  LPARAM value = printer ? static_cast<LPARAM>(state) : (state != 0 ? 0 : -1);
  return Send(WC_SYSTEMINFO, 3, value);
}

LRESULT FE_SystemInfo(WPARAM form, LPARAM value) { return Send(WC_SYSTEMINFO, form, value); }
LRESULT FE_PrinterError(const char* text) { return Send(WC_SYSTEMINFO, 0xFFFF, Addr(text)); }
LRESULT FE_KeyQueueReady() { return Send(WC_KEYQUEUE, 0, 0); }
LRESULT FE_ScreenEvent() { return Send(WC_SCREENEVENT, 0, 0); }
LRESULT FE_SetPageWidth(WORD width) { return Send(WC_SETPAGEWIDTH, width, 0); }
LRESULT FE_SetPageLength(WORD length) { return Send(WC_SETPAGELENGTH, length, 0); }
// Any nonzero value is sent as 1.
LRESULT FE_TextAssistMode(int on) { return Send(WC_TEXTASSIST, on != 0 ? 1 : 0, 0); }
LRESULT FE_MessageBox(UINT type, const char* text) { return Send(WC_MESSAGEBOX, type, Addr(text)); }
LRESULT FE_RequestClose(WPARAM a, LPARAM b) { return Send(WC_CLOSESESSION, a, b); }

// Does nothing unless the reconnect option is set. The second trace line appears only once the
// front end has returned from its callback.
void FE_API::SendReconnect() {
  if (!FeState().bReconnectOption) return;
  OutputDebugStringA("FE_API::Send Reconnect MSG to FE\n");
  Send(WC_RECONNECT, 0, 0);
  OutputDebugStringA("FE_API::After Send MSG to FE\n");
}

LRESULT CDECL SendSessionStatus(int type, const char* text) {
  return Send(WC_STATUS, static_cast<WPARAM>(type), Addr(text));
}

LRESULT CDECL SetSOSIDisplayMode(BYTE mode) { return Send(WC_SOSIMODE, mode, 0); }

// Grid lines count as print output, so they stop with the text after a refusal.
LRESULT CDECL DrawGridLine(const void* record, WORD value) { return SendPrint(WC_GRIDLINE, value, Addr(record)); }

LRESULT CDECL DrawVertGridLine(const void* record, WORD value) {
  return SendPrint(WC_VERTGRIDLINE, value, Addr(record));
}

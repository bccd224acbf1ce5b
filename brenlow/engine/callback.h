// The front-end callback: one wrapper per message, the print latches and the status export.
#pragma once

#include <atomic>

#include "engine_state.h"

enum : UINT {
  WC_CURSOR = 0x500,
  WC_SCREENSTATE = 0x501,
  WC_SCREENMODE = 0x502,
  WC_SCREENSIZE = 0x503,
  WC_UPDATE = 0x504,
  WC_OIA = 0x505,
  WC_STATUS = 0x506,
  WC_PRINTSTART = 0x507,
  WC_PRINTTEXT = 0x508,
  WC_TRANSPARENT = 0x509,
  WC_PRINTEND = 0x50A,
  WC_HLLAPI = 0x50B,
  WC_FORMFEED = 0x50F,
  WC_PRINTLINE = 0x510,
  WC_SETFONT = 0x511,
  WC_SETCPI = 0x512,
  WC_SETTRAY = 0x513,
  WC_ORIENTATION = 0x514,
  WC_BELL = 0x515,
  WC_SETLPI = 0x516,
  WC_GETPAGEWIDTH = 0x517,
  WC_GETPAGELENGTH = 0x518,
  WC_SETFEED = 0x519,
  WC_SYSTEMINFO = 0x51A,
  WC_KEYQUEUE = 0x51B,
  WC_SCREENEVENT = 0x51C,
  WC_SETPAGEWIDTH = 0x51D,
  WC_SETPAGELENGTH = 0x51E,
  WC_TEXTASSIST = 0x51F,
  WC_SOSIMODE = 0x522,
  WC_GRIDLINE = 0x524,
  WC_VERTGRIDLINE = 0x525,
  WC_MESSAGEBOX = 0x526,
  WC_CLOSESESSION = 0x527,
  WC_RECONNECT = 0x528,
};

// Status types of WC_STATUS.
constexpr int kStatusStartupRefusal = 1;
constexpr int kStatusInfo = 2;
constexpr int kStatusError = 3;

// The print latches: set by the printer when the front end refuses a print message.
extern std::atomic<LONG> g_bPrintFailed;
extern std::atomic<LONG> g_bPrintCancelled;
// Set with the print-cancelled flag and kept until the printer conversation's next reply
// tells the host (job end clears the flag itself, not this).
extern std::atomic<LONG> g_bCancelOwed;
// The printer's rule for an answer to WC_PRINTTEXT, WC_PRINTLINE or WC_TRANSPARENT.
void FE_NotePrintAnswer(LRESULT answer);

// Stores the callback (OpenSession); kept for the rest of the process.
void FE_SetCallback(FE_CALLBACK callback);

LRESULT FE_CursorMoved(UINT pos);
LRESULT FE_ScreenState(BYTE state);
LRESULT FE_ScreenMode(UINT code);
LRESULT FE_ScreenSize(UINT first, UINT count);
LRESULT FE_UpdateRegion(UINT first, UINT count);
LRESULT FE_OiaChanged();
LRESULT FE_PrintStart();
LRESULT FE_PrintText(const void* line, const void* margin);
LRESULT FE_PutTransparent(const void* record);
LRESULT FE_PrintEnd();
LRESULT FE_SetWindowName(const char* name);
LRESULT FE_ResetWindowName();
LRESULT FE_QueryWindow(void* record);
LRESULT FE_SetWindowStatus(void* record);
LRESULT FE_OemNotify();
LRESULT FE_PostOemNotify();
LRESULT FE_FormFeed();
LRESULT FE_PrintTextNoJustify(const void* record);
LRESULT FE_SetFont(WORD a, WORD b);
LRESULT FE_SetCPI(WORD cpi);
LRESULT FE_SetTray(WORD tray);
LRESULT FE_SetOrientation(WORD orientation);
LRESULT FE_Bell();
LRESULT FE_SetLPI(WORD lpi);
LRESULT FE_GetPrintWidth(WORD width);
LRESULT FE_GetPrintLength(WORD length);
LRESULT FE_SetPaperFeed(WORD feed);
LRESULT FE_SetSystemName(const char* text);
LRESULT FE_SetDeviceName(const char* text);
LRESULT FE_SetMessageQueue(const char* text);
LRESULT FE_SessionState(int state);
LRESULT FE_SystemInfo(WPARAM form, LPARAM value);
LRESULT FE_PrinterError(const char* text);
LRESULT FE_KeyQueueReady();
LRESULT FE_ScreenEvent();
LRESULT FE_SetPageWidth(WORD width);
LRESULT FE_SetPageLength(WORD length);
LRESULT FE_TextAssistMode(int on);
LRESULT FE_MessageBox(UINT type, const char* text);
LRESULT FE_RequestClose(WPARAM a, LPARAM b);

// Reports message <id> of the language library formatted with one number: to the debugger
// output and to the front end as an error text.
void ReportNumberedMessage(HMODULE language, UINT id, int number, int statusType = kStatusError);

namespace FE_API {
void SendReconnect();
}

EXTERN_C DLLEXPORT LRESULT CDECL SendSessionStatus(int type, const char* text);
EXTERN_C DLLEXPORT LRESULT CDECL SetSOSIDisplayMode(BYTE mode);
EXTERN_C DLLEXPORT LRESULT CDECL DrawGridLine(const void* record, WORD value);
EXTERN_C DLLEXPORT LRESULT CDECL DrawVertGridLine(const void* record, WORD value);

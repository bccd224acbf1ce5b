// Messages from the engine to the print-server front end.
#pragma once

#include "plat/win32.h"

typedef LRESULT(WINAPI* FRONT_END_CALLBACK)(DWORD dwHandle, DWORD dwMsg, DWORD wParam, DWORD lParam);

// Texts of the language library the messages show, by number.
#define TEXT_SCREEN_MODEL 4  // a format with the model number

#define FE_CURSOR_MOVED 0x500
#define FE_SCREEN_CLEARED 0x502
#define FE_SCREEN_CHANGED 0x503
#define FE_OIA_CHANGED 0x504
#define FE_SHOW_TEXT 0x505
#define FE_START_PRINT_JOB 0x507
#define FE_PRINT_BUFFER 0x508
#define FE_END_PRINT_JOB 0x509
#define FE_WINDOW 0x50A
#define FE_FTP_SEND 0x50B
#define FE_FTP_RECEIVE 0x50C
#define FE_FTP_CANCEL 0x50D
#define FE_LU_ASSIGNED 0x50E
#define FE_PRINT_RAW_BUFFER 0x50F

// The callback the engine holds (null before Initialize).
void SetFrontEndCallback(FRONT_END_CALLBACK pfn);
FRONT_END_CALLBACK GetFrontEndCallback();

// Calls the callback and returns its answer; with no callback held, shows the "Wrong Dll"
// box and answers 0.
LRESULT NotifyFrontEnd(DWORD dwHandle, DWORD dwMsg, DWORD wParam, DWORD lParam);

LRESULT FeCursorMoved(DWORD dwHandle, DWORD dwAddress);
LRESULT FeScreenCleared(DWORD dwHandle, DWORD dwModel);
LRESULT FeScreenChanged(DWORD dwHandle, DWORD dwFirst, DWORD dwCount);
LRESULT FeScreenChangedDirect(DWORD dwHandle, DWORD dwFirst, DWORD dwCount);
LRESULT FeOiaChanged(DWORD dwHandle, const void* pOiaStatus);
LRESULT FeShowText(DWORD dwHandle, LPCSTR pszText);
LRESULT FeStartPrintJob(DWORD dwHandle, BOOL bRawMode);
LRESULT FePrintBuffer(DWORD dwHandle, BYTE ucRightMargin, BYTE ucBottomMargin, const BYTE* pBuffer);
LRESULT FeEndPrintJob(DWORD dwHandle);
LRESULT FeEndPrintJobEmpty(DWORD dwHandle);
LRESULT FeEndPrintJobCode(DWORD dwHandle, DWORD dwValue);
LRESULT FeSetWindowName(DWORD dwHandle, LPCSTR pszName);
LRESULT FeResetWindowName(DWORD dwHandle);
LRESULT FeQueryWindowStatus(DWORD dwHandle, void* pRecord);
LRESULT FeSetWindowStatus(DWORD dwHandle, void* pRecord);
LRESULT FeLuAssigned(DWORD dwHandle, BYTE ucLocalAddr);
LRESULT FePrintRawBuffer(DWORD dwHandle, const BYTE* pBuffer);

// File-transfer requests go straight to the session's window.
#pragma pack(push, 1)
struct FTP_REQUEST {
  void* pfnFtpCallback;
  void* pData;
};
#pragma pack(pop)
static_assert(sizeof(FTP_REQUEST) == 8);

LRESULT FtpStartSend(DWORD dwHandle, void* pData);
LRESULT FtpStartReceive(DWORD dwHandle, void* pData);
LRESULT FtpCancel(DWORD dwHandle);

// How a file-transfer status message reads as a report to the HLLAPI layer.
#pragma once

#include "plat/win32.h"

// The status record the front end's file-transfer window reports with.
#pragma pack(push, 1)
struct FTP_STATUS {
  WORD wStatus;
  WORD wRes2;
  DWORD dwBytes;
  DWORD dwRes8;
  LPCSTR pszText;
};
#pragma pack(pop)
static_assert(sizeof(FTP_STATUS) == 16);

struct FTP_REPORT {
  bool bReport;   // false: nothing is reported
  DWORD dwKind;   // 0 progress with a byte count, 1 completion with a return code, 2 end
  DWORD dwValue;
};

void MapFtpStatus(DWORD dwMessage, const FTP_STATUS* pStatus, FTP_REPORT* pReport);

// The export the engine hands the front end's file-transfer window as its status callback.
EXTERN_C DLLEXPORT DWORD WINAPI FtpCallback(DWORD dwSession, DWORD dwMessage, DWORD dwUnused,
                                            const FTP_STATUS* pStatus);

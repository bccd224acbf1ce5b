// How a file-transfer status message reads as a report to the HLLAPI layer.
#pragma once

#include "vorin_exports.h"

struct FTP_REPORT {
  bool bReport;   // false: nothing is reported
  DWORD dwKind;   // 0 progress with a byte count, 1 completion with a return code, 2 end
  DWORD dwValue;
};

void MapFtpStatus(DWORD dwMessage, const FTP_STATUS* pStatus, FTP_REPORT* pReport);

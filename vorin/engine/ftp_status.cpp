/*
 * Sorts file-transfer messages and status codes into reports; a code that matches no group yields
 * no report.
 */
#include "ftp_status.h"

#include <cctype>

namespace {

bool IsDoneCode(WORD s) {
  return (s >= 1 && s <= 5) || s == 25 || s == 30 || (s >= 50 && s <= 52) || (s >= 60 && s <= 68) ||
         (s >= 82 && s <= 84);
}

// The first decimal digit of the text and the character after it, when both are digits.
DWORD NumberInText(LPCSTR text) {
  if (text == nullptr) return 311;
  for (const char* p = text; *p; ++p) {
    if (!isdigit(static_cast<unsigned char>(*p))) continue;
    // The first digit decides and the search never resumes: "03 done" gives 3, while "5 of 03"
    // gives 311. At the end of the text p[1] is the terminating zero, which is no digit.
    if (!isdigit(static_cast<unsigned char>(p[1]))) return 311;
    DWORD n = static_cast<DWORD>((p[0] - '0') * 10 + (p[1] - '0'));
    return (n == 3 || n == 4) ? n : 311;
  }
  return 311;
}

}  // namespace

void MapFtpStatus(DWORD dwMessage, const FTP_STATUS* pStatus, FTP_REPORT* r) {
  *r = FTP_REPORT{false, 0, 0};
  // These two messages are handled before the null test because they need no status record.
  if (dwMessage == 0x81 || dwMessage == 0x82) {
    *r = FTP_REPORT{true, 2, 0};
    return;
  }
  if (dwMessage != 0x80 || pStatus == nullptr) return;
  WORD s = pStatus->wStatus;
  if (IsDoneCode(s)) *r = FTP_REPORT{true, 1, 311};
  else if (s == 22 || s == 42) *r = FTP_REPORT{true, 0, pStatus->dwBytes};
  else if (s == 24 || s == 44) *r = FTP_REPORT{true, 1, NumberInText(pStatus->pszText)};
  else if (s == 80) *r = FTP_REPORT{true, 1, 302};
  else if (s == 81) *r = FTP_REPORT{true, 1, 305};
}

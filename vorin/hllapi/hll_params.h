// The HLLAPI session parameters of a client and the parsing of Set Session Parameters.
#pragma once

#include "plat/win32.h"

#pragma pack(push, 1)
struct HLLAPI_SESSION_PARAMS {
  BYTE ucWait;         // 0 TWAIT, 1 LWAIT, 2 NWAIT
  BYTE ucAttrb;        // 1 ATTRB
  BYTE ucStrEnd;       // 1 STREOT
  BYTE ucReset;        // 1 NORESET
  BYTE ucSrchOrigin;   // 1 SRCHFROM
  BYTE ucSrchDir;      // 1 SRCHBKWD
  BYTE ucTrace;        // 1 TRON
  BYTE ucConnect;      // 1 CONPHYS
  BYTE ucPause;        // 1 IPAUSE
  BYTE ucQuiet;        // 1 QUIET
  BYTE ucXlate;        // 1 XLATE
  BYTE ucEab;          // 1 EAB
  BYTE ucEot;          // the end-of-text character
  BYTE ucEsc;          // the escape character
  BYTE ucTimeout;      // the time-out character
  BYTE ucNewOia;       // 1 NEWOIA
  BYTE ucCfgSize;      // 1 CFGSIZE
  BYTE ucDisplay;      // 0 NODISPLAY
  BYTE ucWriteAccess;  // 0 to 5
  BYTE ucKey;          // 1 KEY
  BYTE ucRetry;        // 1 RETRY
};
#pragma pack(pop)
static_assert(sizeof(HLLAPI_SESSION_PARAMS) == 21);

namespace hlp {
enum : BYTE { WAIT_TWAIT = 0, WAIT_LWAIT = 1, WAIT_NWAIT = 2 };
constexpr DWORD kKeywords = 44;
constexpr DWORD kTokenMax = 19;
}  // namespace hlp

HLLAPI_SESSION_PARAMS DefaultSessionParams();
// Index + 1 of the first keyword that begins the (upper-case) token, or -1.
int FindKeyword(const char* pszToken);
// Set Session Parameters over the caller's string of cb bytes (commas become blanks in
// place): 0, or 2 with *pwTokens the number of tokens before the first that is no keyword.
WORD ParseSessionParams(char* pData, DWORD cb, HLLAPI_SESSION_PARAMS* pParams, WORD* pwTokens);

/*
 * Turns a client's option string into single bytes of HLLAPI_SESSION_PARAMS. ParseSessionParams
 * cuts the string into tokens, finds each through FindKeyword, and lets the matching table row say
 * which byte to set and how. Tokens take effect as they are read, so a later one overrides an
 * earlier one, and those before an unknown keyword stay applied although the call fails.
 */
#include "hll_params.h"

#include <cstddef>
#include <cstring>

namespace {

// The two character forms take the value from a fixed place after the keyword and "=": index 4 in
// "ESC=$", index 8 in "TIMEOUT=5".
enum : BYTE { kSetValue, kSetCharAt4, kSetCharAt8 };

struct KEYWORD {
  const char* psz;
  BYTE ucOffset;  // into HLLAPI_SESSION_PARAMS
  BYTE ucValue;
  BYTE ucHow;
};

#define HP(field) static_cast<BYTE>(offsetof(HLLAPI_SESSION_PARAMS, field))
// There must be exactly kKeywords rows: a missing one would leave a null psz for FindKeyword to
// read. The first matching prefix wins, so a new keyword that begins with an existing one has to
// stand before it.
const KEYWORD kTable[hlp::kKeywords] = {
    {"ATTRB", HP(ucAttrb), 1, kSetValue},           {"NOATTRB", HP(ucAttrb), 0, kSetValue},
    {"STRLEN", HP(ucStrEnd), 0, kSetValue},         {"STREOT", HP(ucStrEnd), 1, kSetValue},
    {"EOT", HP(ucEot), 0, kSetCharAt4},             {"ESC", HP(ucEsc), 0, kSetCharAt4},
    {"AUTORESET", HP(ucReset), 0, kSetValue},       {"NORESET", HP(ucReset), 1, kSetValue},
    {"SRCHALL", HP(ucSrchOrigin), 0, kSetValue},    {"SRCHFROM", HP(ucSrchOrigin), 1, kSetValue},
    {"SRCHFRWD", HP(ucSrchDir), 0, kSetValue},      {"SRCHBKWD", HP(ucSrchDir), 1, kSetValue},
    {"TRON", HP(ucTrace), 1, kSetValue},            {"TROFF", HP(ucTrace), 0, kSetValue},
    {"TWAIT", HP(ucWait), 0, kSetValue},            {"LWAIT", HP(ucWait), 1, kSetValue},
    {"NWAIT", HP(ucWait), 2, kSetValue},            {"CONPHYS", HP(ucConnect), 1, kSetValue},
    {"CONLOG", HP(ucConnect), 0, kSetValue},        {"FPAUSE", HP(ucPause), 0, kSetValue},
    {"IPAUSE", HP(ucPause), 1, kSetValue},          {"QUIET", HP(ucQuiet), 1, kSetValue},
    {"NOQUIET", HP(ucQuiet), 0, kSetValue},         {"TIMEOUT", HP(ucTimeout), 0, kSetCharAt8},
    {"XLATE", HP(ucXlate), 1, kSetValue},           {"NOXLATE", HP(ucXlate), 0, kSetValue},
    {"EAB", HP(ucEab), 1, kSetValue},               {"NOEAB", HP(ucEab), 0, kSetValue},
    {"NEWOIA", HP(ucNewOia), 1, kSetValue},         {"OLDOIA", HP(ucNewOia), 0, kSetValue},
    {"NOCFGSIZE", HP(ucCfgSize), 0, kSetValue},     {"CFGSIZE", HP(ucCfgSize), 1, kSetValue},
    {"DISPLAY", HP(ucDisplay), 1, kSetValue},       {"NODISPLAY", HP(ucDisplay), 0, kSetValue},
    {"WRITE_SUPER", HP(ucWriteAccess), 0, kSetValue}, {"WRITE_WRITE", HP(ucWriteAccess), 1, kSetValue},
    {"WRITE_READ", HP(ucWriteAccess), 2, kSetValue},  {"WRITE_NONE", HP(ucWriteAccess), 3, kSetValue},
    {"SUPER_WRITE", HP(ucWriteAccess), 4, kSetValue}, {"READ_WRITE", HP(ucWriteAccess), 5, kSetValue},
    {"KEY", HP(ucKey), 1, kSetValue},               {"NOKEY", HP(ucKey), 0, kSetValue},
    {"RETRY", HP(ucRetry), 1, kSetValue},           {"NORETRY", HP(ucRetry), 0, kSetValue},
};
#undef HP

}  // namespace

HLLAPI_SESSION_PARAMS DefaultSessionParams() {
  // Zero already means TWAIT, AUTORESET, SRCHALL and the like; only the fields whose default is
  // not zero are set below.
  HLLAPI_SESSION_PARAMS p = {};
  p.ucEsc = '@';
  p.ucTimeout = '0';
  p.ucDisplay = 1;
  return p;
}

int FindKeyword(const char* pszToken) {
  // Only the keyword's own length is compared, which lets "ESC=$" match "ESC". It also means that
  // extra letters after a keyword are accepted.
  for (DWORD i = 0; i < hlp::kKeywords; ++i)
    if (strncmp(pszToken, kTable[i].psz, strlen(kTable[i].psz)) == 0) return static_cast<int>(i) + 1;
  return -1;
}

WORD ParseSessionParams(char* pData, DWORD cb, HLLAPI_SESSION_PARAMS* pParams, WORD* pwTokens) {
  for (DWORD i = 0; i < cb; ++i)
    if (pData[i] == ',') pData[i] = ' ';
  WORD wTokens = 0;
  DWORD i = 0;
  while (i < cb) {
    // One token: up to the next blank or the end; blanks in a row give empty tokens.
    const DWORD dwStart = i;
    while (i < cb && pData[i] != ' ') ++i;
    const DWORD dwLen = i - dwStart;
    if (i < cb) ++i;  // the blank
    // Empty tokens count towards the reported position: "XLATE, FOO" becomes "XLATE", an empty
    // token and "FOO", so the failure at "FOO" reports 2.
    if (dwLen == 0) {
      ++wTokens;
      continue;
    }
    // Kept to 19 characters and a zero tail, so the characters read after a keyword are
    // always inside the copy.
    char szToken[hlp::kTokenMax + 1] = {};
    // The upper-case copy is for matching only. Values come from szToken, so "esc=x" stores 'x'
    // and not 'X'.
    char szUpper[hlp::kTokenMax + 1] = {};
    const DWORD dwCopy = dwLen < hlp::kTokenMax ? dwLen : hlp::kTokenMax;
    memcpy(szToken, pData + dwStart, dwCopy);
    for (DWORD k = 0; k < dwCopy; ++k) {
      const char c = szToken[k];
      szUpper[k] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const int nKeyword = FindKeyword(szUpper);
    // This is the only path that writes *pwTokens; on success the caller's value is left as it
    // was.
    if (nKeyword < 0) {
      *pwTokens = wTokens;
      return 2;
    }
    // FindKeyword counts from 1, hence the subtraction.
    const KEYWORD& k = kTable[nKeyword - 1];
    BYTE* pField = reinterpret_cast<BYTE*>(pParams) + k.ucOffset;
    if (k.ucHow == kSetValue) *pField = k.ucValue;
    else if (k.ucHow == kSetCharAt4) *pField = static_cast<BYTE>(szToken[4]);
    else *pField = static_cast<BYTE>(szToken[8]);
    ++wTokens;
  }
  return 0;
}

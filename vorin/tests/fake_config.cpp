// A configuration library for tests: its answers come from the environment.
//   FAKE_CONFIG=size-fails | read-fails | pattern | link | demo
// "pattern" fills every byte of every table with a value made of its offset, so a test can
// tell where each descriptor byte came from. "display" makes LU 1 a display LU on the
// scripted host's link driver, its logon from FAKE_LOGON (type digit, then the logon
// text), FAKE_PLU and FAKE_MODE. "link" writes a link record of FAKE_LINK_LEN
// bytes (default 24) and link type FAKE_LINK_TYPE (hexadecimal), each 32-bit field at
// offset n holding 0xAB0000 + 0x1100 + n, and byte 33 (where the record reaches it) 1.
#include <cstdlib>
#include <cstring>

#include "config_records.h"
#include "fake_config_numbers.h"
#include "plat/win32.h"

namespace {
const char* Mode() {
  const char* m = getenv("FAKE_CONFIG");
  return m ? m : "";
}
bool Is(const char* m) { return strcmp(Mode(), m) == 0; }
WORD LinkLength() {
  const char* n = getenv("FAKE_LINK_LEN");
  return static_cast<WORD>(n ? atoi(n) : 24);
}
}  // namespace

EXTERN_C DLLEXPORT UINT WINAPI GetConfigSize(WORD* pwLink, WORD* pwSess) {
  if (Is("size-fails")) return 1;
  *pwLink = Is("demo") ? 56 : (Is("link") ? LinkLength() : 24);
  *pwSess = Is("demo") ? 0 : 2540;
  return 0;
}

EXTERN_C DLLEXPORT UINT WINAPI ReadConfig(LPCSTR pszName, LU_CONFIG_RECORD* pLu, LU_AUX_RECORD* pAux,
                                              LU_PRINT_SETTINGS* pPrint, BYTE* pLink, BYTE* pSess, LPSTR pszDriver) {
  if (Is("read-fails")) return 1;
  const char* expect = getenv("FAKE_CONFIG_NAME");
  if (expect && strcmp(expect, pszName) != 0) return 2;
  auto fill = [](void* p, size_t n, unsigned salt) {
    BYTE* b = static_cast<BYTE*>(p);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>((i * 7 + salt) | 1);
  };
  for (int i = 0; i < CFG_LU_COUNT; ++i) {
    fill(&pLu[i], sizeof pLu[i], 1 + i);
    fill(&pAux[i], sizeof pAux[i], 2 + i);
    fill(&pPrint[i], sizeof pPrint[i], 3 + i);
    pLu[i].ucLuType = 3;
    if (Is("pattern")) {
      pLu[i].ucSessionId = fakeconfig::PatternLuNumber(i);
    } else {
      pLu[i].ucSessionId = static_cast<BYTE>(i);
      pLu[i].ucLocalAddr = (i % 2) ? 0xFF : 0;
      memcpy(pLu[i].szSessName, "SESS    ", 8);
      pLu[i].ucModel = 2;
    }
    // Texts end inside their fields.
    pPrint[i].szOemPrintCodePage[200] = 0;
    pPrint[i].szInitFile[10] = 0;
    pPrint[i].szTermFile[255] = 0;
  }
  if (Is("display")) {
    LU_CONFIG_RECORD& lu = pLu[1];
    LU_AUX_RECORD& aux = pAux[1];
    lu.ucLuType = 2;
    lu.ucLocalAddr = 0xFF;
    lu.ucCountry = 0;
    memcpy(lu.szCodePage, "CP037", 6);
    const char* logon = getenv("FAKE_LOGON");
    lu.ucLogonType = logon && *logon ? static_cast<BYTE>(*logon - '0') : 0;
    memset(&aux, 0, sizeof aux);
    auto text = [](const char* env, char* dest, size_t room) {
      const char* v = getenv(env);
      size_t n = v ? strnlen(v, room) : 0;
      if (n) memcpy(dest, v, n);
      return static_cast<BYTE>(n);
    };
    aux.ucLogonTextLen = logon && *logon ? text("FAKE_LOGON", aux.szLogonText, sizeof aux.szLogonText) : 0;
    if (aux.ucLogonTextLen) {
      memmove(aux.szLogonText, aux.szLogonText + 1, --aux.ucLogonTextLen);
      aux.szLogonText[aux.ucLogonTextLen] = 0;
    }
    aux.ucPluNameLen = text("FAKE_PLU", aux.szPluName, sizeof aux.szPluName);
    memset(aux.szModeName, ' ', sizeof aux.szModeName);
    text("FAKE_MODE", aux.szModeName, sizeof aux.szModeName);
  }
  if (Is("demo")) {
    auto* demo = reinterpret_cast<LINK_CONFIGURATION_RECORD_DEMO*>(pLink);
    memset(demo, 0, sizeof *demo);
    demo->dwLinkType = CFG_LINK_TYPE_DEMO;
    demo->dwMaxFrame = 1500;
    demo->ucShortResponse = 1;
  } else if (Is("link")) {
    WORD len = LinkLength();
    if (len) memset(pLink, 0, len);
    for (WORD at = 0; at + 4 <= len; at += 4) {
      DWORD v = 0xAB0000 + 0x1100 + at;
      memcpy(pLink + at, &v, 4);
    }
    const char* type = getenv("FAKE_LINK_TYPE");
    if (len > 4) pLink[4] = static_cast<BYTE>(strtoul(type ? type : "0", nullptr, 16));
    if (len > 33) pLink[33] = 1;
  } else {
    // Every byte but the link type is set, so a frame size the type fixes cannot come from it.
    memset(pLink, 0x77, 24);
    pLink[4] = 0x51;
    if (pSess) memset(pSess, 0x5A, 2540);
  }
  strcpy(pszDriver, Is("display") ? "DRVAB.DLL" : "DRVTEST.DLL");
  return 0;
}

PLAT_EXPORT_ORDINALS(PLAT_ORDINAL(4, GetConfigSize), PLAT_ORDINAL(9, ReadConfig));

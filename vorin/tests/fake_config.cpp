// A configuration library for tests: its answers come from the environment.
//   FAKE_CONFIG=size-fails | read-fails | pattern | link52 | link29 | demo
// "pattern" fills every byte of every table with a value made of its offset, so a test can
// tell where each descriptor byte came from.
#include <cstdlib>
#include <cstring>

#include "config_records.h"
#include "plat/win32.h"

namespace {
const char* Mode() {
  const char* m = getenv("FAKE_CONFIG");
  return m ? m : "";
}
bool Is(const char* m) { return strcmp(Mode(), m) == 0; }
}  // namespace

EXTERN_C DLLEXPORT UINT WINAPI GetConfigSize(WORD* pwLink, WORD* pwSess) {
  if (Is("size-fails")) return 1;
  *pwLink = Is("demo") ? 56 : 24;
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
    BYTE* lu = reinterpret_cast<BYTE*>(&pLu[i]);
    lu[2] = 3;
    lu[12] = static_cast<BYTE>(i);
    if (!Is("pattern")) {
      lu[0] = (i % 2) ? 0xFF : 0;
      memcpy(lu + 4, "SESS    ", 8);
      lu[13] = 2;
    }
    // Texts end inside their fields.
    BYTE* p = reinterpret_cast<BYTE*>(&pPrint[i]);
    p[0x9C + 200] = 0;
    p[0x19C + 10] = 0;
    p[0x29C + 255] = 0;
  }
  if (Is("demo")) {
    memset(pLink, 0, 56);
    pLink[4] = 0x23;
    DWORD frame = 1500;
    memcpy(pLink + 12, &frame, 4);
    pLink[33] = 1;
  } else {
    // Every byte but the link type is set, so a frame size the type fixes cannot come from it.
    memset(pLink, 0x77, 24);
    pLink[4] = Is("link52") ? 0x52 : (Is("link29") ? 0x29 : 0x51);
    if (pSess) memset(pSess, 0x5A, 2540);
  }
  strcpy(pszDriver, "DRVTEST.DLL");
  return 0;
}

PLAT_EXPORT_ORDINALS(PLAT_ORDINAL(4, GetConfigSize), PLAT_ORDINAL(9, ReadConfig));

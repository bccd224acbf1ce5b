// The exports of config.dll: every one stdcall, 0 for success and 1 for failure.
#pragma once

#include "config_records.h"
#include "plat/wintypes.h"

// SaveSettings progress: (3, 0) after "Startup", (1, lu) before each changed LU, (2, 0) at the end.
typedef LONG(WINAPI* SAVE_PROGRESS_CALLBACK)(DWORD dwCode, DWORD dwLu);

// Call this before ReadConfig: it gives the byte sizes for pLink and pSess and fixes the layout
// that ReadConfig fills.
EXTERN_C DLLEXPORT UINT WINAPI GetConfigSize(WORD* pwLinkLen, WORD* pwSessLen);
// pLu, pAux and pPrint each need room for CFG_LU_COUNT records; pLink, pSess and pszDriver may be
// null.
EXTERN_C DLLEXPORT UINT WINAPI ReadConfig(LPCSTR pszName, LU_CONFIG_RECORD* pLu, LU_AUX_RECORD* pAux,
                                          LU_PRINT_SETTINGS* pPrint, BYTE* pLink, BYTE* pSess, LPSTR pszDriver);
// On entry *pdwLength is the size of pData; for a REG_SZ value it returns the length without the
// NUL.
EXTERN_C DLLEXPORT UINT WINAPI GetIniString(LPCSTR pszKey, LPCSTR pszValue, LPCSTR pszDefault, LPBYTE pData,
                                            DWORD* pdwLength, DWORD* pdwType);
// dwLength need not count a NUL, since one is added unless dwType is REG_BINARY.
EXTERN_C DLLEXPORT UINT WINAPI WriteIniString(LPCSTR pszKey, LPCSTR pszValue, const BYTE* pData, DWORD dwLength,
                                              DWORD dwType);
EXTERN_C DLLEXPORT UINT WINAPI GetOrgIniString(LPCSTR pszComputer, LPCSTR pszKey, LPCSTR pszValue,
                                               LPCSTR pszDefault, LPBYTE pData, DWORD* pdwLength, DWORD* pdwType);
EXTERN_C DLLEXPORT UINT WINAPI SelectSess(DWORD dwLu);
EXTERN_C DLLEXPORT UINT WINAPI Copy(LPCSTR pszSource, LPCSTR pszDest, DWORD dwMode);
EXTERN_C DLLEXPORT UINT WINAPI LoadSettings(const BYTE* pFlags);
EXTERN_C DLLEXPORT UINT WINAPI IsSettingsChanged(void);
EXTERN_C DLLEXPORT UINT WINAPI SaveSettings(SAVE_PROGRESS_CALLBACK pfnProgress);
EXTERN_C DLLEXPORT UINT WINAPI DeleteRegistry(void);

// ANSI string services: wsprintf formatting, the lstr* family, case mapping and double-byte
// character handling in the machine's ANSI code page, and conversion to and from UTF-16.
//
// The ANSI code page is 1252 (single-byte Western) unless $PLATFORM_ANSI_CODEPAGE names 932
// (Shift-JIS, double-byte); tests set it with plat::SetAnsiCodePage.
#pragma once

#include <cstdarg>

#include "plat/winerror.h"
#include "plat/wintypes.h"

typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u
#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u

// wsprintf writes at most this many characters, the terminating NUL included.
#define WSPRINTF_MAX 1024

EXTERN_C DLLEXPORT int CDECL wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
EXTERN_C DLLEXPORT int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);

EXTERN_C DLLEXPORT LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
EXTERN_C DLLEXPORT LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
EXTERN_C DLLEXPORT LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
EXTERN_C DLLEXPORT int WINAPI lstrlenA(LPCSTR lpString);
EXTERN_C DLLEXPORT int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
EXTERN_C DLLEXPORT int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

// A pointer whose high word is 0 is a character: its low byte is mapped and returned.
EXTERN_C DLLEXPORT LPSTR WINAPI CharUpperA(LPSTR lpsz);
EXTERN_C DLLEXPORT LPSTR WINAPI CharLowerA(LPSTR lpsz);
EXTERN_C DLLEXPORT DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
EXTERN_C DLLEXPORT LPSTR WINAPI CharNextA(LPCSTR lpsz);
EXTERN_C DLLEXPORT LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent);
EXTERN_C DLLEXPORT BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);
// ANSI to the OEM code page (437 beside ANSI 1252, 932 beside 932); characters the OEM page
// lacks become '?'. Source and destination may be the same buffer.
EXTERN_C DLLEXPORT BOOL WINAPI CharToOemBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength);
EXTERN_C DLLEXPORT UINT WINAPI GetACP(void);

EXTERN_C DLLEXPORT int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                                  int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
EXTERN_C DLLEXPORT int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                                  int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                                  LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);

#define wsprintf wsprintfA
#define wvsprintf wvsprintfA
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#define lstrcat lstrcatA
#define lstrlen lstrlenA
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA
#define CharUpper CharUpperA
#define CharLower CharLowerA
#define CharUpperBuff CharUpperBuffA
#define CharNext CharNextA
#define CharPrev CharPrevA
#define CharToOemBuff CharToOemBuffA

namespace plat {
// Sets the ANSI code page (1252 or 932; anything else is refused with false). 0 returns to
// the one the environment names.
DLLEXPORT bool SetAnsiCodePage(UINT codePage);
// Upper- and lower-case forms of one byte in the ANSI code page (double-byte lead and trail
// bytes are not letters).
DLLEXPORT BYTE AnsiUpper(BYTE c);
DLLEXPORT BYTE AnsiLower(BYTE c);
}  // namespace plat

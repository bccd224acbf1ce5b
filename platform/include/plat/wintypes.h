// Win32 base types, calling conventions and result constants for the 32-bit build.
#pragma once

#include <cstddef>
#include <cstdint>

// The _PTR types and WPARAM, LPARAM and LRESULT below are fixed at 32 bits, and pointers are cast
// through them, so a wider pointer would lose its upper half.
static_assert(sizeof(void*) == 4, "the tree builds for 32-bit x86 only");

// Under stdcall the callee pops its own arguments. A window or dialog procedure defined without
// CALLBACK would leave the stack unbalanced when called through its pointer type.
#define WINAPI __attribute__((stdcall))
#define CALLBACK __attribute__((stdcall))
#define APIENTRY WINAPI
#define PASCAL __attribute__((stdcall))
#define CDECL __attribute__((cdecl))
#define DLLEXPORT __attribute__((visibility("default")))
#define EXTERN_C extern "C"

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef unsigned char UCHAR;
// Two bytes as in Win32, unlike the four-byte wchar_t of Linux, so L"" literals do not fit this
// type.
typedef uint16_t WCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef float FLOAT;

typedef int32_t INT_PTR;
typedef uint32_t UINT_PTR;
typedef int32_t LONG_PTR;
typedef uint32_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;

typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* PVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef char* PSTR;
typedef const char* PCSTR;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* LPLONG;
typedef LONG* PLONG;
typedef BOOL* LPBOOL;
typedef int* LPINT;
typedef UINT* LPUINT;
typedef LPSTR LPTSTR;
typedef LPCSTR LPCTSTR;
typedef char TCHAR;

// Being void*, this accepts any of the distinct handle types below without a cast; going back
// needs one in C++.
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
typedef HANDLE* PHANDLE;
typedef int HFILE;

// Distinct handle types, as distinct pointer types, so overloads and mix-ups are caught.
#define PLAT_DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__* name
PLAT_DECLARE_HANDLE(HINSTANCE);
PLAT_DECLARE_HANDLE(HKEY);
PLAT_DECLARE_HANDLE(HWND);
PLAT_DECLARE_HANDLE(HRSRC);
PLAT_DECLARE_HANDLE(HMENU);
PLAT_DECLARE_HANDLE(HICON);
PLAT_DECLARE_HANDLE(HBRUSH);
PLAT_DECLARE_HANDLE(HDC);
PLAT_DECLARE_HANDLE(HFONT);
PLAT_DECLARE_HANDLE(HCURSOR);
PLAT_DECLARE_HANDLE(HBITMAP);
PLAT_DECLARE_HANDLE(HPEN);
PLAT_DECLARE_HANDLE(HGDIOBJ);
typedef HINSTANCE HMODULE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HKEY* PHKEY;

// The empty parameter list is a placeholder: cast to the real signature before calling, since a
// stdcall callee pops the arguments it was declared with.
typedef INT_PTR (WINAPI* FARPROC)();
typedef INT_PTR (WINAPI* PROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
// All bits set, not null, so a plain null test does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define HFILE_ERROR ((HFILE)-1)
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
// The first argument is the low half: MAKELONG(1, 2) is 0x00020001. The high word is widened to
// DWORD before the shift, so 0x8000 and above do not overflow a signed int.
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEINTRESOURCE(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// True for null as well, so test for null first where it must not count as id 0.
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// The day of the week stands between month and day, which matters to positional initialisers.
typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;
static_assert(sizeof(SYSTEMTIME) == 16);

// The low half comes first; widen dwHighDateTime to 64 bits before shifting it left by 32 to join
// the two.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *LPFILETIME, *PFILETIME;
static_assert(sizeof(FILETIME) == 8);

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
static_assert(sizeof(SECURITY_ATTRIBUTES) == 12);

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *LPPOINT;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;

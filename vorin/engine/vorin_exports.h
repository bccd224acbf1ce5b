// The exports of VORIN.dll, every one stdcall.
#pragma once

#include "frontend.h"
#include "ftp_status.h"
#include "lu_descriptor.h"
#include "plat/win32.h"

// The calling convention is part of the type: a stdcall function removes its own arguments, so a
// callback built as cdecl would unbalance the stack.
typedef void(WINAPI* INQUIRE_CALLBACK)(INQUIRE_RECORD* pRecord);

// EXTERN_C keeps C++ type encoding out of the exported names. Neither the linker nor a caller
// using GetProcAddress will therefore notice a changed parameter list; callers must be rebuilt
// with it.
EXTERN_C DLLEXPORT DWORD WINAPI SetLanguage(LPCSTR pszLanguage);
EXTERN_C DLLEXPORT DWORD WINAPI Initialize(LPCSTR pszFrontEndVersion, LPSTR pszRelease, FRONT_END_CALLBACK pfn);
EXTERN_C DLLEXPORT DWORD WINAPI SetConfig(DWORD dwReserved, LPCSTR pszName);
EXTERN_C DLLEXPORT DWORD WINAPI Inquire(INQUIRE_CALLBACK pfn);
EXTERN_C DLLEXPORT DWORD WINAPI SetParameters(DWORD dwWindow);
EXTERN_C DLLEXPORT DWORD WINAPI OpenSession(DWORD dwLu, DWORD dwFrontEndHandle, DWORD dwUser);
EXTERN_C DLLEXPORT void WINAPI IdleProcess(void);
EXTERN_C DLLEXPORT DWORD WINAPI SendKey(DWORD dwSession, DWORD dwKey);
EXTERN_C DLLEXPORT DWORD WINAPI PrintDone(DWORD dwSession, DWORD dwUnused);
EXTERN_C DLLEXPORT DWORD WINAPI OpenPrintReady(DWORD dwSession);
EXTERN_C DLLEXPORT DWORD WINAPI QueryCloseAll(DWORD dwRequest);
EXTERN_C DLLEXPORT DWORD WINAPI CloseSession(DWORD dwSession);
EXTERN_C DLLEXPORT DWORD WINAPI Terminate(void);
EXTERN_C DLLEXPORT DWORD WINAPI Diagnostic(DWORD dwKind, DWORD dwAction, OFSTRUCT* pFile);
// Everything but the session is passed by pointer, so results can come back in the caller's own
// variables.
EXTERN_C DLLEXPORT void WINAPI HllapiEntry(DWORD dwSession, WORD* pwFunction, void* pData, WORD* pwLength,
                                           WORD* pwReturnCode, DWORD* pdwExtra);
// The untyped pointer means the compiler can't check the request's layout.
EXTERN_C DLLEXPORT void WINAPI emul_api_entry(void* pRequest);
EXTERN_C DLLEXPORT WORD WINAPI LinkDriverCallback(DWORD dwUnused, WORD wEvent, WORD wLength, LPCSTR pszText);

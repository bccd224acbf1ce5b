// The input method of a window: input contexts with an open status, a conversion and
// sentence mode and the composition string being typed.
//
// There is no input method on the host: the composition comes from a source the process
// feeds (plat/testing.h: ImeOpen, ImeCompose), as the operator's keystrokes would. Every
// window has a default context from its first ImmGetContext; ImmAssociateContext gives it
// another. Contexts belong to the process; all calls may come from any thread.
#pragma once

#include "plat/wintypes.h"

typedef struct HIMC__* HIMC;

// Conversion mode bits.
#define IME_CMODE_ALPHANUMERIC 0x0000
#define IME_CMODE_NATIVE 0x0001
#define IME_CMODE_KATAKANA 0x0002
#define IME_CMODE_FULLSHAPE 0x0008
// Composition string parts.
#define GCS_COMPSTR 0x0008
#define GCS_RESULTSTR 0x0800
// Failure of ImmGetCompositionStringA.
#define IMM_ERROR_NODATA (-1)
#define IMM_ERROR_GENERAL (-2)

// The window's context (its default one until another is associated); NULL for no window.
EXTERN_C DLLEXPORT HIMC WINAPI ImmGetContext(HWND hWnd);
EXTERN_C DLLEXPORT BOOL WINAPI ImmReleaseContext(HWND hWnd, HIMC hIMC);
EXTERN_C DLLEXPORT HIMC WINAPI ImmCreateContext(void);
// Fails for a context that is not one; a window it was associated with is left with none.
EXTERN_C DLLEXPORT BOOL WINAPI ImmDestroyContext(HIMC hIMC);
// The context associated before (NULL for none); hIMC NULL leaves the window without one.
EXTERN_C DLLEXPORT HIMC WINAPI ImmAssociateContext(HWND hWnd, HIMC hIMC);
EXTERN_C DLLEXPORT BOOL WINAPI ImmGetOpenStatus(HIMC hIMC);
EXTERN_C DLLEXPORT BOOL WINAPI ImmSetOpenStatus(HIMC hIMC, BOOL fOpen);
EXTERN_C DLLEXPORT BOOL WINAPI ImmGetConversionStatus(HIMC hIMC, LPDWORD lpfdwConversion, LPDWORD lpfdwSentence);
EXTERN_C DLLEXPORT BOOL WINAPI ImmSetConversionStatus(HIMC hIMC, DWORD fdwConversion, DWORD fdwSentence);
// The bytes of the part (GCS_COMPSTR, GCS_RESULTSTR); with dwBufLen 0 only their count.
// A buffer too small takes what fits and the count of what it took is returned.
EXTERN_C DLLEXPORT LONG WINAPI ImmGetCompositionStringA(HIMC hIMC, DWORD dwIndex, LPVOID lpBuf, DWORD dwBufLen);

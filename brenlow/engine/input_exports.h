// The front end's key and screen input: SendKey with its type-ahead discipline, SendString,
// SetCsrPos and GetFEhandle. They run on the front end's thread while the session's worker
// runs. (DrawGridLine, DrawVertGridLine and SetSOSIDisplayMode are with the callbacks.)
#pragma once

#include "plat/win32.h"

namespace sk {
constexpr int kTaken = 0;
constexpr int kRefused = 1;      // the queue is busy or full, or the key was dropped
constexpr int kStringRefused = 3;  // SendString under Text Assist: a key was refused
constexpr int kNoScreen = 1;     // SetCsrPos, GetFEhandle, SendString: no presentation space
}  // namespace sk

EXTERN_C DLLEXPORT int CDECL SendKey(DWORD code);
EXTERN_C DLLEXPORT int WINAPI SendString(const char* text, WORD length, WORD position);
EXTERN_C DLLEXPORT int WINAPI SetCsrPos(DWORD zero, DWORD position);
EXTERN_C DLLEXPORT int WINAPI GetFEhandle(HWND window);

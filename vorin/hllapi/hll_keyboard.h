// What the HLLAPI server asks of a display session's keyboard, in one place.
#pragma once

#include "plat/win32.h"

class KEYBOARD;

namespace hlk {
// Keystroke intercept operations.
enum : WORD { kStart = 1, kGet = 2, kStop = 3, kQuery = 4 };
}  // namespace hlk

// 0 input allowed, 4 busy, 5 input inhibited.
DWORD HllKeyboardStatus(const KEYBOARD* pKeyboard);
WORD HllKeyboardOwner(const KEYBOARD* pKeyboard);
void HllSetKeyboardOwner(KEYBOARD* pKeyboard, WORD wOwner);
// A character typed for the client: the HLLAPI status.
DWORD HllCharKey(KEYBOARD* pKeyboard, BYTE c);
// A function key for the client: 0, 4 busy or 5 inhibited.
DWORD HllFunctionKey(KEYBOARD* pKeyboard, BYTE ucCode);
// Keystroke intercept: 0, 8 not started (or already started), 25 no key; a key got is
// stored at *pdwKey.
WORD HllKeyIntercept(KEYBOARD* pKeyboard, WORD wOperation, WORD wMode, DWORD* pdwKey, DWORD dwWindow,
                     DWORD dwMessage, WORD wTaskId);
// Keys of the emulator API, taken as the front end's: false when no key was sent, else
// true with the keyboard's status word after it.
bool EmulCharKey(KEYBOARD* pKeyboard, BYTE c, DWORD* pdwStatus);
bool EmulFunctionKey(KEYBOARD* pKeyboard, BYTE ucCode, DWORD* pdwStatus);

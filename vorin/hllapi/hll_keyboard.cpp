/*
 * Passes each call straight to the KEYBOARD method that does the work, so callers get by with a
 * forward declaration of that class. A keyboard status is either returned unchanged or, in the two
 * Emul calls, stored through pdwStatus.
 */
#include "hll_keyboard.h"

#include "../display/keyboard.h"

DWORD HllKeyboardStatus(const KEYBOARD* pKeyboard) { return pKeyboard->GetHllapiStatus(); }
WORD HllKeyboardOwner(const KEYBOARD* pKeyboard) { return pKeyboard->GetHllapiOwner(); }
void HllSetKeyboardOwner(KEYBOARD* pKeyboard, WORD wOwner) { pKeyboard->SetHllapiOwner(wOwner); }
DWORD HllCharKey(KEYBOARD* pKeyboard, BYTE c) { return pKeyboard->HllapiCharKey(c); }
DWORD HllFunctionKey(KEYBOARD* pKeyboard, BYTE ucCode) { return pKeyboard->HllapiFunctionKey(ucCode); }

WORD HllKeyIntercept(KEYBOARD* pKeyboard, WORD wOperation, WORD wMode, DWORD* pdwKey, DWORD dwWindow,
                     DWORD dwMessage, WORD wTaskId) {
  return pKeyboard->KeyIntercept(wOperation, wMode, pdwKey, dwWindow, dwMessage, wTaskId);
}

// The return value carries no keyboard error: the result of the key is in *pdwStatus alone, which
// is written on every call.
bool EmulCharKey(KEYBOARD* pKeyboard, BYTE c, DWORD* pdwStatus) {
  *pdwStatus = pKeyboard->CharKey(c);
  return true;
}
bool EmulFunctionKey(KEYBOARD* pKeyboard, BYTE ucCode, DWORD* pdwStatus) {
  *pdwStatus = pKeyboard->FunctionKey(ucCode);
  return true;
}

#include "hll_keyboard.h"

#include "../display/keyboard.h"

DWORD HllKeyboardStatus(const KEYBOARD* pKeyboard) {
  const DWORD dwStatus = pKeyboard->GetStatus();
  return dwStatus == kbd::kInputAllowed ? 0 : dwStatus == kbd::kInputWait ? 4 : 5;
}

// The keyboard takes no keys from a client yet: every key is answered as inhibited and
// nothing is typed or intercepted.
WORD HllKeyboardOwner(const KEYBOARD*) { return 0; }
void HllSetKeyboardOwner(KEYBOARD*, WORD) {}
DWORD HllCharKey(KEYBOARD* pKeyboard, BYTE) { return HllKeyboardStatus(pKeyboard); }
DWORD HllFunctionKey(KEYBOARD*, BYTE) { return 5; }
WORD HllKeyIntercept(KEYBOARD*, WORD, WORD, DWORD*, DWORD, DWORD, WORD) { return 8; }
bool EmulCharKey(KEYBOARD*, BYTE, DWORD*) { return false; }
bool EmulFunctionKey(KEYBOARD*, BYTE, DWORD*) { return false; }

#include "keyboard_link.h"

#include "../keyboard.h"
#include "../oia.h"
#include "../screen.h"

// The keyboard of this build offers its lock and operator error only: key input, the
// reservation and the keystroke intercept answer as refused or not started.

WORD hllkb::WaitStatus(Keyboard* keyboard) {
  if (keyboard == nullptr || !keyboard->IsLocked()) return 0;
  return keyboard->GetErrorCode() != 0 ? 5 : 4;
}

int hllkb::IsLocked(Keyboard* keyboard) { return keyboard != nullptr && keyboard->IsLocked(); }

void hllkb::SetReserved(Keyboard*, WORD) {}

WORD hllkb::IsReserved(Keyboard*) { return 0; }

WORD hllkb::TypeChar(Keyboard*, BYTE) { return 5; }

WORD hllkb::FunctionKey(Keyboard*, BYTE) { return 5; }

WORD hllkb::Intercept(Keyboard*, WORD, WORD, DWORD*, HWND, WORD, WORD) { return 8; }

bool hllkb::ScreenTypeChar(SCREEN*, BYTE) { return false; }

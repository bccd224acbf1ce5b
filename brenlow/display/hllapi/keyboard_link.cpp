/*
 * Passes HLLAPI requests on to the session's keyboard or screen and supplies the answer itself
 * when that component is null. The answer for a null keyboard depends on the kind of call: queries
 * give 0, typing and function keys give kInhibited, and the intercept gives kNoPriorStart.
 */
#include "keyboard_link.h"

#include "../keyboard.h"
#include "../screen.h"
#include "hllapi_codes.h"

WORD hllkb::WaitStatus(Keyboard* keyboard) { return keyboard != nullptr ? keyboard->GetWaitStatus() : 0; }

int hllkb::IsLocked(Keyboard* keyboard) { return keyboard != nullptr && keyboard->IsLocked(); }

void hllkb::SetReserved(Keyboard* keyboard, WORD value) {
  if (keyboard != nullptr) keyboard->SetReserved(value);
}

WORD hllkb::IsReserved(Keyboard* keyboard) { return keyboard != nullptr ? keyboard->IsReserved() : 0; }

WORD hllkb::TypeChar(Keyboard* keyboard, BYTE character) {
  return keyboard != nullptr ? keyboard->HllapiTypeChar(character) : hll::kInhibited;
}

WORD hllkb::FunctionKey(Keyboard* keyboard, BYTE key) {
  return keyboard != nullptr ? keyboard->HllapiFunctionKey(kbd::Function(key)) : hll::kInhibited;
}

WORD hllkb::Intercept(Keyboard* keyboard, WORD request, WORD mode, DWORD* key, HWND window, WORD message,
                      WORD parameter) {
  if (keyboard == nullptr) return hll::kNoPriorStart;
  return keyboard->InterceptControl(request, mode, key, window, message, parameter);
}

// Any result other than kTypeRefused counts as taken, and a null screen counts as a refusal.
bool hllkb::ScreenTypeChar(SCREEN* screen, BYTE character) {
  return screen != nullptr && screen->TypeChar(character, 0) != scr::kTypeRefused;
}

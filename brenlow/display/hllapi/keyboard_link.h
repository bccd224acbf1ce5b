// What HLLAPI asks of the session's keyboard and of typing into the presentation space, in
// one place.
#pragma once

#include "../../engine/records.h"

namespace hllkb {
// 0 free, 4 locked, 5 locked with input inhibited and an operator error.
WORD WaitStatus(Keyboard* keyboard);
int IsLocked(Keyboard* keyboard);
void SetReserved(Keyboard* keyboard, WORD value);
WORD IsReserved(Keyboard* keyboard);
// A data key typed for a client: 0, or 5 when it was refused.
WORD TypeChar(Keyboard* keyboard, BYTE character);
// A function key (internal code) for a client: 0, or 5 when it was refused.
WORD FunctionKey(Keyboard* keyboard, BYTE key);
// The keystroke intercept: 1 start, 2 get a key, 3 stop, 4 ask.
WORD Intercept(Keyboard* keyboard, WORD request, WORD mode, DWORD* key, HWND window, WORD message, WORD parameter);
// One character typed at the cursor with the field rules: true when it was taken.
bool ScreenTypeChar(SCREEN* screen, BYTE character);
}  // namespace hllkb

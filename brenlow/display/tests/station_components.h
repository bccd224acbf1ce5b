// The set-up every test display station shares: its interpreter, keyboard, indicator block
// and screen put in the component block and started over the session's parameters.
#pragma once

#include "../coh.h"
#include "../keyboard.h"
#include "../oia.h"
#include "../screen.h"

namespace brtest {

// The other members of objs stay as they are; the screen's Init result (0: the planes are there).
inline WORD InitStationComponents(SESSION_OBJS* objs, SESSION* session, COH* coh, Keyboard* keyboard, OIA* oia,
                                  SCREEN* screen, SESSION_PARAMS* params) {
  objs->pSession = session;
  objs->pCoh = coh;
  objs->pKeyboard = keyboard;
  objs->pOia = oia;
  objs->pScreen = screen;
  coh->Init(objs, params);
  keyboard->Init(objs, params);
  oia->Init(objs, params);
  return screen->Init(objs, params);
}

}  // namespace brtest

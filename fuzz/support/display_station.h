// A display station for the targets that feed host data to the 5250 display components: the
// language library and a started session (once per process), and per input a fresh
// interpreter, screen, keyboard and indicator block over a reply buffer.
#pragma once

#include <vector>

#include "../../brenlow/display/coh.h"
#include "../../brenlow/display/keyboard.h"
#include "../../brenlow/display/oia.h"
#include "../../brenlow/display/screen.h"

namespace fuzz {

// Loads the language library, starts the session every station belongs to and binds the
// interpreter's link to the screen as a display session does.
void StartDisplaySession();

struct DISPLAY_STATION {
  // wide: a session configured for 27 x 132, else 24 x 80.
  explicit DISPLAY_STATION(bool wide);
  ~DISPLAY_STATION() { screen.FreeBuffers(); }
  std::vector<BYTE> reply = std::vector<BYTE>(kReplyBufferSize, 0);
  SESSION_OBJS objs = {};
  COH coh;
  Keyboard keyboard;
  OIA oia;
  SCREEN screen;
};

}  // namespace fuzz

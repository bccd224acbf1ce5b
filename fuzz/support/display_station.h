// A display station for the targets that feed host data to the 5250 display components: the
// language library and a started session (once per process), and per input a fresh
// interpreter, screen, keyboard and indicator block over a reply buffer.
#pragma once

#include <vector>

#include "../../brenlow/display/coh.h"
#include "../../brenlow/display/keyboard.h"
#include "../../brenlow/display/oia.h"
#include "../../brenlow/display/screen.h"

struct COH_LINK;

namespace fuzz {

// Loads the language library, starts the session every station belongs to and binds the
// interpreter's link to the screen: link, or a display session's own when it is null.
void StartDisplaySession(const COH_LINK* link = nullptr);

// The session configuration of kind: bit 0 a colour display, bit 1 27 x 132 (else 24 x 80).
const BYTE* DisplayConfig(int kind);

// Binds the components and the reply buffer to objs as a display session does and
// initialises them over the configuration of kind.
void InitStation(SESSION_OBJS* objs, COH* coh, Keyboard* keyboard, OIA* oia, SCREEN* screen, BYTE* reply, int kind);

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

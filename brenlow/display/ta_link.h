// What the presentation space asks of the session's Text Assist object. Text Assist sits
// above the display components, so the session binds these operations as it starts.
#pragma once

#include "../engine/records.h"

struct SCREEN_TA_LINK {
  int (*IsActive)(TEXT_ASSIST* ta);
  void (*SetCursor)(TEXT_ASSIST* ta, DWORD cell);
  int (*WasActive)(TEXT_ASSIST* ta);
  void (*ClearWasActive)(TEXT_ASSIST* ta);
  void (*SetGeometry)(TEXT_ASSIST* ta, DWORD rows, DWORD columns, DWORD cells);
  // A Text Assist image came back from the host: its reply is no longer pending.
  void (*ClearSendPending)(TEXT_ASSIST* ta);
};

// Kept for the process (one table serves every session); null unbinds.
void SetScreenTaLink(const SCREEN_TA_LINK* link);
const SCREEN_TA_LINK* ScreenTaLink();

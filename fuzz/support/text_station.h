// A display station with Text Assist started on it as a display session starts it: the
// engine's planes on the station's screen, its geometry, a kept record header.
#pragma once

#include "../../brenlow/textassist/engine/ta_engine.h"
#include "display_station.h"
#include "session.h"

namespace fuzz {

// Once per process: the display session the stations belong to, and the engine installed.
inline void StartTextStations() {
  StartDisplaySession();
  TaInstallEngine();
}

struct TEXT_STATION {
  // opcode: the kept header's operation code (5 for a restore).
  TEXT_STATION(bool wide, BYTE opcode) : station(wide) {
    SESSION_OBJS& objs = station.objs;
    objs.pTextAssist = &ta;
    FE_VIEW view = {};
    SESSION_PARAMS params{nullptr, 0, nullptr, &view};
    ta.Init(&objs, &params, objs.pSession->Table(0));
    ta.ScreenInit(station.screen.HostData(), station.screen.DisplayData(), nullptr);
    if (wide)
      ta.SetGeometry(27, 132, 3696);
    else
      ta.SetGeometry(24, 80, 2000);
    const BYTE header[10] = {0, 0, 0x12, 0xA0, 0, 0, 4, 0, 0, opcode};
    ta.SaveHeader(header);
  }
  ~TEXT_STATION() { TaFreeBlocks(); }
  DISPLAY_STATION station;
  TEXT_ASSIST ta;
};

}  // namespace fuzz

// A display station for the presentation space's tests: a session that holds the code
// page 037 display table, the interpreter, keyboard, indicator block and screen, and a test
// front end that reads the planes in place through its view block, as a real one does.
#pragma once

#include <string>
#include <vector>

#include "../../protocol/codes5250.h"
#include "../../protocol/field_codes.h"
#include "../coh.h"
#include "../keyboard.h"
#include "../oia.h"
#include "../screen.h"
#include "../ta_link.h"
#include "engine_fixture.h"
#include "session.h"

namespace brtest {

class TEST_SESSION : public SESSION {
 public:
  WORD Start(SESSION_PARAMS* params) override {
    TakeDisplayParams(params);
    return 0;
  }
  void Stop() override {}
};

// What the front end drew: its own copy of the display plane and attribute words, filled from
// the view for each region it is told to repaint, and the cursor and indicators it showed.
struct TEST_FRONT_END {
  const FE_VIEW* pView = nullptr;
  std::vector<BYTE> display = std::vector<BYTE>(3697, 0);
  std::vector<WORD> attr = std::vector<WORD>(3696, 0);
  std::vector<std::pair<UINT, UINT>> regions;
  UINT cursor = 0xFFFFFFFF;
  int cursorMoves = 0;
  OIA_INDICATORS oia = {};
};

// Public, so that a table of cases may reach the station through the fixture.
class ScreenTest : public EngineTest {
 public:
  void SetUp() override;
  void TearDown() override;
  // A session of the model (6: 24 x 80, other: 27 x 132) with its components started.
  void Open(BYTE model);
  // The front end's drawing of a row (1-based), as text.
  std::string Drawn(UINT row) const;
  // The display plane of a row, read in place.
  std::string Shown(UINT row) const;
  DWORD At(UINT row, UINT column) const { return (row - 1) * m_Screen.Columns() + (column - 1); }

  // The Start of Field order bytes: with an FFW (input field) or without (output only).
  static std::vector<BYTE> InputField(WORD ffw, std::vector<WORD> fcws, BYTE attribute, WORD length);
  static std::vector<BYTE> OutputField(BYTE attribute, WORD length);
  // Runs a Start of Field at (row, column) with the data and further record bytes after it;
  // returns SetField's result and leaves the data bytes written in *taken.
  WORD Field(BYTE row, BYTE column, const std::vector<BYTE>& order, const std::vector<BYTE>& after = {},
             UINT* taken = nullptr);

  // Everything a write may change.
  struct SNAPSHOT {
    std::vector<BYTE> host, display;
    std::vector<WORD> attr, ext;
    std::vector<BYTE> fields;
    DWORD buffer, cursor;
    bool operator==(const SNAPSHOT&) const = default;
  };
  SNAPSHOT Snapshot() const;

  HMODULE m_hUs = nullptr;
  std::vector<BYTE> m_Config;
  FE_VIEW m_View = {};
  SESSION_OBJS m_Objs = {};
  TEST_SESSION m_Session;
  COH m_Coh;
  Keyboard m_Keyboard;
  OIA m_Oia;
  SCREEN m_Screen;
  TEST_FRONT_END m_Front;
};

}  // namespace brtest

// The display station's components on their own: screen geometry and planes, the data
// stream interpreter's size code, the keyboard lock and the indicator block.
#include "../coh.h"
#include "../keyboard.h"
#include "../oia.h"
#include "../screen.h"
#include "engine_fixture.h"

namespace brtest {
namespace {

// The tests run SCREEN, COH, OIA and Keyboard directly, with no session around them. SetUp
// registers the recording callback and builds the config block; Params() then gives each component
// the same config and view, and m_Objs is the table through which they share objects. A test
// therefore fills in m_Config or m_Objs before calling Init, and reads results from the component
// or from what it published in m_View.
class DisplayStationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FE_SetCallback(RecordingCallback);
    m_Config = MakeConfig(6000, 1);
  }
  // The struct is new on each call but points into the fixture, so a config edit made between two
  // calls is seen through both.
  SESSION_PARAMS Params() { return SESSION_PARAMS{nullptr, 0, m_Config.data(), &m_View}; }
  std::vector<BYTE> m_Config;
  FE_VIEW m_View = {};
  SESSION_OBJS m_Objs = {};
};

TEST_F(DisplayStationTest, ModelChoosesTheGeometry) {
  struct {
    BYTE model;
    UINT rows, columns, cells;
    BYTE sizeCode;
    // The third case probes the end of the first row, not of the screen: 131 / 132 is 0 and 131 %
    // 132 is 131, giving row 1, column 132.
    UINT lastAddress, lastRow, lastColumn;
  } cases[] = {{6, 25, 80, 2000, 6, 1999, 25, 80},
               {2, 28, 132, 3696, 7, 3695, 28, 132},
               {0, 28, 132, 3696, 7, 131, 1, 132}};
  for (const auto& c : cases) {
    ConfigOf(m_Config.data())->ucModel = c.model;
    SESSION_PARAMS params = Params();
    SCREEN screen;
    ASSERT_EQ(screen.Init(&m_Objs, &params), 0) << int(c.model);
    EXPECT_EQ(screen.Rows(), c.rows) << int(c.model);
    EXPECT_EQ(screen.Columns(), c.columns) << int(c.model);
    EXPECT_EQ(screen.Cells(), c.cells) << int(c.model);
    BYTE row = 0, column = 0;
    // Addresses count from 0, rows and columns from 1: 1999 is 24 * 80 + 79, so row 25, column 80.
    screen.AddressToRowCol(c.lastAddress, &row, &column);
    EXPECT_EQ(row, c.lastRow) << int(c.model);
    EXPECT_EQ(column, c.lastColumn) << int(c.model);
    // Every attribute word starts as 0x8000 and every display cell blank, up to the last.
    EXPECT_EQ(m_View.pAttr[c.cells - 1], 0x8000) << int(c.model);
    EXPECT_EQ(m_View.pDisplay[c.cells - 1], 0x20) << int(c.model);
    COH coh;
    coh.Init(&m_Objs, &params);
    EXPECT_EQ(coh.GetScreenSizeCode(), c.sizeCode) << int(c.model);
    EXPECT_EQ(coh.GetAid(), 0xFE);
    EXPECT_EQ(screen.FreeBuffers(), 0);
    EXPECT_EQ(screen.HostPlane(), nullptr);
  }
}

TEST_F(DisplayStationTest, CellAttributesStayInsideTheScreen) {
  SESSION_PARAMS params = Params();
  SCREEN screen;
  ASSERT_EQ(screen.Init(&m_Objs, &params), 0);
  BYTE attributes[40];
  // Each byte differs, so a cell shows which source byte reached it: cell 1999 ends in 0x29, index
  // 9.
  for (int i = 0; i < 40; ++i) attributes[i] = static_cast<BYTE>(0x20 + i);
  screen.SetCellAttributes(attributes, 1990, 40);  // 10 cells left: the rest is dropped
  const WORD* attr = screen.AttrPlane();
  EXPECT_EQ(attr[1989], 0x8000);
  EXPECT_EQ(attr[1990], 0x8020);  // the high byte is kept
  EXPECT_EQ(attr[1999], 0x8029);
  screen.SetCellAttributes(attributes, 2000, 1);  // past the last cell: nothing
  screen.SetCellAttributes(nullptr, 0, 1);
  EXPECT_EQ(attr[0], 0x8000);
}

TEST_F(DisplayStationTest, KeyboardLockShowsInTheIndicators) {
  SESSION_PARAMS params = Params();
  OIA oia;
  Keyboard keyboard;
  // The table gets the OIA before the keyboard is used, so the lock has indicators to show in.
  m_Objs.pOia = &oia;
  oia.Init(&m_Objs, &params);
  keyboard.Init(&m_Objs, &params);
  EXPECT_EQ(m_View.pOia, oia.Indicators());
  keyboard.ErrorKey(0x0002);
  EXPECT_EQ(keyboard.LastError(), 0x0002);
  EXPECT_EQ(keyboard.Locked(), 1);
  EXPECT_EQ(oia.Indicators()->ucIndicator[5], 1);
  keyboard.SetLocked(0);
  EXPECT_EQ(oia.Indicators()->ucIndicator[5], 0);
  EXPECT_EQ(keyboard.LastError(), 0x0002);  // the error code stays for the error row
}

TEST_F(DisplayStationTest, IndicatorChangesTellTheFrontEnd) {
  SESSION_PARAMS params = Params();
  OIA oia;
  oia.Init(&m_Objs, &params);
  EXPECT_EQ(oia.Indicators()->ucRow, 1);
  EXPECT_EQ(memcmp(oia.Indicators()->szDevice, "          ", 10), 0);
  // Messages sent during Init must not count towards the four expected from the setters below.
  Log().messages.clear();
  oia.SetDeviceName("DSP01XXXXX");
  oia.SetSystemName("SYSTEM01");
  oia.SetInsertMode(1);
  oia.SetSystemAvailable(1);
  EXPECT_EQ(memcmp(oia.Indicators()->szDevice, "DSP01XXXXX", 10), 0);
  EXPECT_EQ(memcmp(oia.Indicators()->szSystem, "SYSTEM01", 8), 0);
  EXPECT_EQ(oia.Indicators()->ucIndicator[3], 1);
  EXPECT_EQ(oia.Indicators()->ucIndicator[0], 1);
  ASSERT_EQ(Log().messages.size(), 4u);
  for (const Message& m : Log().messages) EXPECT_EQ(m.code, WC_OIA);
}

}  // namespace
}  // namespace brtest

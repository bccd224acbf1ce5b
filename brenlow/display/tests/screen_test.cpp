// The presentation space: its planes as the front end reads them, geometry, the cursor and
// its rules, the error-line saves and attribute propagation.
#include "plat/user.h"
#include "screen_fixture.h"

namespace brtest {
namespace {

TEST_F(ScreenTest, TheFrontEndReadsThePlanesInPlace) {
  struct {
    BYTE model;
    UINT rows, columns;
    BYTE fieldRow, fieldColumn;
  } cases[] = {{6, 25, 80, 24, 70}, {2, 28, 132, 27, 120}};
  for (const auto& c : cases) {
    Open(c.model);
    ASSERT_EQ(m_View.pDisplay, m_Screen.DisplayPlane());
    ASSERT_EQ(m_View.pAttr, m_Screen.AttrPlane());
    ASSERT_EQ(m_View.pExtAttr, m_Screen.ExtPlane());
    ASSERT_EQ(m_View.pOia, m_Oia.Indicators());
    ASSERT_NE(m_View.pGridColour, nullptr);
    // "HELLO" (code page 037) in an input field near the end of the last row but the error row.
    UINT taken = 0;
    EXPECT_EQ(Field(c.fieldRow, c.fieldColumn, InputField(0x4000, {}, 0x24, 8), {0xC8, 0xC5, 0xD3, 0xD3, 0xD6}, &taken),
              scr::kFieldOk);
    EXPECT_EQ(taken, 5u);
    FE_UpdateRegion(0, m_Screen.Cells());  // what the interpreter asks at the end of a record
    std::string row = Drawn(c.fieldRow);
    EXPECT_EQ(row.substr(c.fieldColumn - 1, 7), " HELLO ") << int(c.model);
    EXPECT_EQ(row, Shown(c.fieldRow));
    DWORD attrAt = At(c.fieldRow, c.fieldColumn);
    EXPECT_EQ(m_Front.attr[attrAt], 0xC024);
    EXPECT_EQ(m_Front.attr[attrAt + 1], 0x0024);
    EXPECT_EQ(m_Front.attr[attrAt + 9], 0xC000);  // the cell after the field
    // The cursor, and the indicators the front end reads with it.
    EXPECT_EQ(m_Screen.SetCursorRowCol(c.fieldRow, static_cast<BYTE>(c.fieldColumn + 1), 0), attrAt + 1);
    EXPECT_EQ(m_Front.cursor, attrAt + 1);
    EXPECT_EQ(m_Front.oia.ucRow, c.fieldRow);
    EXPECT_EQ(m_Front.oia.ucColumn, c.fieldColumn + 1);
    EXPECT_EQ(m_Screen.Fields().wCurrent, 1);
    EXPECT_EQ(m_Screen.Rows(), c.rows);
    EXPECT_EQ(m_Screen.Columns(), c.columns);
  }
}

TEST_F(ScreenTest, InitialState) {
  Open(6);
  EXPECT_EQ(m_Screen.GetCursor(), 1u);  // row 1, column 2
  EXPECT_EQ(m_Screen.GetInsertCursor(), 0u);
  EXPECT_EQ(m_Screen.GetErrorRow(), 25);
  EXPECT_FALSE(m_Screen.Window().bOn);
  EXPECT_EQ(m_Screen.Border().ucAttribute, 0x3A);
  const BYTE border[8] = {0x4B, 0x4B, 0x4B, 0x7A, 0x7A, 0x7A, 0x4B, 0x7A};
  EXPECT_EQ(memcmp(m_Screen.Border().chars, border, 8), 0);
  EXPECT_EQ(m_Screen.Fields().wCount, 0);
  EXPECT_EQ(m_View.pDisplay[2000], 0x20);  // the spare display byte
  EXPECT_EQ(m_Screen.GetFieldStart(0), 0);
  EXPECT_EQ(m_Screen.GetFieldStart(256), 0);
}

TEST_F(ScreenTest, ScreenSizeChangesStayInsideThePlanes) {
  struct {
    BYTE model, code;
    UINT cells;
  } cases[] = {
      {6, 0, 2000},  // clear only
      {6, 7, 2000},  // a 2000-cell session has no room for 27 x 132
      {2, 6, 2000},
      {2, 9, 3696},
  };
  for (const auto& c : cases) {
    Open(c.model);
    Field(2, 2, InputField(0x4000, {}, 0x20, 5), {0xC1, 0xC1});
    m_Screen.SetScreenSize(c.code);
    EXPECT_EQ(m_Screen.Cells(), c.cells) << int(c.model) << " " << int(c.code);
    EXPECT_FALSE(m_Screen.MasterModified());
    for (UINT i = 0; i < c.cells; ++i) {
      ASSERT_EQ(m_Screen.HostPlane()[i], 0) << i;
      ASSERT_EQ(m_Screen.DisplayPlane()[i], 0x20) << i;
      ASSERT_EQ(m_Screen.AttrPlane()[i], 0x8000) << i;
    }
  }
  // Back to the size the planes were made for.
  Open(2);
  m_Screen.SetScreenSize(6);
  m_Screen.SetScreenSize(7);
  EXPECT_EQ(m_Screen.Cells(), 3696u);
  EXPECT_EQ(m_Screen.Rows(), 28u);
}

TEST_F(ScreenTest, ErrorRowChoice) {
  Open(6);
  struct {
    BYTE row, expected;
  } cases[] = {{0, 25}, {30, 25}, {25, 25}, {24, 24}, {1, 1}};
  for (const auto& c : cases) {
    m_Screen.SetErrorRow(c.row);
    EXPECT_EQ(m_Screen.GetErrorRow(), c.expected) << int(c.row);
  }
  m_Screen.SetErrorRow(12);
  m_Screen.AddressErrorRow();
  EXPECT_EQ(m_Screen.GetBufferAddress(), At(12, 1));
  m_Screen.ClearFormatTable();
  EXPECT_EQ(m_Screen.GetErrorRow(), 25);
}

TEST_F(ScreenTest, SystemRequestLineSaveAndRestore) {
  Open(6);
  m_Screen.SetBufferAddress(25, 1);
  for (BYTE b : {0xC5, 0xD9, 0xD9}) m_Screen.WriteDataByte(b);  // "ERR" on the last row
  m_Screen.SetCursorRowCol(10, 10, 0);
  SNAPSHOT before = Snapshot();
  m_Front.regions.clear();
  m_Screen.SaveErrorLine(1);
  EXPECT_EQ(Shown(25), std::string(80, ' '));
  EXPECT_EQ(m_Screen.AttrPlane()[At(25, 1)], 0x0014);
  EXPECT_EQ(m_Screen.HostPlane()[At(25, 2)], 0);
  ASSERT_EQ(m_Front.regions.size(), 1u);
  EXPECT_EQ(m_Front.regions[0], std::make_pair(UINT(At(25, 1)), 80u));
  EXPECT_EQ(Drawn(25), std::string(80, ' '));

  m_Screen.SetCursorRowCol(25, 1, 0);  // typing on the system-request line moves the cursor
  m_Front.regions.clear();
  m_Screen.RestoreErrorLine(1);
  EXPECT_TRUE(Snapshot() == before);
  EXPECT_EQ(m_Screen.GetCursor(), At(10, 10));
  ASSERT_FALSE(m_Front.regions.empty());
  EXPECT_EQ(m_Front.regions.back(), std::make_pair(UINT(At(25, 1)), 80u));
  EXPECT_EQ(Drawn(25).substr(0, 3), "ERR");
}

TEST_F(ScreenTest, ErrorLineSaveAndRestore) {
  Open(2);
  m_Screen.SetErrorRow(20);
  m_Screen.SetBufferAddress(20, 1);
  m_Screen.WriteDataByte(0xC1);
  m_Screen.SaveErrorLine(0);
  m_Screen.SetBufferAddress(20, 1);
  for (int i = 0; i < 4; ++i) m_Screen.WriteDataByte(0xF0);  // an error code over it
  m_Front.regions.clear();
  m_Screen.RestoreErrorLine(0);
  EXPECT_EQ(Shown(20).substr(0, 4), "A   ");
  ASSERT_EQ(m_Front.regions.size(), 1u);
  EXPECT_EQ(m_Front.regions[0], std::make_pair(UINT(At(20, 1)), 132u));
}

TEST_F(ScreenTest, CursorMovesOutsideTheScreenAreRefused) {
  Open(6);
  m_Screen.SetCursorRowCol(3, 3, 0);
  Log().messages.clear();
  SNAPSHOT before = Snapshot();
  EXPECT_EQ(m_Screen.SetCursor(2000, 0), At(3, 3));
  EXPECT_EQ(m_Screen.SetCursor(0xFFFFFFFF, 0), At(3, 3));
  EXPECT_EQ(m_Screen.SetCursorRowCol(0, 5, 0), At(3, 3));
  EXPECT_EQ(m_Screen.SetCursorRowCol(26, 5, 0), At(3, 3));
  EXPECT_EQ(m_Screen.SetCursorRowCol(5, 81, 0), At(3, 3));
  EXPECT_TRUE(Snapshot() == before);
  EXPECT_TRUE(Log().messages.empty());
}

TEST_F(ScreenTest, WindowRestrictionKeepsTheCursorIn) {
  Open(6);
  m_Screen.SetBufferAddress(5, 10);
  m_Screen.SetWindowRestriction(10, 3);
  const WINDOW_RESTRICTION& w = m_Screen.Window();
  EXPECT_TRUE(w.bOn);
  EXPECT_EQ(w.wLeft, 13);
  EXPECT_EQ(w.wRight, 22);
  EXPECT_EQ(w.wTop, 6);
  EXPECT_EQ(w.wBottom, 8);
  struct {
    BYTE row, column;
    bool moves;
  } cases[] = {{6, 13, true}, {8, 22, true}, {7, 12, false}, {7, 23, false}, {5, 15, false}, {9, 15, false}};
  for (const auto& c : cases) {
    m_Screen.SetCursorRowCol(7, 15, 0);
    unsigned beeps = plat::BeepCount();
    DWORD target = At(c.row, c.column);
    EXPECT_EQ(m_Screen.SetCursorRowCol(c.row, c.column, 0) == target, c.moves) << int(c.row) << "," << int(c.column);
    m_Screen.SetCursorRowCol(7, 15, 0);
    EXPECT_EQ(m_Screen.SetCursor(target, 0) == target, c.moves) << int(c.row) << "," << int(c.column);
    EXPECT_EQ(plat::BeepCount() - beeps, c.moves ? 0u : 2u);
  }
  m_Screen.ClearWindowRestriction();
  EXPECT_EQ(m_Screen.SetCursorRowCol(1, 1, 0), 0u);
}

TEST_F(ScreenTest, RulerMarksFollowTheCursor) {
  Open(6);
  struct {
    BYTE state;
    BYTE fromRow, fromColumn, toRow, toColumn;
    int keep;
    std::vector<std::pair<UINT, UINT>> regions;
  } cases[] = {
      {1, 5, 5, 5, 9, 1, {}},                       // along the row with rulers kept: nothing
      {1, 5, 5, 5, 9, 0, {}},                       // marks redone in place: none changed, no repaint
      {1, 5, 5, 8, 9, 1, {{320, 320}}},             // rows 5 to 8
      {1, 8, 5, 5, 9, 1, {{320, 320}}},
      {2, 5, 5, 5, 9, 1, {{0, 2000}}},              // column ruler: whole screen
      {3, 5, 5, 6, 5, 1, {{0, 2000}}},
      {0, 5, 5, 9, 9, 0, {}},
  };
  for (const auto& c : cases) {
    Open(6);
    m_Keyboard.SetRulerState(0);
    m_Screen.SetCursorRowCol(c.fromRow, c.fromColumn, 0);
    m_Keyboard.SetRulerState(c.state);
    m_Screen.SetCursorRowCol(c.fromRow, c.fromColumn, 0);  // the marks at the start
    m_Front.regions.clear();
    m_Screen.SetCursorRowCol(c.toRow, c.toColumn, c.keep);
    EXPECT_EQ(m_Front.regions, c.regions) << int(c.state) << " " << int(c.toRow);
    for (UINT cell = 0; cell < 2000; ++cell) {
      BYTE row = static_cast<BYTE>(cell / 80 + 1), column = static_cast<BYTE>(cell % 80 + 1);
      WORD a = m_Screen.AttrPlane()[cell];
      ASSERT_EQ((a & 0x1000) != 0, (c.state & 1) && row == c.toRow) << cell;
      ASSERT_EQ((a & 0x2000) != 0, (c.state & 2) && column == c.toColumn) << cell;
      ASSERT_EQ(a & 0x8000, 0x8000) << cell;  // the ruler leaves the other bits
    }
  }
}

TEST_F(ScreenTest, CursorLandsOnTheLeftHalfOfADoubleByteCharacter) {
  Open(6);
  m_Screen.SetBufferAddress(4, 10);
  m_Screen.SetDbcsData(1);
  m_Screen.WriteDataByte(0x42);
  m_Screen.WriteDataByte(0xC1);
  EXPECT_EQ(m_Screen.SetCursorRowCol(4, 11, 0), At(4, 10));
  EXPECT_EQ(m_Front.oia.ucColumn, 10);
  EXPECT_EQ(m_Screen.SetCursor(At(4, 11), 0), At(4, 10));
  EXPECT_EQ(m_Screen.SetCursor(At(4, 10), 0), At(4, 10));
}

TEST_F(ScreenTest, EnteringADoubleByteOnlyFieldWritesItsShifts) {
  struct {
    bool byAddress;
    std::vector<WORD> inner;
  } cases[] = {{true, {0x0005, 0x0006, 0x0005, 0x0006, 0x0005}}, {false, {4, 4, 4, 4, 4}}};
  for (const auto& c : cases) {
    Open(6);
    Field(3, 1, InputField(0x4000, {0x8200}, 0x20, 8));  // cells 3,2 to 3,9
    Field(5, 1, InputField(0x4000, {}, 0x20, 4));
    DWORD start = At(3, 2);
    if (c.byAddress)
      m_Screen.SetCursor(start + 3, 0);
    else
      m_Screen.SetCursorRowCol(3, 5, 0);
    EXPECT_EQ(m_Screen.HostPlane()[start], 0x0E);
    EXPECT_EQ(m_Screen.HostPlane()[start + 7], 0x0F);
    for (DWORD i = 0; i < c.inner.size(); ++i) EXPECT_EQ(m_Screen.ExtPlane()[start + 1 + i], c.inner[i]) << i;
    EXPECT_EQ(m_Screen.ExtPlane()[start + 6], 0);  // the second-last cell stays single
    // The cursor after a write steps past the SO of such a field.
    m_Screen.SetCursor(start, 0);
    EXPECT_EQ(m_Screen.PlaceCursorAfterWrite(), start + 1);
  }
  m_Screen.SetInsertCursor(5, 3);
  m_Screen.SetCursorRowCol(1, 1, 0);
  EXPECT_EQ(m_Screen.PlaceCursorAfterWrite(), At(5, 3));
  EXPECT_EQ(m_Screen.Fields().wCurrent, 2);
}

TEST_F(ScreenTest, AttributePropagation) {
  // Attributes at cells 0 (0x24), 4 (0x21 over three cells, whose 0x8000 marks are cleared)
  // and 14 (0x22); the cell after a one-cell attribute takes its value.
  auto setUp = [&] {
    Open(6);
    m_Screen.SetBufferAddress(1, 1);
    m_Screen.WriteAttribute(0x24, 1);
    m_Screen.SetBufferAddress(1, 5);
    m_Screen.WriteAttribute(0x21, 3);
    m_Screen.SetBufferAddress(1, 15);
    m_Screen.WriteAttribute(0x22, 1);
  };
  struct {
    DWORD source, first, last;
    std::vector<std::pair<DWORD, WORD>> expected;
  } cases[] = {
      // Last below first: on to the next attribute position, each cell keeping its mark.
      {0, 1, 0, {{1, 0x8024}, {2, 0x8024}, {3, 0x8024}, {4, 0xC021}, {5, 0x0021}}},
      // A range, stopping early at an attribute position.
      {4, 8, 20, {{7, 0x0021}, {8, 0x8021}, {13, 0x8021}, {14, 0xC022}, {15, 0x8022}}},
      {0, 5, 7, {{5, 0x0024}, {7, 0x0024}, {8, 0x8000}}},
      // A source with no value extends nothing.
      {2, 16, 10, {{16, 0x8000}, {17, 0x8000}}},
      // The range ends at the last cell.
      {14, 1990, 5000, {{1989, 0x8000}, {1990, 0x8022}, {1999, 0x8022}}},
  };
  for (const auto& c : cases) {
    setUp();
    const WORD* a = m_Screen.AttrPlane();
    ASSERT_EQ(a[1], 0x8024);
    ASSERT_EQ(a[2], 0x8000);
    ASSERT_EQ(a[6], 0x0021);
    m_Screen.PropagateAttribute(c.source, c.first, c.last);
    for (auto [cell, word] : c.expected) EXPECT_EQ(a[cell], word) << c.source << " cell " << cell;
  }
  // A source or first cell off the screen: nothing.
  setUp();
  SNAPSHOT before = Snapshot();
  m_Screen.PropagateAttribute(2000, 0, 10);
  m_Screen.PropagateAttribute(0, 2000, 2100);
  m_Screen.PropagateAttribute(0, 2000, 0);
  EXPECT_TRUE(Snapshot() == before);
}

// What the screen asks of Text Assist, through the table the session binds.
struct TA_CALLS {
  int active = 0, wasActive = 0;
  std::vector<DWORD> cursors;
  std::vector<DWORD> geometry;
};
TA_CALLS g_Ta;
const SCREEN_TA_LINK kRecordingLink = {
    [](TEXT_ASSIST*) { return g_Ta.active; },
    [](TEXT_ASSIST*, DWORD cell) { g_Ta.cursors.push_back(cell); },
    [](TEXT_ASSIST*) { return g_Ta.wasActive; },
    [](TEXT_ASSIST*) { g_Ta.wasActive = 0; },
    [](TEXT_ASSIST*, DWORD rows, DWORD columns, DWORD cells) { g_Ta.geometry = {rows, columns, cells}; },
    nullptr,
};

TEST_F(ScreenTest, TextAssistIsToldOfCursorAndGeometry) {
  Open(2);
  m_Objs.pTextAssist = reinterpret_cast<TEXT_ASSIST*>(&g_Ta);  // only passed back to the table
  SetScreenTaLink(&kRecordingLink);
  g_Ta = TA_CALLS{};
  m_Screen.SetCursor(50, 0);
  g_Ta.active = 1;
  m_Screen.SetCursor(60, 0);
  m_Screen.SetCursorRowCol(2, 2, 0);  // placing by row and column does not tell it
  EXPECT_EQ(g_Ta.cursors, std::vector<DWORD>{60});
  m_Screen.SetScreenSize(6);
  EXPECT_EQ(g_Ta.geometry, (std::vector<DWORD>{24, 80, 2000}));
  m_Screen.SetScreenSize(7);
  EXPECT_EQ(g_Ta.geometry, (std::vector<DWORD>{27, 132, 3696}));
  // After Text Assist was active, propagation carries the marks but not the attribute byte.
  m_Screen.SetBufferAddress(1, 1);
  m_Screen.WriteAttribute(0x24, 1);
  g_Ta.wasActive = 1;
  m_Screen.PropagateAttribute(1, 5, 6);
  EXPECT_EQ(g_Ta.wasActive, 0);
  EXPECT_EQ(m_Screen.AttrPlane()[5], 0x8000);
  m_Screen.PropagateAttribute(1, 5, 6);
  EXPECT_EQ(m_Screen.AttrPlane()[5], 0x8024);
  m_Objs.pTextAssist = nullptr;
}

TEST_F(ScreenTest, ClearFormatTableResetsTheTableAndItsNeighbours) {
  Open(6);
  Field(2, 1, InputField(0x4000, {}, 0x20, 4));
  m_Screen.SetResequenceField(3);
  m_Screen.SetErrorRow(10);
  m_Coh.SetAid(11);
  m_Keyboard.SetCommandKeyMask(0xFFFFFF);
  m_Screen.ClearFormatTable();
  FORMAT_TABLE empty{};
  EXPECT_EQ(memcmp(&m_Screen.Fields(), &empty, sizeof empty), 0);
  EXPECT_EQ(m_Screen.ResequenceField(), 0);
  EXPECT_EQ(m_Screen.GetErrorRow(), 25);
  EXPECT_FALSE(m_Screen.MasterModified());
  EXPECT_EQ(m_Coh.GetAid(), kAidNone);
  EXPECT_EQ(m_Keyboard.GetCommandKeyMask(), 0u);
}

}  // namespace
}  // namespace brtest

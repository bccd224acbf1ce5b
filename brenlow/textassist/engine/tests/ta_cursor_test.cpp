#include "ta_edit_fixture.h"

namespace brtest {
namespace {

struct MOVE_CASE {
  const char* name;
  BYTE formatB5;  // Text Screen Format byte 5
  std::vector<TaEditTest::ROW> rows;
  DWORD from;     // cells
  KEYS keys;
  DWORD to;
  int error;
  BYTE aid;       // sent to the host, or 0
};

class TaCursorTest : public TaEditTest {
 protected:
  void Run(const MOVE_CASE& c) {
    SCOPED_TRACE(c.name);
    LoadEdit(c.rows, c.formatB5);
    HostReads();
    m_pTa->SetCursor(c.from);
    int sends = SendAids();
    Press(c.keys);
    EXPECT_EQ(TaState().dwCursor, c.to);
    EXPECT_EQ(ErrorShown(), c.error);
    EXPECT_EQ(SendAids(), sends + (c.aid ? 1 : 0));
    if (c.aid) {
      EXPECT_EQ(SentAid(), c.aid);
    }
  }
};

// Columns of the document's lines: line start 7, line end 69 (margins 8 and 70).
DWORD L(int row, DWORD offset) { return TaEditTest::LineAt(row, offset); }
DWORD C(int row, DWORD column) { return TaRowStart(row) + column; }

const std::vector<TaEditTest::ROW> kText = {{3, "first line"}, {4, "second"}, {5, "a~b", kStops}};

TEST_F(TaCursorTest, MovesOverLinesAndRows) {
  const MOVE_CASE cases[] = {
      {"right", 0x30, kText, L(3, 0), {kRight}, L(3, 1), 0, 0},
      {"right past the line end", 0x30, kText, L(3, 62), {kRight}, L(4, 0), 0, 0},
      {"left past the line start", 0x30, kText, L(4, 0), {kLeft}, L(3, 62), 0, 0},
      {"left from the first text row wraps to the last", 0x30, kText, L(3, 0), {kLeft}, L(22, 62), 0, 0},
      {"right from the last text row wraps to the first", 0x30, kText, L(22, 62), {kRight}, L(3, 0), 0, 0},
      {"fast left: three moves", 0x30, kText, L(4, 1), {kFastLeft}, L(3, 61), 0, 0},
      {"no right margin: the host moves on", 0x30, {{3, "x", kNoRight}}, C(3, 78), {kRight}, C(3, 78), 0, 0xDA},
      {"no right margin, bit 0x10 clear", 0x20, {{3, "x", kNoRight}}, C(3, 78), {kRight}, L(4, 0), 0, 0},
      {"down keeps the column", 0x30, kText, L(3, 5), {kDown}, L(4, 5), 0, 0},
      {"up from the first text row: the host", 0x30, kText, L(3, 5), {kUp}, L(3, 5), 0, 0xDC},
      {"down from the last text row: the host", 0x30, kText, L(22, 5), {kDown}, L(22, 5), 0, 0xDB},
      {"up from the first text row, bit 0x10 clear", 0x20, kText, L(3, 5), {kUp}, L(3, 5), 72, 0},
      {"new line", 0x30, kText, L(3, 5), {kNewLine}, L(4, 0), 0, 0},
      {"home", 0x30, kText, L(4, 5), {kHome}, L(4, 0), 0, 0},
      {"home from a row that is not a text row", 0x30, kText, C(23, 5), {kHome}, L(3, 0), 0, 0},
      {"end: after the last character", 0x30, kText, L(3, 0), {kEnd}, L(3, 10), 0, 0},
      {"end onto a line-end mark", 0x30, {{3, "ab|"}}, L(3, 0), {kEnd}, L(3, 2), 0, 0},
      {"end of an empty line", 0x30, kText, L(6, 9), {kEnd}, L(6, 0), 0, 0},
      {"end without a right margin", 0x30, {{3, "ab", kNoRight}}, L(3, 0), {kEnd}, L(3, 0), 0, 0xEA},
      {"end off the text rows", 0x30, kText, C(23, 3), {kEnd}, C(23, 3), 72, 0},
      {"start of line", 0x30, kText, L(3, 8), {kStartOfLine}, L(3, 0), 0, 0},
      {"next tab stop", 0x30, kText, L(5, 0), {kNextStop}, L(5, 12), 0, 0},
      {"next tab stop twice", 0x30, kText, L(5, 0), {kNextStop, kNextStop}, L(5, 22), 0, 0},
      {"no stop right of the cursor", 0x30, kText, L(5, 50), {kNextStop}, L(5, 50), 0, 0},
      {"backtab to the stop on the left", 0x30, kText, L(5, 30), {kBacktab}, L(5, 22), 0, 0},
      {"backtab to the line start", 0x30, kText, L(5, 8), {kBacktab}, L(5, 0), 0, 0},
      {"backtab at the line start", 0x30, kText, L(5, 0), {kBacktab}, L(4, 62), 0, 0},
      {"backtab on a row with bit 0x40", 0x30, {{3, "x", kPlain, 0x40}}, L(3, 5), {kBacktab}, L(3, 5), 72, 0},
  };
  for (const MOVE_CASE& c : cases) Run(c);
}

// Stops of kStops at line offsets 12, 22, 32, 42.
TEST_F(TaCursorTest, InsertModeAsksTheHostForEmptyTabRegions) {
  const std::vector<ROW> right = {{5, "ab", kStops}};
  const std::vector<ROW> left = {{5, std::string(22, '`') + "xy", kStops}};
  const MOVE_CASE cases[] = {
      {"right onto a stop past the last character", 0x30, right, L(5, 11), {kRight}, L(5, 11), 0, 0xDA},
      {"right inside the region after the text", 0x30, right, L(5, 5), {kRight}, L(5, 6), 0, 0},
      {"right onto a stop, replace mode", 0x30, right, L(5, 11), {kInsert, kRight}, L(5, 12), 0, 0},
      {"right onto a stop, bit 0x10 clear", 0x20, right, L(5, 11), {kRight}, L(5, 12), 0, 0},
      {"right onto a stop inside the text", 0x30, {{5, std::string(20, 'x'), kStops}}, L(5, 11), {kRight},
       L(5, 12), 0, 0},
      {"left off a stop before the first character", 0x30, left, L(5, 22), {kLeft}, L(5, 22), 0, 0xD9},
      {"left inside the first character's region", 0x30, left, L(5, 23), {kLeft}, L(5, 22), 0, 0},
      {"left off a stop, replace mode", 0x30, left, L(5, 22), {kInsert, kLeft}, L(5, 21), 0, 0},
      {"left off a stop with text before it", 0x30, {{5, "a" + std::string(21, '`') + "xy", kStops}}, L(5, 22),
       {kLeft}, L(5, 21), 0, 0},
      {"an empty line moves on", 0x30, {{5, "", kStops}}, L(5, 12), {kLeft}, L(5, 11), 0, 0},
  };
  for (const MOVE_CASE& c : cases) {
    TaSetInsertMode(1);
    Run(c);
  }
}

// A vertical move keeps the cursor on cells with the own value the status line shows.
TEST_F(TaCursorTest, UpAndDownKeepToTheStatusMode) {
  struct CASE {
    const char* name;
    BYTE own;                  // flag given to the marked cells
    std::vector<DWORD> marked; // row 4 offsets
    KEYS keys;                 // from L(3, 4); the right move lands on a marked L(3, 5)
    DWORD to;
  };
  const CASE cases[] = {
      {"colour: to the nearest coloured cell", ta::kOwnColour, {2, 9}, {kRight, kDown}, L(4, 2)},
      {"colour: the left one first at equal distance", ta::kOwnColour, {3, 7}, {kRight, kDown}, L(4, 3)},
      {"colour: the right one when nearer", ta::kOwnColour, {1, 6}, {kRight, kDown}, L(4, 6)},
      {"colour: a coloured target stays", ta::kOwnColour, {2, 5}, {kRight, kDown}, L(4, 5)},
      {"colour: none in the row keeps the column", ta::kOwnColour, {}, {kRight, kDown}, L(4, 5)},
      {"attributes: to the nearest cell with its own attribute", ta::kOwnAttr, {8}, {kRight, kDown}, L(4, 8)},
      {"host byte mode keeps the column", ta::kOwnColour, {2}, {kDown}, L(4, 4)},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    LoadEdit({{3, "hello world"}, {4, "abcdefghijklmn"}});
    TextCellAttributes& on = TaTextAttrs()[L(3, 5)];
    on.ucOwn |= c.own;
    on.ucAttr = c.own == ta::kOwnAttr ? 0x20 : 0;
    for (DWORD m : c.marked) TaTextAttrs()[L(4, m)].ucOwn |= c.own;
    CursorAt(3, 4);
    Press(c.keys);
    EXPECT_EQ(TaState().dwCursor, c.to);
    EXPECT_EQ(ErrorShown(), 0);
  }
}

TEST_F(TaCursorTest, CursorMovesUpdateTheStatusLine) {
  // The status mode follows the cell the cursor lands on.
  LoadEdit(kText);
  TextCellAttributes& a = TaTextAttrs()[L(3, 1)];
  a.ucColour = 4;
  a.ucOwn |= ta::kOwnColour;
  m_pTa->SetCursor(L(3, 0));
  Press({kRight});
  EXPECT_EQ(TaState().nStatusMode, 1);
  Press({kRight});
  EXPECT_EQ(TaState().nStatusMode, 0);
  // The scale line shows the cursor row's format line.
  m_pTa->SetCursor(L(4, 0));
  Press({kDown});
  EXPECT_EQ(TaState().ucShownFormatId, kStops);
}

TEST_F(TaCursorTest, ControlCharactersAndTabs) {
  // Tab in insert mode: the tab goes in, the cursor to the stop, a line-end mark behind it.
  LoadEdit({{5, "ab", kStops}});
  TaSetInsertMode(1);
  m_pTa->SetCursor(L(5, 2));
  Press({kTab});
  EXPECT_EQ(TaHostPlane()[L(5, 2)], 0x05);
  EXPECT_EQ(TaDisplayPlane()[L(5, 2)], ' ');
  EXPECT_EQ(TaState().dwCursor, L(5, 12));
  EXPECT_EQ(TaHostPlane()[L(5, 12)], 0x03);
  // Text typed there stays on the T stop; after a second tab it goes right-aligned on R.
  Press(Typed("p") + KEYS{kTab} + Typed("abc"));
  EXPECT_EQ(Roles(5, 3), "ab~");
  EXPECT_EQ(TaHostPlane()[L(5, 12)], Host("p")[0]);
  EXPECT_EQ(TaHostPlane()[L(5, 13)], 0x05);
  EXPECT_EQ(Roles(5, 22).substr(19), "abc");  // the cell after "c" is the stop at 22
  EXPECT_EQ(TaState().dwCursor, L(5, 22));
  EXPECT_TRUE(Changed(5));

  // In replace mode a tab takes the cursor cell; an indent tab only moves.
  LoadEdit({{5, "abcdef", kStops}});
  TaSetInsertMode(0);
  m_pTa->SetCursor(L(5, 1));
  Press({kTab});
  EXPECT_EQ(TaHostPlane()[L(5, 1)], 0x05);
  m_pTa->SetCursor(L(5, 0));
  Press({kIndentTab});
  EXPECT_EQ(TaState().dwCursor, L(5, 12));
  EXPECT_EQ(TaHostPlane()[L(5, 0)], Host("a")[0]);
}

TEST_F(TaCursorTest, TabAlignmentByStopType) {
  // One segment after a tab per stop type: T 20, R 30, C 40, D 50 (line offsets 12, 22, 32, 42).
  struct CASE {
    const char* name;
    DWORD tabAt;
    std::string segment;
    DWORD expectFirst;  // line offset of the segment's first cell once aligned
  };
  const CASE cases[] = {
      {"T: first cell on the stop", 0, "abc", 12},
      {"R: the cell after the text on the stop", 13, "abc", 19},
      {"C: the middle on the stop", 23, "abcd", 30},
      {"D: the decimal point on the stop", 33, "12.50", 40},
      {"D without a point: as R", 33, "1250", 38},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    LoadEdit({{5, "", kStops}});
    BYTE* host = TaHostPlane();
    DWORD t = L(5, c.tabAt);
    host[t] = 0x05;
    Bytes seg = Host(c.segment);
    memcpy(host + t + 1, seg.data(), seg.size());
    TaCopyToDisplayBuffer(L(5, 0), 63);
    TaRealignTabs(5);
    EXPECT_EQ(Bytes(host + L(5, c.expectFirst), host + L(5, c.expectFirst) + seg.size()), seg);
    for (DWORD cell = t + 1; cell < L(5, c.expectFirst); ++cell) EXPECT_EQ(host[cell], 0) << cell;
  }
  // A segment without room stops where the line ends and the walk ends.
  LoadEdit({{5, "", kStops}});
  BYTE* host = TaHostPlane();
  host[L(5, 21)] = 0x05;
  Bytes seg = Host("abcdefgh");
  memcpy(host + L(5, 22), seg.data(), seg.size());
  host[L(5, 30)] = 0x05;
  TaRealignTabs(5);
  EXPECT_EQ(Bytes(host + L(5, 22), host + L(5, 30)), seg);  // R at 22 would need room on the left
}

TEST_F(TaCursorTest, LineSplit) {
  // A line-end mark at the cursor: the rest of the line goes to a new row below.
  LoadEdit({{3, "hello world"}, {4, "next"}});
  m_pTa->SetCursor(L(3, 6));
  Press({kLineEndKey});
  EXPECT_EQ(ErrorShown(), 0);
  EXPECT_EQ(Roles(3, 8), "hello |.");
  EXPECT_EQ(Text(4), "world");
  EXPECT_EQ(Text(5), "next");
  EXPECT_TRUE(Changed(3));
  EXPECT_TRUE(Changed(4));
  EXPECT_EQ(TaState().dwCursor, L(4, 0));

  // The required new line does the same with the special character.
  LoadEdit({{3, "ab cd"}});
  m_pTa->SetCursor(L(3, 3));
  Press({kFieldExit});
  EXPECT_EQ(TaHostPlane()[L(3, 3)], TaState().ucSpecial);
  EXPECT_EQ(Text(4), "cd");

  // Without a right margin the host splits it.
  LoadEdit({{3, "ab cd", kNoRight}});
  HostReads();
  m_pTa->SetCursor(L(3, 3));
  Press({kLineEndKey});
  EXPECT_EQ(SentAid(), 0xEE);
  EXPECT_EQ(Text(4), "");

  // Outside the line, or on a row that is not a text row.
  LoadEdit({{3, "ab"}});
  m_pTa->SetCursor(C(3, 2));
  Press({kLineEndKey});
  EXPECT_EQ(ErrorShown(), 72);
}

TEST_F(TaCursorTest, BackspaceAndJoins) {
  struct CASE {
    const char* name;
    std::vector<ROW> rows;
    DWORD from;
    std::vector<std::pair<int, std::string>> after;
    DWORD to;
    int error;
  };
  const CASE cases[] = {
      {"removes the character before", {{3, "hello"}}, L(3, 5), {{3, "hell"}}, L(3, 4), 0},
      {"the rest moves left", {{3, "hello"}}, L(3, 3), {{3, "helo"}}, L(3, 2), 0},
      {"skips empty cells", {{3, "ab"}}, L(3, 9), {{3, "a"}}, L(3, 1), 0},
      {"joins at the line start", {{3, "hello "}, {4, "world"}}, L(4, 0), {{3, "hello world"}, {4, ""}}, L(3, 6), 0},
      {"the line-end mark goes", {{3, "hello|"}, {4, "world"}}, L(4, 0), {{3, "helloworld"}, {4, ""}}, L(3, 5), 0},
      {"no room to join", {{3, std::string(60, 'x')}, {4, "world"}}, L(4, 0), {{3, std::string(60, 'x')}, {4, "world"}},
       L(4, 0), 72},
      {"a protected mark", {{3, "a#b"}}, L(3, 2), {}, L(3, 2), 73},
      {"past the line end", {{3, "ab"}}, C(3, 75), {{3, "ab"}}, C(3, 75), 72},
      {"not a text row", {}, C(23, 5), {}, C(23, 5), 72},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    LoadEdit(c.rows);
    m_pTa->SetCursor(c.from);
    Press({kBackspace});
    for (const auto& [row, text] : c.after) EXPECT_EQ(Text(row), text) << row;
    EXPECT_EQ(TaState().dwCursor, c.to);
    EXPECT_EQ(ErrorShown(), c.error);
  }
}

// A join leaves its row empty: the row is numbered as a new line after the joined one.
TEST_F(TaCursorTest, JoinRenumbersTheEmptiedRow) {
  struct CASE {
    const char* name;
    std::vector<std::pair<int, WORD>> given;  // row, line number * 256 + sub-number
    std::vector<std::pair<int, WORD>> after;
  };
  const CASE cases[] = {
      {"consecutive lines: a sub-number of the joined line", {}, {{3, 0x100}, {4, 0x101}, {5, 0x300}}},
      {"the value after the joined line taken", {{5, 0x104}}, {{4, 0x101}, {5, 0x104}}},
      {"no value free: the sub-numbers shared out", {{5, 0x101}}, {{3, 0x13F}, {4, 0x17E}, {5, 0x1BD}}},
      {"the last sub-number: the midpoint", {{3, 0x1FF}}, {{3, 0x1FF}, {4, 0x27F}, {5, 0x300}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    LoadEdit({{3, "hello "}, {4, "world"}, {5, "next"}});
    for (const auto& [row, value] : c.given) {
      TaLine(row)->wLineNumber = static_cast<WORD>(value >> 8);
      TaLine(row)->ucSubNumber = static_cast<BYTE>(value);
    }
    CursorAt(4, 0);
    Press({kBackspace});
    ASSERT_EQ(Text(3), "hello world");
    for (const auto& [row, value] : c.after) {
      EXPECT_EQ(TaLine(row)->wLineNumber << 8 | TaLine(row)->ucSubNumber, value) << row;
    }
    EXPECT_TRUE(Changed(3));
    EXPECT_TRUE(Changed(4));
  }
}

TEST_F(TaCursorTest, ColourAndAttributeKeys) {
  LoadEdit({{3, "hello world"}});
  TextCellAttributes* a = TaTextAttrs();
  DWORD e = L(3, 1), after = C(3, 70);
  m_pTa->SetCursor(e);
  Press({kColour4});
  EXPECT_EQ(a[e].ucColour, 4);
  EXPECT_EQ(a[e].ucOwn & ta::kOwnColour, ta::kOwnColour);
  // The run is closed behind the line end, and the cells between show the colour.
  EXPECT_EQ(a[after].ucOwn & ta::kOwnColour, ta::kOwnColour);
  EXPECT_EQ(a[after].ucColour, 0);
  EXPECT_EQ(TaDisplayAttrs()[L(3, 30)] & 0x07, 4);
  Press({kColour2});
  EXPECT_EQ(a[e].ucColour, 6);
  EXPECT_TRUE(Changed(3));
  // Colour 0 on a cell with its own colour changes nothing; then the run needs no closing.
  Press({kColour0});
  EXPECT_EQ(a[e].ucColour, 6);
  a[e].ucColour = 0;
  Press({kAttr20});
  EXPECT_EQ(a[e].ucAttr & 0x60, 0x20);
  EXPECT_EQ(a[after].ucAttr, 0x40);  // an open 0x20 is closed with 0x40
  Press({kAttr40});
  EXPECT_EQ(a[e].ucAttr & 0x60, 0x40);
  Press({kAttr40});
  EXPECT_EQ(a[e].ucAttr & 0x60, 0x00);
  EXPECT_EQ(a[after].ucOwn & (ta::kOwnColour | ta::kOwnAttr), 0);

  // Word underline on the blank after "hello".
  DWORD blank = L(3, 5);
  m_pTa->SetCursor(blank);
  Press({kUnderline});
  EXPECT_EQ(a[blank].ucAttr & ta::kAttrUnderlineMark, ta::kAttrUnderlineMark);
  EXPECT_EQ(a[L(3, 0)].ucAttr & ta::kAttrUnderlined, ta::kAttrUnderlined);
  EXPECT_EQ(TaDisplayAttrs()[L(3, 3)] & ta::kAttrUnderlined, ta::kAttrUnderlined);
  // Not after a word break.
  m_pTa->SetCursor(L(3, 6));
  Press({kUnderline});
  EXPECT_EQ(ErrorShown(), 72);
  Press({kReset});
  // Outside the line.
  m_pTa->SetCursor(C(3, 2));
  Press({kColour4});
  EXPECT_EQ(ErrorShown(), 72);
}

TEST_F(TaCursorTest, CentreAndOtherKeys) {
  LoadEdit({{3, "abc"}, {4, "abc", kNoRight}, {5, "ab!cd"}});
  HostReads();
  m_pTa->SetCursor(L(3, 0));
  Press({kCentre});
  // The middle of the line (7 + 63 / 2 = 38) takes the text's middle.
  EXPECT_EQ(Text(3), std::string(30, ' ') + "abc");
  EXPECT_EQ(TaHostPlane()[L(3, 0)], 0);
  EXPECT_EQ(TaState().dwCursor, L(3, 33));
  EXPECT_TRUE(Changed(3));
  // Not at the text start.
  m_pTa->SetCursor(L(3, 1));
  Press({kCentre});
  EXPECT_EQ(ErrorShown(), 72);
  Press({kReset});
  // Without both margins the host centres it.
  int sends = SendAids();
  m_pTa->SetCursor(L(4, 0));
  Press({kCentre});
  EXPECT_EQ(SendAids(), sends + 1);
  EXPECT_EQ(SentAid(), 0xED);

  // Next field: after the field mark; none found asks the host.
  LoadEdit({{5, "ab!cd"}});
  HostReads();
  m_pTa->SetCursor(L(5, 0));
  Press({kNextField});
  EXPECT_EQ(TaState().dwCursor, L(5, 3));
  Press({kNextField});
  EXPECT_EQ(SentAid(), 0xE0);

  // Page end goes to the host; Dup outside the command line is refused.
  LoadEdit({});
  HostReads();
  m_pTa->SetCursor(L(3, 0));
  Press({kPageEndKey});
  EXPECT_EQ(SentAid(), 0xE7);
  LoadEdit({});
  Press({kDup});
  EXPECT_EQ(ErrorShown(), 77);
}

TEST_F(TaCursorTest, ResetAndInsert) {
  LoadEdit({{3, "ab"}});
  TaSetInsertMode(0);
  Press({kInsert});
  EXPECT_TRUE(TaState().ucPendingData & ta::kPdInsert);
  Press({kReset});
  EXPECT_FALSE(TaState().ucPendingData & ta::kPdInsert);
  // Reset after an operator error puts the last row back exactly and unlocks.
  Bytes lastRow(TaHostPlane() + TaRowStart(24), TaHostPlane() + TaRowStart(24) + 80);
  m_pTa->SetCursor(C(23, 0));
  Press(Typed("x"));
  EXPECT_EQ(ErrorShown(), 72);
  EXPECT_EQ(TaState().bKeyboardLocked, 1);
  Press({kReset});
  EXPECT_EQ(ErrorShown(), 0);
  EXPECT_EQ(TaState().bKeyboardLocked, 0);
  EXPECT_EQ(Bytes(TaHostPlane() + TaRowStart(24), TaHostPlane() + TaRowStart(24) + 80), lastRow);
}

TEST_F(TaCursorTest, KeysWithTheirOwnAids) {
  const std::pair<int, BYTE> keys[] = {{kKey + 64, 0xE3}, {kKey + 65, 0xF6}, {kKey + 92, 0xE6},
                                       {kKey + 109, 0xE5}, {kKey + 110, 0xD4}};
  for (const auto& [key, aid] : keys) {
    SCOPED_TRACE(key - kKey);
    LoadEdit({});
    HostReads();
    Press({key});
    EXPECT_EQ(SentAid(), aid);
  }
  // Delete without a host command 254: operator error 77.
  LoadEdit({});
  Press({kKey + 59});
  EXPECT_EQ(ErrorShown(), 77);
}

}  // namespace
}  // namespace brtest

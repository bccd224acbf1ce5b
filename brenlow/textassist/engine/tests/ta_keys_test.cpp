#include <algorithm>

#include "ta_edit_fixture.h"

namespace brtest {
namespace {

class TaKeysTest : public TaEditTest {
 protected:
  // F2: command input with the prompt "CMD"; F3: a pending search.
  void LoadCommands() {
    LoadEdit({{3, "hello world"}, {4, "more words"}});
    Bytes cmd = Host("CMD");
    ASSERT_EQ(Wsf(Field(0x31, {0x05, 6, 2, 1, cmd[0], cmd[1], cmd[2], 4, 3, 2, 0x40})), 0);
    TaSetInsertMode(1);
    Log().messages.clear();
  }
  static DWORD CommandCell(DWORD column) { return TaRowStart(24) + column; }
};

TEST_F(TaKeysTest, TypingInTheCommandLine) {
  LoadCommands();
  m_pTa->SetCursor(LineAt(3, 2));
  m_pTa->AidKey(12);  // F2
  ASSERT_TRUE(TaInCommandLine());
  EXPECT_EQ(TaState().dwCursor, CommandCell(3));
  Press(Typed("abc"));
  EXPECT_EQ(ShownRow(24).substr(0, 6), "CMDabc");
  EXPECT_EQ(TaState().dwCursor, CommandCell(6));
  Press({kBackspace});
  EXPECT_EQ(ShownRow(24).substr(0, 6), "CMDab ");
  // The cursor wraps inside the command input: left of it to the row's second-last cell.
  Press({kLeft, kLeft, kLeft});
  EXPECT_EQ(TaState().dwCursor, CommandCell(78));
  Press({kRight});
  EXPECT_EQ(TaState().dwCursor, CommandCell(3));
  Press({kEnd});
  EXPECT_EQ(TaState().dwCursor, CommandCell(5));
  Press({kDup});
  EXPECT_EQ(TaHostPlane()[CommandCell(5)], 0x1C);
  Press({kUp});
  EXPECT_EQ(ErrorShown(), 77);
  Press({kReset});
  Press({kDown});
  EXPECT_EQ(ErrorShown(), 74);
  Press({kReset});
  // The last two cells take no input.
  m_pTa->SetCursor(CommandCell(79));
  Press(Typed("z"));
  EXPECT_EQ(ErrorShown(), 72);
  Press({kReset});
  // Reset leaves the command line for the cursor the text had.
  Press({kReset});
  EXPECT_FALSE(TaInCommandLine());
  EXPECT_EQ(TaState().dwCursor, LineAt(3, 2));
}

TEST_F(TaKeysTest, EnterSendsTheCommandWithItsAid) {
  LoadCommands();
  HostReads();
  m_pTa->AidKey(12);
  Press(Typed("x"));
  int sends = SendAids();
  m_pTa->AidKey(0);  // Enter
  EXPECT_EQ(SendAids(), sends + 1);
  EXPECT_EQ(SentAid(), 0x32);
}

TEST_F(TaKeysTest, PendingSearchTakesTheKeys) {
  LoadCommands();
  m_pTa->SetCursor(LineAt(3, 0));
  m_pTa->AidKey(13);  // F3: the search starts
  ASSERT_TRUE(TaState().ucPendingData & ta::kPdSearch);
  Bytes before(TaHostPlane() + TaRowStart(3), TaHostPlane() + TaRowStart(23));
  Press(Typed("o"));
  EXPECT_EQ(TaState().dwCursor, LineAt(3, 4));  // the next 'o', nothing typed
  Press(Typed("o"));
  EXPECT_EQ(TaState().dwCursor, LineAt(3, 7));
  Press(Typed("o"));
  EXPECT_EQ(TaState().dwCursor, LineAt(4, 1));
  EXPECT_TRUE(Bytes(TaHostPlane() + TaRowStart(3), TaHostPlane() + TaRowStart(23)) == before);
  Press(Typed("q"));
  EXPECT_EQ(ErrorShown(), 75);
  Press({kReset});
  Press({kBackspace});
  EXPECT_EQ(ErrorShown(), 77);
  Press({kReset});
  // A colour key looks for that colour.
  TextCellAttributes& a = TaTextAttrs()[LineAt(4, 6)];
  a.ucColour = 4;
  a.ucOwn |= ta::kOwnColour;
  Press({kColour4});
  EXPECT_EQ(TaState().dwCursor, LineAt(4, 6));
  EXPECT_EQ(TaState().nStatusMode, 1);
  // Reset ends the search.
  Press({kReset});
  EXPECT_FALSE(TaState().ucPendingData & ta::kPdSearch);
}

TEST_F(TaKeysTest, EnterSendsTheTypedLines) {
  LoadEdit({{3, "one"}, {4, "two"}});
  HostReads();
  m_pTa->SetCursor(LineAt(4, 3));
  Press(Typed("s"));
  int sends = SendAids();
  m_pTa->AidKey(0);
  EXPECT_EQ(SendAids(), sends + 1);
  Bytes reply = Reply();
  ASSERT_GT(reply.size(), 40u);
  EXPECT_EQ(SentAid(), 0xF1);
  // Only the changed row goes: its descriptor names row 4 and its text follows.
  Bytes text = Cat({Bytes(kLineStartColumn, 0x00), Host("twos")});
  auto at = std::search(reply.begin(), reply.end(), text.begin(), text.end());
  ASSERT_NE(at, reply.end());
  EXPECT_EQ(*(at - 15 + 5), 4);
  Bytes other = Host("one");
  EXPECT_EQ(std::search(reply.begin(), reply.end(), other.begin(), other.end()), reply.end());
  EXPECT_FALSE(Changed(4));
}

TEST_F(TaKeysTest, RefusedAndIgnoredCodes) {
  LoadEdit({{3, "abc"}});
  Bytes before = Snapshot();
  for (int code : {62, 63, 69, 70, 71, 72, 73, 74, 83, 85, 86, 87, 99}) {
    EXPECT_EQ(m_pTa->CommandKey(static_cast<DWORD>(code)), 0) << code;
    EXPECT_EQ(TaKeyAction(static_cast<BYTE>(code)), 1) << code;
  }
  EXPECT_TRUE(Snapshot() == before);
  for (int code : {82, 84, 88, 112, 119, 121, 49}) {
    EXPECT_EQ(m_pTa->CommandKey(static_cast<DWORD>(code)), 1) << code;
    EXPECT_EQ(TaKeyAction(static_cast<BYTE>(code)), 0) << code;
  }
}

// Every key at every kind of cell, on both screens: the cursor and every write stay on the
// screen (the sanitizer build checks the planes).
TEST_F(TaKeysTest, EveryKeyAtEveryEdge) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    if (wide) Restart(true);
    DWORD columns = wide ? 132 : 80;
    LoadEdit({{3, std::string(60, 'x')}, {4, "a~b~c", kStops}, {5, "ab", kNarrow}, {22, "last line"}});
    const DWORD cells = TaState().dwCells;
    std::vector<DWORD> starts = {0, 1, columns - 1, columns, LineAt(3, 0), LineAt(3, 62), LineAt(3, 63),
                                 LineAt(22, 62), TaRowStart(23), TaTextCells() - 1, TaTextCells(), cells - 1};
    for (int code = 50; code <= 121; ++code) {
      for (DWORD start : starts) {
        for (bool insert : {false, true}) {
          TaClearOperatorError();
          TaSetInsertMode(insert);
          m_pTa->SetCursor(start);
          if (code == 121)
            m_pTa->PutChar('q');
          else
            m_pTa->CommandKey(static_cast<DWORD>(code));
          ASSERT_LT(TaState().dwCursor, cells) << code << " at " << start;
          ASSERT_EQ(TaState().dwReplyLength, ta::kHeaderLength);
          for (int row = 1; row <= static_cast<int>(TaState().dwRows); ++row)
            ASSERT_TRUE(TaLine(row)->wRow == row || TaLine(row)->bNotText) << code << " row " << row;
        }
      }
    }
  }
}

}  // namespace
}  // namespace brtest

namespace brtest {
namespace {

TEST_F(TaKeysTest, TypingInTheLeftArea) {
  // The left area: the four cells before the text column offset, left of the margin.
  LoadEdit({{3, "text"}, {4, "more"}});
  TaSetInsertMode(1);  // the left area always replaces
  m_pTa->SetCursor(At(3, 0));
  Press(Typed("ab"));
  EXPECT_EQ(ShownRow(3).substr(0, 2), "ab");
  EXPECT_EQ(TaState().dwCursor, At(3, 2));
  // Past the area the cursor goes to the next text row's first cell.
  m_pTa->SetCursor(At(3, 3));
  Press(Typed("d"));
  EXPECT_EQ(TaState().dwCursor, At(4, 0));
  // Backspace takes the cell before and closes the area up.
  m_pTa->SetCursor(At(3, 2));
  Press({kBackspace});
  EXPECT_EQ(ShownRow(3).substr(0, 4), "a d ");
  EXPECT_EQ(TaState().dwCursor, At(3, 1));
  EXPECT_EQ(Text(3), "text");
  EXPECT_TRUE(Changed(3));
  // Control characters are refused there.
  Press({kLineEndKey});
  EXPECT_EQ(ErrorShown(), 72);
}

}  // namespace
}  // namespace brtest

namespace brtest {
namespace {

// The regions the front end is told to repaint inside the text area, as (first, count).
std::vector<std::pair<WPARAM, LPARAM>> TextRegions() {
  std::vector<std::pair<WPARAM, LPARAM>> regions;
  for (const Message& m : Log().messages)
    if (m.code == WC_UPDATE && m.wParam >= TaRowStart(3) && m.wParam < TaRowStart(23))
      regions.emplace_back(m.wParam, m.lParam);
  return regions;
}

TEST_F(TaKeysTest, RepaintRegions) {
  using REGIONS = std::vector<std::pair<WPARAM, LPARAM>>;
  struct CASE {
    const char* name;
    std::vector<ROW> rows;
    DWORD cursor;
    KEYS keys;
    REGIONS regions;
  };
  const DWORD r3 = TaRowStart(3);
  const CASE cases[] = {
      // One cell: the cell alone. Runs: the run and a row behind it, as the host callback widens them.
      {"replace", {{3, "hello"}}, LineAt(3, 1), KEYS{kInsert} + Typed("a"), {{r3 + 8, 1}}},
      {"insert", {{3, "hello"}}, LineAt(3, 1), Typed("a"), {{r3 + 8, 5 + 80}}},
      {"colour key: the cursor to the cell after the line end", {{3, "hello"}}, LineAt(3, 1), {kColour4},
       {{r3 + 8, 63 + 80}}},
      {"centre: the line", {{3, "abc"}}, LineAt(3, 0), {kCentre}, {{r3 + 7, 63 + 80}}},
      {"backspace: from the removed cell to the line end", {{3, "hello"}}, LineAt(3, 5), {kBackspace},
       {{r3 + 11, 59 + 80}}},
      {"word wrap: the typed cell, then the rows the word went over", {{3, "aaa bbb cccc", kNarrow}}, LineAt(3, 12),
       KEYS{kInsert} + Typed("d"), {{r3 + 19, 1}, {r3, 160 + 80}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    LoadEdit(c.rows);
    TaSetInsertMode(1);
    m_pTa->SetCursor(c.cursor);
    Log().messages.clear();
    Press(c.keys);
    EXPECT_EQ(TextRegions(), c.regions);
  }
}

}  // namespace
}  // namespace brtest

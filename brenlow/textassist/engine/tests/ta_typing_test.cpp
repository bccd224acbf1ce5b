#include "ta_edit_fixture.h"

namespace brtest {
namespace {

using TaTypingTest = TaEditTest;

struct TYPING_CASE {
  const char* name;
  std::vector<TaEditTest::ROW> rows;
  int row;
  DWORD offset;
  KEYS keys;
  std::vector<std::pair<int, std::string>> hostAfter;  // rows' host bytes from the line start
  int cursorRow;
  DWORD cursorOffset;
  int error;
};

class TaTypingTable : public TaEditTest {
 protected:
  void LoadRoles(const std::vector<ROW>& rows) {
    LoadEdit(rows);
    TaSetInsertMode(1);
  }
  void Run(const TYPING_CASE& c) {
    SCOPED_TRACE(c.name);
    LoadRoles(c.rows);
    CursorAt(c.row, c.offset);
    Press(c.keys);
    for (const auto& [row, text] : c.hostAfter) EXPECT_EQ(Roles(row, text.size()), text) << "row " << row;
    EXPECT_EQ(ErrorShown(), c.error);
    EXPECT_EQ(TaState().dwCursor, LineAt(c.cursorRow, c.cursorOffset));
  }
};

const KEYS kReplace = {kInsert};

TEST_F(TaTypingTable, ReplaceAndInsert) {
  const TYPING_CASE cases[] = {
      {"replace", {{3, "hello world"}}, 3, 0, kReplace + Typed("J"), {{3, "Jello world.."}}, 3, 1, 0},
      {"insert shifts right", {{3, "hello world"}}, 3, 0, Typed("XY"), {{3, "XYhello world."}}, 3, 2, 0},
      {"gap before a typed cell becomes blanks", {{3, "hi"}}, 3, 6, kReplace + Typed("x"), {{3, "hi    x."}}, 3, 7, 0},
      {"a line-end mark passed becomes a blank", {{3, "hi|"}}, 3, 4, kReplace + Typed("x"), {{3, "hi  x."}}, 3, 5, 0},
      {"protected mark", {{3, "ab#cd"}}, 3, 2, kReplace + Typed("x"), {{3, "ab#cd."}}, 3, 2, 73},
      {"page end takes an insert", {{3, "ab%"}}, 3, 2, kReplace + Typed("x"), {{3, "abx%."}}, 3, 3, 0},
      {"outside the line", {{3, "ab"}}, 3, 64, Typed("x"), {{3, "ab."}}, 3, 64, 72},
      {"not a text row", {}, 23, 0, Typed("x"), {}, 23, 0, 72},
      {"descriptor bit 0x40", {{3, "ab", kPlain, 0x40}}, 3, 0, Typed("x"), {{3, "ab."}}, 3, 0, 72},
      {"hyphen and required blank keys", {{3, "ab"}}, 3, 2, KEYS{kHyphenKey, kRequiredBlank} + Typed("c"),
       {{3, "ab-"}}, 3, 5, 0},
      // The line-end mark at a full line's end is room that is pushed out.
      {"full line ending in a line-end mark", {{3, "abc defgh ij|", kNarrow}}, 3, 0, Typed("X"),
       {{3, "Xabc defgh ij"}, {4, "."}}, 3, 1, 0},
  };
  for (const TYPING_CASE& c : cases) Run(c);
  // The required blank's host byte.
  LoadRoles({{3, "ab"}});
  CursorAt(3, 0);
  Press({kRequiredBlank});
  EXPECT_EQ(TaHostPlane()[LineAt(3, 0)], 0x41);
}

TEST_F(TaTypingTable, WordWrap) {
  const TYPING_CASE cases[] = {
      // Replace on the line's last cell: the last word goes to the next row, the cursor with it.
      {"into an empty row", {{3, "aaa bbb cccc", kNarrow}}, 3, 12, kReplace + Typed("dE"),
       {{3, "aaa bbb ....."}, {4, "ccccdE."}}, 4, 6, 0},
      {"in front of the next row's text", {{3, "aaa bbb cccc", kNarrow}, {4, "zz", kNarrow}}, 3, 12,
       kReplace + Typed("d"), {{3, "aaa bbb ....."}, {4, "ccccd zz."}}, 4, 5, 0},
      {"a blank typed last moves no word", {{3, "aaa bbb cccc", kNarrow}}, 3, 12, kReplace + Typed(" x"),
       {{3, "aaa bbb cccc "}, {4, "x."}}, 4, 1, 0},
      {"the next row refuses", {{3, "aaa bbb cccc", kNarrow}, {4, "zz", kNarrow, 0x40}}, 3, 12,
       kReplace + Typed("d"), {{3, "aaa bbb ccccd"}, {4, "zz."}}, 3, 13, 70},
      {"the word does not fit", {{3, "aaa bbb cccc", kNarrow}, {4, "zzzzzzzzz", kNarrow}}, 3, 12,
       kReplace + Typed("d"), {{3, "aaa bbb ccccd"}, {4, "zzzzzzzzz."}}, 3, 13, 70},
      {"a word longer than the line", {{3, "abcdefghijkl", kNarrow}}, 3, 12, kReplace + Typed("m"),
       {{3, "abcdefghijklm"}, {4, "."}}, 3, 13, 70},
      {"no right margin: no wrap", {{3, "abc", kNoRight}}, 3, 71, kReplace + Typed("x"), {{3, "abc"}}, 3, 72, 0},
      // Insert into a full line: what is pushed out wraps on, line after line.
      {"insert wrap", {{3, "aaa bbb ccccc", kNarrow}, {4, "dd eeeee ffff", kNarrow}, {5, "g", kNarrow}}, 3, 0,
       Typed("X"), {{3, "Xaaa bbb ....."}, {4, "ccccc dd ...."}, {5, "eeeee ffff g."}}, 3, 1, 0},
      {"insert wrap follows the cursor", {{3, "aaa bbb ccccc", kNarrow}}, 3, 11, Typed("XY"),
       {{3, "aaa bbb ....."}, {4, "cccXYcc."}}, 4, 5, 0},
  };
  for (const TYPING_CASE& c : cases) Run(c);
}

TEST_F(TaTypingTable, InsertWrapOpensALineNumberedBetweenItsNeighbours) {
  // Row 4 holds a protected mark: the pushed-out word gets a new row, and the rows below move
  // down one.
  LoadRoles({{3, "aaa bbb ccccc", kNarrow}, {4, "#x", kNarrow}, {5, "five"}, {22, "last"}});
  CursorAt(3, 0);
  Press(Typed("X"));
  EXPECT_EQ(ErrorShown(), 0);
  EXPECT_EQ(Roles(3, 10), "Xaaa bbb .");
  EXPECT_EQ(Roles(4, 6), "ccccc.");
  EXPECT_EQ(Roles(5, 3), "#x.");
  EXPECT_EQ(Roles(6, 5), "five.");
  EXPECT_EQ(Roles(22, 2), "..");  // the last row went off the text area
  EXPECT_EQ(TaLine(5)->wRow, 5);
  EXPECT_EQ(TaLine(5)->wLineNumber, 2);  // the records moved with their rows
  EXPECT_EQ(TaLine(5)->ucFormatId, kNarrow);
  // Between lines 1 and 2: the midpoint of the two, line 1 sub-number 128.
  EXPECT_EQ(TaLine(4)->wLineNumber, 1);
  EXPECT_EQ(TaLine(4)->ucSubNumber, 128);
  EXPECT_TRUE(Changed(3));
  EXPECT_TRUE(Changed(4));
  EXPECT_EQ(TaLine(4)->bNotText, 0);
  EXPECT_EQ(TaState().dwCursor, LineAt(3, 1));
}

TEST_F(TaTypingTable, NewLineNumbers) {
  LoadEdit({});
  TaSetInsertMode(1);
  auto lines = [](WORD below, BYTE subAbove, BYTE subBelow) {
    std::vector<LINE> l = {{3, Cat({Bytes(kLineStartColumn, 0), RoleBytes("aaa bbb ccccc")}), 1, 0x80, 0, kNarrow},
                           {4, Cat({Bytes(kLineStartColumn, 0), RoleBytes("#")}), below, 0x80, 0, kNarrow}};
    l[0].subNumber = subAbove;
    l[1].subNumber = subBelow;
    return WriteText(0x80, 0x00, 0x00, 3, 8, l);
  };
  // Line 1, then line 30 below: the midpoint of the two values.
  ASSERT_EQ(Wsf(lines(30, 0, 0)), 0);
  CursorAt(3, 0);
  Press(Typed("X"));
  EXPECT_EQ(TaLine(4)->wLineNumber * 256 + TaLine(4)->ucSubNumber, (256 * 1 + 256 * 30) / 2);
  EXPECT_EQ(Roles(4, 5), "ccccc");

  // 1/254 and 1/255: no value between them is free, and the lines of number 1 share the
  // sub-numbers out in row order.
  LoadEdit({});
  TaSetInsertMode(1);
  ASSERT_EQ(Wsf(lines(1, 254, 255)), 0);
  CursorAt(3, 0);
  Press(Typed("X"));
  EXPECT_EQ(ErrorShown(), 0);
  for (int row = 3; row <= 5; ++row) {
    EXPECT_EQ(TaLine(row)->wLineNumber, 1) << row;
    EXPECT_EQ(TaLine(row)->ucSubNumber, (row - 2) * 63) << row;
    EXPECT_TRUE(Changed(row)) << row;
  }

  // The last text line numbered one above the line before it.
  LoadEdit({});
  TaSetInsertMode(1);
  ASSERT_EQ(Wsf(WriteText(0x80, 0x00, 0x00, 3, 8,
                          {{22, Cat({Bytes(kLineStartColumn, 0), RoleBytes("aaa bbb ccccc")}), 40, 0x80, 0, kNarrow}})),
            0);
  for (int row = 3; row <= 21; ++row) TaLine(row)->bNotText = 1;
  CursorAt(22, 0);
  Press(Typed("X"));
  EXPECT_EQ(ErrorShown(), 0);
  // The last row was written: the rows above scroll up and the new line takes the last row.
  EXPECT_EQ(Roles(21, 9), "Xaaa bbb ");
  EXPECT_EQ(Roles(22, 5), "ccccc");
  EXPECT_EQ(TaLine(22)->wLineNumber * 256 + TaLine(22)->ucSubNumber, 40 * 256 + 1);
  EXPECT_EQ(TaState().dwCursor, LineAt(21, 1));
}

TEST_F(TaTypingTable, NoLineToOpen) {
  // The first and the last text rows are changed: no row may scroll off.
  LoadRoles({{3, "aaa bbb ccccc", kNarrow}, {4, "#", kNarrow}});
  TaLine(22)->bChanged = 1;
  TaLine(3)->bChanged = 1;
  CursorAt(3, 0);
  Bytes before(TaHostPlane(), TaHostPlane() + TaTextCells());
  Press(Typed("X"));
  EXPECT_EQ(ErrorShown(), 76);
  EXPECT_TRUE(Bytes(TaHostPlane(), TaHostPlane() + TaTextCells() - 80) ==
              Bytes(before.begin(), before.end() - 80));
  // Reset gives back the row the error took and unlocks.
  Press({kReset});
  EXPECT_EQ(ErrorShown(), 0);
  EXPECT_EQ(TaState().bKeyboardLocked, 0);
  EXPECT_TRUE(Bytes(TaHostPlane(), TaHostPlane() + TaTextCells()) == before);
}

TEST_F(TaTypingTest, ReplaceRepaintsTheCellAndCallsTheHostOnce) {
  LoadEdit({{3, "hello"}});
  CursorAt(3, 1);
  Press({kInsert});
  Log().messages.clear();
  Press(Typed("a"));
  EXPECT_EQ(Text(3), "hallo");
  // The typed cell alone is repainted (the status line's fields only when they change).
  DWORD cell = LineAt(3, 1);
  bool shown = false;
  for (const Message& m : Log().messages) {
    if (m.code != WC_UPDATE) continue;
    if (m.wParam == cell && m.lParam == 1) shown = true;
    EXPECT_FALSE(m.wParam >= TaRowStart(3) && m.wParam < TaRowStart(23) && m.wParam != cell) << m.wParam;
  }
  EXPECT_TRUE(shown);
  EXPECT_TRUE(Changed(3));
  EXPECT_EQ(TaState().dwCursor, cell + 1);
}

TEST_F(TaTypingTest, InsertKeepsTheCellsAttributesWithTheirCharacters) {
  LoadEdit({{3, "abc"}});
  TextCellAttributes* a = TaTextAttrs();
  DWORD b = LineAt(3, 1);
  a[b].ucColour = 0x32;
  a[b].ucOwn |= ta::kOwnColour;
  CursorAt(3, 0);
  Press(Typed("X"));
  EXPECT_EQ(Text(3), "Xabc");
  EXPECT_EQ(a[b + 1].ucColour, 0x32);
  EXPECT_EQ(a[b + 1].ucOwn & ta::kOwnColour, ta::kOwnColour);
  EXPECT_EQ(a[b].ucOwn & ta::kOwnColour, 0);
  EXPECT_EQ(TaDisplayAttrs()[b + 1], 0x32);
}

TEST_F(TaTypingTest, FullLineWithoutMarginsAsksTheHost) {
  LoadEdit({{3, std::string(72, 'x'), kNoRight}});
  HostReads();
  CursorAt(3, 10);
  int sends = SendAids();
  Press(Typed("y"));
  EXPECT_EQ(SendAids(), sends + 1);
  EXPECT_EQ(SentAid(), 0xD3);
  EXPECT_EQ(TaState().ucTypeAhead, 'y');
  EXPECT_EQ(TaState().ucOneShot, 0);  // cleared after the key
  EXPECT_EQ(Roles(3, 12), "xxxxxxxxxxxx");
}

TEST_F(TaTypingTest, TypedAheadCharacterAfterTheUnlock) {
  LoadEdit({{3, std::string(72, 'x'), kNoRight}});
  HostReads();
  CursorAt(3, 71);
  Press(Typed("q"));
  EXPECT_EQ(SentAid(), 0xDD);
  // The host makes room and unlocks: the character typed while locked goes in.
  ASSERT_EQ(Wsf(WriteText(0x80, 0x00, 0x08, 4, 8,
                          {{4, Cat({Bytes(kLineStartColumn, 0), Host("")}), 2, 0x80, 0, kNoRight}})),
            0);
  EXPECT_EQ(Text(4), "q");
}

}  // namespace
}  // namespace brtest

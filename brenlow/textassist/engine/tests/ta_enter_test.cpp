/*
 * Takes a move, copy or delete from its command key to Enter and checks who finishes it: the host,
 * told by a reply, or the engine, which changes the rows itself. LoadCommands has to run first, as
 * it gives the keys their kinds. Complete then sets the anchor, moves the cursor, lets a case
 * alter the planes or state, and presses Enter. Results are read from the reply and from the
 * global engine state.
 */
#include <functional>

#include "ta_document.h"

namespace brtest {
namespace {

// AidKey takes a function key as its number plus 10, so the bare 15 and 19 further down are F5 and
// F9.
constexpr DWORD kF6 = 16, kF7 = 17, kF8 = 18, kEnter = 0;

class TaEnterTest : public TaDocumentTest {
 protected:
  // F6 a move (kind 3), F7 a copy (kind 4), F8 a delete (kind 5).
  void LoadCommands() {
    Load(CommandKeys(0x02, {CommandEntry(6, 3, Host("Move to?")), CommandEntry(7, 4, Host("Copy to?")),
                            CommandEntry(8, 5, Host("Delete to?"))}));
  }
  // The key at the anchor, the cursor moved to the end point, the host asking, Enter.
  void Complete(DWORD key, int row, int column, int endRow, int endColumn,
                const std::function<void()>& before = nullptr) {
    MoveTo(row, column);
    m_pTa->AidKey(key);
    MoveTo(endRow, endColumn);
    // Runs after the anchor is set and before Enter, so the change meets only the check of the end
    // point.
    if (before) before();
    AskForText();
    // Empties the reply so that one left from an earlier key cannot pass for Enter's.
    m_pSession->Objs()->dwReplyLen = 0;
    m_pTa->AidKey(kEnter);
  }
  // A row's text from the left margin (column 8) on, blanks at the end dropped.
  std::string Text(int row) const {
    // A blank row gives an empty string: find_last_not_of returns npos, and npos + 1 wraps to 0.
    std::string t = Row(row).substr(7);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  }
};

TEST_F(TaEnterTest, WithoutAPendingOperation) {
  LoadCommands();
  AskForText();
  m_pTa->AidKey(kEnter);
  EXPECT_EQ(ReplyAid(), 0xF1);
  // A pending search alone is no pending operation.
  ASSERT_EQ(Wsf(CommandKeys(0x03, {CommandEntry(9, 2, Host("Find"))})), 0);
  m_pTa->AidKey(19);
  AskForText();
  m_pSession->Objs()->dwReplyLen = 0;
  m_pTa->AidKey(kEnter);
  EXPECT_EQ(ReplyAid(), 0xF1);
}

TEST_F(TaEnterTest, MoveIsSentWithTheAnchorInThePendingWords) {
  LoadCommands();
  int sends = SendAids();
  Complete(kF6, 4, 12, 4, 20);
  EXPECT_EQ(SendAids(), sends + 1);
  // Seven empty cells stand before the margin at column 8, so "the " fills columns 8 to 11 and the
  // q is the anchor at column 12. The escapes around it show that the row is sent with the
  // anchor's colour still on.
  const Bytes text = Cat({Bytes(7, 0x00), Host("the "), {0x10, 0x01, 0x83}, Host("q"), {0x10, 0x01, 0x80},
                          Host("uick brown fox")});
  const BYTE q = Host("q")[0];
  // The lengths nest: the text has 32 bytes, its entry 15 + 32 = 47 (0x2F), and the field 12 + 47
  // = 59 (0x3B). The cursor bytes 0x04, 0x14 are the end point, row 4 column 20; the anchor, row 4
  // column 12, stands in the last field.
  const Bytes expected = Cat({
      {0x04, 0x14, 0x36},                                                                // cursor, F6's AID
      {0x00, 0x3B, 0xD9, 0x32, 0x00, 0xD0, 0x00, 0x00, 0x00, 0x03, 0x00, 0x08},          // the field head
      {0x00, 0x2F, 0x10, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01},
      text,
      {0x00, 0x10, 0xD9, 0x38, 0x00, 0x80, 0x00, 0x00, q, 0x00, 0x00, 0x04, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00},
  });
  EXPECT_EQ(Body(), expected);
  EXPECT_EQ(TaState().ucPendingData, ta::kPdInsert);
  EXPECT_EQ(HostRow(24), Bytes(80, 0x00));  // the command line given back
  EXPECT_EQ(m_pSession->m_Keyboard.Locked(), 1);
}

// An end point in the left area sends a plain Enter and a refused one shows error 72; both leave
// the operation pending, so another end point can be tried. A row with bit 0x40 refuses a copy or
// delete but takes a move, which goes out under F6's AID.
TEST_F(TaEnterTest, EndPointsThatDoNotComplete) {
  LoadCommands();
  struct {
    const char* what;
    DWORD key;
    int row, column;
    BYTE aid;
    int error;
    BYTE pendingAfter;
  } cases[] = {
      {"left area", kF6, 4, 3, 0xF1, 0, ta::kPdSearch | ta::kPdKind3},
      {"past the line end", kF6, 4, 71, 0, 72, ta::kPdSearch | ta::kPdKind3},
      {"not a text row", kF7, 12, 8, 0, 72, ta::kPdSearch | ta::kPdKind4},
      {"kind 4 on bit 0x40", kF7, 10, 8, 0, 72, ta::kPdSearch | ta::kPdKind4},
      {"kind 5 on bit 0x40", kF8, 10, 8, 0, 72, ta::kPdSearch | ta::kPdKind5},
      {"kind 3 on bit 0x40", kF6, 10, 8, 0x36, 0, 0},
  };
  for (const auto& c : cases) {
    LoadCommands();
    // A case that does not complete ends with the search and kind bits set, so each one starts
    // again from the insert bit alone.
    TaState().ucPendingData = ta::kPdInsert;
    Complete(c.key, 4, 12, c.row, c.column);
    EXPECT_EQ(ReplyAid(), c.aid) << c.what;
    EXPECT_EQ(TaState().bOperatorError, c.error != 0) << c.what;
    if (c.error) {
      EXPECT_EQ(At(24, 1, 6), " 00" + std::to_string(c.error) + " ") << c.what;
    }
    EXPECT_EQ(TaState().ucPendingData, ta::kPdInsert | c.pendingAfter) << c.what;
    // The error locks the keyboard and covers row 24, where the next case needs its command line.
    TaClearOperatorError();
  }
}

// Both ends belong to the range: columns 12 to 16 are "quick", and the blanks at 11 and 17 both
// stay. With column 17 empty in the host plane the range grows by that cell and one blank is left.
TEST_F(TaEnterTest, DeleteCompletedHere) {
  struct {
    const char* what;
    int row, column, endRow, endColumn;
    std::vector<std::string> rows;  // rows 4 and 5 after
    int cursorColumn, cursorRow;
    std::function<void()> before;
  } cases[] = {
      {"one row", 4, 12, 4, 16, {"the  brown fox", "jumps"}, 12, 4, nullptr},
      {"end point first", 4, 16, 4, 12, {"the  brown fox", "jumps"}, 12, 4, nullptr},
      {"one cell", 4, 12, 4, 12, {"the uick brown fox", "jumps"}, 12, 4, nullptr},
      {"from the text start", 4, 8, 4, 10, {" quick brown fox", "jumps"}, 8, 4, nullptr},
      {"to the line's end", 4, 24, 4, 26, {"the quick brown", "jumps"}, 24, 4, nullptr},
      {"empty cells behind the end point skipped", 4, 12, 4, 16, {"the brown fox", "jumps"}, 12, 4,
       [] { TaHostPlane()[Cell(4, 17)] = 0x00; }},
      {"two rows", 4, 24, 5, 12, {"the quick brown", ""}, 24, 4, nullptr},
  };
  for (const auto& c : cases) {
    LoadCommands();
    int sends = SendAids();
    Complete(kF8, c.row, c.column, c.endRow, c.endColumn, c.before);
    EXPECT_EQ(SendAids(), sends) << c.what;  // nothing goes to the host
    EXPECT_EQ(Text(4), c.rows[0]) << c.what;
    EXPECT_EQ(Text(5), c.rows[1]) << c.what;
    EXPECT_EQ(TaState().dwCursor, Cell(c.cursorRow, c.cursorColumn)) << c.what;
    // The pending words take the start of the range, not the anchor: with the anchor at 16 and the
    // end point at 12 they hold column 12.
    EXPECT_EQ(+TaState().po.wPending[0], c.cursorRow) << c.what;
    EXPECT_EQ(+TaState().po.wPending[1], c.cursorColumn) << c.what;
    EXPECT_EQ(TaState().ucPendingData, ta::kPdInsert) << c.what;
    EXPECT_EQ(+TaLine(4)->bChanged, 1) << c.what;
    EXPECT_EQ(TaState().bAnchorShown, 0) << c.what;
    EXPECT_EQ(HostRow(24), Bytes(80, 0x00)) << c.what;
    // The host bytes moved with the display: no colour 3 is left, the cells behind are empty.
    for (int column = 1; column <= 80; ++column) EXPECT_NE(TaTextAttrs()[Cell(4, column)].ucColour, 3) << c.what;
    EXPECT_EQ(TaHostPlane()[Cell(4, 70)], 0x00) << c.what;
  }
  // The next reply reports both rows changed.
  AskForText();
  m_pTa->AidKey(15);
  Bytes body = Body();
  // Three bytes of cursor and AID and twelve of field head come first, so the first line entry
  // starts at 15, and its byte 5 is the row.
  EXPECT_EQ(body[15 + 5], 4);
}

TEST_F(TaEnterTest, DeleteGivenToTheHost) {
  // The returned lambdas capture by value, since the parameters are gone by the time Complete
  // calls them.
  auto poke = [](int row, int column, BYTE host) {
    return [=] { TaHostPlane()[Cell(row, column)] = host; };
  };
  auto attr = [](int row, int column, BYTE a, BYTE own) {
    return [=] {
      TaTextAttrs()[Cell(row, column)].ucAttr = a;
      TaTextAttrs()[Cell(row, column)].ucOwn = own;
    };
  };
  // Some conditions count for the whole line and not just the range: 0x07 and the underlines sit
  // at column 40, far behind the end point at 16. Two rows are given away when text is left behind
  // the end point: column 9 leaves "mps" of "jumps", while column 12 in the test above takes it
  // all.
  struct {
    const char* what;
    int row, column, endRow, endColumn;
    std::function<void()> before;
  } cases[] = {
      {"rows apart", 3, 9, 5, 9, nullptr},
      {"a protected byte in the range", 4, 12, 4, 16, poke(4, 14, 0x1C)},
      {"0x0B in the range", 4, 12, 4, 16, poke(4, 14, 0x0B)},
      {"0x07 elsewhere in the line", 4, 12, 4, 16, poke(4, 40, 0x07)},
      {"attribute 0x08 in the range", 4, 12, 4, 16, attr(4, 14, 0x08, 0)},
      {"attribute 0x10 in the range", 4, 12, 4, 16, attr(4, 14, 0x10, 0)},
      {"an underline in the line", 4, 12, 4, 16, attr(4, 40, 0x04, ta::kOwnAttr)},
      {"a word-underline mark in the line", 4, 12, 4, 16, attr(4, 40, 0x80, ta::kOwnAttr)},
      {"the row's descriptor bit 0x80", 4, 12, 4, 16, [] { TaLine(4)->b3Flags[0] = 1; }},
      {"a colour shown in the status", 4, 12, 4, 16, [] { TaState().nStatusMode = 1; }},
      {"no right margin", 9, 10, 9, 12, nullptr},
      {"the whole text from its start", 4, 8, 4, 26, nullptr},
      {"two rows, text left behind the end point", 4, 24, 5, 9, nullptr},
      {"two rows, the second without a left margin", 7, 10, 8, 21, nullptr},
      {"the host's flag 0x20", 4, 12, 4, 16, [] { TaState().po.b5Bit20 = 1; }},
  };
  for (const auto& c : cases) {
    LoadCommands();
    // Taken before Complete, as the rows must come through Enter unchanged when the host is to do
    // the delete.
    const std::string row4 = Row(4), row5 = Row(5);
    Complete(kF8, c.row, c.column, c.endRow, c.endColumn, c.before);
    EXPECT_EQ(ReplyAid(), 0x38) << c.what;
    Bytes pending = PendingData();
    ASSERT_EQ(pending.size(), 16u);
    // The reply still names the delete by its kind bit, while the engine's own copy, checked
    // below, has already dropped it.
    EXPECT_EQ(pending[5], ta::kPdInsert | ta::kPdKind5) << c.what;
    EXPECT_EQ(pending[11], c.row) << c.what;  // the anchor
    EXPECT_EQ(pending[13], c.column) << c.what;
    EXPECT_EQ(TaState().dwCursor, Cell(c.endRow, c.endColumn)) << c.what;
    EXPECT_EQ(Row(4), row4) << c.what;
    EXPECT_EQ(Row(5), row5) << c.what;
    EXPECT_EQ(TaState().ucPendingData, ta::kPdInsert) << c.what;
    EXPECT_EQ(HostRow(24), Bytes(80, 0x00)) << c.what;
    TaState().po.b5Bit20 = 0;
  }
}

TEST_F(TaEnterTest, HostsFlag08IsReportedOnceAfterTheDelete) {
  LoadCommands();
  TaState().po.b5Bit08 = 1;
  Complete(kF8, 4, 12, 4, 16);
  EXPECT_EQ(Text(4), "the  brown fox");
  EXPECT_EQ(+TaState().po.b5Bit08, 0);
  AskForText();
  m_pSession->Objs()->dwReplyLen = 0;
  m_pTa->AidKey(15);
  // The done bit goes out with the first reply after the delete and is used up by it; the second
  // reply carries the insert bit alone.
  EXPECT_EQ(PendingData()[5], ta::kPdInsert | ta::kPdKind5Done);
  AskForText();
  m_pSession->Objs()->dwReplyLen = 0;
  m_pTa->AidKey(15);
  EXPECT_EQ(PendingData()[5], ta::kPdInsert);
}

}  // namespace
}  // namespace brtest

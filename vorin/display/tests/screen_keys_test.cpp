// The operator's editing operations on the presentation space.
#include "ds3270_fixture.h"

namespace dstest {
namespace {

using namespace ds3270;

class ScreenKeysTest : public Ds3270Test {
 protected:
  void SetUp() override {
    Ds3270Test::SetUp();
    // The numeric check is on for these tests. The space has 1920 positions in rows of 80, so 1919
    // is the last one.
    OpenDisplay(2, scr::kOptionNumericCheck);
  }
  // The erase in front gives each call an empty space, so positions the orders do not fill hold
  // nulls.
  void Screen(const std::vector<BYTE>& orders) { Write(Cat({{CMD_ERASE_WRITE, 0x00}, orders})); }
  // Results are ORed together, so a refusal of one character still shows after later ones succeed.
  // With a single character the result is its exact code.
  DWORD TypeAt(DWORD dwPos, const std::string& s) {
    m_screen.SetCursor(dwPos);
    DWORD r = 0;
    for (char c : s) r |= m_screen.ReplaceChar(static_cast<BYTE>(c));
    return r;
  }
};

TEST_F(ScreenKeysTest, TypingSkipsAutoSkipFieldsThroughPositionZero) {
  Screen(Cat({Sba(1900), {ORDER_SF, 0x40}, Sba(1905), {ORDER_SF, 0xF0}, Sba(10), {ORDER_SF, 0x40}, Sba(20),
              {ORDER_SF, 0x60}}));
  // Position 1905 starts an auto-skip field (0xF0) that wraps through 0 to 9. The cursor passes
  // all of it and stops behind the attribute at 10.
  EXPECT_EQ(TypeAt(1904, "x"), scr::KEY_DONE);
  EXPECT_EQ(m_screen.GetCursor(), 11u);
  // Typing set the modified bit in the field's attribute: 0x40 became 0x41.
  EXPECT_EQ(m_screen.Attr(1900), 0x41);
  // A protected field that is not auto-skip is only stepped over.
  EXPECT_EQ(TypeAt(19, "y"), scr::KEY_DONE);
  EXPECT_EQ(m_screen.GetCursor(), 21u);
  // The cursor may rest in a protected field, but typing there is refused and the position stays
  // null.
  EXPECT_EQ(TypeAt(21, "z"), scr::KEY_PROTECTED);
  EXPECT_EQ(TypeAt(20, "z"), scr::KEY_ON_ATTRIBUTE);
  EXPECT_TRUE(m_screen.IsNull(21));
}

TEST_F(ScreenKeysTest, NumericCheckOnlyWithTheOptionBit) {
  Screen({ORDER_SF, 0x50});
  EXPECT_EQ(TypeAt(1, "A"), scr::KEY_PROTECTED);
  EXPECT_EQ(TypeAt(1, "5-,."), scr::KEY_DONE);
  // In the text from Cells, | stands for an attribute and a dot for a null. The last dot here is
  // the typed period, so the result code above is what proves it was accepted.
  EXPECT_EQ(Cells(0, 5), "|5-,.");
  // The option is given when the display is opened, so the session is rebuilt from the base SetUp;
  // this fixture's SetUp would turn the check on again.
  TearDown();
  Ds3270Test::SetUp();
  OpenDisplay(2, 0);
  Screen({ORDER_SF, 0x50});
  EXPECT_EQ(TypeAt(1, "A"), scr::KEY_DONE);
}

TEST_F(ScreenKeysTest, InsertNeedsANullInTheField) {
  // The first field is full from 1 to 4, and the next attribute at 5 bounds it. The last field has
  // AB at 8 and 9 and nulls behind them, so inserting X moves A to 9 and B to 10.
  Screen(Cat({{ORDER_SF, 0x40}, Text("ABCD"), {ORDER_SF, 0x60}, Text("P"), {ORDER_SF, 0x40}, Text("AB")}));
  m_screen.SetCursor(1);
  EXPECT_EQ(m_screen.InsertChar('X'), scr::KEY_NO_ROOM);
  EXPECT_EQ(Cells(0, 6), "|ABCD|");
  m_screen.SetCursor(8);
  EXPECT_EQ(m_screen.InsertChar('X'), scr::KEY_DONE);
  EXPECT_EQ(Cells(7, 5), "|XAB.");
  EXPECT_EQ(m_screen.GetCursor(), 9u);
  EXPECT_EQ(m_screen.Attr(7) & scr::FA_MDT, scr::FA_MDT);
}

TEST_F(ScreenKeysTest, InsertWrapsAtTheEndOfTheSpace) {
  // An unformatted space: the last position moves to position 0.
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, Text("ab"), Sba(1917), Text("xyz")}));
  m_screen.SetCursor(1918);
  EXPECT_EQ(m_screen.InsertChar('Q'), scr::KEY_DONE);
  EXPECT_EQ(Cells(1917, 3), "xQy");
  EXPECT_EQ(Cells(0, 4), "zab.");
  EXPECT_EQ(m_screen.GetCursor(), 1919u);
  // At the last position with a null there, the cursor goes on to 0.
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, Text("a")}));
  m_screen.SetCursor(1919);
  EXPECT_EQ(m_screen.InsertChar('L'), scr::KEY_DONE);
  EXPECT_EQ(m_screen.Char(1919), 'L');
  EXPECT_EQ(m_screen.GetCursor(), 0u);
}

TEST_F(ScreenKeysTest, DeleteShiftsOnlyTheRestOfTheRow) {
  // The field's text runs from 76 to 84 and the row ends at 79. Deleting B at 77 moves C and D
  // left and leaves a null at 79; E at 80 begins the next row and stays.
  Screen(Cat({Sba(75), {ORDER_SF, 0x40}, Text("ABCDEFGHI"), {ORDER_SF, 0x60}}));
  m_screen.SetCursor(77);
  EXPECT_EQ(m_screen.DeleteChar(), scr::KEY_DONE);
  EXPECT_EQ(Cells(75, 11), "|ACD.EFGHI|");
  EXPECT_EQ(m_screen.Attr(75), 0x41);
  m_screen.SetCursor(86);
  EXPECT_EQ(m_screen.DeleteChar(), scr::KEY_PROTECTED);
}

TEST_F(ScreenKeysTest, EraseToEndOfField) {
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, Text("0123456789")}));
  m_screen.SetCursor(5);
  EXPECT_EQ(m_screen.EraseEOF(), scr::KEY_DONE);
  EXPECT_EQ(Cells(0, 11), "01234......");
  // A field that wraps past the end is erased on both sides.
  Screen(Cat({Text("abc"), {ORDER_SF, 0x60}, Sba(1915), {ORDER_SF, 0x40}, Text("wxyz")}));
  m_screen.SetCursor(1917);
  EXPECT_EQ(m_screen.EraseEOF(), scr::KEY_DONE);
  EXPECT_EQ(Cells(1915, 5), "|w...");
  EXPECT_EQ(Cells(0, 4), "...|");
}

TEST_F(ScreenKeysTest, CursorMovesWrap) {
  Screen({});
  // Fast moves step two positions and wrap over the whole space, so 1 goes to 1919. Vertical moves
  // keep the column: 5 goes up to 23 * 80 + 5 = 1845.
  struct CASE {
    DWORD dwFrom;
    void (SCREEN::*pMove)();
    DWORD dwTo;
  } cases[] = {
      {1, &SCREEN::CursorLeftFast, 1919}, {0, &SCREEN::CursorLeftFast, 1918}, {1919, &SCREEN::CursorRightFast, 1},
      {0, &SCREEN::CursorLeft, 1919},     {1919, &SCREEN::CursorRight, 0},    {5, &SCREEN::CursorUp, 1845},
      {1845, &SCREEN::CursorDown, 5},     {100, &SCREEN::CursorUp, 20},
  };
  for (const CASE& c : cases) {
    m_screen.SetCursor(c.dwFrom);
    (m_screen.*c.pMove)();
    EXPECT_EQ(m_screen.GetCursor(), c.dwTo) << c.dwFrom;
  }
  EXPECT_EQ(Messages().back().dwMsg, FE_CURSOR_MOVED);
}

TEST_F(ScreenKeysTest, TabsBetweenUnprotectedFields) {
  // The field at 10 is empty because the next attribute follows at 11. The unprotected fields that
  // can take the cursor therefore start at 12 and 41.
  Screen(Cat({Sba(10), {ORDER_SF, 0x40}, {ORDER_SF, 0x40}, Sba(20), {ORDER_SF, 0x60}, Sba(40), {ORDER_SF, 0x40},
              Sba(60), {ORDER_SF, 0x60}}));
  m_screen.SetCursor(0);
  m_screen.Tab();
  EXPECT_EQ(m_screen.GetCursor(), 12u) << "a field with no position is passed over";
  m_screen.Tab();
  EXPECT_EQ(m_screen.GetCursor(), 41u);
  m_screen.Tab();
  EXPECT_EQ(m_screen.GetCursor(), 12u);
  // From inside a field BackTab goes to that field's start, and from the start to the field before
  // it.
  m_screen.SetCursor(45);
  m_screen.BackTab();
  EXPECT_EQ(m_screen.GetCursor(), 41u);
  m_screen.BackTab();
  EXPECT_EQ(m_screen.GetCursor(), 12u);
  m_screen.Home();
  EXPECT_EQ(m_screen.GetCursor(), 11u) << "Home takes the first unprotected field, empty or not";
  // Position 100 is in row 1, so the new line begins at 160. That lies in the protected field from
  // 60, and the tab wraps round to 12.
  m_screen.SetCursor(100);
  m_screen.NewLine();
  EXPECT_EQ(m_screen.GetCursor(), 12u) << "a new line into a protected field tabs";
}

TEST_F(ScreenKeysTest, NoUnprotectedFieldPutsTheCursorAtZero) {
  Screen(Cat({Sba(10), {ORDER_SF, 0x60}, Text("P"), Sba(50), {ORDER_SF, 0x60}, Text("Q")}));
  m_screen.SetCursor(30);
  // With nothing unprotected there is nothing to erase, so the protected text stays and only the
  // cursor moves.
  m_screen.EraseInput();
  EXPECT_EQ(m_screen.GetCursor(), 0u);
  EXPECT_EQ(Cells(10, 2), "|P");
  for (void (SCREEN::*pMove)() : {&SCREEN::Home, &SCREEN::BackTab, &SCREEN::Tab}) {
    // The cursor is set back to 30 before each move, so a 0 can only come from the move itself.
    m_screen.SetCursor(30);
    (m_screen.*pMove)();
    EXPECT_EQ(m_screen.GetCursor(), 0u);
  }
}

TEST_F(ScreenKeysTest, DupAndFieldMark) {
  Screen(Cat({{ORDER_SF, 0x40}, Sba(10), {ORDER_SF, 0x40}, Sba(20), {ORDER_SF, 0x60}}));
  m_screen.SetCursor(3);
  EXPECT_EQ(m_screen.Dup(), scr::KEY_DONE);
  EXPECT_EQ(m_screen.Char(3), scr::kDupChar);
  // Dup also tabs to the next unprotected field, while FieldMark below moves on by one position.
  EXPECT_EQ(m_screen.GetCursor(), 11u);
  EXPECT_EQ(m_screen.FieldMark(), scr::KEY_DONE);
  EXPECT_EQ(m_screen.Char(11), scr::kFieldMarkChar);
  EXPECT_EQ(m_screen.GetCursor(), 12u);
  // The reply is the AID 60, the cursor address 12 (40 4C), then each modified field as 11, its
  // start address and its data. Positions 1 and 2 are nulls and are left out, so the mark at 3
  // follows address 1 directly.
  m_screen.ReadModified(1);
    // The test code page has no host code for the two marks: they go as 0.
  EXPECT_EQ(ReplyHex(), "60 40 4C 11 40 C1 00 11 40 4B 00");
}

TEST_F(ScreenKeysTest, CursorSelectTogglesAndAttends) {
  Screen(Cat({{ORDER_SF, 0x44}, Text("?"), Sba(10), {ORDER_SF, 0x48}, Text("&"), Sba(20), {ORDER_SF, 0x60}}));
  m_screen.SetCursor(1);
  m_screen.CursorSelect();
  EXPECT_EQ(m_screen.Char(1), '>');
  EXPECT_EQ(m_screen.Attr(0) & scr::FA_MDT, scr::FA_MDT);
  // The second select takes back both the mark and the modified bit, which keeps this field out of
  // the reply checked at the end.
  m_screen.CursorSelect();
  EXPECT_EQ(m_screen.Char(1), '?');
  EXPECT_EQ(m_screen.Attr(0) & scr::FA_MDT, 0);
  // The host holds the direction: refused.
  m_screen.SetCursor(12);
  m_link.sent.clear();
  // The field at 10 begins with &, so selecting it asks for an attention instead of toggling a
  // mark.
  m_screen.CursorSelect();
  EXPECT_EQ(m_keyboard.GetStatus(), kbd::kFunctionRefused);
  EXPECT_TRUE(SentRUs().empty());
  // Once the terminal may send, the attention goes with the field's data.
  Write({CMD_WRITE, 0x00}, RH2_CD);
  m_link.sent.clear();
  m_screen.CursorSelect();
  EXPECT_EQ(m_keyboard.GetStatus(), kbd::kInputWait);
  EXPECT_EQ(m_coh.GetAID(), 0x7D);
  std::vector<std::string> rus = SentRUs();
  ASSERT_EQ(rus.size(), 1u);
  // The reply holds AID 7D for Enter, cursor address 12, field address 11, and 50, the host code
  // of &.
  EXPECT_EQ(rus[0], "7D 40 4C 11 40 4B 50");
}

}  // namespace
}  // namespace dstest

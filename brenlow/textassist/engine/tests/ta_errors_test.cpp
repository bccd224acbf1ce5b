/*
 * Checks the operator error line on row 24: what it shows for a code, with or without a message
 * from the host, and that clearing it restores the row. TaOperatorError saves the row, writes over
 * it and locks the keyboard; TaClearOperatorError undoes all three. The tests compare the host
 * plane, the display and the cell attributes, since a restore has to bring back each of them.
 */
#include "ta_document.h"

namespace brtest {
namespace {

class TaErrorsTest : public TaDocumentTest {
 protected:
  // Holds copies and not pointers into the planes, so a saved row outlasts the error written over
  // it.
  struct ROW {
    Bytes host;
    std::string display;
    Bytes cells;
  };
  ROW Saved(int row) const {
    const BYTE* c = reinterpret_cast<const BYTE*>(TaTextAttrs() + TaRowStart(row));
    return {HostRow(row), Row(row), Bytes(c, c + TaState().dwColumns * sizeof(TextCellAttributes))};
  }
  static void ExpectSame(const ROW& a, const ROW& b) {
    EXPECT_EQ(a.host, b.host);
    EXPECT_EQ(a.display, b.display);
    EXPECT_EQ(a.cells, b.cells);
  }
  // Row 24 written by the host: text, an own colour and a mark.
  void FillLastRow() {
    LINE last = {24, Cat({Host("Cmd "), {0x10, 0x01, 0x84}, Host("x"), {0x25}, Host("y")}), 0, 0x20};
    ASSERT_EQ(Wsf(WriteText(0x80, 0x00, 0x00, 3, 8, {last})), 0);
  }
};

TEST_F(TaErrorsTest, FallbackTextLocksTheKeyboardAndResetGivesTheRowBack) {
  Load();
  FillLastRow();
  ROW before = Saved(24);
  // The three escape bytes take no cell, while the mark 0x25 takes one shown as a blank: x is at
  // column 5 and y at column 7.
  ASSERT_EQ(At(24, 1, 8), "Cmd x y ");

  TaOperatorError(72);
  EXPECT_EQ(Row(24), " 0072 " + std::string(74, ' '));
  Bytes host(80, 0x00);
  for (int i = 0; i < 6; ++i) host[i] = TaState().ucDisplayToHost[static_cast<BYTE>(" 0072 "[i])];
  EXPECT_EQ(HostRow(24), host);
  EXPECT_EQ(TaTextAttrs()[Cell(24, 1)].ucColour, 2);
  EXPECT_EQ(TaTextAttrs()[Cell(24, 1)].ucOwn, ta::kOwnColour);
  // Only the first cell owns the colour; the repaint carries it on through column 80.
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(TaDisplayAttrs()[Cell(24, column)], 2) << column;
  EXPECT_EQ(m_pSession->m_Keyboard.Locked(), 1);
  EXPECT_EQ(TaState().bKeyboardLocked, 1);
  EXPECT_EQ(TaState().bOperatorError, 1);

  // A second error replaces the text; Reset still brings back the row from before the first.
  TaOperatorError(73);
  EXPECT_EQ(At(24, 1, 8), " 0073   ");
  TaClearOperatorError();
  ExpectSame(Saved(24), before);
  EXPECT_EQ(m_pSession->m_Keyboard.Locked(), 0);
  EXPECT_EQ(TaState().bKeyboardLocked, 0);
  EXPECT_EQ(TaState().bOperatorError, 0);
  // Nothing is shown: a second Reset changes nothing.
  TaClearOperatorError();
  ExpectSame(Saved(24), before);
}

TEST_F(TaErrorsTest, EachCodeHasItsText) {
  Load();
  // Codes 3, 12 and 0 have no text of their own and show 0000.
  const std::pair<int, const char*> cases[] = {
      {11, " 0011 "}, {70, " 0070 "}, {71, " 0071 "}, {72, " 0072 "}, {73, " 0073 "}, {74, " 0074 "},
      {75, " 0075 "}, {76, " 0076 "}, {77, " 0077 "}, {78, " 0078 "}, {99, " 0099 "}, {3, " 0000 "},
      {12, " 0000 "}, {0, " 0000 "}};
  for (const auto& [code, text] : cases) {
    TaOperatorError(code);
    EXPECT_EQ(At(24, 1, 7), std::string(text) + " ") << code;
    TaClearOperatorError();
  }
}

TEST_F(TaErrorsTest, HostMessages) {
  // 0x72: "ABC"; 0x73 only with a second byte that is not 0; 0x74 without text; 0x75 in slot 1.
  Load(Field(0x39, {0x01, 6, 0x00, 0x72, 0xC1, 0xC2, 0xC3, 5, 0x01, 0x73, 0xC4, 0xC5, 3, 0x00, 0x74}));
  // Bit 0x80 of the table id selects slot 1, whose messages are not used for these errors.
  ASSERT_EQ(Wsf(Field(0x39, {0x81, 5, 0x00, 0x75, 0xC6, 0xC7})), 0);
  // The decimal code 72 finds the entry with byte 0x72: its digits are read as hex digits.
  TaOperatorError(72);
  EXPECT_EQ(At(24, 1, 11), " 0072  ABC ");
  Bytes host(80, 0x00);
  // With a host message the host plane gets only the message bytes, from column 8 on. The number
  // is in the display alone, unlike the fallback text, which is written to both.
  host[7] = 0xC1, host[8] = 0xC2, host[9] = 0xC3;
  EXPECT_EQ(HostRow(24), host);
  TaClearOperatorError();
  for (int code : {73, 74, 75}) {
    TaOperatorError(code);
    EXPECT_EQ(At(24, 7, 4), "    ") << code;
    TaClearOperatorError();
  }
}

TEST_F(TaErrorsTest, MessagesNeverPassTheRowOrTheSlot) {
  Load(Field(0x39, Cat({{0x01, 83, 0x00, 0x72}, Bytes(80, 0xD4)})));  // 80 x "M"
  // Cells 1920 to 1999 lie directly behind row 24, where a message that is not cut would run on.
  const Bytes errorRow(TaHostPlane() + 1920, TaHostPlane() + 2000);
  const std::string errorDisplay(reinterpret_cast<const char*>(TaDisplayPlane()) + 1920, 80);
  Log().messages.clear();
  TaOperatorError(72);
  // The number and blanks take 7 cells, so 73 of the 80 characters fit and the last 7 are dropped.
  EXPECT_EQ(Row(24), " 0072  " + std::string(73, 'M'));
  EXPECT_EQ(Bytes(TaHostPlane() + 1920, TaHostPlane() + 2000), errorRow);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(TaDisplayPlane()) + 1920, 80), errorDisplay);
  TaClearOperatorError();

  // A slot whose last entry would run past its end: the entry is not read.
  BYTE* slot = TaHostTable(ta::kTableErrorMessages, 0);
  memset(slot, 0, kTaSlotSizes[ta::kTableErrorMessages]);
  // Three filler entries of 255 bytes lead the search to offset 765. The entry there has the right
  // code, but its length of 200 reaches past the slot, so the fallback text is shown.
  slot[0] = 255, slot[255] = 255, slot[510] = 255;
  slot[765] = 200, slot[766] = 0x00, slot[767] = 0x72;
  TaOperatorError(72);
  EXPECT_EQ(Row(24), " 0072 " + std::string(74, ' '));
}

}  // namespace
}  // namespace brtest

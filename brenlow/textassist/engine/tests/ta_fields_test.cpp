#include "ta_fixture.h"

namespace brtest {
namespace {

using TaFieldsTest = TaEngineTest;

TextCellAttributes Cell(DWORD cell) { return TaTextAttrs()[cell]; }

TEST_F(TaFieldsTest, DocumentGivesTheState) {
  LoadDocument();
  const TA_STATE& s = TaState();
  EXPECT_EQ(m_pTa->IsActive(), 1);
  const int words[18] = {0, 0, 1, 1, 0, 0, 1, 0, 0, 9, 20, 1, 2, 4, 60, 3, 22, 24};
  EXPECT_EQ(memcmp(&s.tsf, words, sizeof words), 0);
  EXPECT_EQ(TaCountListEntries(0), 2u);
  EXPECT_EQ(s.ucTableIds[0 * 4 + ta::kTablePitch], 0x01);
  EXPECT_EQ(s.ucTableIds[1 * 4 + ta::kTableCommandKeys], 0xFF);
  EXPECT_EQ(Bytes(s.ucCommandKeys[0], s.ucCommandKeys[0] + 7), (Bytes{6, 2, 1, 0x81, 0x82, 0x83, 0}));
  EXPECT_EQ(s.ucSpecial, 0x4B);
  // The format lines replace the initial ones; a row finds its own by id.
  EXPECT_EQ(TaFormatLinesLength(), 27u);
  EXPECT_EQ(TaFindFormatLine(2)[1], 0x80);
  EXPECT_EQ(TaFormatLineFlag(5, 0), 1);
  EXPECT_EQ(TaFormatLineFlag(3, 0), 0);
  EXPECT_TRUE(TaFormatLineHasType(3, 3));
  EXPECT_FALSE(TaFormatLineHasType(5, 3));

  // The lines: host bytes, what is shown, and each cell's own values.
  DWORD row3 = TaRowStart(3), row4 = TaRowStart(4), row5 = TaRowStart(5);
  EXPECT_EQ(Bytes(TaHostPlane() + row3, TaHostPlane() + row3 + 8), Host("Dear Sir"));
  EXPECT_EQ(DisplayRow(3, 10), "Dear Sir  ");
  EXPECT_EQ(DisplayRow(1, 6), "Status");
  EXPECT_EQ(Cell(row3 + 5).ucColour, 0x32);
  EXPECT_EQ(Cell(row3 + 5).ucOwn, ta::kOwnColour);
  EXPECT_EQ(Cell(row3 + 4).ucOwn, 0);
  EXPECT_EQ(TaHostPlane()[row4 + 1], 0x25);  // a mark: kept, shown as a blank
  EXPECT_EQ(Cell(row4 + 1).ucMark, 5);
  EXPECT_EQ(Cell(row4 + 1).ucOwn, ta::kOwnMark);
  EXPECT_EQ(DisplayRow(4, 7), "a bbold");
  EXPECT_EQ(Cell(row4 + 3).ucAttr, 0x20);
  EXPECT_EQ(Cell(row4 + 3).ucOwn, ta::kOwnAttr);
  // " under" then the underline mark: the word back to the blank is one run.
  EXPECT_EQ(Cell(row5 + 6).ucAttr, ta::kAttrUnderlineMark);
  EXPECT_EQ(Cell(row5 + 1).ucAttr, ta::kAttrUnderlined);
  EXPECT_EQ(Cell(row5 + 1).ucOwn, ta::kOwnAttr);
  EXPECT_EQ(Cell(row5 + 0).ucOwn, 0);
  EXPECT_EQ(TaHostPlane()[TaRowStart(6) + 3], 0x0C);

  // The repaint carried the mark and the colour on to the cells behind them.
  EXPECT_EQ(Cell(row3 + 6).ucColour, 0x32);
  EXPECT_EQ(TaDisplayAttrs()[row3 + 6], 0x32);
  EXPECT_EQ(TaDisplayAttrs()[row4 + 2], 5);

  // The line table.
  EXPECT_EQ(+TaLine(1)->bNotText, 1);
  for (int row = 3; row <= 6; ++row) {
    EXPECT_EQ(+TaLine(row)->bNotText, 0) << row;
    EXPECT_EQ(+TaLine(row)->wLineNumber, row - 2) << row;
  }
  EXPECT_EQ(+TaLine(4)->nValue, 2);
  EXPECT_EQ(+TaLine(5)->ucFormatId, 2);
  EXPECT_TRUE(TaIsTextRow(6));
  EXPECT_FALSE(TaIsTextRow(7));

  // Keyboard locked by the format and the write; the cursor at row 3, column 9.
  EXPECT_EQ(s.bKeyboardLocked, 1);
  EXPECT_EQ(m_pSession->m_Keyboard.Locked(), 1);
  EXPECT_EQ(s.dwSavedCursor, 2u * 80 + 8);
  EXPECT_EQ(s.dwCursor, 2u * 80 + 8);
  EXPECT_EQ(m_pSession->m_Screen.GetCursor(), 2u * 80 + 8);
  EXPECT_EQ(s.nStatusBase, 2);
  bool repainted = false;
  for (const Message& m : Log().messages)
    if (m.code == WC_UPDATE && m.wParam == 0 && m.lParam == 2000) repainted = true;
  EXPECT_TRUE(repainted);
}

TEST_F(TaFieldsTest, SecondPageReplacesTheRowsAndUnlocks) {
  LoadDocument();
  // Page 2: rows 3 and 4 cleared and rewritten, the write flag set, the keyboard unlocked.
  ASSERT_EQ(Wsf(WriteText(0xC0, 0x00, 0x08, 4, 2,
                          {{3, Host("Page two"), 21, 0x80}, {4, Host("x"), 22, 0x80}, {5, {}, 23, 0x80},
                           {6, {}, 24, 0x80}})),
            0);
  const TA_STATE& s = TaState();
  EXPECT_EQ(DisplayRow(3, 10), "Page two  ");
  EXPECT_EQ(DisplayRow(4, 7), "x      ");
  EXPECT_EQ(Cell(TaRowStart(3) + 5).ucOwn, 0);  // the old colour went with the cleared row
  EXPECT_EQ(TaHostPlane()[TaRowStart(4) + 1], 0);
  EXPECT_EQ(s.nStatusBase, 21 * 2 + 1);
  EXPECT_EQ(s.bKeyboardLocked, 0);
  EXPECT_EQ(m_pSession->m_Keyboard.Locked(), 0);
  EXPECT_EQ(s.dwCursor, 3u * 80 + 1);
  // Unlocked, a later write keeps the cursor where the operator has it.
  ASSERT_EQ(Wsf(WriteText(0x80, 0x00, 0x00, 10, 10, {})), 0);
  EXPECT_EQ(s.dwSavedCursor, 9u * 80 + 9);
  EXPECT_EQ(s.dwCursor, 3u * 80 + 1);
}

TEST_F(TaFieldsTest, PendingOperationsAndReadRequest) {
  LoadDocument();
  TA_STATE& s = TaState();
  // Insert off, pending search on, three pending bytes and the anchor at row 5, column 16.
  ASSERT_EQ(Wsf(Field(0x33, {0x00, 0x44, 0x42, 0x11, 0x22, 0x33, 0x00, 0x05, 0x00, 0x10})), 0);
  EXPECT_EQ(s.ucPendingData, ta::kPdSearch | ta::kPdKind3);
  EXPECT_EQ(+s.po.b5Bit04, 1);
  EXPECT_EQ(Bytes(s.po.ucPending, s.po.ucPending + 3), (Bytes{0x11, 0x22, 0x33}));
  EXPECT_EQ(+s.po.wPending[0], 5);
  EXPECT_EQ(+s.po.wPending[1], 16);
  // Without the pending search the operations are dropped; the pending-byte mode keeps byte 7.
  ASSERT_EQ(Wsf(Field(0x33, {0x00, 0x80, 0x43, 0x7E, 0, 0, 0, 0, 0, 0})), 0);
  EXPECT_EQ(s.ucPendingData, ta::kPdInsert);
  EXPECT_EQ(s.bPendingByteMode, 1);
  EXPECT_EQ(s.ucPendingByte, 0x7E);
  EXPECT_EQ(s.bReadPending, 0);
  ASSERT_EQ(Wsf(Field(0x32, {0x00, 0x80, 0x00, 0x00})), 0);
  EXPECT_EQ(s.bReadPending, 1);
}

TEST_F(TaFieldsTest, WalkStopsAtTheFirstError) {
  TA_STATE& s = TaState();
  // A valid field, then one of the outbound type: the first keeps its effect.
  EXPECT_EQ(Wsf(Cat({Field(0x37, {0, 0, 0, 1, 0x50}), Field(0x38, {0, 0, 0}), Field(0x37, {0, 0, 0, 1, 0x60})})),
            7);
  EXPECT_EQ(s.ucSpecial, 0x50);
  EXPECT_EQ(Wsf(Cat({Field(0x37, {0, 0, 0, 1, 31}), {0x00, 0x09, 0xD9}})), 6);
  EXPECT_EQ(s.ucSpecial, 31);
  EXPECT_EQ(Wsf({}), 0);
}

TEST_F(TaFieldsTest, HostTableIds) {
  TA_STATE& s = TaState();
  const int id05 = 0 * 4 + ta::kTableCommandKeys, id85 = 1 * 4 + ta::kTableCommandKeys;
  ASSERT_EQ(Wsf(Field(0x31, {0x05, 4, 3, 2, 0x41})), 0);
  EXPECT_EQ(s.ucTableIds[id05], 0x05);
  // The same id again is ignored, whatever it holds.
  ASSERT_EQ(Wsf(Field(0x31, {0x05, 4, 9, 2, 0x42})), 0);
  EXPECT_EQ(s.ucCommandKeys[0][1], 3);
  ASSERT_EQ(Wsf(Field(0x31, {0x85, 5, 252, 7, 1, 2})), 0);
  EXPECT_EQ(s.ucTableIds[id85], 0x85);
  EXPECT_EQ(Bytes(s.ucCommandKeys[1], s.ucCommandKeys[1] + 6), (Bytes{5, 252, 7, 1, 2, 0}));
  EXPECT_EQ(s.ucCommandKeys[0][0], 4);
  // A new id for slot 0 replaces its entries.
  ASSERT_EQ(Wsf(Field(0x31, {0x06, 3, 24, 6})), 0);
  EXPECT_EQ(Bytes(s.ucCommandKeys[0], s.ucCommandKeys[0] + 5), (Bytes{3, 24, 6, 0, 0}));
  ASSERT_EQ(Wsf(Field(0x31, {0xFF})), 0);
  EXPECT_EQ(s.ucTableIds[id05], 0xFF);
  EXPECT_EQ(s.ucTableIds[id85], 0xFF);
  EXPECT_EQ(s.ucCommandKeys[0][0], 0);
  EXPECT_EQ(s.ucCommandKeys[1][0], 0);
  // Twelve pitches fill the slot with the zero byte behind them.
  Bytes pitches = {0x02};
  for (int i = 0; i < 12; ++i) pitches.insert(pitches.end(), {5, 0xF0, 0xF1, 0xF2, static_cast<BYTE>(0xC1 + i)});
  ASSERT_EQ(Wsf(Field(0x3A, pitches)), 0);
  EXPECT_EQ(TaCountListEntries(0), 12u);
  EXPECT_EQ(s.ucPitch[0][59], 0xCC);
}

TEST_F(TaFieldsTest, ScaleLineEntries) {
  Header(1);
  ASSERT_EQ(Wsf(Cat({FormatField(), Field(0x3A, {0x01, 5, 1, 2, 3, 4})})), 0);
  // Text column offset 4: lo starts at 7, hi at 78.
  struct {
    Bytes entries;
    WORD error;
  } cases[] = {
      {{6, 1, 78, 2}, 0},           {{5, 1, 70, 2}, 8},             // left margin below lo - 1
      {{8, 1, 79, 2}, 0},           {{8, 1, 80, 2}, 8},             // right margin to hi + 1
      {{8, 1, 8, 1}, 8},            {{8, 1, 70, 2, 75, 1}, 8},      // one left margin, before the right
      {{8, 1, 10, 3, 11, 3}, 8},    {{8, 1, 10, 3, 12, 3}, 0},      // a gap after a stop
      {{8, 1, 70, 2, 72, 3}, 8},    {{8, 1, 70, 10}, 0},            // no stop after the right margin
      {{6, 3, 20, 3}, 0},           {{5, 3}, 8},                    // a first stop counts as the left margin
      {{8, 1, 70, 2, 1, 12}, 0},    {{8, 1, 70, 2, 2, 12}, 8},      // the pitch: one entry defined
      {{6, 11, 8, 1}, 0},           {{5, 11}, 8},                   // type 11 from offset + 2
      {{8, 1, 70, 2, 80, 11}, 0},   {{8, 1, 70, 2, 1, 12, 80, 11}, 8},
      {{8, 0}, 8},                  {{8, 13}, 8},
  };
  for (const auto& c : cases) {
    Bytes record = {static_cast<BYTE>(3 + c.entries.size()), 0x00, 7};
    record.insert(record.end(), c.entries.begin(), c.entries.end());
    Bytes body = {0, 0, 0, 0};
    body.insert(body.end(), record.begin(), record.end());
    EXPECT_EQ(Wsf(Field(0x35, body)), c.error) << ::testing::PrintToString(c.entries);
  }
}

TEST_F(TaFieldsTest, FormatDefaultsAndBounds) {
  TA_STATE& s = TaState();
  // Byte 6 bit 0x20: the text area ends above the status line, which is then not drawn.
  ASSERT_EQ(Wsf(Field(0x34, {0x00, 0x80, 0xA0})), 0);
  EXPECT_EQ(+s.tsf.nTextLines, 23);
  EXPECT_EQ(+s.tsf.nFirstRow, 1);
  EXPECT_EQ(+s.tsf.nLastRow, 23);
  EXPECT_EQ(+s.tsf.nRowAfter, 24);
  EXPECT_EQ(+s.tsf.nStatusRow, 0);
  EXPECT_EQ(+s.tsf.nPitchColumn, 15);
  // Keep the screen: the planes stay.
  TaHostPlane()[100] = 0xC1;
  ASSERT_EQ(Wsf(Field(0x34, {0x00, 0x44, 0xC6})), 0);
  EXPECT_EQ(TaHostPlane()[100], 0xC1);
  EXPECT_EQ(+s.tsf.nStatusRow, 1);
  ASSERT_EQ(Wsf(Field(0x34, {0x00, 0x40, 0xC6})), 0);
  EXPECT_EQ(TaHostPlane()[100], 0x00);
  EXPECT_EQ(s.ucFormatLines[1], 0);  // the initial format lines are gone
  // The status row is taken only when byte 6's low bits are above 8.
  ASSERT_EQ(Wsf(Field(0x34, {0x00, 0x40, 0xC6, 0x00, 21, 9, 9})), 0);
  EXPECT_EQ(+s.tsf.nStatusRow, 1);
}

TEST_F(TaFieldsTest, BadFieldsChangeNothing) {
  LoadDocument();
  auto fmt = [](Bytes body) { return Field(0x34, body); };
  auto wts = [](std::vector<LINE> lines) { return WriteText(0x80, 0x00, 0x00, 3, 1, lines); };
  Bytes longPitch = {0x02};
  for (int i = 0; i < 13; ++i) longPitch.insert(longPitch.end(), {5, 1, 2, 3, 4});
  Bytes cut = Entry({3, Host("abc"), 9});
  cut.back() = 0x10;  // an escape with nothing behind it
  struct {
    const char* name;
    Bytes fields;
    WORD error;
  } cases[] = {
      {"three bytes", {0x00, 0x05, 0xD9}, 6},
      {"past the end", {0x00, 0x20, 0xD9, 0x37, 0, 0, 0}, 6},
      {"length 0", {0x00, 0x00, 0xD9, 0x34, 0, 0x40, 0xC6}, 6},
      {"unknown type", Field(0x3C, {0, 0, 0}), 7},
      {"outbound type first", Cat({Field(0x38, {0, 0, 0}), Field(0x37, {0, 0, 0, 1, 0x50})}), 7},
      {"format length 8", fmt({0x00, 0x40, 0xC6, 0x00}), 6},
      {"format length 10", fmt({0x00, 0x40, 0xC6, 0x00, 20, 0}), 6},
      {"format count 4", fmt({0x00, 0x40, 0xC6, 0x00, 4}), 8},
      {"format count above default", fmt({0x00, 0x40, 0xC6, 0x00, 22}), 8},
      {"format status row past the screen", fmt({0x00, 0x40, 0xC9, 0x00, 20, 25, 2}), 8},
      {"format offset", fmt({0x00, 0x40, 0xC6, 0x00, 20, 1, 2, 76}), 8},
      {"format pitch column 0", fmt({0x00, 0x40, 0xC6, 0x00, 20, 1, 2, 4, 0}), 8},
      {"format first row", fmt({0x00, 0x40, 0xC6, 0x00, 20, 1, 2, 4, 60, 5}), 8},
      {"format bits 80 and 08", fmt({0x00, 0x88, 0xC6}), 8},
      {"format bits 40 and 20", fmt({0x00, 0x60, 0xC6}), 8},
      {"format without 80 40 20", fmt({0x00, 0x10, 0xC6}), 8},
      {"format byte 6 without 80", fmt({0x00, 0x40, 0x46}), 8},
      {"pitch table of 13", Field(0x3A, longPitch), 6},
      {"pitch entry of 4", Field(0x3A, {0x03, 4, 1, 2, 3}), 6},
      {"key entry past the field", Field(0x31, {0x07, 9, 1, 1, 0x41}), 6},
      {"key entry of 2", Field(0x31, {0x07, 2, 1}), 6},
      {"key 0", Field(0x31, {0x07, 3, 0, 1}), 8},
      {"key 25", Field(0x31, {0x07, 3, 25, 1}), 8},
      {"kind 8", Field(0x31, {0x07, 3, 1, 8}), 8},
      {"kind 7 on F1", Field(0x31, {0x07, 3, 1, 7}), 8},
      {"second good entry then bad", Field(0x31, {0x07, 3, 1, 1, 3, 2, 0}), 8},
      {"audit entry of 23", Field(0x30, Cat({{0x01, 23}, Bytes(22, 0x40)})), 6},
      {"message entry of 2", Field(0x39, {0x01, 2, 0}), 6},
      {"scale record of 2", Field(0x35, {0, 0, 0, 0, 2, 0}), 6},
      {"scale record past the field", Field(0x35, {0, 0, 0, 0, 9, 0, 1, 8, 1}), 6},
      {"scale half entry", Field(0x35, {0, 0, 0, 0, 6, 0, 1, 8, 1, 70}), 6},
      {"scale flags", Field(0x35, {0, 0, 0, 0, 7, 0x01, 1, 8, 1, 70, 2}), 8},
      {"scale second record bad", Field(0x35, {0, 0, 0, 0, 7, 0, 1, 8, 1, 70, 2, 5, 0, 2, 3, 3}), 8},
      {"scale ruler start", Field(0x35, {0, 0, 0, 182}), 8},
      {"write length 9", Field(0x36, {0x00, 0x80, 0x00, 0x00, 0x00}), 6},
      {"write descriptor of 14", Field(0x36, {0, 0x80, 0, 0, 0, 3, 0, 1, 0, 14, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0}), 6},
      {"write entry past the field", Field(0x36, {0, 0x80, 0, 0, 0, 3, 0, 1, 0, 20, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0}), 6},
      {"write escape cut short", Cat({Field(0x36, Cat({{0, 0x80, 0, 0, 0, 3, 0, 1}, cut}))}), 6},
      {"write escape kind 3", wts({{3, Cat({Host("a"), {0x10, 0x03, 0x00}}), 9}}), 8},
      {"write row 0", wts({{0, Host("a"), 9}}), 8},
      {"write row 25", wts({{25, Host("a"), 9, 0x20}}), 8},
      {"write row outside the text", wts({{23, Host("a"), 9}}), 8},
      {"write row 2 with 40", wts({{2, Host("a"), 9, 0x40}}), 8},
      {"write same line number", wts({{7, Host("a"), 1}}), 8},
      {"write second line bad", wts({{8, Host("a"), 8}, {0, Host("b"), 9}}), 8},
      {"write cursor flag 80", WriteText(0x80, 0x00, 0x80, 3, 1, {{8, Host("a"), 8}}), 8},
      {"write cursor row 0", WriteText(0x80, 0x00, 0x00, 0, 1, {{8, Host("a"), 8}}), 8},
      {"write cursor column 81", WriteText(0x80, 0x00, 0x00, 3, 81, {{8, Host("a"), 8}}), 8},
      {"write byte 5 without 80", WriteText(0x40, 0x00, 0x00, 3, 1, {}), 8},
      {"write byte 6 bit 10", WriteText(0x80, 0x10, 0x00, 3, 1, {}), 8},
      {"pending length 8", Field(0x33, {0x00, 0x80, 0x02, 0x00}), 6},
      {"pending row not text", Field(0x33, {0x00, 0x80, 0x02, 1, 2, 3, 0x00, 0x08, 0x00, 0x10}), 8},
      {"pending column before the offset", Field(0x33, {0x00, 0x80, 0x02, 1, 2, 3, 0x00, 0x05, 0x00, 0x03}), 8},
      {"pending byte 6 without 02", Field(0x33, {0x00, 0x80, 0x40}), 8},
      {"special 7", Field(0x37, {0, 0, 0, 1, 7}), 8},
      {"special length 8", Field(0x37, {0, 0, 0, 1}), 6},
      {"read length 9", Field(0x32, {0x00, 0x80, 0x00, 0x00, 0x00}), 6},
      {"read byte 5 00", Field(0x32, {0x00, 0x00, 0x00, 0x00}), 8},
      {"fake keys without format bit", Field(0x3B, {0, 0, 0, 2, 0x80, 1, 2}), 10},
  };
  for (const auto& c : cases) {
    Bytes before = Snapshot();
    EXPECT_EQ(Wsf(c.fields), c.error) << c.name;
    EXPECT_TRUE(Snapshot() == before) << c.name;
  }
}

TEST_F(TaFieldsTest, FakeDpKeys) {
  Header(1);
  TA_STATE& s = TaState();
  ASSERT_EQ(Wsf(Field(0x34, {0x00, 0x48, 0xC6})), 0);
  ASSERT_EQ(Wsf(Field(0x3B, {0, 0, 0, 2, 0x80, 0x12, 0x34, 4, 0x40, 1, 2, 3, 4})), 0);
  EXPECT_EQ(Bytes(s.ucKeySetA, s.ucKeySetA + 2), (Bytes{0x12, 0x34}));
  EXPECT_EQ(Bytes(s.ucKeySetB, s.ucKeySetB + 4), (Bytes{1, 2, 3, 4}));
  struct {
    Bytes body;
    WORD error;
  } cases[] = {{{0, 0, 0, 2, 0xC0, 1, 2}, 8}, {{0, 0, 0, 3, 0x80, 1, 2, 3}, 6}, {{0, 0, 0, 2, 0x00, 1, 2}, 8},
               {{0, 0, 0, 2}, 6},           {{0, 0, 0, 4, 0x40, 1, 2}, 6},    {{1, 0, 0, 2, 0x80, 1, 2}, 8}};
  for (const auto& c : cases) {
    Bytes before = Snapshot();
    EXPECT_EQ(Wsf(Field(0x3B, c.body)), c.error) << ::testing::PrintToString(c.body);
    EXPECT_TRUE(Snapshot() == before);
  }
}

}  // namespace
}  // namespace brtest

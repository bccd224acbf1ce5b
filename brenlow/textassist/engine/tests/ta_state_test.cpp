/*
 * Checks the engine's shared state record, its byte classifiers and its line records against fixed
 * expected values. The tests write straight into the state that TaState returns, call one engine
 * function and read the same state back, so they depend on field layout as well as behaviour.
 * Setup, restart and the session's screen come from the fixture.
 */
#include "ta_fixture.h"

namespace brtest {
namespace {

using TaStateTest = TaEngineTest;

TEST_F(TaStateTest, InitialContents) {
  const TA_STATE& s = TaState();
  EXPECT_EQ(s.bTextMode, 1);
  EXPECT_EQ(s.ucPendingData, ta::kPdInsert);
  EXPECT_EQ(s.ucPendingByte, 0xFF);
  EXPECT_EQ(s.ucSpecial, 6);
  EXPECT_EQ(s.dwReplyLength, 10u);
  // Compared as raw memory from tsf on, so adding, removing or reordering one of these 18 ints
  // breaks the test.
  const int words[18] = {0, 0, 0, 1, 0, 0, 1, 0, 0, 6, 21, 1, 2, 3, 0, 3, 23, 24};
  EXPECT_EQ(memcmp(&s.tsf, words, sizeof words), 0);
  for (BYTE id : s.ucTableIds) EXPECT_EQ(id, 0xFF);
  for (UINT row = 1; row <= ta::kMaxRows; ++row) {
    EXPECT_EQ(+TaLine(row)->wRow, row);
    EXPECT_EQ(+TaLine(row)->bNotText, 1);
  }
  // The six format lines as the host would define them, the ruler start first.
  const Bytes lines = {0,  7,  0, 1, 2,  1, 70, 2,  7,  0,  2,  2,  1, 50, 2,  13, 0,  3,  2,  1,  12, 10,
                       20, 3,  40, 5, 65, 2, 15, 0,  4,  2,  1,  16, 3, 20, 3,  25, 3,  30, 3,  59, 2,  11,
                       0,  5,  7,  3, 12, 3, 16, 3,  20, 3,  15, 0,  6, 10, 1,  7,  3,  12, 3,  16, 3,  20,
                       3,  70, 2,  0};
  EXPECT_EQ(Bytes(s.ucFormatLines, s.ucFormatLines + lines.size()), lines);
  // The record lengths 7 + 7 + 13 + 15 + 11 + 15 give 68; the leading ruler start and the closing
  // zero are not counted.
  EXPECT_EQ(TaFormatLinesLength(), 68u);
  // In a record, byte 0 is its length and byte 2 its id.
  EXPECT_EQ(TaFindFormatLine(4)[2], 4);
  EXPECT_EQ(TaFindFormatLine(4)[0], 15);
  // An id no record has gives the first record.
  EXPECT_EQ(TaFindFormatLine(9), s.ucFormatLines + 1);
  EXPECT_EQ(TaFindFormatLine(0)[2], 1);
}

TEST_F(TaStateTest, ByteClasses) {
  for (int b = 0; b < 256; ++b) {
    bool brk = (b >= 0x20 && b <= 0x3F) || b == 0x00 || b == 0x02 || b == 0x05 || b == 0x06 || b == 0x0C ||
               b == 0x1A || b == 0x1E || b == 0x1F || b == 0x40 || b == 0x41;
    EXPECT_EQ(TaIsWordBreak(static_cast<BYTE>(b)), brk) << b;
    bool symbol = TaSymbolOf(static_cast<BYTE>(b)) != 0;
    EXPECT_EQ(TaIsTextSymbol(static_cast<BYTE>(b)), symbol) << b;
    // The symbol-code table gives the host byte back.
    if (symbol) {
      // Zero means no symbol, so the round trip is checked only for bytes that have one.
      EXPECT_EQ(kTaSymbolCodes[TaSymbolOf(static_cast<BYTE>(b))], b) << b;
    }
  }
  EXPECT_EQ(TaSymbolOf(0x8B), 13);
  EXPECT_EQ(TaSymbolOf(0xAD), 3);
}

TEST_F(TaStateTest, RenumberAndMarkChanged) {
  TA_STATE& s = TaState();
  struct {
    int row;
    BYTE sub;
    int changed;
    WORD number;
    WORD expected;
    BYTE expectedSub;
  } rows[] = {{3, 0, 0, 10, 10, 0}, {4, 1, 0, 11, 12, 0}, {5, 2, 1, 11, 12, 2}, {6, 1, 0, 12, 14, 0}};
  // An unchanged line with a sub-number becomes a whole line and pushes the numbers after it up by
  // one. Row 4 goes from 11/1 to 12/0, changed row 5 keeps sub-number 2 but moves to 12, and row 6
  // takes both shifts, 12 to 14.
  for (const auto& r : rows) {
    TextLineRecord& l = s.lines[r.row - 1];
    l.bNotText = 0;
    l.ucSubNumber = r.sub;
    l.bChanged = r.changed;
    l.wLineNumber = r.number;
  }
  TaRenumberLines();
  for (const auto& r : rows) {
    EXPECT_EQ(+TaLine(r.row)->wLineNumber, r.expected) << r.row;
    EXPECT_EQ(+TaLine(r.row)->ucSubNumber, r.expectedSub) << r.row;
  }
  // Row 2 of 80 columns: the range holds it, and a cell of row 7 outside the range.
  TaMarkLineChanged(90, 85, 95);
  EXPECT_EQ(+TaLine(2)->bChanged, 1);
  EXPECT_EQ(+TaLine(2)->bChangedInRange, 1);
  TaMarkLineChanged(6 * 80 + 3, 0, 10);
  EXPECT_EQ(+TaLine(7)->bChanged, 1);
  EXPECT_EQ(+TaLine(7)->bChangedInRange, 0);
}

TEST_F(TaStateTest, SecondScreenInitClearsTheBlocks) {
  TaTextAttrs()[5].ucColour = 3;
  TaDisplayAttrs()[7] = 9;
  m_pTa->ScreenInit(m_pSession->m_Screen.HostData(), m_pSession->m_Screen.DisplayData(), nullptr);
  ASSERT_TRUE(TaPlanesReady());
  EXPECT_EQ(TaTextAttrs()[5].ucColour, 0);
  EXPECT_EQ(TaDisplayAttrs()[7], 0);
}

TEST_F(TaStateTest, GeometryFollowsTheScreen) {
  EXPECT_EQ(TaState().dwRows, 24u);
  // One row more than the screen shows: 24 * 80 + 80, and below 27 * 132 + 132 = 3696.
  EXPECT_EQ(TaState().dwCells, 2000u);
  Restart(true);
  EXPECT_EQ(TaState().dwRows, 27u);
  EXPECT_EQ(TaState().dwColumns, 132u);
  EXPECT_EQ(TaState().dwCells, 3696u);
  // A geometry the planes cannot hold is not taken.
  TaSetScreenSize(30, 132, 3960);
  EXPECT_EQ(TaState().dwRows, 27u);
  // Back to 24 x 80: a cursor past its cells goes to the start.
  TaState().dwCursor = 3000;
  // The last valid cell of 2000, so it survives while 3000 is reset.
  TaState().dwSavedCursor = 1999;
  m_pSession->m_Screen.SetScreenSize(6);
  EXPECT_EQ(TaState().dwCells, 2000u);
  EXPECT_EQ(TaState().dwCursor, 0u);
  EXPECT_EQ(TaState().dwSavedCursor, 1999u);
}

}  // namespace
}  // namespace brtest

#include "../ta_edit.h"
#include "ta_fixture.h"

namespace brtest {
namespace {

using TaLinesTest = TaEngineTest;

// Format lines beside the document's: a type 11 before the left margin, and a right margin
// followed by types 11 and 12.
Bytes LateTypesScaleLine() {
  return Field(0x35, {0x00, 0x00, 0x00, 0x00,
                      9, 0x00, 1, 8, 1, 10, 3, 70, 2,             // margins 8 and 70, stop 10
                      9, 0x00, 4, 6, 11, 9, 1, 60, 2,             // type 11, then margins 9 and 60
                      11, 0x00, 5, 8, 1, 66, 2, 75, 11, 1, 12});  // margins 8 and 66, then 11, 12
}

TEST_F(TaLinesTest, BoundsFromTheFormatLines) {
  LoadDocument();
  ASSERT_EQ(Wsf(WriteText(0x80, 0x00, 0x00, 3, 9,
                          {{7, Host("x"), 5, 0x00, 0x00, 3}, {8, Host("y"), 6, 0x00, 0x00, 9}})),
            0);
  struct CASE {
    int row;
    DWORD start, end;  // columns, 0-based
  };
  const CASE cases[] = {
      {1, 1, 78},   // not a text row
      {3, 7, 69},   // margins 8 and 70
      {5, 5, 59},   // margins 6 and 60
      {7, 7, 71},   // a right margin before a pitch entry
      {8, 7, 69},   // an unknown format id takes the first record
      {9, 1, 78},   // never written: not a text row
      {24, 1, 78},  // the last row
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.row);
    DWORD rs = TaRowStart(c.row);
    EXPECT_EQ(TaLineStart(c.row), rs + c.start);
    EXPECT_EQ(TaLineEnd(c.row), rs + c.end);
  }
  // Rows outside the screen are taken as its first and last rows.
  EXPECT_EQ(TaLineStart(0), TaLineStart(1));
  EXPECT_EQ(TaLineEnd(99), TaLineEnd(24));
}

TEST_F(TaLinesTest, TypesElevenAndTwelveAroundTheMargins) {
  LoadDocument();
  ASSERT_EQ(Wsf(Cat({LateTypesScaleLine(),
                     WriteText(0x80, 0x00, 0x00, 3, 9,
                               {{3, Host("a"), 1, 0x00, 0x00, 3}, {4, Host("b"), 2, 0x00, 0x00, 4},
                                {5, Host("c"), 3, 0x00, 0x00, 5}})})),
            0);
  EXPECT_EQ(TaLineStart(3), TaRowStart(3) + 7);
  EXPECT_EQ(TaLineEnd(3), TaRowStart(3) + 69);
  EXPECT_EQ(TaLineStart(4), TaRowStart(4) + 8);   // the left margin after type 11
  EXPECT_EQ(TaLineEnd(4), TaRowStart(4) + 59);
  EXPECT_EQ(TaLineEnd(5), TaRowStart(5) + 65);    // the margin before 11 and 12
}

TEST_F(TaLinesTest, TextStartLeftAreaAndLine) {
  LoadDocument();
  // Row 7 has indents 2 and 3; row 8 indents that pass its line end.
  LINE indented{7, Host("x"), 5};
  Bytes e7 = Entry(indented);
  e7[12] = 2;
  e7[13] = 3;
  LINE over{8, Host("y"), 6};
  Bytes e8 = Entry(over);
  e8[12] = 200;
  e8[13] = 100;
  Bytes body = Cat({{0x00, 0x80, 0x00, 0x00, 0x00, 3, 0x00, 9}, e7, e8});
  ASSERT_EQ(Wsf(Field(0x36, body)), 0);
  EXPECT_EQ(TaTextStart(3), TaLineStart(3));
  EXPECT_EQ(TaTextStart(7), TaLineStart(7) + 5);
  EXPECT_EQ(TaTextStart(8), TaLineEnd(8));

  DWORD rs = TaRowStart(3);
  // The text column offset is 4: the left area is the four cells before it, left of the margin.
  for (DWORD c = 0; c < 4; ++c) EXPECT_TRUE(TaInLeftArea(rs + c)) << c;
  EXPECT_FALSE(TaInLeftArea(rs + 4));
  EXPECT_FALSE(TaInLeftArea(rs + 7));
  EXPECT_FALSE(TaInLeftArea(TaRowStart(1)));   // not a text row
  EXPECT_FALSE(TaInLeftArea(TaRowStart(9)));
  EXPECT_FALSE(TaInLeftArea(TaTextCells()));   // past the rows

  EXPECT_FALSE(TaInLine(rs + 6));
  EXPECT_TRUE(TaInLine(rs + 7));
  EXPECT_TRUE(TaInLine(rs + 69));
  EXPECT_FALSE(TaInLine(rs + 70));
  EXPECT_FALSE(TaInLine(TaRowStart(1) + 10));
  EXPECT_FALSE(TaInLine(0xFFFFFFFF));

  EXPECT_FALSE(TaInCommandLine());
  TaState().ucPendingData |= ta::kPdCommandLine;
  EXPECT_TRUE(TaInCommandLine());
}

TEST_F(TaLinesTest, NextTabStop) {
  LoadDocument();
  DWORD rs = TaRowStart(3), stop = 0;
  struct CASE {
    DWORD after, end;
    bool found;
    DWORD stop;
  };
  const CASE cases[] = {
      {7, 69, true, 11}, {11, 69, true, 19}, {10, 69, true, 11}, {19, 69, false, 0},
      {7, 11, true, 11}, {7, 10, false, 0},  {0, 69, true, 11},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.after);
    stop = 0;
    EXPECT_EQ(TaNextTabStop(3, rs + c.after, rs + c.end, stop), c.found);
    if (c.found) {
      EXPECT_EQ(stop, rs + c.stop);
    }
  }
  EXPECT_FALSE(TaNextTabStop(5, TaRowStart(5), TaLineEnd(5), stop));   // margins only
  EXPECT_FALSE(TaNextTabStop(1, TaRowStart(1), TaLineEnd(1), stop));   // not a text row
}

TEST_F(TaLinesTest, PlaneCopiesStayInsideTheRows) {
  LoadDocument();
  BYTE* host = TaHostPlane();
  BYTE* display = TaDisplayPlane();
  DWORD rs = TaRowStart(8);
  Bytes text = Host("Abc");
  memcpy(host + rs, text.data(), text.size());
  TaCopyToDisplayBuffer(rs, 3);
  EXPECT_EQ(DisplayRow(8, 3), "Abc");
  memcpy(display + rs, "xyz", 3);
  TaCopyToHostBuffer(rs, 3);
  EXPECT_EQ(Bytes(host + rs, host + rs + 3), Host("xyz"));

  // Runs past the rows stop at the last row's end; the error row is never written.
  Bytes errorRow(host + TaTextCells(), host + TaState().dwCells);
  Bytes errorShown(display + TaTextCells(), display + TaState().dwCells);
  TaCopyToDisplayBuffer(TaTextCells() - 2, 500);
  TaCopyToHostBuffer(TaTextCells() - 2, 500);
  TaCopyToDisplayBuffer(TaTextCells() + 5, 1);
  EXPECT_EQ(Bytes(host + TaTextCells(), host + TaState().dwCells), errorRow);
  EXPECT_EQ(Bytes(display + TaTextCells(), display + TaState().dwCells), errorShown);
}

TEST_F(TaLinesTest, MarksUpToTheFirstEmptyCell) {
  LoadDocument();
  BYTE* host = TaHostPlane();
  BYTE* display = TaDisplayPlane();
  TextCellAttributes* a = TaTextAttrs();
  DWORD rs = TaRowStart(9);
  const Bytes cells = {0xC1, 0x25, 0x3F, 0x40, 0x00, 0x26};
  memcpy(host + rs, cells.data(), cells.size());
  TaCopyToDisplayBuffer(rs, 6);
  TaMarkAttributeBytes(rs);
  EXPECT_EQ(a[rs + 1].ucMark, 5);
  EXPECT_EQ(a[rs + 1].ucOwn, ta::kOwnMark);
  EXPECT_EQ(display[rs + 1], ' ');
  EXPECT_EQ(a[rs + 2].ucMark, 0x1F);
  EXPECT_EQ(a[rs].ucOwn, 0);
  EXPECT_EQ(a[rs + 3].ucOwn, 0);
  EXPECT_EQ(a[rs + 5].ucOwn, 0);  // after the empty cell
  EXPECT_EQ(host[rs + 1], 0x25);   // the host byte stays

  // A whole row of marks stops at the row's width; the last row stops at the rows' end.
  memset(host + rs, 0x30, 2 * TaState().dwColumns);
  TaMarkAttributeBytes(rs + 10);
  EXPECT_EQ(a[rs + 10 + 79].ucOwn, ta::kOwnMark);
  EXPECT_EQ(a[rs + 10 + 80].ucOwn, 0);
  DWORD last = TaRowStart(24);
  memset(host + last, 0x30, TaState().dwColumns);
  memset(host + TaTextCells(), 0x30, 10);
  TaMarkAttributeBytes(last + 40);
  EXPECT_EQ(a[TaTextCells() - 1].ucOwn, ta::kOwnMark);
  EXPECT_EQ(a[TaTextCells()].ucOwn, 0);
}

TEST_F(TaLinesTest, ClearLineEmptiesAndRepaintsTheRow) {
  LoadDocument();
  DWORD rs = TaRowStart(3);
  ASSERT_EQ(DisplayRow(3, 8), "Dear Sir");
  Log().messages.clear();
  TaClearLine(3);
  EXPECT_EQ(DisplayRow(3, 80), std::string(80, ' '));
  for (DWORD c = rs; c < rs + 80; ++c) {
    EXPECT_EQ(TaHostPlane()[c], 0);
    EXPECT_EQ(TaTextAttrs()[c].ucOwn, 0);
  }
  EXPECT_EQ(DisplayRow(4, 1), "a");
  ASSERT_FALSE(Log().messages.empty());
  EXPECT_EQ(Log().messages.back(), (Message{WC_UPDATE, rs, 160}));
  Log().messages.clear();
  TaClearLine(0);
  TaClearLine(25);
  EXPECT_TRUE(Log().messages.empty());
}

TEST_F(TaLinesTest, BoundsStayInsideTheRowAfterTheScreenNarrows) {
  Restart(true);
  Header(0x01);
  ASSERT_EQ(Wsf(Cat({Field(0x34, {0x00, 0x30, 0xC9, 0x00, 20, 1, 2, 4, 60, 3}),
                     Field(0x35, {0x00, 0x00, 0x00, 0x00, 9, 0x00, 1, 100, 1, 120, 3, 130, 2}),
                     WriteText(0x80, 0x00, 0x00, 3, 9, {{3, Host("wide"), 1}})})),
            0);
  EXPECT_EQ(TaLineEnd(3), TaRowStart(3) + 129);
  TaSetScreenSize(24, 80, 2000);
  for (int row = 1; row <= 24; ++row) {
    DWORD rs = TaRowStart(row);
    EXPECT_GE(TaLineStart(row), rs);
    EXPECT_LT(TaLineEnd(row), rs + 80);
    EXPECT_LT(TaTextStart(row), rs + 80);
    DWORD stop = 0;
    if (TaNextTabStop(row, rs, rs + 79, stop)) {
      EXPECT_LT(stop, rs + 80);
    }
  }
}

}  // namespace
}  // namespace brtest

// The Roll command: rows moved up and down by a count between two rows, and the rows and
// counts it refuses.
#include "reply_fixture.h"

namespace brtest {
namespace {

using Bytes = std::vector<BYTE>;

class RollTest : public ReplyTest {
 protected:
  // Row r of the screen holds the byte 0xC0 + r in every cell (host, display and attribute).
  void FillRows() {
    for (UINT row = 1; row <= m_Screen.Rows(); ++row) {
      Bytes text(m_Screen.Columns(), Mark(row));
      m_Screen.SetBufferAddress(static_cast<BYTE>(row), 1);
      m_Screen.WriteDataBytes(text.data(), m_Screen.Columns());
      for (UINT c = 0; c < m_Screen.Columns(); ++c) m_Screen.AttrData()[At(row, 1) + c] = static_cast<WORD>(0x20 + row);
      m_Screen.ExtData()[At(row, 1)] = static_cast<WORD>(row);
    }
  }
  static BYTE Mark(UINT row) { return static_cast<BYTE>(0x40 + row); }
  // The row whose contents each row holds now (0 for a row that holds a mix).
  std::vector<UINT> Rows() const {
    std::vector<UINT> out;
    for (UINT row = 1; row <= m_Screen.Rows(); ++row) {
      BYTE b = m_Screen.HostPlane()[At(row, 1)];
      UINT from = b - 0x40;
      bool whole = true;
      for (UINT c = 0; c < m_Screen.Columns(); ++c) {
        DWORD a = At(row, 1) + c;
        whole = whole && m_Screen.HostPlane()[a] == b && m_Screen.DisplayPlane()[a] == m_Screen.DisplayPlane()[At(row, 1)] &&
                m_Screen.AttrPlane()[a] == 0x20 + from;
      }
      out.push_back(whole ? from : 0);
    }
    return out;
  }
};

std::vector<UINT> Identity(UINT rows) {
  std::vector<UINT> v(rows);
  for (UINT i = 0; i < rows; ++i) v[i] = i + 1;
  return v;
}

TEST_F(RollTest, RowsMoveByTheCount) {
  struct {
    BYTE model;
    bool down;
    BYTE lines, top, bottom;
    bool refused;
    UINT first, last, from;  // rows first to last now hold rows from, from + 1, ...
  } cases[] = {
      {6, false, 2, 3, 10, false, 3, 8, 5},  // rows 9 and 10 keep their old contents
      {6, true, 2, 3, 10, false, 5, 10, 3},  // rows 3 and 4 keep theirs
      {6, false, 1, 1, 24, false, 1, 23, 2},
      {6, true, 23, 1, 24, false, 24, 24, 1},
      {6, false, 0, 5, 6, false, 5, 6, 5},
      {6, false, 1, 24, 25, false, 24, 24, 25},  // the bottom on the error row
      {2, false, 5, 2, 27, false, 2, 22, 7},
      {2, true, 26, 1, 27, false, 27, 27, 1},
      {2, true, 31, 1, 27, true, 0, 0, 0},  // more lines than rows
  };
  for (const auto& c : cases) {
    OpenStation(c.model);
    FillRows();
    std::vector<UINT> expected = Identity(m_Screen.Rows());
    for (UINT r = c.first; r != 0 && r <= c.last; ++r) expected[r - 1] = c.from + (r - c.first);
    Log().messages.clear();
    std::vector<WORD> ext(m_Screen.ExtPlane(), m_Screen.ExtPlane() + m_Screen.Cells());
    WORD r = m_Screen.Roll(c.down, c.lines, c.top, c.bottom);
    EXPECT_EQ(r, c.refused ? scr::kRollRefused : scr::kRollDone) << int(c.top) << "-" << int(c.bottom);
    EXPECT_EQ(Rows(), expected) << int(c.down) << " " << int(c.lines) << " " << int(c.top) << "-" << int(c.bottom);
    EXPECT_EQ(std::vector<WORD>(m_Screen.ExtPlane(), m_Screen.ExtPlane() + m_Screen.Cells()), ext);  // stays
    if (c.refused) continue;
    UINT cells = (c.last - c.first + 1) * m_Screen.Columns();
    ASSERT_FALSE(Log().messages.empty());
    EXPECT_EQ(Log().messages.back(),
              (Message{WC_SCREENSIZE, At(c.first, 1), static_cast<LPARAM>(cells)}));
  }
}

TEST_F(RollTest, BadRowsAreRefusedAndChangeNothing) {
  struct {
    BYTE top, bottom, lines;
  } cases[] = {
      {0, 5, 1},    // no top row
      {25, 25, 0},  // the top on the error row
      {30, 40, 1},  // off the screen
      {6, 5, 0},    // the bottom above the top
      {5, 7, 3},    // more lines than the rows between
      {2, 26, 1},   // the bottom past the screen
      {2, 255, 1},
  };
  for (const auto& c : cases) {
    OpenStation(6);
    FillRows();
    SNAPSHOT before = Snapshot();
    EXPECT_EQ(m_Screen.Roll(0, c.lines, c.top, c.bottom), scr::kRollRefused) << int(c.top) << "-" << int(c.bottom);
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(RollTest, TheRollCommandThroughTheInterpreter) {
  OpenStation(6);
  FillRows();
  EXPECT_EQ(Play({0x04, 0x23, 0x82, 3, 10}), 0);  // down 2 between rows 3 and 10
  std::vector<UINT> expected = Identity(25);
  for (UINT r = 5; r <= 10; ++r) expected[r - 1] = r - 2;
  EXPECT_EQ(Rows(), expected);
  // A refused roll ends the record's commands: the Clear Unit after it never runs.
  SNAPSHOT before = Snapshot();
  EXPECT_EQ(Play({0x04, 0x23, 0x02, 9, 3, 0x04, 0x40}), 0);
  before.cursor = m_Screen.GetCursor();
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace brtest

#include "ta_document.h"

namespace brtest {
namespace {

class TaSearchTest : public TaDocumentTest {
 protected:
  // Row 3 holds an "X" in its left area; row 4's "brown" is bold.
  static std::vector<LINE> SearchPage() {
    std::vector<LINE> page = Page();
    page[0].text = Cat({{0x00}, Host("X"), Bytes(5, 0x00), Host("Dear Sir,")});
    page[1].text = Cat({Indented("the quick "), {0x10, 0x02, 0x81}, Host("brown fox")});
    return page;
  }
  static BYTE H(char c) { return TaState().ucDisplayToHost[static_cast<BYTE>(c)]; }
};

TEST_F(TaSearchTest, ForwardByKind) {
  Load({}, SearchPage());
  struct {
    BYTE value;
    int kind;
    DWORD from;
    bool found;
    DWORD at;
  } cases[] = {
      {H('q'), 0, Cell(3, 8), true, Cell(4, 12)},
      {H('D'), 0, Cell(3, 8), false, 0},       // the walk starts after the cell
      {H('D'), 0, Cell(3, 7), true, Cell(3, 8)},
      {H('X'), 0, Cell(3, 1), false, 0},       // left of the line
      {H('o'), 0, Cell(4, 20), true, Cell(4, 25)},
      {H('g'), 0, Cell(3, 8), true, Cell(6, 22)},  // format line 2's row
      {4, 1, Cell(3, 8), true, Cell(5, 10)},   // the own colour of "m"
      {4, 1, Cell(5, 10), false, 0},           // colours carried on are not own colours
      {0x20, 2, Cell(3, 8), true, Cell(4, 18)},
      {0x40, 2, Cell(3, 8), false, 0},
  };
  for (const auto& c : cases) {
    DWORD cell = c.from;
    EXPECT_EQ(TaSearchForward(c.value, cell, c.kind, 0, 0), c.found) << int(c.value) << " kind " << c.kind;
    EXPECT_EQ(cell, c.found ? c.at : c.from) << int(c.value);
  }
  // Not found without the host's search: nothing, or operator error 75.
  Log().messages.clear();
  DWORD cell = Cell(3, 8);
  EXPECT_FALSE(TaSearchForward(0x01, cell, 0, 0, 0));
  EXPECT_EQ(TaState().bOperatorError, 0);
  EXPECT_EQ(TaReplyReady(), 0);
  EXPECT_FALSE(TaSearchForward(0x01, cell, 0, 1, 0));
  EXPECT_EQ(At(24, 1, 6), " 0075 ");
}

TEST_F(TaSearchTest, BoundToRowsWithMarginsAndGivenToTheHost) {
  Load({}, SearchPage());
  TaState().po.b5Bit04 = 1;
  DWORD cell = Cell(3, 8);
  EXPECT_TRUE(TaSearchForward(H('g'), cell, 0, 1, 0));  // rows 4 to 6 have both margins
  EXPECT_EQ(cell, Cell(6, 22));

  // The values the host is told, and the AID.
  struct {
    BYTE value;
    int kind;
    int orFlag;
    DWORD from;
    BYTE defined;
    BYTE aid;
  } cases[] = {
      {H('l'), 0, 0, Cell(7, 8), H('l'), 0xEB},  // row 8 has no left margin: the walk ends before it
      {H('t'), 0, 0, Cell(9, 8), H('t'), 0xEB},  // row 9 has no right margin: the walk never starts
      {4, 1, 0, Cell(5, 10), 4, 0xEB},
      {4, 1, 1, Cell(5, 10), 0x24, 0xEB},
      {0x20, 2, 0, Cell(4, 18), 9, 0xEB},
      {0x40, 2, 0, Cell(3, 8), 1, 0xEB},
      {0x80, 2, 0, Cell(3, 8), 29, 0xEB},
      {0x1E, 0, 0, Cell(3, 8), 0x1E, 0xE0},
      {0x1A, 0, 0, Cell(3, 8), 0x1A, 0xE0},
  };
  for (const auto& c : cases) {
    AskForText();
    DWORD at = c.from;
    EXPECT_FALSE(TaSearchForward(c.value, at, c.kind, 1, c.orFlag)) << int(c.value);
    EXPECT_EQ(at, c.from);
    EXPECT_EQ(ReplyAid(), c.aid) << int(c.value);
    EXPECT_EQ(PendingData()[14], c.defined) << int(c.value);
    EXPECT_EQ(TaState().bOperatorError, 0);
  }
}

}  // namespace
}  // namespace brtest

#include "../ta_repaint.h"
#include "ta_fixture.h"

namespace brtest {
namespace {

using TaRepaintTest = TaEngineTest;

TEST_F(TaRepaintTest, CarriesValuesAndShowsSymbols) {
  TextCellAttributes* a = TaTextAttrs();
  BYTE* host = TaHostPlane();
  BYTE* display = TaDisplayPlane();
  // Cell 0 has nothing of its own and no cell before it; cell 1 a mark and a colour; cell 2
  // inherits them and shows a text symbol; cell 3 has its own attribute.
  a[0] = {0, 0, 0, 0};
  a[1] = {0x05, 0x30, 0x10, ta::kOwnMark | ta::kOwnColour | ta::kOwnAttr};
  a[2] = {0, 0, 0x08, ta::kOwnAttr};
  host[2] = 0x8B;
  a[3] = {0, 0, 0x09, ta::kOwnAttr};
  host[3] = 0xC1;
  display[3] = 0;
  a[4] = {};
  Log().messages.clear();
  TaRepaintRange(0, 5);
  EXPECT_EQ(a[0].ucAttr, 0);
  EXPECT_EQ(TaDisplayAttrs()[0], 0);
  EXPECT_EQ(TaDisplayAttrs()[1], 0x35);
  EXPECT_EQ(a[2].ucMark, 0x05);
  EXPECT_EQ(a[2].ucColour, 0x30);
  EXPECT_EQ(display[2], 13);
  EXPECT_EQ(TaDisplayAttrs()[2], 0x35);  // (0x08 | 0x05 | 0x30) lowered by 8
  // Bit 0x08 without a symbol: the host byte shows through the table.
  EXPECT_EQ(display[3], 'A');
  EXPECT_EQ(TaDisplayAttrs()[3], 0x3D);
  // Cell 4: the attribute carried without bit 0x10 (mask 0x6F).
  EXPECT_EQ(a[4].ucAttr, 0x09);
  EXPECT_EQ(a[4].ucColour, 0x30);
  ASSERT_FALSE(Log().messages.empty());
  EXPECT_EQ(Log().messages.back(), (Message{WC_UPDATE, 0, 85}));
  // A run past the cells stops at the last one.
  Log().messages.clear();
  TaRepaintRange(1990, 50);
  EXPECT_EQ(Log().messages.back(), (Message{WC_UPDATE, 1990, 10}));
  Log().messages.clear();
  TaRepaintRange(2000, 5);
  EXPECT_TRUE(Log().messages.empty());
}

}  // namespace
}  // namespace brtest

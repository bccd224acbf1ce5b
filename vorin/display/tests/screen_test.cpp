// The presentation space itself: sizes, field lookup, video words, host code, allocation.
#include "../../engine/dump_file.h"
#include "ds3270_fixture.h"
#include "plat/testing.h"

namespace dstest {
namespace {

using namespace ds3270;

class ScreenTest : public Ds3270Test {};

TEST_F(ScreenTest, SizesFollowTheModelTheBindAndTheWrites) {
  // Model 5 opens at 1920 positions although its default size is 27 * 132 = 3564.
  OpenDisplay(5);
  EXPECT_EQ(m_screen.GetBufferSize(), 1920u);
  EXPECT_EQ(m_screen.GetRowWidth(), 80u);
  EXPECT_EQ(m_screen.GetDefaultSize(), 3564u);
  EXPECT_EQ(m_screen.GetAlternateSize(), 1920u);
  // A default size the table does not have: the model size takes over.
  m_screen.SetDefaultSizeValue(30 * 80);
  m_screen.SetDefaultSize();
  EXPECT_EQ(m_screen.GetBufferSize(), 3564u);
  EXPECT_EQ(m_screen.GetDefaultSize(), 3564u);
  EXPECT_EQ(m_screen.GetRowWidth(), 132u);
  m_screen.SetDefaultSizeValue(1920);
  m_screen.SetDefaultSize();
  // The end marker sits in the word just past the current size. Going back to 1920 writes a new
  // one there and does not remove the one at 3564.
  EXPECT_EQ(m_screen.Video(1920), scr::VIDEO_END);
  EXPECT_EQ(m_screen.Video(3564), scr::VIDEO_END) << "the larger size's marker stays";
  DWORD rows, columns;
  SCREEN::GetRowsColumns(2400, &rows, &columns);
  // Rows and columns are packed into one number, so 2480 means 24 by 80. The table has no 2400,
  // which is why 30 by 80 does not come back; 3440 is known and gives 43 by 80.
  EXPECT_EQ(rows * 100 + columns, 2480u);
  SCREEN::GetRowsColumns(3440, &rows, &columns);
  EXPECT_EQ(rows * 100 + columns, 4380u);
}

TEST_F(ScreenTest, FieldLookupWrapsAndAnUnformattedSpaceHasNone) {
  OpenDisplay();
  EXPECT_EQ(m_screen.FindFieldAttribute(100), scr::kNoField);
  EXPECT_FALSE(m_screen.IsFormatted());
  for (DWORD p : {0u, 500u, 1919u}) EXPECT_EQ(m_screen.Video(p), scr::VIDEO_PLAIN);
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, Sba(200), {ORDER_SF, 0x40}, Sba(1000), {ORDER_SF, 0x60}}));
  // An attribute's own position already belongs to the field it starts.
  EXPECT_EQ(m_screen.FindFieldAttribute(200), 200u);
  EXPECT_EQ(m_screen.FindFieldAttribute(999), 200u);
  EXPECT_EQ(m_screen.FindFieldAttribute(1919), 1000u);
  EXPECT_EQ(m_screen.FindFieldAttribute(5), 1000u) << "before the first field: the last one";
}

TEST_F(ScreenTest, VideoWordsOfFieldAndExtendedAttributes) {
  OpenDisplay();
  // Each row gives orders and the video words expected for the attribute and for the character
  // behind it. Intensified rows differ from their plain rows by 0x0080 in both words. The reverse
  // field adds 0x2000 to both, because a cell without highlighting of its own takes the field's.
  struct CASE {
    const char* pszName;
    std::vector<BYTE> field;  // the order at position 0
    std::vector<BYTE> cell;   // orders before the character at position 1
    bool bTyped;              // the operator then types over it
    WORD wField, wCell;
  } cases[] = {
      {"unprotected", {ORDER_SF, 0x40}, {}, false, 0xC802, 0x0800},
      {"unprotected intensified", {ORDER_SF, 0x48}, {}, false, 0xC882, 0x0880},
      {"protected", {ORDER_SF, 0x60}, {}, false, 0xC902, 0x0900},
      {"protected intensified", {ORDER_SF, 0x68}, {}, false, 0xC982, 0x0980},
      {"nondisplay", {ORDER_SFE, 2, XA_FIELD, 0x4C, XA_COLOR, 0xF2}, {ORDER_SA, XA_COLOR, 0xF5}, false, 0xC002, 0xC000},
      {"green field, blinking blue cell", {ORDER_SFE, 2, XA_FIELD, 0x40, XA_COLOR, 0xF4},
       {ORDER_SA, XA_HIGHLIGHT, 0xF1, ORDER_SA, XA_COLOR, 0xF1}, false, 0xC402, 0x1100},
      {"reverse field, cell of default highlighting", {ORDER_SFE, 2, XA_FIELD, 0x40, XA_HIGHLIGHT, 0xF2}, {}, false,
       0xE802, 0x2800},
      {"a host colour typed over takes the field's default", {ORDER_SF, 0x40}, {ORDER_SA, XA_COLOR, 0xF2}, true,
       0xC802, 0x0400},
      {"the same in an intensified field", {ORDER_SF, 0x48}, {ORDER_SA, XA_COLOR, 0xF2}, true, 0xC882, 0x0780},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    // The set-attribute orders in c.cell take no position of their own, so the attribute is at 0
    // and the A at 1 in each row.
    Write(Cat({{CMD_ERASE_WRITE, 0x00}, c.field, c.cell, Text("A")}));
    // Typing replaces the host's colour: the low four bits of the extended attribute all become 1,
    // and the word then follows the field instead of the 0xF2 the host sent.
    if (c.bTyped) {
      m_screen.SetCursor(1);
      ASSERT_EQ(m_screen.ReplaceChar('x'), scr::KEY_DONE);
      EXPECT_EQ(m_screen.ExtAttr(1) & 0x0F, 0x0F);
    }
    EXPECT_EQ(m_screen.Video(0), c.wField);
    EXPECT_EQ(m_screen.Video(1), c.wCell);
  }
}

TEST_F(ScreenTest, HostCodeModeRoundTripKeepsNulls) {
  OpenDisplay();
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, {ORDER_SF, 0x40}, Text("AB"), Sba(10), Text("C")}));
  // Messages from the write above are dropped, so the check for an empty list covers only the time
  // in host code.
  Messages().clear();
  // The mode is switched before the characters are converted, here and on the way back.
  m_screen.SetHostCodeMode(1);
  m_screen.ToHost();
  EXPECT_EQ(m_screen.Char(1), 0xC1);
  EXPECT_EQ(m_screen.Char(3), 0x00) << "a null is 0 in host code";
  m_screen.SetBufferAddress(11);
  // PutDataChar still takes a PC character in this mode and stores its host code, so D becomes C4.
  m_screen.PutDataChar('D');
  EXPECT_EQ(m_screen.Char(11), 0xC4);
  m_screen.ReadBuffer(scr::REPLY_FIELD);
  // The 45 characters are 15 bytes at three each: AID 60, cursor 40 40, the field order 1D 40, C1
  // C2, seven nulls for positions 3 to 9, and C3. A buffer read keeps the nulls.
  EXPECT_EQ(ReplyHex().substr(0, 45), "60 40 40 1D 40 C1 C2 00 00 00 00 00 00 00 C3 ");
  m_screen.EndUpdate();
  EXPECT_TRUE(Messages().empty()) << "nothing is reported in host code";
  m_screen.SetHostCodeMode(0);
  m_screen.ToPC();
  EXPECT_EQ(Cells(0, 11), "|AB.......C");
  EXPECT_EQ(m_screen.Char(11), 'D');
  EXPECT_TRUE(m_screen.IsNull(3));
}

TEST_F(ScreenTest, InitFailsWhenAPlaneCannotBeAllocated) {
  Bind();
  // Only one allocation fails, so the second Init on the same object also shows that a failed one
  // can be repeated.
  plat::FailNextGlobalAllocs(1);
  EXPECT_EQ(m_screen.Init(Components(), 2, scr::kKindDisplay, 0, nullptr), 1u);
  EXPECT_EQ(m_screen.Init(Components(), 2, scr::kKindDisplay, 0, &m_view), 0u);
  EXPECT_EQ(m_view.pChars[0], ' ');
  EXPECT_EQ(m_view.pVideo[1920], scr::VIDEO_END);
  EXPECT_EQ(*m_view.pUpdate, scr::kUpdateIdle);
}

TEST_F(ScreenTest, DumpWritesEveryPlaneWithItsLabel) {
  OpenDisplay();
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, Text("DUMPED")}));
  OFSTRUCT of = {};
  // OpenFile creates the file and fills the record that DUMP_FILE opens it from; this first handle
  // is not needed after that.
  HFILE hf = OpenFile("C:\\screen.dmp", &of, OF_CREATE | OF_WRITE);
  ASSERT_NE(hf, HFILE_ERROR);
  _lclose(hf);
  {
    // The inner scope ends the DUMP_FILE before the file is opened again for reading.
    DUMP_FILE f;
    ASSERT_EQ(f.Open(&of), 0);
    EXPECT_TRUE(m_screen.Dump(&f));
  }
  HANDLE h = CreateFileA("C:\\screen.dmp", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string data(40000, '\0');
  DWORD got = 0;
  ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &got, nullptr);
  CloseHandle(h);
  data.resize(got);
  // Five labels of 16 characters, four planes of 3564 bytes, and 3565 video words of two bytes: 80
  // + 14256 + 7130 = 21466. The planes have the largest size even though the display uses 1920
  // positions.
  EXPECT_EQ(got, 16u * 5 + 3564 * 4 + 7130);
  // The label takes 16 characters, and the first six cells follow it without a gap.
  EXPECT_EQ(data.substr(0, 22), "***SCREEN BUFFERDUMPED");
  for (const char* label : {"***FIELD ATT BUF", "***FIELD LOC BUF", "**EX CHR ATT BUF", "***VIDEO ATT BUF"})
    EXPECT_NE(data.find(label), std::string::npos) << label;
}

}  // namespace
}  // namespace dstest

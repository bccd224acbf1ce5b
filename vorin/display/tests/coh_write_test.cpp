// Outbound writes through the data stream handler: buffer, attributes, cursor and answers.
#include "ds3270_fixture.h"

namespace dstest {
namespace {

using namespace ds3270;

// A sign-on screen: a protected title, a label and an input field, a nondisplay password
// field, the cursor in the user field.
std::vector<BYTE> SignOn() {
  // The user field starts at 416, just after its attribute at 415, and the attribute at 432 ends
  // it after 16 cells. The password field runs the same way from 496 to 511. The last SBA goes
  // back to 416 because IC puts the cursor at the current buffer address.
  return Cat({{CMD_ERASE_WRITE, 0xC3}, Sba(30), {ORDER_SF, 0x60}, Text("Sign On"), Sba(410), {ORDER_SF, 0xF0},
              Text("User"), {ORDER_SF, 0x40}, Sba(432), {ORDER_SF, 0xF0}, Sba(490), {ORDER_SF, 0xF0},
              Text("Pass"), {ORDER_SF, 0x4C}, Sba(512), {ORDER_SF, 0xF0}, Sba(416), {ORDER_IC}});
}

class CohWriteTest : public Ds3270Test {
 protected:
  // The base SetUp must run first, because OpenDisplay binds the half-session and hands the
  // printer the settings made there. OpenDisplay then uses its default model 2, which gives the
  // 1920 positions, 24 rows of 80, that the tests count with.
  void SetUp() override {
    Ds3270Test::SetUp();
    OpenDisplay();
  }
};

TEST_F(CohWriteTest, SignOnScreenGivesBufferAttributesCursorAndOneResponse) {
  // The keyboard starts out waiting, so the later check for kInputAllowed proves that the write
  // control character 0xC3, which has the restore bit 0x02, unlocked it. Messages are cleared
  // afterwards so that index 0 is the first one the write causes.
  m_keyboard.SetStatus(kbd::kInputWait, 0);
  Messages().clear();
  Write(SignOn());
  EXPECT_EQ(Row(0), std::string(30, '.') + "|Sign On" + std::string(42, '.'));
  // Row 5 starts at position 400, so the attribute at 410 shows in column 10. The row adds up as
  // 10 nulls, 6 cells for the label and its two attributes, 16 input cells, the closing attribute
  // and 47 nulls: 80.
  EXPECT_EQ(Row(5), std::string(10, '.') + "|User|" + std::string(16, '.') + "|" + std::string(47, '.'));
  EXPECT_EQ(Row(6), std::string(10, '.') + "|Pass|" + std::string(16, '.') + "|" + std::string(47, '.'));
  EXPECT_EQ(m_screen.Attr(30), 0x60);
  EXPECT_EQ(m_screen.Attr(415), 0x40);
  EXPECT_EQ(m_screen.Attr(495), 0x4C);
  EXPECT_EQ(m_screen.GetCursor(), 416u);
  // Protected default colour, unprotected default colour, nondisplay.
  EXPECT_EQ(m_screen.Video(30), 0xC902);
  // In these checks an attribute cell's video word is the word of its field's data with 0xC002
  // set: 0x0900 gives 0xC902, 0x0800 gives 0xC802 and nondisplay 0xC000 gives 0xC002.
  EXPECT_EQ(m_screen.Video(31), 0x0900);
  EXPECT_EQ(m_screen.Video(415), 0xC802);
  EXPECT_EQ(m_screen.Video(416), 0x0800);
  EXPECT_EQ(m_screen.Video(495), 0xC002);
  EXPECT_EQ(m_screen.Video(496), 0xC000);
  // The field that wraps round to position 0 is the one at 512, whose attribute 0xF0 is protected,
  // hence the same word as at 31.
  EXPECT_EQ(m_screen.Video(0), 0x0900) << "positions before the first field belong to the last";
  EXPECT_EQ(m_session.responses, std::vector<DWORD>({0}));
  EXPECT_EQ(m_keyboard.GetStatus(), kbd::kInputAllowed);
  EXPECT_EQ(m_coh.GetAID(), AID_NONE);
  EXPECT_EQ(m_coh.Command(), 0);
  EXPECT_EQ(m_screen.UpdateWord(), scr::kUpdateIdle);
  EXPECT_EQ(printtest::Sequence(), "502 500 503 500 504");
  EXPECT_EQ(Messages()[0].wParam, 0u) << "erase at the size in force: code 0";
  EXPECT_EQ(Messages()[3].wParam, 416u);
}

TEST_F(CohWriteTest, WriteWithoutEraseKeepsTheBufferAndStartsAtTheCursor) {
  Write(SignOn());
  // No SBA follows the control character, so the text goes to the cursor that SignOn left at 416.
  // Q and S fill 416 and 417, and the buffer address ends at 418 while the cursor itself is not
  // what moves it.
  Write(Cat({{CMD_WRITE, 0x00}, Text("QS")}));
  EXPECT_EQ(Cells(410, 10), "|User|QS..");
  EXPECT_EQ(m_screen.GetBufferAddress(), 418u);
  EXPECT_EQ(Row(0).substr(30, 8), "|Sign On");
}

TEST_F(CohWriteTest, MdtPresetIsSentAndWccResetClearsIt) {
  // Attribute 0xC1 has the modified bit 0x01 set by the host, so the field counts as modified
  // although nobody typed in it.
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, Sba(100), {ORDER_SF, 0xC1}, Text("AB"), {ORDER_SF, 0x60}}));
  m_coh.SetAID(AID_ENTER);
  m_screen.ReadModified(1);
  // The reply is the AID, the cursor address 0, then an SBA to the first data cell and the data.
  // C1 E5 carries 1 and 37 in its low six bits, so 1 * 64 + 37 = 101, one past the attribute at
  // 100.
  EXPECT_EQ(ReplyHex(), "7D 40 40 11 C1 E5 C1 C2");
  Write({CMD_WRITE, WCC_RESET_MDT});
  EXPECT_EQ(m_screen.Attr(100), 0xC0);
  m_screen.ReadModified(1);
  EXPECT_EQ(ReplyHex(), "7D 40 40");
}

// The stop address itself is not filled and becomes the new buffer address. From 1915 to 5 that
// means 1915 to 1919 and then 0 to 4, ten cells.
TEST_F(CohWriteTest, RepeatToAddressFillsAndWraps) {
  struct CASE {
    const char* pszName;
    DWORD dwStart, dwStop;
    std::vector<BYTE> character;
    DWORD dwFilled;
  } cases[] = {
      {"forward", 10, 20, {0xC1}, 10},
      {"wraps past the end", 1915, 5, {0xC1}, 10},
      {"stop at the start fills all", 300, 300, {0xC1}, 1920},
      {"graphic escape", 10, 12, {ORDER_GE, 0xC1}, 2},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    // Each case erases first, so the count of 'A' over the whole buffer sees only the cells of its
    // own fill.
    Write(Cat({{CMD_ERASE_WRITE, 0x00}, Sba(c.dwStart), {ORDER_RA}, Address(c.dwStop), c.character}));
    DWORD filled = 0;
    for (DWORD p = 0; p < 1920; ++p) filled += m_screen.Char(p) == 'A';
    EXPECT_EQ(filled, c.dwFilled);
    EXPECT_EQ(m_screen.GetBufferAddress(), c.dwStop);
    EXPECT_EQ(m_session.responses.back(), 0u);
  }
}

TEST_F(CohWriteTest, RepeatToAddressPastTheBufferIsRefusedAndChangesNothing) {
  // The stop address 07 80 is 14-bit 0x0780 = 1920, one past the last position. The fill character
  // 0xC1 is still consumed with the refused order, otherwise an 'A' would show before the Z at 10.
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, Sba(10), {ORDER_RA, 0x07, 0x80, 0xC1}, Text("Z")}));
  EXPECT_EQ(m_session.responses, std::vector<DWORD>({coh::SENSE_PARAMETER_ERROR}));
  EXPECT_EQ(ProgramCheck(), coh::PC_BAD_ADDRESS);
  EXPECT_EQ(Cells(9, 3), ".Z.") << "the rest of the request is still written";
}

TEST_F(CohWriteTest, EraseUnprotectedToAddressKeepsProtectedFields) {
  auto screen = Cat({{CMD_ERASE_WRITE, 0x00}, Sba(0), {ORDER_SF, 0x40}, Text("aaaa"), {ORDER_SF, 0x60},
                     Text("pppp"), {ORDER_SF, 0x40}, Text("bbbb")});
  Write(screen);
  Write(Cat({{CMD_WRITE, 0x00}, Sba(2), {ORDER_EUA}, Address(13)}));
  // Attributes stand at 0, 5 and 10. Erasing from 2 up to but not including 13 clears 2 to 4 and
  // 11 to 12, skips the protected cells 6 to 9 and leaves the b at 13 and 14.
  EXPECT_EQ(Cells(0, 16), "|a...|pppp|..bb.");
  EXPECT_EQ(m_screen.GetBufferAddress(), 13u);
  // Stop equal to the start: every unprotected field, wrapping.
  Write(screen);
  Write(Cat({{CMD_WRITE, 0x00}, Sba(12), {ORDER_EUA}, Address(12)}));
  EXPECT_EQ(Cells(0, 16), "|....|pppp|.....");
  Write(Cat({{CMD_WRITE, 0x00}, {ORDER_EUA}, Address(1920)}));
  EXPECT_EQ(m_session.responses.back(), coh::SENSE_PARAMETER_ERROR);
}

TEST_F(CohWriteTest, ProgramTabClearsAfterDataAndOnlyTabsAfterAnOrder) {
  auto screen = Cat({{CMD_ERASE_WRITE, 0x00}, {ORDER_SF, 0x40}, Text("xxxxxx"), {ORDER_SF, 0x60}, Text("pp"),
                     {ORDER_SF, 0x40}, Text("yyyyyy"), {ORDER_SF, 0x60}});
  Write(screen);
  // The tab comes straight after data, so the rest of the field, cells 3 to 6, is nulled before
  // the address moves to 11, the first cell of the next unprotected field.
  Write(Cat({{CMD_WRITE, 0x00}, Sba(1), Text("AB"), {ORDER_PT}, Text("C")}));
  EXPECT_EQ(Cells(0, 20), "|AB....|pp|Cyyyyy|..");
  Write(screen);
  // Here an SBA comes just before the tab, so nothing is nulled and only the address moves, from 3
  // to 11.
  Write(Cat({{CMD_WRITE, 0x00}, Sba(3), {ORDER_PT}, Text("C")}));
  EXPECT_EQ(Cells(0, 20), "|xxxxxx|pp|Cyyyyy|..");
  // No unprotected field after the buffer address: position 0, although one comes before.
  Write(Cat({{CMD_WRITE, 0x00}, Sba(12), {ORDER_PT}, Text("D")}));
  // The D replaces the field attribute at 0. A search that wrapped round would have stopped at 1,
  // the first cell of that field.
  EXPECT_EQ(m_screen.Char(0), 'D');
}

TEST_F(CohWriteTest, StartFieldExtendedSetsColourAndHighlighting) {
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, Sba(80), {ORDER_SFE, 3, XA_FIELD, 0x20, XA_HIGHLIGHT, 0xF2, XA_COLOR, 0xF2},
             Text("RED"), {ORDER_SFE, 2, XA_COLOR, 0x00, XA_FIELD, 0x40}, Text("x")}));
  EXPECT_EQ(m_screen.Attr(80), 0x20);
  // The low half of the extended attribute holds the colour and the high half the highlighting:
  // colour 0xF2 gives 2 and highlighting 0xF2 gives 4.
  EXPECT_EQ(m_screen.ExtAttr(80), 0x42);
  EXPECT_EQ(m_screen.Video(80), 0xE202) << "reverse video, red";
  EXPECT_EQ(m_screen.Video(81), 0x2200) << "data cells of default highlighting take the field's";
  // A colour 0 before the field attribute takes the protection of the field before.
  EXPECT_EQ(m_screen.ExtAttr(84) & 0x0F, 1);
  // The pairs take effect in order. This field ends up unprotected, yet its colour was settled by
  // the earlier pair and is not worked out again.
  EXPECT_EQ(m_screen.Attr(84), 0x40);
  EXPECT_TRUE(m_screen.ExtendedUsed());
}

TEST_F(CohWriteTest, SetAttributeColoursDataUntilTheNextWrite) {
  // Character attributes add up until they are reset: the highlighting set before U keeps colour 6
  // from before Y, giving 0x66, and the pair 00 00 returns both halves to the default 0x8E. The
  // final B is the fill character of the repeat order, so the fill takes colour 1 too.
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, {ORDER_SF, 0x40}, {ORDER_SA, XA_COLOR, 0xF6}, Text("Y"),
             {ORDER_SA, XA_HIGHLIGHT, 0xF4}, Text("U"), {ORDER_SA, 0x00, 0x00}, Text("N"), {ORDER_SA, XA_COLOR, 0xF1},
             {ORDER_RA}, Address(7), Text("B")}));
  EXPECT_EQ(Cells(0, 8), "|YUNBBB.");
  EXPECT_EQ(m_screen.ExtAttr(1), 0x86);
  EXPECT_EQ(m_screen.ExtAttr(2), 0x66);
  EXPECT_EQ(m_screen.ExtAttr(3), 0x8E);
  EXPECT_EQ(m_screen.ExtAttr(5), 0x81);
  EXPECT_EQ(m_screen.Video(2), 0x3600) << "underscore, yellow";
  EXPECT_EQ(m_screen.Video(3), 0x0800);
  Write(Cat({{CMD_WRITE, 0x00}, Sba(10), Text("D")}));
  EXPECT_EQ(m_screen.ExtAttr(10), 0x8E) << "each write starts with the default character attribute";
}

TEST_F(CohWriteTest, ModifyFieldChangesAnAttributeAndIsRefusedOnData) {
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, Sba(40), {ORDER_SF, 0x40}, Text("ab")}));
  // After the change the buffer address stands one past the attribute, so Z overwrites the a at
  // 41.
  Write(Cat({{CMD_WRITE, 0x00}, Sba(40), {ORDER_MF, 2, XA_FIELD, 0x61, XA_COLOR, 0xF4}, Text("Z")}));
  EXPECT_EQ(m_screen.Attr(40), 0x61);
  EXPECT_EQ(m_screen.ExtAttr(40) & 0x0F, 4);
  EXPECT_EQ(Cells(40, 3), "|Zb");
  EXPECT_EQ(m_session.responses.back(), 0u);
  // At a data position the count and pairs are data.
  Write(Cat({{CMD_WRITE, 0x00}, Sba(42), {ORDER_MF, 0xC1, 0xC2}}));
  EXPECT_EQ(m_session.responses.back(), coh::SENSE_PARAMETER_ERROR);
  // The refusal is only a negative response. Unlike a bad address, it raises no program check on
  // the operator's line.
  EXPECT_EQ(ProgramCheck(), 0);
  EXPECT_EQ(Cells(40, 4), "|ZAB");
}

TEST_F(CohWriteTest, GraphicEscapeAndControlsOnADisplay) {
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, {ORDER_GE, 0xC1, FC_FF, FC_DUP, FC_FM, FC_NL, 0x00, 0x1F}}));
  EXPECT_EQ(Cells(0, 7), "A \x8D\x8E ..");
  EXPECT_EQ(m_screen.Attr(1), 0x20) << "a blank the host wrote";
  // In a data cell the attribute slot remembers which host control was written, as DUP and FM have
  // their own display characters and NL shows as a blank.
  EXPECT_EQ(m_screen.Attr(2), FC_DUP);
  EXPECT_EQ(m_screen.Attr(3), FC_FM);
  EXPECT_EQ(m_screen.Attr(4), FC_NL);
  m_screen.ReadBuffer(scr::REPLY_FIELD);
  EXPECT_EQ(ReplyHex().substr(0, 27), "60 40 40 C1 40 00 00 15 00 ") << "DUP and FM read back as translated characters";
}

TEST_F(CohWriteTest, TwelveAndFourteenBitAddresses) {
  // The top two bits of the first byte choose the form. With 00 the address is 14 bits, so 07 7F
  // is 0x077F = 1919; with 01 or 11 each byte gives six bits, so 5D 7F is 29 * 64 + 63 = 1919.
  // With 10 it is refused, as is a result past 1919, such as 4095 from 7F 7F.
  struct CASE {
    BYTE b1, b2;
    DWORD dwExpected;  // 0xFFFF: refused
  } cases[] = {
      {0x5D, 0x7F, 1919}, {0x07, 0x7F, 1919}, {0x40, 0x40, 0}, {0xC1, 0xC1, 65}, {0x00, 0x50, 80},
      {0x80, 0x00, 0xFFFF}, {0x07, 0x80, 0xFFFF}, {0x7F, 0x7F, 0xFFFF},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.b1) << " " << int(c.b2));
    // The first SBA gives a known address, so a refused second one shows by the Q landing at 5.
    Write(Cat({{CMD_ERASE_WRITE, 0x00}, Sba(5), {ORDER_SBA, c.b1, c.b2}, Text("Q")}));
    if (c.dwExpected == 0xFFFF) {
      EXPECT_EQ(m_session.responses.back(), coh::SENSE_PARAMETER_ERROR);
      EXPECT_EQ(ProgramCheck(), coh::PC_BAD_ADDRESS);
      EXPECT_EQ(m_screen.Char(5), 'Q') << "the buffer address stays";
      m_keyboard.Unlock();
    } else {
      EXPECT_EQ(m_session.responses.back(), 0u);
      EXPECT_EQ(m_screen.Char(c.dwExpected), 'Q');
    }
  }
}

TEST_F(CohWriteTest, OrdersSplitAnywhereInAChainGiveTheSameScreen) {
  const std::vector<BYTE> stream =
      Cat({{CMD_ERASE_WRITE, 0xC2}, Sba(85), {ORDER_SFE, 2, XA_FIELD, 0x40, XA_COLOR, 0xF5}, Text("ab"),
           {ORDER_RA}, Address(100), {ORDER_GE, 0xC3}, {ORDER_SA, XA_HIGHLIGHT, 0xF1}, Text("z"),
           {ORDER_SF, 0x60}, Sba(85), {ORDER_MF, 1, XA_COLOR, 0xF2}, Sba(95), {ORDER_EUA}, Address(98), {ORDER_IC}});
  // The unsplit write is the reference. Its orders touch only 85 to 101, inside the compared range
  // 80 to 109, and IC leaves the cursor at 98, where the erase stops.
  Write(stream);
  std::vector<BYTE> chars, attrs, xas;
  for (DWORD p = 80; p < 110; ++p) {
    chars.push_back(m_screen.Char(p));
    attrs.push_back(m_screen.Attr(p));
    xas.push_back(m_screen.ExtAttr(p));
  }
  const DWORD cursor = m_screen.GetCursor();
  // Cuts run from 1 to one less than the length, so both request units hold data and every order
  // is split between each pair of its bytes. The erase at the start of each chain removes the
  // previous result.
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    m_session.responses.clear();
    Chain({std::vector<BYTE>(stream.begin(), stream.begin() + cut), std::vector<BYTE>(stream.begin() + cut, stream.end())});
    EXPECT_EQ(m_session.responses, std::vector<DWORD>({0}));
    for (DWORD p = 80; p < 110; ++p) {
      EXPECT_EQ(m_screen.Char(p), chars[p - 80]) << p;
      EXPECT_EQ(m_screen.Attr(p), attrs[p - 80]) << p;
      EXPECT_EQ(m_screen.ExtAttr(p), xas[p - 80]) << p;
    }
    EXPECT_EQ(m_screen.GetCursor(), cursor);
  }
}

TEST_F(CohWriteTest, OrderCutByTheEndOfTheChainIsRefused) {
  Write({CMD_ERASE_WRITE, 0x00, ORDER_SBA, 0x40});
  EXPECT_EQ(m_session.responses, std::vector<DWORD>({coh::SENSE_PARAMETER_ERROR}));
  EXPECT_EQ(ProgramCheck(), coh::PC_ORDER_CUT);
  EXPECT_EQ(m_coh.Command(), 0);
  // A leftover order would take the next chain's command byte as its second address byte.
  EXPECT_EQ(m_coh.PendingOrder(), 0);
  // The next chain starts with a command again.
  m_session.responses.clear();
  Write(Cat({{CMD_WRITE, 0x00}, Text("A")}));
  EXPECT_EQ(m_session.responses, std::vector<DWORD>({0}));
}

TEST_F(CohWriteTest, CommandByteAloneAndCommandsRefused) {
  // The WCC comes with the next RU of the chain.
  Chain({{CMD_ERASE_WRITE}, Cat({{0x00}, Text("W")})});
  EXPECT_EQ(m_screen.Char(0), 'W');
  EXPECT_EQ(m_session.responses, std::vector<DWORD>({0}));
  // A chain that is only the command ends it.
  Write({CMD_WRITE});
  EXPECT_EQ(m_coh.Command(), 0);
  EXPECT_EQ(m_session.responses.back(), 0u);
  // The local form of Write.
  Write({0x01, 0x00});
  EXPECT_EQ(m_session.responses.back(), coh::SENSE_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(ProgramCheck(), coh::PC_BAD_COMMAND);
  EXPECT_EQ(m_coh.Command(), 0);
}

TEST_F(CohWriteTest, StartPrinterOnADisplayIsRefusedAndTheDataStay) {
  Write(Cat({{CMD_ERASE_WRITE, WCC_START_PRINTER}, Text("KEPT")}));
  // The control character's fault is answered once, in place of the positive response, and does
  // not stop the data from being written.
  EXPECT_EQ(m_session.responses, std::vector<DWORD>({coh::SENSE_START_PRINTER}));
  EXPECT_EQ(Cells(0, 4), "KEPT");
}

TEST_F(CohWriteTest, EraseAllUnprotectedUnlocksAndRefusesData) {
  Write(SignOn());
  Write(Cat({{CMD_WRITE, 0x00}, Sba(416), Text("USER")}));
  m_keyboard.SetStatus(kbd::kInputWait, 0);
  Write({CMD_ERASE_ALL_UNPROTECTED});
  EXPECT_EQ(Cells(415, 6), "|.....");
  EXPECT_EQ(m_keyboard.GetStatus(), kbd::kInputAllowed);
  EXPECT_EQ(m_screen.GetCursor(), 416u);
  EXPECT_EQ(Cells(30, 8), "|Sign On");
  // This command takes no control character, so even one byte after it is refused.
  Write({CMD_ERASE_ALL_UNPROTECTED, 0x00});
  EXPECT_EQ(m_session.responses.back(), coh::SENSE_FUNCTION_NOT_SUPPORTED);
}

TEST_F(CohWriteTest, ClearAndAlternateSize) {
  // SetUp has already opened a model 2, so the fixture is torn down and rebuilt. The base SetUp is
  // named explicitly, since the class's own would open model 2 again.
  CohWriteTest::TearDown();
  CohWriteTest::Ds3270Test::SetUp();
  OpenDisplay(5);
  EXPECT_EQ(m_screen.GetBufferSize(), 1920u);
  EXPECT_EQ(m_screen.GetDefaultSize(), 3564u);
  // The two erase commands choose between these sizes, so they must differ for the switch to show.
  // The clear message then carries 5 for 3564 positions, 2 for 1920, and 0 when the size does not
  // change.
  m_screen.SetDefaultSizeValue(1920);
  m_screen.SetAlternateSizeValue(3564);
  Write({CMD_ERASE_WRITE_ALTERNATE, 0x00});
  EXPECT_EQ(m_screen.GetBufferSize(), 3564u);
  EXPECT_EQ(m_screen.GetRowWidth(), 132u);
  EXPECT_EQ(Messages()[0].dwMsg, FE_SCREEN_CLEARED);
  EXPECT_EQ(Messages()[0].wParam, 5u);
  Messages().clear();
  Write({CMD_ERASE_WRITE, 0x00});
  EXPECT_EQ(m_screen.GetBufferSize(), 1920u);
  EXPECT_EQ(Messages()[0].wParam, 2u);
  // The end mark follows the size in force, here 1920, while the mark at 3564 from the larger size
  // stays in place.
  EXPECT_EQ(m_screen.Video(1920), scr::VIDEO_END);
  EXPECT_EQ(m_screen.Video(3564), scr::VIDEO_END);
  Messages().clear();
  Write({CMD_ERASE_WRITE, 0x00});
  EXPECT_EQ(Messages()[0].wParam, 0u);
}

TEST_F(CohWriteTest, EmptyRequestWithoutCommandIsAnsweredAndLeavesNoCommand) {
  Write({});
  EXPECT_EQ(m_session.responses, std::vector<DWORD>({0}));
  EXPECT_EQ(m_coh.Command(), 0);
}

}  // namespace
}  // namespace dstest

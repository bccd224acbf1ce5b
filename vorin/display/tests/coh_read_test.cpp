// Inbound replies: the reads, Enter after typing, the query reply and the SSCP-LU text.
#include "ds3270_fixture.h"

namespace dstest {
namespace {

using namespace ds3270;

class CohReadTest : public Ds3270Test {
 protected:
  void SetUp() override {
    Ds3270Test::SetUp();
    OpenDisplay();
  }
  // A user field at 416 after a protected label, a password field at 496.
  void SignOn() {
    // Each attribute takes up a cell in front of its data: the one after the label is at 415, so
    // the user field starts at 416, and the one after the second label is at 495. The protected
    // attributes at 432 and 512 end the two input fields. The insert-cursor order leaves the
    // cursor at 416.
    Write(Cat({{CMD_ERASE_WRITE, 0xC3}, Sba(410), {ORDER_SF, 0xF0}, Text("User"), {ORDER_SF, 0x40}, Sba(432),
               {ORDER_SF, 0xF0}, Sba(490), {ORDER_SF, 0xF0}, Text("Pass"), {ORDER_SF, 0x4C}, Sba(512),
               {ORDER_SF, 0xF0}, Sba(416), {ORDER_IC}}));
    // The sign-on screen has its own response, which would otherwise be counted with those of the
    // test.
    m_session.responses.clear();
    m_link.sent.clear();
  }
  void Type(const std::string& s) {
    // Typing moves the cursor on, so the caller sets it only to change fields. A refused character
    // ends the helper with a failure naming that character.
    for (char c : s) ASSERT_EQ(m_screen.ReplaceChar(static_cast<BYTE>(c)), scr::KEY_DONE) << c;
  }
};

TEST_F(CohReadTest, EnterAfterTypingSendsTheModifiedFieldsWithTheCursor) {
  SignOn();
  Type("QSECOFR");
  m_screen.SetCursor(496);
  Type("PW");
  // The attribute was written as 0x40, and the MDT bit makes it 0x41. ReadModified would skip the
  // field without it.
  EXPECT_EQ(m_screen.Attr(415), 0x41) << "typing sets the field's MDT";
  m_coh.SetAID(AID_ENTER);
  m_screen.ReadModified(1);
  // The cursor comes first, at 498 after two characters typed at 496. Then each modified field
  // follows with its address, in screen order. The nondisplay field is returned like the other
  // one.
  const std::string expected = "7D " + hs_test::ToHex(Address(498)) + " 11 " + hs_test::ToHex(Address(416)) +
                               " D8 E2 C5 C3 D6 C6 D9 11 " + hs_test::ToHex(Address(496)) + " D7 E6";
  EXPECT_EQ(ReplyHex(), expected);
  std::vector<std::string> sent = SentPius();
  ASSERT_EQ(sent.size(), 1u);
  // To the primary LU, only in chain, changing the direction.
  EXPECT_EQ(sent[0].substr(0, 12), "2C 00 01 02 ");
  // The text has three characters per byte, so 18 is the first byte of the request header, 24 its
  // third, and 27 the start of the reply.
  EXPECT_EQ(sent[0].substr(18, 3), "03 ");
  EXPECT_EQ(sent[0].substr(24, 3), "20 ");
  EXPECT_EQ(sent[0].substr(27), expected);
}

TEST_F(CohReadTest, FunctionKeysSendTheirAidWithTheModifiedFields) {
  SignOn();
  struct CASE {
    BYTE ucAid;
    const char* pszName;
  } cases[] = {{AID_PF[2], "PF3"}, {AID_PF[23], "PF24"}, {AID_PA1, "PA1"}, {AID_CLEAR, "Clear"}};
  // Typed once for all cases. Reading does not reset the MDT bit, so each pass finds the same
  // field still modified.
  Type("A");
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    m_coh.SetAID(c.ucAid);
    // The argument decides whether data is sent, not the AID, so even PA1 and Clear carry the
    // field here.
    m_screen.ReadModified(1);
    EXPECT_EQ(ReplyHex(), hs_test::ToHex({c.ucAid}) + " " + hs_test::ToHex(Address(417)) + " 11 " +
                              hs_test::ToHex(Address(416)) + " C1");
  }
}

TEST_F(CohReadTest, ReadModifiedWrapsTheLastFieldAndAddressesTheLastPosition) {
  // The field at 10 is not modified, the one at 50 is, and the one at 1919 is too. Its text has no
  // room after the attribute and lands on 0 to 2.
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, Sba(10), {ORDER_SF, 0x40}, Text("mm"), Sba(50), {ORDER_SF, 0x41}, Text("ZZ"),
             {ORDER_SF, 0x60}, Sba(1919), {ORDER_SF, 0xC1}, Text("ABC")}));
  m_screen.ReadModified(1);
  // 40 F3 is position 51, the first cell after the attribute at 50. The last field is addressed as
  // 40 40, position 0.
  EXPECT_EQ(ReplyHex(), "60 40 40 11 40 F3 E9 E9 11 40 40 C1 C2 C3");
  // With 0 the same two fields are named by their addresses, without their characters.
  m_screen.ReadModified(0);
  EXPECT_EQ(ReplyHex(), "60 40 40 11 40 F3 11 40 40");
  // The last field not modified sends nothing of either part.
  Write(Cat({{CMD_WRITE, 0x00}, Sba(1919), {ORDER_SF, 0xC0}}));
  m_screen.ReadModified(1);
  EXPECT_EQ(ReplyHex(), "60 40 40 11 40 F3 E9 E9");
  // Unformatted: every character, nulls left out, whatever the flag.
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, Text("HI"), Sba(100), Text("J")}));
  m_screen.ReadModified(0);
  EXPECT_EQ(ReplyHex(), "60 40 40 C8 C9 D1");
}

TEST_F(CohReadTest, NullsAndTypedBlanksReadBackApart) {
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, {ORDER_SF, 0x40}}));
  // Cell 1 is skipped and stays null, while cell 2 gets a typed blank. Both look the same on the
  // screen.
  m_screen.SetCursor(2);
  Type(" ");
  m_screen.ReadModified(1);
  // The field is addressed at 1, but its null is dropped, so only the blank at 2 follows, as 40.
  EXPECT_EQ(ReplyHex(), "60 40 C3 11 40 C1 40");
  m_screen.ReadBuffer(scr::REPLY_FIELD);
  // Read Buffer keeps the null before the blank and those after it as 00, and the attribute now
  // has its MDT bit on.
  EXPECT_EQ(ReplyHex().substr(0, 24), "60 40 C3 1D 41 00 40 00 ");
}

TEST_F(CohReadTest, ReadBufferInEachReplyMode) {
  // The first field has explicit highlighting and colour, the second has neither. In the second, C
  // gets both as character attributes and D is written after the reset to the default.
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, {ORDER_SFE, 3, XA_FIELD, 0x60, XA_HIGHLIGHT, 0xF1, XA_COLOR, 0xF2}, Text("AB"),
             {ORDER_SF, 0x40}, {ORDER_SA, XA_COLOR, 0xF4, ORDER_SA, XA_HIGHLIGHT, 0xF2}, Text("C"),
             {ORDER_SA, 0x00, 0x00}, Text("D")}));
  const std::string nulls = [] {
    std::string s;
    // Two attributes and four letters take up positions 0 to 5, so the nulls start at 6.
    for (int i = 6; i < 1920; ++i) s += " 00";
    return s;
  }();
  m_screen.ReadBuffer(scr::REPLY_FIELD);
  EXPECT_EQ(ReplyHex(), "60 40 40 1D 60 C1 C2 1D 40 C3 C4" + nulls);
  m_screen.ReadBuffer(scr::REPLY_EXTENDED);
  // Extended mode gives the field attributes in full, with 03 and 01 as their pair counts, but
  // says nothing of the attributes of C and D.
  EXPECT_EQ(ReplyHex(), "60 40 40 29 03 C0 60 41 F1 42 F2 C1 C2 29 01 C0 40 C3 C4" + nulls);
  // Character mode: the host asks for colour and highlighting; a cell changing both sends
  // both, a cell back at the default sends the default values.
  Write({CMD_WRITE_STRUCTURED_FIELD, 0x00, 0x07, SF_SET_REPLY_MODE, 0x00, 0x02, XA_COLOR, XA_HIGHLIGHT});
  EXPECT_EQ(m_coh.ReplyMode(), scr::REPLY_CHARACTER);
  m_screen.ReadBuffer(m_coh.ReplyMode());
  // Colour is sent before highlighting, whatever the order in which the host listed them.
  EXPECT_EQ(ReplyHex(), "60 40 40 29 03 C0 60 41 F1 42 F2 C1 C2 29 01 C0 40 28 42 F4 28 41 F2 C3 28 42 00 28 41 00 C4" +
                            nulls);
  // Only colour listed.
  Write({CMD_WRITE_STRUCTURED_FIELD, 0x00, 0x06, SF_SET_REPLY_MODE, 0x00, 0x02, XA_COLOR});
  m_screen.ReadBuffer(m_coh.ReplyMode());
  // The highlighting of C still changes in the planes, but its type is not listed, so only the
  // colour orders remain.
  EXPECT_EQ(ReplyHex().substr(0, 78), "60 40 40 29 03 C0 60 41 F1 42 F2 C1 C2 29 01 C0 40 28 42 F4 C3 28 42 00 C4 00 ");
}

TEST_F(CohReadTest, ReadCommandsAnswerThenReply) {
  SignOn();
  Type("AB");
  // Unlocked first, so that the input wait checked below can only come from the read.
  m_keyboard.Unlock();
  Write({CMD_READ_MODIFIED}, RH2_CD);
  EXPECT_EQ(m_session.responses, std::vector<DWORD>({0}));
  EXPECT_EQ(m_keyboard.GetStatus(), kbd::kInputWait);
  std::vector<std::string> rus = SentRUs();
  ASSERT_EQ(rus.size(), 2u);
  // The first unit sent is the response and the second the reply. Its AID is 60, since no key was
  // pressed.
  EXPECT_EQ(rus[1], "60 " + hs_test::ToHex(Address(418)) + " 11 " + hs_test::ToHex(Address(416)) + " C1 C2");
  EXPECT_EQ(m_coh.Command(), 0);
}

TEST_F(CohReadTest, ReadCommandsRefused) {
  SignOn();
  // Data after the command.
  Write({CMD_READ_BUFFER, 0x00}, RH2_CD);
  EXPECT_EQ(m_session.responses.back(), coh::SENSE_DATA_AFTER_READ);
  EXPECT_EQ(ProgramCheck(), coh::PC_DATA_AFTER_READ);
  EXPECT_EQ(m_coh.Command(), 0);
  m_keyboard.Unlock();
  // Inside the bracket while the host keeps the direction.
  Write({CMD_READ_MODIFIED});
  // The same kind of read succeeds with change direction, as the test before shows. Here the host
  // keeps the turn, so a reply could not be sent.
  EXPECT_EQ(m_session.responses.back(), coh::SENSE_BRACKET_STATE);
  EXPECT_EQ(ProgramCheck(), coh::PC_READ_NOT_NOW);
  m_keyboard.Unlock();
  // In the middle of a chain: refused at once; the half-session absorbs the rest.
  EXPECT_EQ(Feed({CMD_READ_MODIFIED_ALL}, true, false, 0), kLuLuData);
  EXPECT_EQ(m_session.responses.back(), coh::SENSE_PARAMETER_ERROR);
  EXPECT_EQ(ProgramCheck(), coh::PC_READ_NOT_NOW);
  // The rest of the chain must not reach the handler, which would take 0xC1 for a command.
  EXPECT_NE(Feed({0xC1}, false, true, RH2_NONE), kLuLuData);
  std::vector<std::string> sent = SentPius();
  // One negative response per refused read, no reply.
  ASSERT_EQ(sent.size(), 3u);
  for (const std::string& s : sent) EXPECT_EQ(s.substr(18, 3), "87 ") << s;
  EXPECT_EQ(sent[2].substr(27), "10 05 00 00");
  // The next chain starts with a command.
  m_session.responses.clear();
  Write(Cat({{CMD_WRITE, 0x00}, Text("Z")}));
  // Accepting this Write proves that the refused chain has left no state behind.
  EXPECT_EQ(m_session.responses, std::vector<DWORD>({0}));
}

TEST_F(CohReadTest, QueryReplyFollowsThePositiveResponse) {
  Write({CMD_WRITE_STRUCTURED_FIELD, 0x00, 0x05, SF_READ_PARTITION, PARTITION_ALL, RP_QUERY}, RH2_CD);
  EXPECT_EQ(m_session.responses, std::vector<DWORD>({0}));
  std::vector<std::string> rus = SentRUs();
  ASSERT_EQ(rus.size(), 2u);
  EXPECT_EQ(rus[1],
            "88 00 0D 81 87 04 00 F0 F1 F1 F2 F2 F4 F4 00 07 81 88 00 01 02 00 16 81 86 00 08 00 F4 F1 F1 F2 F2 F3 F3 "
            "F4 F4 F5 F5 F6 F6 F7 F7 00 17 81 81 01 00 00 50 00 18 01 00 01 00 03 00 64 00 C4 09 0E 07 80 00 06 81 99 "
            "00 00 00 11 81 A6 00 00 0B 01 00 00 50 00 18 00 50 00 18 00 12 81 97 00 00 08 00 08 00 01 01 00 0B 04 01 "
            "CA FE");
  EXPECT_EQ(m_keyboard.GetStatus(), kbd::kInputWait);
  // Query List reads and drops its list; the DDM reply when queries and pass-through are on.
  m_screen.SetQueryAllowed(1);
  m_screen.SetPassThrough(1);
  m_screen.SetDdmBufferSize(0x1000);
  Write({CMD_WRITE_STRUCTURED_FIELD, 0x00, 0x07, SF_READ_PARTITION, PARTITION_ALL, RP_QUERY_LIST, 0x00, 0x81}, RH2_CD);
  rus = SentRUs();
  ASSERT_EQ(rus.size(), 2u);
  // The DDM reply is 12 bytes, which makes 35 characters of text without the last space. The size
  // 0x1000 shows as 10 00 twice.
  EXPECT_EQ(rus[1].substr(rus[1].size() - 35), "00 0C 81 95 00 00 10 00 10 00 01 01");
}

TEST_F(CohReadTest, QueryReplyOfAModelFiveSession) {
  CohReadTest::TearDown();
  Ds3270Test::SetUp();
  // A model 5 has 27 rows of 132 columns, sent as 1B and 84.
  OpenDisplay(5);
  m_screen.SendQueryReply();
  const std::string reply = ReplyHex();
  EXPECT_NE(reply.find("00 17 81 81 01 00 00 84 00 1B 01 00 01 00 03 00 64 00 C4 09 0E 07 80"), std::string::npos);
  // The default and the alternate size are the same here, so the pair appears twice.
  EXPECT_NE(reply.find("00 11 81 A6 00 00 0B 01 00 00 84 00 1B 00 84 00 1B"), std::string::npos);
}

TEST_F(CohReadTest, SscpTextIsShownAndSentBack) {
  // A whole PIU as the link would deliver it: six bytes of transmission header, three of request
  // header and then the text.
  std::vector<BYTE> image = Cat({{0x2C, 0x00, 0x02, 0x00, 0x00, 0x05, 0x03, 0x80, 0x00}, Text("LOGON"), {FC_NL},
                                 Text("X")});
  SNA_PIU piu(image.data(), static_cast<DWORD>(image.size()));
  // The half-session has to take the PIU first, since it is what sorts it as SSCP-LU data.
  ASSERT_EQ(m_hs.Receive(&piu) & sna::HS_KIND_MASK, sna::KIND_SSCP_LU_FMD);
  m_coh.ProcessText(&piu);
  EXPECT_EQ(Row(0).substr(0, 6), "LOGON.");
  EXPECT_EQ(Row(1).substr(0, 2), "X.");
  // Row 1, column 1: the cell after the letter that followed the new line.
  EXPECT_EQ(m_screen.GetCursor(), 81u);
  EXPECT_EQ(m_keyboard.GetStatus(), kbd::kInputAllowed);
  m_link.sent.clear();
  // SendSscpText starts at the buffer address, which the incoming text has moved, so it is set
  // back to send the whole text.
  m_screen.SetBufferAddress(0);
  m_screen.SendSscpText();
  std::vector<std::string> sent = SentPius();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(0, 12), "2C 00 00 02 ") << "to the SSCP";
  // The nulls between the two rows are left out, so the X follows directly on LOGON.
  EXPECT_EQ(sent[0].substr(18), "03 80 00 D3 D6 C7 D6 D5 E7");
}

TEST(ScreenAddressCode, TwelveBitFormOfEveryEdge) {
  // The edges are where the high half changes: 63 is the last position with a high half of 0, and
  // 64 the first with 1. 1919 and 3563 are the last cells of 24 by 80 and 27 by 132.
  struct CASE {
    DWORD dwPos;
    BYTE b1, b2;
  } cases[] = {{0, 0x40, 0x40}, {63, 0x40, 0x7F}, {64, 0xC1, 0x40}, {1919, 0x5D, 0x7F}, {3563, 0xF7, 0x6B}};
  for (const CASE& c : cases) {
    BYTE b1, b2;
    SCREEN::EncodeAddress(c.dwPos, &b1, &b2);
    EXPECT_EQ(b1, c.b1) << c.dwPos;
    EXPECT_EQ(b2, c.b2) << c.dwPos;
    // The low six bits of each byte are the plain halves, so the position can be worked back
    // without the table: 0xF7 and 0x6B give 55 * 64 + 43, which is 3563.
    EXPECT_EQ((b1 & 0x3F) * 64 + (b2 & 0x3F), static_cast<int>(c.dwPos));
  }
}

}  // namespace
}  // namespace dstest

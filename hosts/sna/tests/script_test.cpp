/*
 * Runs script text through ParseScript and checks either the resulting vector of STEPs or the
 * SCRIPT_ERROR, with no connection involved. The accepting tests pack many statements into one
 * script and then look at steps by index, so adding or removing a statement shifts the indexes
 * after it. RUs are compared as finished EBCDIC bytes and RH bytes as whole values, so an extra
 * flag fails as surely as a missing one. The rejecting cases are a table that feeds one
 * parameterized test.
 */
#include <gtest/gtest.h>

#include "frames.h"
#include "sna_script.h"

using namespace snahost;

namespace {

// A leading zero does not mean octal: 010 is ten, not eight. The hex prefix and digits are
// accepted in either case.
TEST(Script, AddressesAreDecimalOrHex) {
  std::vector<STEP> steps;
  SCRIPT_ERROR error;
  ASSERT_TRUE(ParseScript("actlu 010\nactlu 0x1F\nactlu 0XfE\n", steps, error)) << error.strMessage;
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].ucLu, 10);
  EXPECT_EQ(steps[1].ucLu, 0x1F);
  EXPECT_EQ(steps[2].ucLu, 0xFE);
}

// The options of one statement build one RU in the order they are written, so hex=1D60 text=HI
// ends in 1D 60 C8 C9.
TEST(Script, StepsOfADisplayApplication) {
  std::vector<STEP> steps;
  SCRIPT_ERROR error;
  ASSERT_TRUE(ParseScript("screen 2 bb hex=1D60 text=HI\nscreen 2 cmd=F1 wcc=02 eb\nawait 2 data ru=7D4040\n"
                          "await 2 any ru=01\n",
                          steps, error))
      << error.strMessage;
  ASSERT_EQ(steps.size(), 4u);
  // Erase/Write with its WCC unless told, then the orders and data, with change direction.
  EXPECT_EQ(steps[0].kind, STEP_KIND::SCREEN);
  // F5 and C3 are the command and WCC used when the script gives neither; the next step replaces
  // both with cmd=F1 and wcc=02 and has no data after them.
  EXPECT_EQ(steps[0].ru, Hex("F5 C3 1D 60 C8 C9"));
  EXPECT_EQ(steps[0].rh2, RH2_BEGIN_BRACKET | RH2_CHANGE_DIRECTION);
  EXPECT_EQ(steps[1].ru, Hex("F1 02"));
  EXPECT_EQ(steps[1].rh2, RH2_END_BRACKET | RH2_CHANGE_DIRECTION);
  // Giving ru= is what turns on the comparison of the received RU.
  EXPECT_TRUE(steps[2].bCheckRu);
  EXPECT_EQ(steps[2].ru, Hex("7D 40 40"));
  EXPECT_EQ(steps[3].ru, Hex("01"));
  // In turn: a WCC of more than one byte, an empty command, an ru= on a pacing wait, which takes
  // none, and digits that are not hex.
  for (const char* bad : {"screen 2 wcc=C3C3\n", "screen 2 cmd=\n", "await 2 pacing ru=01\n", "await 2 data ru=XY\n"}) {
    steps.clear();
    EXPECT_FALSE(ParseScript(bad, steps, error)) << bad;
  }
}

// Fifteen lines give fourteen steps, since the comment line yields none.
TEST(Script, StepsOfAPrintSession) {
  const char* text =
      "# a print job\n"
      "timeout 2500\n"
      "actpu\n"
      "actlu 0x02 type=2   # error recovery\n"
      "bind 2 lutype=3 rusize=87 plu=PRTAPPL\n"
      "sdt 2\n"
      "data 2 text=\"HI THERE\" hex=15 chain=first bb\n"
      "data 2 chain=last eb er pacing expect=-0835\n"
      "await 2 notify\n"
      "assign 0=5 1=0x10\n"
      "busy on\n"
      "session down\n"
      "unbind 2 type=15 expect=none\n"
      "dactlu 2 expect=-\n"
      "dactpu expect=+\n";
  std::vector<STEP> steps;
  SCRIPT_ERROR error;
  ASSERT_TRUE(ParseScript(text, steps, error)) << error.nLine << ": " << error.strMessage;
  ASSERT_EQ(steps.size(), 14u);
  EXPECT_EQ(steps[0].kind, STEP_KIND::TIMEOUT);
  EXPECT_EQ(steps[0].dwValue, 2500u);
  EXPECT_EQ(steps[1].kind, STEP_KIND::ACTPU);
  EXPECT_EQ(steps[1].nLine, 3);
  EXPECT_EQ(steps[2].ucLu, 2);
  EXPECT_EQ(steps[2].ucType, 2);
  EXPECT_EQ(steps[3].bind.ucLuType, 3);
  // rusize is read as hex without a prefix, so 87 is 0x87, while the type=15 of the unbind below
  // is decimal fifteen.
  EXPECT_EQ(steps[3].bind.ucMaxRuSecondary, 0x87);
  EXPECT_EQ(steps[3].bind.strPluName, "PRTAPPL");
  // The quotes keep the space, sent as 40, and the hex byte 15 follows the text in the same RU.
  EXPECT_EQ(steps[5].ru, Hex("C8 C9 40 E3 C8 C5 D9 C5 15"));
  // chain=first sets the begin flag alone and chain=last the end flag alone; a middle or whole
  // chain would show as a different value here.
  EXPECT_EQ(steps[5].rh0, RH0_BEGIN_CHAIN);
  EXPECT_EQ(steps[5].rh2, RH2_BEGIN_BRACKET);
  EXPECT_EQ(steps[6].rh0, RH0_END_CHAIN);
  EXPECT_EQ(steps[6].rh1, RH1_EXCEPTION | RH1_PACING);
  EXPECT_EQ(steps[6].rh2, RH2_END_BRACKET);
  EXPECT_EQ(steps[6].expect.kind, EXPECT_KIND::NEGATIVE);
  // Four sense digits fill the upper half of the 32-bit value, so 0835 becomes 0x08350000. The
  // digit count is kept beside it to tell a short code from a full one that ends in zeros.
  EXPECT_EQ(steps[6].expect.dwSense, 0x08350000u);
  EXPECT_EQ(steps[6].expect.nSenseDigits, 4u);
  EXPECT_EQ(steps[7].await, AWAIT_KIND::NOTIFY);
  ASSERT_EQ(steps[8].map.size(), 2u);
  EXPECT_EQ(steps[8].map[1], std::make_pair(uint8_t{1}, uint8_t{0x10}));
  // The on and off states share dwValue: busy on gives 1 and session down gives 0.
  EXPECT_EQ(steps[9].dwValue, 1u);
  EXPECT_EQ(steps[10].dwValue, 0u);
  EXPECT_EQ(steps[11].ucType, 15);
  EXPECT_EQ(steps[11].expect.kind, EXPECT_KIND::NONE);
  EXPECT_EQ(steps[12].expect.kind, EXPECT_KIND::NEGATIVE);
  // A bare minus expects a negative response with no sense code named, hence zero digits.
  EXPECT_EQ(steps[12].expect.nSenseDigits, 0u);
  EXPECT_EQ(steps[13].expect.kind, EXPECT_KIND::POSITIVE);
}

// Covers the dfc statement, whose request name selects both the code and the flow: shutd is
// expedited, lustat is not.
TEST(Script, DataFlowControlStepsAndSequenceNumbers) {
  std::vector<STEP> steps;
  SCRIPT_ERROR error;
  ASSERT_TRUE(ParseScript("dfc 2 lustat hex=00010000\n"
                          "dfc 2 shutd expect=+\n"
                          "dfc 2 bid chain=first er seq=0x10 expect=-400B\n"
                          "data 2 seq=65535 bb\n"
                          "await 2 pacing\n",
                          steps, error))
      << error.nLine << ": " << error.strMessage;
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[4].await, AWAIT_KIND::PACING);
  EXPECT_EQ(steps[0].kind, STEP_KIND::DFC);
  EXPECT_EQ(steps[0].ucCode, RU_LUSTAT);
  EXPECT_FALSE(steps[0].bExpedited);
  EXPECT_EQ(steps[0].ru, Hex("00 01 00 00"));
  // Without a chain option the request is a whole chain, with both begin and end set.
  EXPECT_EQ(steps[0].rh0, RH0_BEGIN_CHAIN | RH0_END_CHAIN);
  // bSeq records that the script gave a number, which wSeq alone could not show.
  EXPECT_FALSE(steps[0].bSeq);
  EXPECT_EQ(steps[1].ucCode, RU_SHUTD);
  EXPECT_TRUE(steps[1].bExpedited);
  EXPECT_EQ(steps[1].expect.kind, EXPECT_KIND::POSITIVE);
  EXPECT_EQ(steps[2].ucCode, RU_BID);
  EXPECT_EQ(steps[2].rh0, RH0_BEGIN_CHAIN);
  EXPECT_EQ(steps[2].rh1, RH1_EXCEPTION);
  EXPECT_TRUE(steps[2].bSeq);
  EXPECT_EQ(steps[2].wSeq, 0x10);
  EXPECT_EQ(steps[2].expect.dwSense, 0x400B0000u);
  // 65535 is the largest number the 16-bit field holds; the table below has 65536 refused.
  EXPECT_EQ(steps[3].wSeq, 0xFFFF);
  EXPECT_EQ(steps[3].rh2, RH2_BEGIN_BRACKET);
}

// One rejected script: its text, the line the error must name, counted from 1, and a fragment its
// message must contain.
struct BAD_LINE {
  const char* text;
  int line;
  const char* message;
};

class BadScripts : public ::testing::TestWithParam<BAD_LINE> {};

// The message is searched for the fragment, so its wording may grow around it, but the line number
// must match exactly.
TEST_P(BadScripts, NameTheLineAndTheFault) {
  std::vector<STEP> steps;
  SCRIPT_ERROR error;
  EXPECT_FALSE(ParseScript(GetParam().text, steps, error));
  EXPECT_EQ(error.nLine, GetParam().line);
  EXPECT_NE(error.strMessage.find(GetParam().message), std::string::npos) << error.strMessage;
}

INSTANTIATE_TEST_SUITE_P(Script, BadScripts,
                         ::testing::Values(BAD_LINE{"actpu\nfrobnicate 2\n", 2, "unknown step"},
                                           BAD_LINE{"actlu\n", 1, "needs an LU address"},
                                           BAD_LINE{"actlu 256\n", 1, "bad LU address"},
                                           BAD_LINE{"actlu -1\n", 1, "bad LU address"},
                                           BAD_LINE{"actlu 0x\n", 1, "bad LU address"},
                                           BAD_LINE{"actlu 0x-1\n", 1, "bad LU address"},
                                           BAD_LINE{"actlu 12a\n", 1, "bad LU address"},
                                           BAD_LINE{"data 2 text=\"open\n", 1, "unclosed quote"},
                                           BAD_LINE{"data 2 hex=ABC\n", 1, "unknown option"},
                                           BAD_LINE{"data 2 chain=sideways\n", 1, "unknown option"},
                                           BAD_LINE{"sdt 2 expect=-123456789\n", 1, "bad expect"},
                                           BAD_LINE{"sdt 2 expect=maybe\n", 1, "bad expect"},
                                           BAD_LINE{"idle\n", 1, "needs a number"},
                                           BAD_LINE{"session sideways\n", 1, "bad state"},
                                           BAD_LINE{"await 2 lunch\n", 1, "bad request kind"},
                                           BAD_LINE{"assign\n", 1, "assign needs"},
                                           BAD_LINE{"assign 254=1\n", 1, "unknown option"},
                                           BAD_LINE{"bind 2 plu=TOOLONGNAME\n", 1, "unknown option"},
                                           BAD_LINE{"idle 5 expect=+\n", 1, "unknown option"},
                                           BAD_LINE{"dfc 2\n", 1, "dfc needs a request"},
                                           BAD_LINE{"dfc 2 sdt\n", 1, "bad request"},
                                           BAD_LINE{"dfc 2 lustat text=HI\n", 1, "unknown option"},
                                           BAD_LINE{"dfc 2 bid pacing\n", 1, "unknown option"},
                                           BAD_LINE{"data 2 seq=65536\n", 1, "unknown option"}),
                         [](const auto& info) { return "Line" + std::to_string(info.index); });

}  // namespace

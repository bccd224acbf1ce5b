// The partner's script: what each line becomes, and the faults a hand-written script can have.
#include "script.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "appc/wire.h"

namespace {

using appc::STEP;
using appc::STEP_KIND;

// Takes ints so that hex constants and character literals can stand in one list without narrowing
// errors; each is cut to its low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

// A one-line script and the bytes its single send step must hold.
struct ITEMS_CASE {
  const char* line;
  std::vector<uint8_t> bytes;
};

class ItemsTest : public ::testing::TestWithParam<ITEMS_CASE> {};

TEST_P(ItemsTest, SendLineGivesTheseBytes) {
  std::vector<STEP> steps;
  std::string error;
  ASSERT_TRUE(appc::ParseScript(GetParam().line, steps, error)) << error;
  // An ASSERT, because the checks below index steps[0].
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].kind, STEP_KIND::Send);
  // The bytes are compared without the 2-byte length that goes before them in the record, so "send
  // 12A0 00" gives three bytes here and a bare "send" gives none.
  EXPECT_EQ(steps[0].bytes, GetParam().bytes);
}

// Blanks between items add nothing, and hex digits and the e prefix work in either case. Text in
// code page 37 turns "Ab 1" into C1 82 40 F1, where the plain form keeps the character codes. A
// repeat applies to the one item it is attached to: 40*3 00 is three bytes of 40 and a single 00.
// A # within quotes is text, while one outside them starts a comment.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemsTest,
    ::testing::Values(ITEMS_CASE{"send 12A0 00", Bytes({0x12, 0xA0, 0x00})},
                      ITEMS_CASE{"send 12a0ff", Bytes({0x12, 0xA0, 0xFF})},
                      ITEMS_CASE{"send \"Ab 1\"", Bytes({'A', 'b', ' ', '1'})},
                      ITEMS_CASE{"send e\"Ab 1\"", Bytes({0xC1, 0x82, 0x40, 0xF1})},
                      ITEMS_CASE{"send E\"I901\"", Bytes({0xC9, 0xF9, 0xF0, 0xF1})},
                      ITEMS_CASE{"send 40*3 00", Bytes({0x40, 0x40, 0x40, 0x00})},
                      ITEMS_CASE{"send \"a#b\" # a comment", Bytes({'a', '#', 'b'})},
                      ITEMS_CASE{"send \"q\\\"\"", Bytes({'q', '"'})},
                      ITEMS_CASE{"send e\"A\"*2", Bytes({0xC1, 0xC1})},
                      ITEMS_CASE{"send", Bytes({})}));

// The steps make no sensible conversation, since refuse comes after a send: the parser judges each
// line by itself and leaves the order to whoever plays the script.
TEST(Script, StepsOfAWholeScript) {
  const char* text =
      "# a display start-up\n"
      "\n"
      "expect record 12A0 ...\n"
      "expect turn\n"
      "send 12A0\n"
      "confirm-send\n"
      "expect confirmed\n"
      "expect deallocate abend\n"
      "refuse 9\n"
      "wait 20\n"
      "stall\n"
      "stall 300\n"
      "deallocate abend\n"
      "die\n";
  std::vector<STEP> steps;
  std::string error;
  ASSERT_TRUE(appc::ParseScript(text, steps, error)) << error;
  // Fourteen lines less the comment and the blank one leave twelve steps. The indexes below count
  // steps, not lines.
  ASSERT_EQ(steps.size(), 12u);
  EXPECT_EQ(steps[0].kind, STEP_KIND::Expect);
  EXPECT_EQ(steps[0].iLine, 3);
  EXPECT_EQ(steps[0].bFrame, appcwire::FRAME_RECORD);
  // The "..." sets the prefix flag and adds nothing to the bytes, which stay 12 A0.
  EXPECT_TRUE(steps[0].bPrefix);
  EXPECT_TRUE(steps[0].bCompareBytes);
  EXPECT_EQ(steps[0].bytes, Bytes({0x12, 0xA0}));
  EXPECT_EQ(steps[1].bFrame, appcwire::FRAME_TURN);
  // Only an expected record has bytes to compare; for a turn the frame type is all that matters.
  EXPECT_FALSE(steps[1].bCompareBytes);
  EXPECT_EQ(steps[3].kind, STEP_KIND::ConfirmSend);
  EXPECT_EQ(steps[4].bFrame, appcwire::FRAME_CONFIRMED);
  EXPECT_EQ(steps[5].bFrame, appcwire::FRAME_DEALLOCATE);
  EXPECT_EQ(steps[5].iFlags, appcwire::kDeallocAbend);
  EXPECT_EQ(steps[6].kind, STEP_KIND::Refuse);
  EXPECT_EQ(steps[6].lNumber, 9);
  EXPECT_EQ(steps[7].lNumber, 20);
  EXPECT_EQ(steps[8].kind, STEP_KIND::Stall);
  // -1 keeps a stall without a time apart from one with a time, such as the 300 of the next step.
  EXPECT_EQ(steps[8].lNumber, -1);
  EXPECT_EQ(steps[9].lNumber, 300);
  EXPECT_EQ(steps[10].kind, STEP_KIND::DeallocateAbend);
  EXPECT_EQ(steps[11].kind, STEP_KIND::Die);
}

// A file sent as records: each piece after the given header, the last one shorter; the
// file's name is found from the script's folder.
TEST(SendFileTest, FileGoesInPiecesAfterTheHeader) {
  // The process id keeps test processes running at the same time out of each other's folder.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("appc_script_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "data.bin", std::ios::binary) << std::string("\x01\x02\x03\x04\x05", 5);
  std::vector<STEP> steps;
  std::string error;
  ASSERT_TRUE(appc::ParseScript("turn\nsend-file data.bin 2 12A0 01\nturn\n", steps, error, folder.string())) << error;
  // Five bytes in pieces of two make three records (2 + 2 + 1), which with the turn before and
  // after them are five steps.
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[1].bytes, Bytes({0x12, 0xA0, 0x01, 0x01, 0x02}));
  EXPECT_EQ(steps[2].bytes, Bytes({0x12, 0xA0, 0x01, 0x03, 0x04}));
  EXPECT_EQ(steps[3].bytes, Bytes({0x12, 0xA0, 0x01, 0x05}));
  EXPECT_EQ(steps[3].kind, STEP_KIND::Send);
  // Every record cut from one send-file carries that statement's line, here 2, so the steps after
  // it do not shift in number.
  EXPECT_EQ(steps[3].iLine, 2);
  EXPECT_EQ(steps[4].kind, STEP_KIND::Turn);
  EXPECT_FALSE(appc::ParseScript("send-file none.bin 2\n", steps, error, folder.string()));
  // The message names the path as it was looked up, with the script's folder in front, and not
  // just the name in the script.
  EXPECT_EQ(error, "line 1: \"" + (folder / "none.bin").string() + "\" cannot be read");
  EXPECT_FALSE(appc::ParseScript("send-file data.bin 0\n", steps, error, folder.string()));
  EXPECT_EQ(error, "line 1: send-file needs a file and a piece size of 1 to 32767");
  // The limit is judged by the piece size asked for and not by the file: five bytes after a
  // two-byte header would fit easily, but 32767 + 2 does not.
  EXPECT_FALSE(appc::ParseScript("send-file data.bin 32767 12A0\n", steps, error, folder.string()));
  EXPECT_EQ(error, "line 1: the record would be longer than 32767 bytes");
  std::filesystem::remove_all(folder);
}

// A faulty script and the whole message expected for it, line number included.
struct FAULT_CASE {
  const char* text;
  const char* error;
};

class FaultTest : public ::testing::TestWithParam<FAULT_CASE> {};

TEST_P(FaultTest, IsRefusedWithItsLine) {
  std::vector<STEP> steps;
  std::string error;
  EXPECT_FALSE(appc::ParseScript(GetParam().text, steps, error));
  EXPECT_EQ(error, GetParam().error);
}

// The length cases sit just past the limit of 32767. "send" counts its 2-byte length, so 32766 + 2
// is too long although the repeat count itself is allowed; "send-raw" has no such prefix, so 32767
// bytes would pass and one more fails. "123" fails for its odd digit count and "12G0" for the G.
// The three bytes E2 82 AC are the euro sign in UTF-8, which code page 37 does not have.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(FAULT_CASE{"turn\nsend 123", "line 2: \"123\" is neither text nor an even number of hex digits"},
                      FAULT_CASE{"send 12G0", "line 1: \"12G0\" is neither text nor an even number of hex digits"},
                      FAULT_CASE{"send \"open", "line 1: unterminated text"},
                      FAULT_CASE{"send 00*0", "line 1: repeat count in \"00*0\" must be 1 to 32767"},
                      FAULT_CASE{"send 00*32766", "line 1: the record would be longer than 32767 bytes"},
                      FAULT_CASE{"send-raw 00*32767 00", "line 1: the record would be longer than 32767 bytes"},
                      FAULT_CASE{"send e\"\xE2\x82\xAC\"", "line 1: text \"\xE2\x82\xAC\" has a character code page 37 lacks"},
                      FAULT_CASE{"jump", "line 1: unknown step \"jump\""},
                      FAULT_CASE{"turn now", "line 1: turn takes nothing more"},
                      FAULT_CASE{"expect", "line 1: expect needs what to wait for"},
                      FAULT_CASE{"expect money", "line 1: cannot expect \"money\""},
                      FAULT_CASE{"expect turn 00", "line 1: unexpected \"00\""},
                      FAULT_CASE{"wait", "line 1: wait needs a number"},
                      FAULT_CASE{"refuse x", "line 1: refuse needs a number"},
                      FAULT_CASE{"deallocate soon", "line 1: deallocate takes \"normal\" or \"abend\""}));

}  // namespace

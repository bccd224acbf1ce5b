// The report step: a text file as one bracket of SCS RUs in chains.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "sna_codes.h"
#include "sna_report.h"

using namespace snahost;

namespace {

// Gives a test its own temporary folder, passed to ParseScript so that the relative name r.txt is
// found there.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/report-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_folder = tmpl;
  }
  // The file goes first because rmdir removes only an empty folder; for a test that wrote nothing,
  // unlink just fails.
  void TearDown() override {
    unlink((m_folder + "/r.txt").c_str());
    rmdir(m_folder.c_str());
  }
  // Binary mode keeps the bytes as given, so the RU lengths can be worked out from the text.
  void Write(const std::string& text) {
    FILE* f = fopen((m_folder + "/r.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  std::string m_folder;
};

// CR LF gives a single 0x15, the same as LF alone, and the form feed becomes 0x0C.
TEST_F(ReportTest, TextBecomesScs) {
  const std::vector<uint8_t> want = {0xC1, 0xC2, 0x15, 0x0C, 0x81, 0x15};
  EXPECT_EQ(TextToScs("AB\r\n\fa\n"), want);
}

// Ten bytes in RUs of 3 give lengths 3, 3, 3 and 1, and two RUs to a chain give two chains. One
// report line thus becomes four DATA steps.
TEST_F(ReportTest, ChainsAndTheBracket) {
  Write("ABCDEFGHIJ");  // 10 bytes: RUs of 3 in chains of 2
  std::vector<STEP> steps;
  SCRIPT_ERROR error;
  ASSERT_TRUE(ParseScript("report 2 file=r.txt ru=3 chain=2\n", steps, error, m_folder)) << error.strMessage;
  ASSERT_EQ(steps.size(), 4u);
  const uint8_t bc = RH0_BEGIN_CHAIN, ec = RH0_END_CHAIN, bb = RH2_BEGIN_BRACKET, eb = RH2_END_BRACKET;
  const uint8_t rh0[] = {bc, ec, bc, ec};
  const uint8_t rh2[] = {bb, 0, eb, 0};  // EB on the first RU of the last chain
  const size_t length[] = {3, 3, 3, 1};
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].kind, STEP_KIND::DATA);
    EXPECT_EQ(steps[i].ucLu, 2);
    EXPECT_EQ(steps[i].rh0, rh0[i]) << i;
    EXPECT_EQ(steps[i].rh2, rh2[i]) << i;
    EXPECT_EQ(steps[i].ru.size(), length[i]) << i;
  }
  // The whole job in one chain.
  steps.clear();
  // Without chain= the RUs of 4, 4 and 2 bytes form one chain. Its first RU is also the first of
  // the last chain, so it carries both bracket bits, and the middle one has no chain bits.
  ASSERT_TRUE(ParseScript("report 2 file=r.txt ru=4\n", steps, error, m_folder));
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].rh0, bc);
  EXPECT_EQ(steps[0].rh2, bb | eb);
  EXPECT_EQ(steps[1].rh0, 0);
  EXPECT_EQ(steps[2].rh0, ec);
}

// The file exists, so the lines naming r.txt must fail for their options alone.
TEST_F(ReportTest, BadLinesAreRefused) {
  Write("X");
  for (const char* line : {"report\n", "report 2\n", "report 2 file=missing.txt\n", "report 2 file=r.txt ru=0\n",
                           "report 2 file=r.txt ru=5000\n", "report 2 file=r.txt size=3\n"}) {
    std::vector<STEP> steps;
    SCRIPT_ERROR error;
    EXPECT_FALSE(ParseScript(line, steps, error, m_folder)) << line;
    EXPECT_EQ(error.nLine, 1) << line;
    EXPECT_FALSE(error.strMessage.empty()) << line;
  }
}

}  // namespace

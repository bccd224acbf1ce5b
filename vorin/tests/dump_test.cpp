// The Diagnostic export's dump: the date block, the configuration records padded with blanks,
// the link driver's levels and every session's state in slot order; a file that cannot be
// written is reported; and the export's answers for every kind and action.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "engine_fixture.h"
#include "engine_state.h"
#include "export_results.h"
#include "vorin_exports.h"

namespace {

using vorintest::RECORDING_SESSION;

// The text of ctime, newline included, is laid over the front of 32 zero bytes. As many characters
// are replaced as are put in, so the size stays 32 and a usual 25-character date is followed by
// seven zeros.
std::string Stamp(time_t t) {
  std::string s(32, '\0');
  const char* text = ctime(&t);
  s.replace(0, strlen(text), text);
  return s;
}

// Appends a label and its block.
void Block(std::string& out, const char* label, const std::vector<BYTE>& data) {
  out += label;
  out.append(data.begin(), data.end());
}

class DumpTest : public vorintest::EngineTest {
 protected:
  // Dumps into a new file: the result and the file's bytes; the date block is checked against
  // the time of the call and then stands as the expected text's.
  DWORD Dump(std::string* bytes) {
    // The counter gives each dump of a test its own file, so the bytes read back cannot be those
    // of an earlier dump.
    std::string path = Root() + "/dump" + std::to_string(++m_nDumps) + ".dmp";
    OFSTRUCT ofs = Created(path);
    time_t before = time(nullptr);
    DWORD r = ::Diagnostic(VR_DIAG_DUMP, VR_DIAG_START, &ofs);
    time_t after = time(nullptr);
    *bytes = plat::testing::ReadHostFile(path);
    // 46 is the 14 characters of "3270 DUMP FILE" plus the 32-byte date block. For a shorter file
    // the check is skipped and m_strStamp keeps its former value.
    if (bytes->size() >= 46) {
      std::string stamp = bytes->substr(14, 32);
      bool inTime = false;
      // The clock may tick during the call, so the stamp of each second from before to after is
      // accepted: with 100 and 101, either will do.
      for (time_t t = before; t <= after; ++t) inTime |= stamp == Stamp(t);
      EXPECT_TRUE(inTime) << stamp;
      m_strStamp = stamp;
    }
    return r;
  }
  // The header and the configuration records, as the engine holds them.
  std::string ExpectedHead() {
    // The date comes from the last Dump, so this must be called after it; before any Dump the date
    // block would be missing from the text.
    std::string out = "3270 DUMP FILE" + m_strStamp;
    auto record = [&](const char* label, const BYTE* p, WORD n) {
      if (n == 0) return;
      Block(out, label, std::vector<BYTE>(p, p + n));
      // At least one blank is added and at most 16: a length of 24 gives 16 - 8 = 8, while 32,
      // already a multiple of 16, gives a full 16 and not 0.
      out.append(16 - n % 16, ' ');
    };
    record("**LINK LINK CONFIGURATION RECORD", TheEngine().pLinkCopy, TheEngine().wLinkCopyLen);
    record("**LINK SESS CONFIGURATION RECORD", TheEngine().pSessCopy, TheEngine().wSessCopyLen);
    return out;
  }

  int m_nDumps = 0;
  std::string m_strStamp;
};

TEST_F(DumpTest, EveryKindAndActionAnswersWithoutAWriterOrANode) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  struct Case {
    DWORD kind, action, result;
  };
  // The bare numbers stand for actions and kinds without a constant here. An odd action is
  // answered with VR_OK for the two traces but fails for the dump, and an odd kind fails whatever
  // the action.
  const Case cases[] = {
      {VR_DIAG_LINK_TRACE, VR_DIAG_QUERY, VR_DIAG_NOT_STARTED}, {VR_DIAG_LINK_TRACE, VR_DIAG_STOP, VR_OK},
      {VR_DIAG_LINK_TRACE, 7, VR_OK},                           {VR_DIAG_HLLAPI_TRACE, VR_DIAG_QUERY, VR_DIAG_NOT_STARTED},
      {VR_DIAG_HLLAPI_TRACE, VR_DIAG_STOP, VR_OK},              {VR_DIAG_HLLAPI_TRACE, 9, VR_OK},
      {VR_DIAG_DUMP, VR_DIAG_STOP, VR_OK},                      {VR_DIAG_DUMP, VR_DIAG_QUERY, VR_DIAG_NOT_STARTED},
      {VR_DIAG_DUMP, 5, VR_DIAG_FAILED},                        {3, VR_DIAG_START, VR_DIAG_FAILED},
      {3, VR_DIAG_QUERY, VR_DIAG_FAILED},                       {0xFFFFFFFF, VR_DIAG_STOP, VR_DIAG_FAILED},
  };
  const std::string path = Root() + "/untouched.dmp";
  for (const Case& c : cases) {
    OFSTRUCT ofs = Created(path);
    EXPECT_EQ(::Diagnostic(c.kind, c.action, &ofs), c.result) << c.kind << "/" << c.action;
    // No case starts a dump or trace that is accepted, so the file handed in must still be empty
    // after each call.
    EXPECT_EQ(std::filesystem::file_size(path), 0u) << c.kind << "/" << c.action;
  }
}

struct RecordCase {
  const char* name;
  const char* mode;
  const char* linkLength;
  size_t linkBlanks, sessBlanks;  // 0: no such record
};

class DumpRecordsTest : public DumpTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(DumpRecordsTest, WithoutANodeTheDumpHoldsTheDateAndTheRecords) {
  const RecordCase& c = GetParam();
  // The environment has to be set before StartEngine, because the configuration library reads it
  // while the engine is being configured. An empty string leaves the variable untouched.
  if (*c.mode) setenv("FAKE_CONFIG", c.mode, 1);
  if (*c.linkLength) setenv("FAKE_LINK_LEN", c.linkLength, 1);
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  std::string bytes;
  ASSERT_EQ(Dump(&bytes), VR_OK);
  EXPECT_EQ(bytes, ExpectedHead());
  // The blanks after each record, counted from the file itself.
  const WORD link = TheEngine().wLinkCopyLen, sess = TheEngine().wSessCopyLen;
  // ExpectedHead works out its padding by formula, so the blanks are checked again here against
  // literal counts. The first record's data starts at 46 + 32, after the header and a 32-character
  // label; with 24 bytes of data the blanks begin at 102.
  EXPECT_EQ(bytes.substr(46 + 32 + link, c.linkBlanks), std::string(c.linkBlanks, ' '));
  size_t sessAt = 46 + 32 + link + c.linkBlanks;
  if (c.sessBlanks) {
    EXPECT_EQ(bytes.substr(sessAt, 32), "**LINK SESS CONFIGURATION RECORD");
    // Without a count substr runs to the end of the file, so this also proves that nothing follows
    // the last blanks.
    EXPECT_EQ(bytes.substr(sessAt + 32 + sess), std::string(c.sessBlanks, ' '));
  } else {
    EXPECT_EQ(bytes.size(), sessAt);
  }
}

// The session record is 2540 bytes, which leaves 12 over a multiple of 16 and so takes 4 blanks.
// In demo mode the link record is 56 bytes, taking 8, and the session length is 0, so its label
// must be missing too.
INSTANTIATE_TEST_SUITE_P(Records, DumpRecordsTest,
                         ::testing::Values(RecordCase{"normal24", "", "", 8, 4}, RecordCase{"link32", "link", "32", 16, 4},
                                           RecordCase{"link1", "link", "1", 15, 4}, RecordCase{"demo", "demo", "", 8, 0}),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

struct LevelCase {
  WORD reported;
  int dumped;
};

class DumpLevelsTest : public DumpTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(DumpLevelsTest, WithSessionsOpenTheDriversLevelsThenEachSessionInSlotOrder) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  // The sessions are opened as 4, 1, 2 but expected as 1, 2, 4, so a dump in order of opening
  // would fail.
  ASSERT_EQ(::OpenSession(4, 0x14, 0), VR_OK);
  ASSERT_EQ(::OpenSession(1, 0x11, 0), VR_OK);
  ASSERT_EQ(::OpenSession(2, 0x12, 0), VR_OK);
  Session(4)->dumpBytes = {0x44, 0x04};
  Session(1)->dumpBytes = {0x11};
  // LU 2 shows nothing, as a printer session does.
  m_fake->wDumpLevels = GetParam().reported;
  // Each block has its own size and fill byte, so a swapped level or a mixed-up data block and
  // buffer shows in the comparison.
  for (int i = 0; i < 3; ++i) {
    m_fake->dumpData[i].assign(20 + i, static_cast<BYTE>(0xD0 + i));
    m_fake->dumpBuffer[i].assign(300 * (i + 1), static_cast<BYTE>(0xB0 + i));
  }
  m_fake->dumpBuffer[1].clear();  // a level without a buffer
  std::string bytes;
  ASSERT_EQ(Dump(&bytes), VR_OK);
  EXPECT_EQ(m_fake->nDumps, 1);
  std::string expected = ExpectedHead();
  static const char* const kLabels[3][2] = {{"***LINK DRV DATA", "***LINK DRV BUFF"},
                                            {"**LINK DRV GCDAT", "**LINK DRV GCBUF"},
                                            {"**LINK DRV TLDAT", "**LINK DRV TLBUF"}};
  for (int i = 0; i < GetParam().dumped; ++i) {
    Block(expected, kLabels[i][0], m_fake->dumpData[i]);
    Block(expected, kLabels[i][1], m_fake->dumpBuffer[i]);
  }
  // Session 2 has no bytes, yet its label is still expected between those of 1 and 4.
  Block(expected, RECORDING_SESSION::kDumpLabel, {0x11});
  Block(expected, RECORDING_SESSION::kDumpLabel, {});
  Block(expected, RECORDING_SESSION::kDumpLabel, {0x44, 0x04});
  EXPECT_EQ(bytes, expected);
}

// Reports of 0 and 9 are expected to dump one and three levels: the count is held within 1 to 3,
// the number of levels that have labels.
INSTANTIATE_TEST_SUITE_P(Levels, DumpLevelsTest,
                         ::testing::Values(LevelCase{1, 1}, LevelCase{2, 2}, LevelCase{3, 3}, LevelCase{0, 1},
                                           LevelCase{9, 3}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                           return "reports" + std::to_string(info.param.reported);
                         });

TEST_F(DumpTest, ADumpThatCannotBeWrittenIsReportedAndTheNextOneIsWhole) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  ASSERT_EQ(::OpenSession(1, 0x11, 0), VR_OK);
  OFSTRUCT missing = Unopenable();
  EXPECT_EQ(::Diagnostic(VR_DIAG_DUMP, VR_DIAG_START, &missing), VR_DIAG_FAILED);
  EXPECT_FALSE(std::filesystem::exists(Root() + "/no"));
  EXPECT_EQ(::Diagnostic(VR_DIAG_DUMP, VR_DIAG_START, nullptr), VR_DIAG_FAILED);
  EXPECT_EQ(m_fake->nDumps, 2);  // the driver's dump entry ran regardless, and wrote nowhere

  // A device that takes no data: the first write fails, and the dump says so.
  OFSTRUCT full{};
  strcpy(full.szPathName, "Z:\\dev\\full");
  // The check is left out on a host that lacks this device.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(::Diagnostic(VR_DIAG_DUMP, VR_DIAG_START, &full), VR_DIAG_FAILED);
  }

  EXPECT_EQ(::Diagnostic(VR_DIAG_DUMP, VR_DIAG_QUERY, nullptr), VR_DIAG_NOT_STARTED);
  std::string bytes;
  ASSERT_EQ(Dump(&bytes), VR_OK);
  std::string expected = ExpectedHead();
  // The driver double starts with one level and empty blocks, and this session was given no bytes,
  // so only the labels follow the records.
  Block(expected, "***LINK DRV DATA", {});
  Block(expected, "***LINK DRV BUFF", {});
  Block(expected, RECORDING_SESSION::kDumpLabel, {});
  EXPECT_EQ(bytes, expected);
}

}  // namespace

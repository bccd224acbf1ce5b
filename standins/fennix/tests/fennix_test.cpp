// The trace writer through its three entries, as the engine calls them: every frame becomes
// one packet with its direction, the file never grows past its limit, and a trace without a
// file to write takes frames without harm.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fresh_machine.h"
#include "plat/win32.h"
#include "trace_reader.h"
#include "trace_writer.h"

namespace {

// These types must match the parameters and calling convention of the library's entries, because
// GetProcAddress returns an untyped pointer.
typedef void(WINAPI* OPEN_FN)(OFSTRUCT*, const char*, const char*);
typedef void(WINAPI* WRITE_FN)(BYTE, const BYTE*, const char*, DWORD);
typedef void(WINAPI* CLOSE_FN)();

// Loads fennix.dll as a library and reaches it only through its ordinals. What a test wrote is
// read back from m_path with Read, after m_close.
class FennixTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    m_h = LoadLibraryA(plat::ToWinPath(plat::testing::BinDir() + "/fennix.dll").c_str());
    ASSERT_NE(m_h, nullptr);
    m_open = plat::ProcAs<OPEN_FN>(GetProcAddress(m_h, MAKEINTRESOURCE(102)));
    m_write = plat::ProcAs<WRITE_FN>(GetProcAddress(m_h, MAKEINTRESOURCE(103)));
    m_close = plat::ProcAs<CLOSE_FN>(GetProcAddress(m_h, MAKEINTRESOURCE(104)));
    ASSERT_TRUE(m_open && m_write && m_close);
    m_path = Root() + "/trace.pcapng";
  }
  void TearDown() override {
    // Closes a trace that a failed assertion may have left open. This has to come before
    // FreeLibrary, after which the pointer is no longer valid.
    if (m_close) m_close();
    if (m_h) FreeLibrary(m_h);
    FreshMachine::TearDown();
  }
  // The file record a front end gets when it creates the trace file.
  OFSTRUCT Created(const std::string& hostPath) {
    OFSTRUCT ofs{};
    HFILE h = OpenFile(plat::ToWinPath(hostPath).c_str(), &ofs, OF_CREATE | OF_WRITE);
    EXPECT_NE(h, HFILE_ERROR);
    // Only the record with the path is wanted, so the handle is closed at once.
    if (h != HFILE_ERROR) _lclose(h);
    return ofs;
  }
  // The engine's I/O buffer holding one frame.
  static std::vector<BYTE> Io(const std::vector<BYTE>& frame) {
    // Everything but the length and the frame is 0xEE, including 11 bytes after the frame, so a
    // wrong offset or length shows up when frames are compared.
    std::vector<BYTE> io(fennix::IO_FRAME_OFFSET + frame.size() + 11, 0xEE);
    // The field counts two bytes more than the frame and is stored low byte first: a frame of 2057
    // bytes gives 2059, stored as 0x0B 0x08.
    WORD field = static_cast<WORD>(frame.size() + 2);
    io[fennix::IO_LENGTH_OFFSET] = static_cast<BYTE>(field);
    io[fennix::IO_LENGTH_OFFSET + 1] = static_cast<BYTE>(field >> 8);
    std::copy(frame.begin(), frame.end(), io.begin() + fennix::IO_FRAME_OFFSET);
    return io;
  }
  fennixtest::TRACE Read() {
    std::string bytes = plat::testing::ReadHostFile(m_path);
    fennixtest::TRACE trace;
    std::string error;
    EXPECT_TRUE(fennixtest::ReadTrace(std::vector<uint8_t>(bytes.begin(), bytes.end()), trace, error)) << error;
    return trace;
  }

  HMODULE m_h = nullptr;
  OPEN_FN m_open = nullptr;
  WRITE_FN m_write = nullptr;
  CLOSE_FN m_close = nullptr;
  std::string m_path;
};

TEST_F(FennixTest, EveryFrameIsOnePacketWithItsDirection) {
  OFSTRUCT ofs = Created(m_path);
  m_open(&ofs, "XxXxXxXx.20X.00Print Server", "YyYyYyYyYyYy");
  struct Case {
    BYTE direction;
    std::vector<BYTE> frame;
    uint32_t flags;
  };
  const std::vector<Case> cases = {
      {0xFF, {0x2D, 0x00, 0x00, 0x00, 0x00, 0x01, 0x6B, 0x80, 0x00, 0x11, 0x01, 0x05}, 1},
      {0xFE, {0x2D, 0x00, 0x00, 0x00, 0x00, 0x01, 0xEB, 0x80, 0x00, 0x11, 0x01}, 2},
      {0xFE, std::vector<BYTE>(2057, 0x40), 2},
      {0xFF, {0x1C, 0x00, 0x02, 0x01}, 1},  // shorter than its headers: traced as it came
      {0x00, {0x2C, 0x00, 0x02, 0x01, 0x00, 0x07}, 0},
  };
  // The buffer from Io is a temporary that lives until the call returns, so the pointer must not
  // be kept beyond it.
  for (const Case& c : cases) m_write(c.direction, Io(c.frame).data(), "link release name", 0);
  m_close();
  fennixtest::TRACE trace = Read();
  EXPECT_EQ(trace.strApplication, "XxXxXxXx.20X.00Print Server");
  EXPECT_EQ(trace.strComment, "YyYyYyYyYyYy");
  EXPECT_EQ(trace.strInterface, "link release name");
  ASSERT_EQ(trace.packets.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(trace.packets[i].dwFlags, cases[i].flags) << i;
    EXPECT_EQ(trace.packets[i].frame, cases[i].frame) << i;
  }
  // Statistics are expected only when frames were left out.
  EXPECT_FALSE(trace.bStatistics);
}

TEST_F(FennixTest, TheFileStopsAtItsLimitAndCountsTheFramesLeftOut) {
  OFSTRUCT ofs = Created(m_path);
  m_open(&ofs, "release", "ident");
  const std::vector<BYTE> io = Io(std::vector<BYTE>(2000, 0x2D));
  // The 32 are 12 bytes of block framing and 20 of fixed packet fields. Padding is not counted:
  // 2017 bytes of data take 2020, so a real block has 2064 bytes against the 2061 reckoned here.
  const size_t perFrame = 2000 + 17 + 32 + 12;  // packet, token ring and LLC, block, flags
  // As each block takes at least perFrame bytes, this many frames pass the limit by about 200.
  const size_t total = fennix::TRACE_LIMIT / perFrame + 200;
  for (size_t i = 0; i < total; ++i) m_write(i % 2 ? 0xFE : 0xFF, io.data(), "link", 0);
  EXPECT_LE(std::filesystem::file_size(m_path), fennix::TRACE_LIMIT);  // before the close, too
  m_close();
  EXPECT_LE(std::filesystem::file_size(m_path), fennix::TRACE_LIMIT);
  // The lower bound makes sure the writer uses nearly all the room instead of stopping early.
  EXPECT_GT(std::filesystem::file_size(m_path), fennix::TRACE_LIMIT - 2 * perFrame);
  fennixtest::TRACE trace = Read();
  ASSERT_TRUE(trace.bStatistics);
  EXPECT_GT(trace.qwDropped, 0u);
  // Each frame is either in the file or in the count; none is lost silently.
  EXPECT_EQ(trace.packets.size() + trace.qwDropped, total);
  EXPECT_NE(trace.strStatsComment.find(std::to_string(trace.qwDropped) + " frames not written"), std::string::npos)
      << trace.strStatsComment;
}

TEST_F(FennixTest, ANewTraceEmptiesTheFileAndOneWithoutAFileWritesNothing) {
  OFSTRUCT ofs = Created(m_path);
  m_open(&ofs, "first", "one");
  for (int i = 0; i < 50; ++i) m_write(0xFF, Io(std::vector<BYTE>(500, 0x11)).data(), "link", 0);
  m_close();
  ofs = Created(m_path);
  // Created has just emptied the file, so old content is put back here. Unless m_open clears it,
  // the reader would run into the leftover bytes and fail.
  plat::testing::WriteHostFile(m_path, std::string(100000, 'z'));  // a file left from before
  m_open(&ofs, "second", "two");
  m_write(0xFE, Io({0x2D, 0, 0, 1, 0, 9, 0x6B, 0x80, 0, 0x12}).data(), "link", 0);
  m_close();
  fennixtest::TRACE trace = Read();
  EXPECT_EQ(trace.strApplication, "second");
  EXPECT_EQ(trace.packets.size(), 1u);

  // No record, then a record naming a folder that does not exist: frames go nowhere.
  m_open(nullptr, "r", "i");
  m_write(0xFF, Io({0x2D, 0, 0, 0, 0, 1}).data(), "link", 0);
  // With no trace open, even a null buffer has to be tolerated.
  m_write(0xFF, nullptr, "link", 0);
  m_close();
  OFSTRUCT missing{};
  std::string win = plat::ToWinPath(Root() + "/no/such/folder/trace.pcapng");
  // Strictly less, so that the terminating zero of strcpy fits as well.
  ASSERT_LT(win.size(), sizeof missing.szPathName);
  strcpy(missing.szPathName, win.c_str());
  // Opening has to fail quietly, without creating the missing folders.
  m_open(&missing, "r", "i");
  m_write(0xFF, Io({0x2D, 0, 0, 0, 0, 1}).data(), "link", 0);
  m_close();
  EXPECT_FALSE(std::filesystem::exists(Root() + "/no/such/folder"));
  EXPECT_EQ(Read().packets.size(), 1u);  // the earlier trace is left alone
}

}  // namespace

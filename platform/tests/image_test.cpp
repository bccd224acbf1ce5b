/*
 * Checks that plat::ImageEnd finds where a 32-bit little-endian ELF program stops inside a file
 * that may go on past it. The linked platform_tests binary is the sample: its own end is measured
 * first, then altered copies must give the same end or be refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "fresh_machine.h"
#include "plat/files.h"
#include "plat/handles.h"
#include "plat/image.h"
#include "plat/paths.h"

namespace {

class ImageTest : public plat::testing::FreshMachine {
 protected:
  // ImageEnd of a file with the given bytes; false when it finds no image.
  bool EndOf(const std::string& bytes, DWORD* end) {
    std::string host = Root() + "/image.bin";
    plat::testing::WriteHostFile(host, bytes);
    HANDLE h = CreateFileA(plat::ToWinPath(host).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    bool found = plat::ImageEnd(h, GetFileSize(h, nullptr), end);
    CloseHandle(h);
    return found;
  }
};

TEST_F(ImageTest, TheEndOfAProgramStaysWhereItWasWhateverFollowsIt) {
  std::string program = plat::testing::ReadHostFile(plat::testing::BinDir() + "/platform_tests");
  ASSERT_GT(program.size(), 52u);
  DWORD end = 0;
  ASSERT_TRUE(EndOf(program, &end));
  // The section header table comes last in a linked program: the image is the whole file.
  EXPECT_EQ(end, program.size());

  // Each case keeps, cuts or edits the real bytes: 52 is the size of an ELF32 header, byte 4 holds
  // the class and byte 5 the byte order, where 2 means 64-bit and big-endian.
  struct Case {
    const char* name;
    std::string bytes;
    bool found;
  } cases[] = {
      {"data appended", program + std::string(48, '\xFD') + "[header]", true},
      {"one byte short", program.substr(0, program.size() - 1), false},
      {"only the header", program.substr(0, 52), false},
      {"shorter than a header", program.substr(0, 51), false},
      {"64-bit", program.substr(0, 4) + '\x02' + program.substr(5), false},
      {"big-endian", program.substr(0, 5) + '\x02' + program.substr(6), false},
      {"no image", std::string(4096, 'x'), false},
      {"empty", std::string(), false},
  };
  for (const Case& c : cases) {
    // A fresh marker for each case keeps an end stored by an earlier one from passing.
    DWORD got = 0xEEEE;
    EXPECT_EQ(EndOf(c.bytes, &got), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(got, end) << c.name;
    }
  }
}

}  // namespace

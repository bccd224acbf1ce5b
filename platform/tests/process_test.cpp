/*
 * Plants small shell scripts under .exe names on the test machine's C: drive, starts them with
 * plat::RunProgram, and reads version data out of plain host files. A script reports back through
 * its exit code or through a file it writes, so a test sees what the started program really
 * received. Host paths from HostPathOnC are used to plant and inspect files, while the calls under
 * test get the "C:\\" form of the same places.
 */
#include "plat/process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fresh_machine.h"
#include "plat/paths.h"
#include "plat/version.h"
#include "plat/winerror.h"

namespace {

using plat::testing::FreshMachine;

class ProcessTest : public FreshMachine {};

TEST_F(ProcessTest, ArgumentsReachTheProgramUnsplitAndUnexpanded) {
  // A shell script that writes its arguments one a line; the path holds a space and a ';'.
  std::string script = HostPathOnC("dir with space;x/echo args.exe");
  std::string out = HostPathOnC("out.txt");
  // The quoted "$@" keeps each argument whole, so "a b" comes out as one line; had it been split
  // on the way, it would fill two.
  plat::testing::WriteHostFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out +
                                           "\"\nexit 7\n");
  DWORD code = 0;
  ASSERT_TRUE(plat::RunProgram({"C:\\dir with space;x\\echo args.exe", "a b", "$(touch pwned)", "c;d"}, true, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(plat::testing::ReadHostFile(out), "a b\n$(touch pwned)\nc;d\n");
  EXPECT_FALSE(std::filesystem::exists(HostPathOnC("pwned")));
}

TEST_F(ProcessTest, MissingProgramAndBareNameSearch) {
  EXPECT_FALSE(plat::RunProgram({"C:\\nothing.exe"}, true, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Fails while no rundll.exe exists; the same call succeeds once the file is planted in WINDOWS,
  // so a bare name must be searched for there.
  EXPECT_FALSE(plat::RunProgram({"rundll.exe", "x"}, true, nullptr));
  plat::testing::WriteHostFile(HostPathOnC("WINDOWS/rundll.exe"), "#!/bin/sh\nexit 3\n");
  DWORD code = 0;
  ASSERT_TRUE(plat::RunProgram({"rundll.exe", "x"}, true, &code));
  EXPECT_EQ(code, 3u);
}

TEST_F(ProcessTest, DetachedProgramIsNotWaitedFor) {
  std::string flag = HostPathOnC("done.txt");
  // The script sleeps a second before it writes the flag, so a call that waited would return with
  // the flag already there.
  plat::testing::WriteHostFile(HostPathOnC("slow.exe"), "#!/bin/sh\nsleep 1\necho done > \"" + flag + "\"\n");
  ASSERT_TRUE(plat::RunProgram({"C:\\slow.exe"}, false, nullptr));
  EXPECT_FALSE(std::filesystem::exists(flag));
  // It still runs to its end on its own.
  for (int i = 0; i < 200 && !std::filesystem::exists(flag); ++i) usleep(50000);
  // The loop above polls at most 200 times 50 ms, ten seconds, for a script that needs about one.
  EXPECT_TRUE(std::filesystem::exists(flag));
}

TEST_F(ProcessTest, FileVersionFoundInsideAFile) {
  std::string block = plat::MakeVersionInfo(0x00020003, 0x00040005);
  // The block starts at the odd offset 1001 and has bytes after it, so the search may assume no
  // alignment and the reported size must exclude the tail.
  plat::testing::WriteHostFile(HostPathOnC("v.dll"), std::string(1001, 'x') + block + "tail");
  plat::testing::WriteHostFile(HostPathOnC("plain.dat"), "VS_VERSION_INFO but not in UTF-16");
  // Starts at 1 so that the later check for 0 shows the call wrote it.
  DWORD handle = 1;
  DWORD size = GetFileVersionInfoSizeA("C:\\v.dll", &handle);
  ASSERT_EQ(size, block.size());
  EXPECT_EQ(handle, 0u);
  std::string data(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA("C:\\v.dll", 0, size, data.data()));
  void* p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\", &p, &len));
  ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  auto* ffi = static_cast<VS_FIXEDFILEINFO*>(p);
  EXPECT_EQ(ffi->dwFileVersionMS, 0x00020003u);
  EXPECT_EQ(ffi->dwFileVersionLS, 0x00040005u);
  EXPECT_EQ(GetFileVersionInfoSizeA("C:\\plain.dat", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(GetFileVersionInfoSizeA("C:\\absent.dll", nullptr), 0u);
}

}  // namespace

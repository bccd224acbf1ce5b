/*
 * Checks that a simulated restart works through the [rename] section of WININIT.INI once, using
 * files on the test machine's C drive.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fresh_machine.h"
#include "plat/win32.h"

namespace {

class RestartTest : public plat::testing::FreshMachine {};

TEST_F(RestartTest, ARestartCarriesOutTheScheduledRenamesInOrder) {
  using plat::testing::ReadHostFile;
  using plat::testing::WriteHostFile;
  WriteHostFile(HostPathOnC("KB/data.kb"), "old");
  WriteHostFile(HostPathOnC("KB/data.new"), "new");
  WriteHostFile(HostPathOnC("KB/gone.tmp"), "x");
  WriteHostFile(HostPathOnC("KB/a.txt"), "first");
  // Each line reads target=source. The first replaces an existing file, NUL as the target deletes
  // the source, and the last names a missing source, which must neither create a file nor stop the
  // restart.
  WriteHostFile(HostPathOnC("WINDOWS/WININIT.INI"),
                "[rename]\r\n"
                "C:\\KB\\data.kb=C:\\KB\\data.new\r\n"
                "NUL=C:\\KB\\gone.tmp\r\n"
                "C:\\KB\\b.txt=C:\\KB\\a.txt\r\n"
                "C:\\KB\\never.txt=C:\\KB\\missing.txt\r\n");
  std::string before = plat::BootId();
  plat::SimulateRestart();
  // The boot id must change with a restart.
  EXPECT_NE(plat::BootId(), before);
  EXPECT_EQ(ReadHostFile(HostPathOnC("KB/data.kb")), "new");
  EXPECT_FALSE(std::filesystem::exists(HostPathOnC("KB/data.new")));
  EXPECT_FALSE(std::filesystem::exists(HostPathOnC("KB/gone.tmp")));
  EXPECT_EQ(ReadHostFile(HostPathOnC("KB/b.txt")), "first");
  EXPECT_FALSE(std::filesystem::exists(HostPathOnC("KB/never.txt")));
  // The list is moved to wininit.bak once done, so the next restart finds no entries to repeat.
  EXPECT_FALSE(std::filesystem::exists(HostPathOnC("WINDOWS/WININIT.INI")));
  EXPECT_TRUE(std::filesystem::exists(HostPathOnC("WINDOWS/wininit.bak")));
  // The next restart has nothing left to do.
  plat::SimulateRestart();
  EXPECT_EQ(ReadHostFile(HostPathOnC("KB/data.kb")), "new");
}

}  // namespace

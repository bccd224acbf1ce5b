/*
 * Sets PLATFORM_WINVER to several names, one of them in upper case, or clears it, and checks the
 * version number GetVersion packs for each.
 */
#include "plat/sysversion.h"

#include <stdlib.h>

#include "fresh_machine.h"

namespace {

class Version : public plat::testing::FreshMachine {
 protected:
  void TearDown() override {
    // The environment belongs to the whole process, so a value left behind would change what later
    // tests see.
    unsetenv("PLATFORM_WINVER");
    FreshMachine::TearDown();
  }
};

TEST_F(Version, WordOfEachSystem) {
  struct {
    const char* setting;  // null: unset
    int major, minor;
    bool topBit;
    WORD build;  // NT only: the high word
  } cases[] = {
      {nullptr, 4, 0, true, 0}, {"win95", 4, 0, true, 0}, {"nt", 4, 0, false, 1381}, {"WIN32S", 3, 10, true, 0}};
  for (const auto& c : cases) {
    if (c.setting)
      setenv("PLATFORM_WINVER", c.setting, 1);
    else
      unsetenv("PLATFORM_WINVER");
    DWORD version = GetVersion();
    EXPECT_EQ(LOBYTE(LOWORD(version)), c.major) << (c.setting ? c.setting : "unset");
    EXPECT_EQ(HIBYTE(LOWORD(version)), c.minor) << (c.setting ? c.setting : "unset");
    EXPECT_EQ((version & 0x80000000u) != 0, c.topBit) << (c.setting ? c.setting : "unset");
    // The build is compared only where the top bit is clear, since that bit is itself part of the
    // high word.
    if (!c.topBit) {
      EXPECT_EQ(HIWORD(version), c.build) << (c.setting ? c.setting : "unset");
    }
  }
}

}  // namespace

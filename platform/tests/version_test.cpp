#include "plat/version.h"

#include "fresh_machine.h"

namespace {

class Version : public plat::testing::FreshMachine {};

TEST_F(Version, IsWindows95) {
  DWORD version = GetVersion();
  EXPECT_EQ(LOBYTE(LOWORD(version)), 4);  // major
  EXPECT_EQ(HIBYTE(LOWORD(version)), 0);  // minor
  EXPECT_NE(version & 0x80000000u, 0u);   // the Windows 95 family, not NT
}

}  // namespace

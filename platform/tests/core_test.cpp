/*
 * Checks the last error, the handle table, the computer name and the boot id, on a fresh root
 * folder for each case. A changed computer name setting is followed by a reset of the platform
 * before the name is asked for again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "fresh_machine.h"
#include "plat/testing.h"
#include "plat/win32.h"

namespace {

class CoreTest : public plat::testing::FreshMachine {};

TEST_F(CoreTest, LastErrorIsPerThread) {
  SetLastError(ERROR_MORE_DATA);
  DWORD other = 0;
  std::thread t([&] {
    SetLastError(ERROR_ACCESS_DENIED);
    other = GetLastError();
  });
  t.join();
  EXPECT_EQ(other, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
}

// Counts destructions in the test's own variable, which shows when the last reference has gone.
struct Probe : plat::KernelObject {
  explicit Probe(int* counter) : m_pCounter(counter) {}
  ~Probe() override { ++*m_pCounter; }
  plat::ObjectKind Kind() const override { return plat::ObjectKind::Other; }
  int* m_pCounter;
};

TEST_F(CoreTest, HandleTableHoldsAReferenceUntilClosed) {
  int destroyed = 0;
  HANDLE h = plat::NewHandle(std::make_shared<Probe>(&destroyed));
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_NE(dup, h);
  EXPECT_TRUE(CloseHandle(h));
  // The duplicate holds a reference of its own, so closing the first handle destroys nothing.
  EXPECT_EQ(destroyed, 0);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A lookup under the wrong kind yields null even though the handle is open.
  EXPECT_EQ(plat::LookupAs<Probe>(dup, plat::ObjectKind::File), nullptr);
  EXPECT_NE(plat::LookupAs<Probe>(dup, plat::ObjectKind::Other), nullptr);
  EXPECT_TRUE(CloseHandle(dup));
  EXPECT_EQ(destroyed, 1);
}

TEST_F(CoreTest, ComputerNameComesFromTheSettingInUpperCase) {
  char name[32];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_STREQ(name, "PLATFORMPC");
  EXPECT_EQ(size, strlen(name));

  setenv("PLATFORM_COMPUTERNAME", "printhost", 1);
  plat::ResetMachineForTests();
  // Four bytes cannot hold PRINTHOST. The failed call reports 10, nine letters plus the
  // terminator, while a successful one reports the length without it.
  size = 4;
  EXPECT_FALSE(GetComputerNameA(name, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, 10u);
  size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_STREQ(name, "PRINTHOST");
}

TEST_F(CoreTest, SimulatedRestartStartsANewBoot) {
  std::string before = plat::BootId();
  EXPECT_EQ(plat::BootId(), before);
  plat::SimulateRestart();
  EXPECT_NE(plat::BootId(), before);
}

}  // namespace

/*
 * Follows the text of OutputDebugStringA to its three destinations: an installed sink, a
 * DebugCapture for as long as it lives, and stderr when PLATFORM_DEBUG asks for it.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "fresh_machine.h"
#include "plat/win32.h"

namespace {

class DebugTest : public plat::testing::FreshMachine {};

TEST_F(DebugTest, CaptureCollectsStringsInOrderAndRestoresTheSink) {
  std::string outer;
  plat::DebugSink old = plat::SetDebugSink([&outer](const char* t) { outer += t; });
  {
    plat::DebugCapture capture;
    OutputDebugStringA("FE_API::Send Reconnect MSG to FE\n");
    OutputDebugStringA(nullptr);
    OutputDebugStringA("2BCA");
    EXPECT_EQ(capture.Text(), "FE_API::Send Reconnect MSG to FE\n2BCA");
    capture.Clear();
    EXPECT_EQ(capture.Text(), "");
  }
  OutputDebugStringA("after");
  EXPECT_EQ(outer, "after");
  // The sink refers to the local string, so it has to be replaced before that string goes.
  plat::SetDebugSink(old);
}

TEST_F(DebugTest, ConcurrentWritersLoseNothing) {
  plat::DebugCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) OutputDebugStringA("x");
    });
  for (auto& th : threads) th.join();
  // Four threads write 500 times each; an append lost to a race would shorten the text.
  EXPECT_EQ(capture.Text(), std::string(2000, 'x'));
}

TEST_F(DebugTest, StderrWhenAskedElseDiscarded) {
  ::testing::internal::CaptureStderr();
  unsetenv("PLATFORM_DEBUG");
  OutputDebugStringA("hidden\n");
  // No reset follows the change, so the variable has to take effect on the very next call.
  setenv("PLATFORM_DEBUG", "stderr", 1);
  OutputDebugStringA("shown\n");
  unsetenv("PLATFORM_DEBUG");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "shown\n");
}

}  // namespace

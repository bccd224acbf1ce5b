// The printer LU end to end: VORIN.dll configured through config.dll, the scripted SNA host in
// another process sending SCS print jobs, and a test front end printing them.
#include <string>
#include <vector>

#include "print_host_fixture.h"

namespace {

using vorintest::Opening;
using vorintest::PRINT_FRONT_END;
using vorintest::PrinterHostTest;

TEST_F(PrinterHostTest, OneBracketIsOneJob) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  ASSERT_NO_FATAL_FAILURE(Start(Opening() + "data 2 text=HELLO hex=15 chain=only bb eb\nidle 200\nunbind 2\nidle 100\n"));
  EXPECT_EQ(Run(), 0) << HostLog();
  const PRINT_FRONT_END& fe = PRINT_FRONT_END::The();
  EXPECT_EQ(fe.Jobs(), "507/0 508 509/0");
  EXPECT_EQ(fe.Printed(), "HELLO\r\n");
}

}  // namespace

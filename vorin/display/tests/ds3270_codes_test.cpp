#include <gtest/gtest.h>

#include <set>

#include "display/ds3270_codes.h"

namespace {

// A buffer address half is the code of its six bits; the code table carries the value in its
// low six bits, so a wrong entry shows as a mismatch or a duplicate.
TEST(Ds3270CodesTest, EveryAddressCodeCarriesItsValueAndIsDistinct) {
  std::set<BYTE> seen;
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(ds3270::ADDRESS_CODE[i] & 0x3F, i) << i;
    EXPECT_TRUE(seen.insert(ds3270::ADDRESS_CODE[i]).second) << i;
  }
}

// The PF keys' AIDs are codes of that table: PF1 to PF12 those of 49 to 60, PF13 to PF24
// those of 1 to 12.
TEST(Ds3270CodesTest, PfAidsAreAddressCodes) {
  for (int n = 1; n <= 24; ++n) {
    int v = n <= 12 ? 48 + n : n - 12;
    EXPECT_EQ(ds3270::AID_PF[n - 1], ds3270::ADDRESS_CODE[v]) << "PF" << n;
  }
}

}  // namespace

// Test support: the frame pool, the link driver test double loaded as the engine loads a
// driver, and PIUs made from their parts.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "fake_link_driver.h"
#include "link_driver.h"
#include "lu_descriptor.h"
#include "plat/win32.h"
#include "sna/tests/pool_fixture.h"

namespace vorintest {

// A PIU of a TH, an RH and an RU.
SNA_PIU* MakePiu(std::vector<BYTE> th, std::vector<BYTE> rh, const std::vector<BYTE>& ru);
std::vector<BYTE> Frame(std::vector<BYTE> th, std::vector<BYTE> rh, const std::vector<BYTE>& ru);

class LinkTest : public snatest::PoolTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A link-open block for the test double (or another library of the output folder).
  LINK_OPEN_BLOCK Block(BYTE ucLinkType, WORD wFrame = 521, const char* pszFile = "DRVTEST.DLL");

  HMODULE m_hFake = nullptr;
  fakelink::STATE* m_fake = nullptr;
};

}  // namespace vorintest

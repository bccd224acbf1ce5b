/*
 * Builds frames and PIUs from byte vectors and brings up the link driver test double for each
 * test. SetUp loads the library, calls its export for the address of its state and resets that
 * state; tests then script the driver and read back its calls through m_fake. The pointer is good
 * only while the library stays loaded, so nothing may use it after TearDown.
 */
#include "link_fixture.h"

#include <cstring>
#include <string>

#include "plat/testing.h"
#include "sna/sna_piu.h"

namespace vorintest {

std::vector<BYTE> Frame(std::vector<BYTE> th, std::vector<BYTE> rh, const std::vector<BYTE>& ru) {
  th.insert(th.end(), rh.begin(), rh.end());
  th.insert(th.end(), ru.begin(), ru.end());
  return th;
}

SNA_PIU* MakePiu(std::vector<BYTE> th, std::vector<BYTE> rh, const std::vector<BYTE>& ru) {
  std::vector<BYTE> f = Frame(std::move(th), std::move(rh), ru);
  return new SNA_PIU(f.data(), static_cast<DWORD>(f.size()));
}

void LinkTest::SetUp() {
  PoolTest::SetUp();
  plat::SetUiBackend(plat::UiBackend::Scripted);
  std::string path = plat::ToWinPath(plat::testing::BinDir() + "/DRVTEST.DLL");
  m_hFake = LoadLibraryA(path.c_str());
  ASSERT_NE(m_hFake, nullptr) << path;
  auto state = plat::ProcAs<fakelink::STATE_FN>(GetProcAddress(m_hFake, "FakeLinkState"));
  ASSERT_NE(state, nullptr);
  m_fake = state();
  *m_fake = fakelink::STATE{};
  // Set after the reset, which would overwrite them.
  m_fake->status.ucLinkUp = 1;
  m_fake->status.ucHostSessionUp = 1;
}

void LinkTest::TearDown() {
  SetLinkTraceSink(nullptr);
  if (m_hFake) FreeLibrary(m_hFake);
  PoolTest::TearDown();
}

LINK_OPEN_BLOCK LinkTest::Block(BYTE ucLinkType, WORD wFrame, const char* pszFile) {
  LINK_OPEN_BLOCK b{};
  b.ucLinkType = ucLinkType;
  b.wMaxFrame = wFrame;
  std::string path = plat::ToWinPath(plat::testing::BinDir() + "/" + pszFile);
  EXPECT_LT(path.size(), sizeof b.szDriverPath) << path;
  // The block starts zeroed, so stopping one byte short of the field leaves a NUL at the end.
  strncpy(b.szDriverPath, path.c_str(), sizeof b.szDriverPath - 1);
  return b;
}

}  // namespace vorintest

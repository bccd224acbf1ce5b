/*
 * Runs the engine inside the test process over a folder of copied libraries and resets its global
 * state afterwards. SetUp loads the copies, binds the driver double's state and installs the
 * session doubles; a test then calls StartEngine before it opens sessions. TearDown closes the
 * sessions, terminates the engine and clears the globals before it frees the libraries.
 */
#include "engine_fixture.h"

#include <cstring>
#include <filesystem>

#include "engine_state.h"
#include "link_config.h"
#include "sna_node.h"

namespace vorintest {

void EngineTest::SetUp() {
  VorinTest::SetUp();
  std::string folder = MakeEngineFolder("fakeconfig.dll");
  std::string bin = plat::testing::BinDir();
  std::filesystem::copy_file(bin + "/" + m_strDriver, folder + "/DRVTEST.DLL");
  std::filesystem::copy_file(bin + "/fennix.dll", folder + "/fennix.dll");
  m_hEngineFile = LoadLibraryA(plat::ToWinPath(folder + "/VORIN.dll").c_str());
  ASSERT_NE(m_hEngineFile, nullptr);
  m_hFake = LoadLibraryA(plat::ToWinPath(folder + "/DRVTEST.DLL").c_str());
  ASSERT_NE(m_hFake, nullptr);
  // With a driver that lacks this export m_fake stays null, so a test that changes m_strDriver
  // must not rely on it.
  if (auto pfn = plat::ProcAs<fakelink::STATE_FN>(GetProcAddress(m_hFake, "FakeLinkState"))) {
    m_fake = pfn();
    *m_fake = fakelink::STATE{};
    m_fake->status.ucLinkUp = 1;
    m_fake->status.ucHostSessionUp = 1;
  }
  // The engine in this process takes the copied library's folder as its own.
  EngineAttach(m_hEngineFile);
  SetLuSessionFactory(&RECORDING_SESSION::Make);
  RECORDING_SESSION::NextOpenResult() = 0;
}

void EngineTest::StartEngine() {
  // A failed ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to stop as well.
  ASSERT_EQ(::Initialize(kFrontEndVersion, m_release, &RecordCallback), 0u);
  ASSERT_EQ(::SetConfig(0, "xTEST"), 0u);
  ASSERT_EQ(::SetParameters(1), 0u);
}

void EngineTest::TearDown() {
  for (DWORD lu = 0; lu < 256 && TheEngine().pNode; ++lu) {
    if (auto* s = Session(lu)) s->bCanClose = true;
    ::CloseSession(lu);
  }
  ::Diagnostic(0, 1, nullptr);
  ::Terminate();
  TheEngine() = ENGINE_STATE{};
  TheLinkConfig().Clear();
  SetLuSessionFactory(nullptr);
  if (m_hFake) FreeLibrary(m_hFake);
  if (m_hEngineFile) FreeLibrary(m_hEngineFile);
  VorinTest::TearDown();
}

RECORDING_SESSION* EngineTest::Session(DWORD lu) {
  if (!TheEngine().pNode) return nullptr;
  // The cast holds only because SetUp installed RECORDING_SESSION::Make as the session factory.
  return static_cast<RECORDING_SESSION*>(TheEngine().pNode->FindSession(static_cast<BYTE>(lu)));
}

OFSTRUCT EngineTest::Unopenable() {
  OFSTRUCT ofs{};
  std::string win = plat::ToWinPath(Root() + "/no/such/folder/file.dmp");
  EXPECT_LT(win.size(), sizeof ofs.szPathName);
  memcpy(ofs.szPathName, win.c_str(), win.size() + 1);
  return ofs;
}

std::vector<BYTE> EngineTest::ReadBytes(const std::string& hostPath) {
  std::string s = plat::testing::ReadHostFile(hostPath);
  return std::vector<BYTE>(s.begin(), s.end());
}

}  // namespace vorintest

/*
 * Gives a test its own engine library to drive and a record of what that engine calls back.
 * MakeEngineFolder must run before LoadEngine, which builds its path from the folder stored there.
 * Callbacks reach a test through the global gCalls, which SetUp empties so that one test's calls
 * don't show up in the next.
 */
#include "vorin_fixture.h"
#include "plat/testing.h"

#include <stdlib.h>

namespace vorintest {

std::vector<CALL> gCalls;

LRESULT WINAPI RecordCallback(DWORD h, DWORD msg, DWORD w, DWORD l) {
  gCalls.push_back({h, msg, w, l});
  // Other messages, and 0x505 with a zero l, leave strText empty.
  if (msg == 0x505 && l != 0) gCalls.back().strText = reinterpret_cast<const char*>(l);
  return 0;
}

void VorinTest::SetUp() {
  FreshMachine::SetUp();
  gCalls.clear();
  plat::SetUiBackend(plat::UiBackend::Scripted);
  plat::ClearUi();
  // Environment variables outlive a test in the same process, so a value set by an earlier one
  // would carry over.
  unsetenv("FAKE_CONFIG");
  unsetenv("FAKE_CONFIG_NAME");
  unsetenv("FAKE_LINK_TYPE");
  unsetenv("FAKE_LINK_LEN");
}

OFSTRUCT VorinTest::Created(const std::string& hostPath) {
  OFSTRUCT ofs{};
  HFILE h = OpenFile(plat::ToWinPath(hostPath).c_str(), &ofs, OF_CREATE | OF_WRITE);
  EXPECT_NE(h, HFILE_ERROR) << hostPath;
  // Only the record is kept; the handle is closed, leaving an empty file.
  if (h != HFILE_ERROR) _lclose(h);
  return ofs;
}

void VorinTest::TearDown() {
  // Null if LoadEngine never ran or its load failed.
  if (m_e.hModule) FreeLibrary(m_e.hModule);
  FreshMachine::TearDown();
}

std::string VorinTest::MakeEngineFolder(const std::string& configFile) {
  namespace fs = std::filesystem;
  m_strFolder = Root() + "/engine";
  fs::create_directories(m_strFolder);
  std::string bin = plat::testing::BinDir();
  // Without overwrite_existing, a second call in the same test would throw on the files already
  // there.
  for (const char* file : {"VORIN.dll", "VORINDUS.DLL", "VORINDDE.DLL"})
    fs::copy_file(bin + "/" + file, m_strFolder + "/" + file, fs::copy_options::overwrite_existing);
  if (configFile == "garbage") {
    plat::testing::WriteHostFile(m_strFolder + "/config.dll", "this is not a library");
  } else if (!configFile.empty()) {
    fs::copy_file(bin + "/" + configFile, m_strFolder + "/config.dll", fs::copy_options::overwrite_existing);
  }
  return m_strFolder;
}

void VorinTest::LoadEngine() {
  std::string path = plat::ToWinPath(m_strFolder + "/VORIN.dll");
  m_e.hModule = LoadLibraryA(path.c_str());
  ASSERT_NE(m_e.hModule, nullptr) << path << " " << GetLastError();
  // ASSERT_NE returns from the lambda only, so a missing export fails the test but the remaining
  // names are still bound.
  auto bind = [&](auto& fn, const char* name) {
    fn = plat::ProcAs<std::remove_reference_t<decltype(fn)>>(GetProcAddress(m_e.hModule, name));
    ASSERT_NE(reinterpret_cast<void*>(fn), nullptr) << name;
  };
  bind(m_e.SetLanguage, "SetLanguage");
  bind(m_e.Initialize, "Initialize");
  bind(m_e.SetConfig, "SetConfig");
  bind(m_e.Inquire, "Inquire");
  bind(m_e.SetParameters, "SetParameters");
  bind(m_e.OpenSession, "OpenSession");
  bind(m_e.IdleProcess, "IdleProcess");
  bind(m_e.SendKey, "SendKey");
  bind(m_e.PrintDone, "PrintDone");
  bind(m_e.OpenPrintReady, "OpenPrintReady");
  bind(m_e.QueryCloseAll, "QueryCloseAll");
  bind(m_e.CloseSession, "CloseSession");
  bind(m_e.Terminate, "Terminate");
  bind(m_e.Diagnostic, "Diagnostic");
  bind(m_e.HllapiEntry, "HllapiEntry");
  bind(m_e.emul_api_entry, "emul_api_entry");
  bind(m_e.FtpCallback, "FtpCallback");
  bind(m_e.LinkDriverCallback, "LinkDriverCallback");
}

}  // namespace vorintest

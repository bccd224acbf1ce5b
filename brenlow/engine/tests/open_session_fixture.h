// Shared by the tests of OpenSession and CloseSession: an initialised engine whose module
// paths name the test doubles, a configuration, the doubles loaded to be told what to answer,
// and the check that a closed session left nothing behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "open_session.h"
#include "plat/registry.h"

namespace brtest {

class OpenSessionTest : public LanguageTest {
 public:
  // The checks of ExpectNothingLeft for a test that holds no double.
  static void ExpectNothingLeftAfter(int threadsBefore);
  // The engine's state as an Initialize with the fixture's root and the doubles' paths leaves it.
  static void PrepareEngine();
  static int ThreadCount();
  static bool NamedObjectExists(const std::string& name);

 protected:
  void SetUp() override;
  void TearDown() override;

  // The engine's configuration copy for a session of the kind and host system.
  void Configure(BYTE kind, const char* system);
  SESSION_CONFIG* Config() { return ConfigOf(FeState().pConfig); }
  int Open() { return OpenSession(RecordingCallback, &m_View); }

  // A double (loaded by the test as well, so it can be told what to answer) and its exports.
  HMODULE Double(const char* name);
  template <class F>
  F Export(HMODULE module, const char* name) {
    F f = plat::ProcAs<F>(GetProcAddress(module, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  std::string CpicJournal() { return Export<const char*(CDECL*)()>(Double("cpic_double.dll"), "Double_Journal")(); }
  std::string TelnetJournal() { return Export<const char*(CDECL*)()>(Double("telnet_double.dll"), "Double_Journal")(); }
  void SetSystemList(const std::vector<std::string>& names);

  // A per-system registry entry (9 bytes unless given otherwise) of the configured root.
  void AddSystemEntry(const std::string& system, const std::string& name, std::vector<BYTE> data);
  static std::vector<BYTE> Entry(BYTE position, BYTE kind) { return {position, 0, 0, 0, kind, 0, 0, 0, 0}; }

  // Lets go of the test's own hold on the doubles, then checks that the closed session left
  // no session object, claim, named object, worker thread or loaded library behind.
  void ExpectNothingLeft();

  static constexpr const char* kRoot = "Software\\Front";
  FE_VIEW m_View = {};
  std::vector<HMODULE> m_Held;
  int m_nThreadsBefore = 0;
};

}  // namespace brtest

// The fixture of the in-process LU session tests: the frame pool, the idle dispatcher, the
// recording front end, the engine's library for its code pages and the language library
// for its texts, and a rig of the session kind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prt_rig.h"
#include "../../engine/engine_state.h"
#include "../../print/tests/print_fixture.h"
#include "plat/testing.h"

namespace prtrig {

template <class RIG_KIND>
class LuRigTest : public snatest::PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    DispatcherInit(nullptr);
    printtest::Messages().clear();
    printtest::StartAnswer() = 0;
    SetFrontEndCallback(printtest::RecordingFrontEnd);
    m_hEngine = EngineModule(plat::ToWinPath(plat::testing::BinDir() + "/VORIN.dll"));
    ASSERT_NE(m_hEngine, nullptr);
    m_hLanguage = LoadLibraryA(plat::ToWinPath(plat::testing::BinDir() + "/VORINDUS.DLL").c_str());
    ASSERT_NE(m_hLanguage, nullptr);
    TheEngine().hLanguage = m_hLanguage;
  }
  void TearDown() override {
    m_rig.Close();
    SetFrontEndCallback(nullptr);
    DispatcherTerm();
    TheEngine().hLanguage = nullptr;
    FreeLibrary(m_hLanguage);
    PoolTest::TearDown();
  }
  // The RU of the last PIU the session sent (after TH and RH).
  std::vector<BYTE> LastRu() const {
    if (m_rig.node.sent.empty()) return {};
    const std::vector<BYTE>& s = m_rig.node.sent.back();
    return std::vector<BYTE>(s.begin() + 9, s.end());
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& m : printtest::Messages())
      if (m.dwMsg == FE_SHOW_TEXT) t.push_back(m.data);
    return t;
  }
  std::vector<BYTE> Ebcdic(const char* psz) { return printtest::Ebcdic(psz); }

  RIG_KIND m_rig;
  HMODULE m_hEngine = nullptr;
  HMODULE m_hLanguage = nullptr;
};

}  // namespace prtrig

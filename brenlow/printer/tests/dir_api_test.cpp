// The router-sockets binding of direct printing.
#include "../dir_api.h"
#include "codes.h"
#include "engine_fixture.h"

namespace brtest {
namespace {

class DirApiTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FE_SetCallback(RecordingCallback);
    m_hUs = LoadLibraryA("Brenlow.DUS");
    ASSERT_NE(m_hUs, nullptr);
  }
  void TearDown() override {
    FeState().hDoblin = nullptr;
    FreeLibrary(m_hUs);
    EngineTest::TearDown();
  }
  HMODULE m_hUs = nullptr;
};

TEST_F(DirApiTest, InitBindsTheLoadedRouterLibrary) {
  struct {
    const char* library;  // null: none loaded
    WORD expected;
    const char* text;
  } cases[] = {{nullptr, kStsLibraryNotLoaded, "The transport library is not available (code 10)."},
               {"cpic_double.dll", kStsEntryMissing, "The transport library is not available (code 15)."},
               {"doblin_double.dll", 0, nullptr}};
  for (const auto& c : cases) {
    HMODULE library = c.library ? LoadLibraryA(c.library) : nullptr;
    const char* name = c.library ? c.library : "none";
    if (c.library) {
      ASSERT_NE(library, nullptr) << name;
    }
    FeState().hDoblin = library;
    Log().texts.clear();
    {
      DIR_API api;
      EXPECT_EQ(api.Init(m_hUs), c.expected) << name;
      EXPECT_EQ(api.Bound(), c.expected == 0) << name;
      if (c.text) {
        ASSERT_EQ(Log().texts.size(), 1u) << name;
        EXPECT_EQ(Log().texts[0], c.text) << name;
      } else {
        EXPECT_TRUE(Log().texts.empty()) << name;
      }
    }
    if (c.expected == 0) {
      // Free calls the library's Cleanup once and lets go of it.
      DIR_API api;
      ASSERT_EQ(api.Init(m_hUs), 0);
      auto calls = ProcAs<const char*(CDECL*)()>(GetProcAddress(library, "Double_Calls"));
      ASSERT_NE(calls, nullptr);
      std::string before = calls();
      api.Free();
      EXPECT_FALSE(api.Bound());
      EXPECT_EQ(std::string(calls()), before + "Cleanup;");
      api.Free();
      EXPECT_EQ(std::string(calls()), before + "Cleanup;");
    }
    FeState().hDoblin = nullptr;
    if (library) FreeLibrary(library);
  }
}

}  // namespace
}  // namespace brtest

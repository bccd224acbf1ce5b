// The router-sockets binding of direct printing.
#include <functional>

#include "../dir_api.h"
#include "codes.h"
#include "engine_fixture.h"

namespace brtest {
namespace {

class DirApiTest : public LanguageTest {};

// Init answers in three ways: a status for no library, another for a library that loads but lacks
// an entry point, and 0. Each failure must also log exactly one message, and success must log
// none.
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
    // Init takes the library from this shared front-end state, so it has to be set before Init is
    // called.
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
      // The double keeps one running list of calls, so the test compares against a copy taken
      // after Init. Calls recorded for the earlier binding then do not count.
      std::string before = calls();
      api.Free();
      EXPECT_FALSE(api.Bound());
      EXPECT_EQ(std::string(calls()), before + "Cleanup;");
      // A second Free finds nothing bound, so the list must still end with a single "Cleanup;".
      api.Free();
      EXPECT_EQ(std::string(calls()), before + "Cleanup;");
    }
    // The state is cleared before the library is released, so the next case cannot find the handle
    // of an unloaded module.
    FeState().hDoblin = nullptr;
    if (library) FreeLibrary(library);
  }
}

// Every call reports a failure of its entry point with message 1005 and returns its code; a
// call without a binding reports message 1014 with 40 and returns 15.
TEST_F(DirApiTest, CallsReportFailuresAndAMissingBinding) {
  HMODULE library = LoadLibraryA("doblin_double.dll");
  ASSERT_NE(library, nullptr);
  auto setNamed = ProcAs<void(CDECL*)(const char*, int)>(GetProcAddress(library, "Double_SetResult"));
  auto setCleanup = ProcAs<void(CDECL*)(int)>(GetProcAddress(library, "Double_SetCleanupResult"));
  ASSERT_NE(setNamed, nullptr);
  ASSERT_NE(setCleanup, nullptr);
  // The double sets the result of Cleanup through an export of its own, so the table's entry names
  // are routed here.
  auto setResult = [&](const char* entry, int result) {
    if (std::string(entry) == "Cleanup") {
      setCleanup(result);
    } else {
      setNamed(entry, result);
    }
  };
  // The expected texts come from the same message module that Init is given, so a change of
  // wording does not break the test. The 7 matches the result set in the loop below.
  char failed[512], unbound[512];
  ASSERT_GT(FeFormatMessage(m_hUs, 1005, failed, sizeof failed, 7), 0);
  ASSERT_GT(FeFormatMessage(m_hUs, 1014, unbound, sizeof unbound, 40), 0);
  BYTE buffer[44] = {};
  DWORD count = 0;
  struct {
    const char* entry;
    std::function<WORD(DIR_API&)> call;
  } calls[] = {
      {"SignonToServer", [&](DIR_API& a) { return a.CallSignonToServer("S1", nullptr, 3, &count); }},
      {"Send", [&](DIR_API& a) { return a.CallSend(1, buffer, sizeof buffer); }},
      {"Receive", [&](DIR_API& a) { return a.CallReceive(1, buffer, sizeof buffer, &count); }},
      {"GetStatus", [&](DIR_API& a) { return a.CallGetStatus(1, buffer); }},
      {"Disconnect", [&](DIR_API& a) { return a.CallDisconnect(1); }},
      {"Cleanup", [&](DIR_API& a) { return a.CallCleanup(); }},
      {"Xlate", [&](DIR_API& a) { return a.CallXlate(1, buffer, buffer, 4); }},
  };
  FeState().hDoblin = library;
  for (const auto& c : calls) {
    // Each entry gets its own binding, because the loop ends by freeing it to try the unbound
    // call.
    DIR_API api;
    ASSERT_EQ(api.Init(m_hUs), 0);
    setResult(c.entry, 7);
    Log().texts.clear();
    EXPECT_EQ(c.call(api), 7) << c.entry;
    EXPECT_EQ(Log().texts, std::vector<std::string>{failed}) << c.entry;
    // Setting the result back to 0 proves that success logs nothing, and keeps the failure out of
    // the later cases, which share the loaded library. For Cleanup it also has to happen before
    // Free, which calls that entry itself.
    setResult(c.entry, 0);
    Log().texts.clear();
    EXPECT_EQ(c.call(api), 0) << c.entry;
    EXPECT_TRUE(Log().texts.empty()) << c.entry;
    api.Free();
    // Whatever Free may log is dropped here, so the comparison below sees the unbound call's
    // message alone.
    Log().texts.clear();
    EXPECT_EQ(c.call(api), DIR_API::kUnbound) << c.entry;
    EXPECT_EQ(Log().texts, std::vector<std::string>{unbound}) << c.entry;
  }
  FeState().hDoblin = nullptr;
  FreeLibrary(library);
}

}  // namespace
}  // namespace brtest

// Binding a transport library's entry points, and what the front end is told when it fails.
#include "../bind_library.h"
#include "../pu_api.h"
#include "codes.h"
#include "engine_fixture.h"

namespace brtest {
namespace {

class BindLibraryTest : public LanguageTest {};

TEST_F(BindLibraryTest, ResultsAndReports) {
  struct {
    const char* library;  // null: none loaded
    WORD expected;
    const char* text;     // null: nothing reported
  } cases[] = {{nullptr, kStsLibraryNotLoaded, "The transport library is not available (code 10)."},
               {"cpic_double_partial.dll", kStsEntryMissing, "The transport library is not available (code 15)."},
               {"cpic_double.dll", 0, nullptr}};
  for (const auto& c : cases) {
    HMODULE library = c.library ? LoadLibraryA(c.library) : nullptr;
    if (c.library) {
      ASSERT_NE(library, nullptr) << c.library;
    }
    Log().texts.clear();
    FARPROC table[CPIC_ENTRY_COUNT];
    for (FARPROC& entry : table) entry = reinterpret_cast<FARPROC>(1);
    const char* name = c.library ? c.library : "none";
    EXPECT_EQ(BindLibrary(m_hUs, library, kCpicEntryNames, CPIC_ENTRY_COUNT, table), c.expected) << name;
    if (c.text) {
      ASSERT_EQ(Log().texts.size(), 1u) << name;
      EXPECT_EQ(Log().texts[0], c.text) << name;
    } else {
      EXPECT_TRUE(Log().texts.empty()) << name;
    }
    for (int i = 0; i < CPIC_ENTRY_COUNT; ++i) {
      FARPROC want = c.expected == 0 ? GetProcAddress(library, kCpicEntryNames[i]) : nullptr;
      // A library that was never given leaves the table as it was.
      if (library == nullptr) want = reinterpret_cast<FARPROC>(1);
      EXPECT_EQ(table[i], want) << name << " " << kCpicEntryNames[i];
    }

    // The conversation object binds through it and lets go of the library on failure.
    FeState().hCpic = library;
    PU_API conv;
    EXPECT_EQ(conv.Init(m_hUs, nullptr), c.expected) << name;
    EXPECT_EQ(conv.Bound(), c.expected == 0) << name;
    FeState().hCpic = nullptr;
    if (library) FreeLibrary(library);
  }
}

}  // namespace
}  // namespace brtest

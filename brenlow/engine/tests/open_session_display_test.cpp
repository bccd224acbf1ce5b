// A display session's route to its host over each configuration: the CPI-C system list, the
// router program's mapping, the per-system registry entries; and each closes leaving nothing.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "child.h"
#include "host_process.h"
#include "open_session_fixture.h"
#include "open_session_route.h"
#include "session.h"

namespace brtest {
namespace {

using plat::testing::Child;

// The router program publishing one system's address.
std::unique_ptr<Child> StartRouter(const std::vector<std::string>& args) {
  std::vector<std::string> all{"tqrouter"};
  all.insert(all.end(), args.begin(), args.end());
  auto router = std::make_unique<Child>(all);
  std::string line;
  // Returning only after "ready" keeps an open from running ahead of the router program. EXPECT is
  // used because a gtest ASSERT cannot return from a function that has a result.
  EXPECT_TRUE(router->ReadLine(&line));
  EXPECT_EQ(line, "ready");
  return router;
}

// Rows are filled in field order by brace initialisation, so a field added in the middle shifts
// the values of every existing row.
struct ROUTE_CASE {
  const char* name;
  const char* system;                  // as configured
  std::vector<std::string> list;       // the CPI-C library's systems
  const char* defaultSystem;
  std::vector<std::string> listEx;     // the systems it reaches through the router
  // Given apart from listEx so that a row can claim more systems than it lists, as the one with a
  // single name and a count of 10 does.
  LONG exCount;
  std::vector<std::string> router;     // the router program's arguments (none: not running)
  int rc;                              // -1: the start's own status (the TN5250 transport's)
  BYTE transport;
  const char* configured;              // the system name in the copy afterwards
  // Matched as an ordered subsequence: other journal lines may stand between these.
  // tq_getsystemlistex is the exception, since a row that leaves it out also asserts that it was
  // not called.
  std::vector<std::string> cpicCalls;  // journal lines of the CPI-C double, in order
  // Compared with the whole journal, so an empty list means the telnet double must have recorded
  // nothing.
  std::vector<std::string> telnetCalls;
};

class DisplayRouteTest : public OpenSessionTest {
 protected:
  // Primes both doubles and, where the row asks for it, the router program, then opens, compares
  // state and journals with the row, and closes. Because every run ends with the leftovers check,
  // the next row starts from freshly reset doubles.
  void Run(const ROUTE_CASE& c) {
    SCOPED_TRACE(c.name);
    Configure(kKindDisplay, c.system);
    SetSystemList(c.list);
    HMODULE cpic = Double("cpic_double.dll");
    Export<void(CDECL*)(const char*)>(cpic, "Double_SetDefaultSystem")(c.defaultSystem);
    // Eight bytes a name, blank-padded and without a terminator: with {"R2", "R1"}, "R1" starts at
    // byte 8. A name over eight characters would run into the next slot.
    BYTE ex[kSystemListExBytes] = {};
    for (size_t i = 0; i < c.listEx.size(); ++i) {
      memset(ex + 8 * i, ' ', 8);
      memcpy(ex + 8 * i, c.listEx[i].data(), c.listEx[i].size());
    }
    Export<void(CDECL*)(const BYTE*, LONG, LONG)>(cpic, "Double_SetSystemListEx")(ex, sizeof ex, c.exCount);
    // Held before the open so that the double starts reset and stays loaded, with its journal,
    // even if the engine lets go of its own reference.
    Double("telnet_double.dll");
    std::unique_ptr<Child> router = c.router.empty() ? nullptr : StartRouter(c.router);

    int rc = Open();
    if (c.rc >= 0) {
      EXPECT_EQ(rc, c.rc);
    }
    EXPECT_EQ(FeState().ucTransport, c.transport);
    // The field is eight bytes with no terminator, hence the explicit length. A system found by
    // its prefix leaves the configured text alone: "AS4" stays "AS4     " and does not become
    // "AS400A  ".
    EXPECT_EQ(std::string(Config()->szSystem, 8), c.configured);
    if (c.rc == 0) {
      EXPECT_EQ(FeState().bSessionOpen, 1);
      EXPECT_EQ(Config()->ucSessionNumber, 1);
      EXPECT_TRUE(NamedObjectExists("5250SessionNum1"));
    }
    // Read before the close, so calls made by CloseSession are not in it, and before
    // ExpectNothingLeft frees the double that owns the text.
    std::string journal = CpicJournal();
    m_strJournal = journal;
    size_t at = 0;
    for (const std::string& line : c.cpicCalls) {
      // The newline makes the match end where the line ends; without it "tq_getsystemlist" would
      // be found inside "tq_getsystemlistex". A missing line leaves the position where it was, so
      // the lines after it are still checked.
      size_t found = journal.find(line + "\n", at);
      EXPECT_NE(found, std::string::npos) << line << " in\n" << journal;
      if (found != std::string::npos) at = found + line.size();
    }
    EXPECT_EQ(journal.find("tq_getsystemlistex") != std::string::npos,
              std::find(c.cpicCalls.begin(), c.cpicCalls.end(), "tq_getsystemlistex") != c.cpicCalls.end())
        << journal;
    std::string telnet = TelnetJournal();
    std::string expected;
    for (const std::string& line : c.telnetCalls) expected += line + "\n";
    EXPECT_EQ(telnet, expected);
    // A row that fails with kOpenRouterFailed has already switched the transport to TN5250, so it
    // has to be left out by its status.
    if (c.transport == kTransportTn5250 && c.rc != kOpenRouterFailed) {
      EXPECT_EQ(FeState().hCpic, nullptr) << "a TN5250 session keeps no CPI-C library";
      EXPECT_NE(FeState().hTelnet, nullptr);
    }

    EXPECT_EQ(CloseSession(), rc == 0 || FeState().hCpic || FeState().hTelnet || FeState().pSession ? 0 : 1);
    ExpectNothingLeft();
    router.reset();
  }
  // A copy, because the double is unloaded by the time Run returns.
  std::string m_strJournal;  // the CPI-C double's journal of the last case
};

// The argument is the szMirrantPath that PrepareEngine sets; changing it there breaks these
// journal comparisons.
const char* const kInitStack = "TL_InitStack mirrant.dll";

TEST_F(DisplayRouteTest, EachConfigurationTakesItsRoute) {
  // Both "*" and a blank name count as no system configured and lead to tq_getdefaultsystemex.
  // Where "R1" is second in the extended list, the row shows that the search goes past the first
  // slot.
  const ROUTE_CASE cases[] = {
      {"the list names a system beginning with the configured three characters", "AS4", {"AS400A"}, "", {}, 0, {},
       0, kTransportAppc, "AS4     ", {"tq_startup", "tq_getsystemlist"}, {}},
      {"no system configured: the default, blank-padded", "*", {"S9"}, "S9", {}, 0, {}, 0, kTransportAppc,
       "S9      ", {"tq_startup", "tq_getdefaultsystemex", "tq_getsystemlist"}, {}},
      {"no system and no default", " ", {"S9"}, "", {}, 0, {}, kOpenNoSystem, 0, "        ",
       {"tq_startup", "tq_getdefaultsystemex", "tq_cleanup"}, {}},
      {"the router program publishes the system", "R1", {"AS400A"}, "", {"R2", "R1"}, 2,
       {"--system", "R1", "--address", "10.1.2.3", "--port", "2323"}, -1, kTransportTn5250, "R1      ",
       {"tq_startup", "tq_getsystemlist", "tq_getsystemlistex", "tq_cleanup"},
       {kInitStack, "TL_InitSession 10.1.2.3 2323 01 FF01 IBM-5555-B01 0,25,24 3 0 0 4096 module",
        "TL_GetDeviceTypeName 0 FF01 IBM-5555-B01"}},
      {"an address ends at its first blank", "R1", {}, "", {"R1"}, 1,
       {"--system", "R1", "--address", "host.example junk", "--port", "23"}, -1, kTransportTn5250, "R1      ",
       {"tq_getsystemlistex"},
       {kInitStack, "TL_InitSession host.example 23 01 FF01 IBM-5555-B01 0,25,24 3 0 0 4096 module",
        "TL_GetDeviceTypeName 0 FF01 IBM-5555-B01"}},
      {"the router knows the system but publishes nothing", "R1", {}, "", {"R1"}, 1, {}, kOpenRouterFailed,
       kTransportTn5250, "R1      ", {"tq_getsystemlistex", "tq_cleanup"}, {}},
      {"a mapping too short for its fields", "R1", {}, "", {"R1"}, 1,
       {"--system", "R1", "--address", "10.1.2.3", "--port", "23", "--size", "200"}, kOpenRouterFailed,
       kTransportTn5250, "R1      ", {"tq_getsystemlistex"}, {}},
      {"an address longer than the engine keeps is refused, not cut", "R1", {}, "", {"R1"}, 1,
       {"--system", "R1", "--address", std::string(64, 'a'), "--port", "23"}, kOpenRouterFailed,
       kTransportTn5250, "R1      ", {"tq_getsystemlistex"}, {}},
      {"an extended list count past its buffer is refused", "R1", {}, "", {"R1"}, 10, {}, kOpenCpicFailed, 0,
       "R1      ", {"tq_getsystemlistex", "tq_cleanup"}, {}},
      {"neither list and no registry entries", "Q1", {"AS400A"}, "", {"R1"}, 1, {}, kOpenCpicFailed, 0,
       "Q1      ", {"tq_getsystemlist", "tq_getsystemlistex"}, {}},
  };
  for (const ROUTE_CASE& c : cases) {
    Run(c);
    // A fatal failure returns only from the function it occurs in, so it has to be looked for
    // here; after a plain EXPECT failure the remaining rows still run.
    if (HasFatalFailure()) return;
  }
}

// Entries are tried by position (1, 3, then 9); the ignored one, the skipped kinds, position 0
// and the values of the wrong length or with too long a name are never tried; the telnet
// library goes once an instance started.
TEST_F(DisplayRouteTest, PerSystemEntriesInPositionOrder) {
  // Added as 9, 3, 1, while by name they sort nine, one, three: neither order gives the expected
  // one, three, nine, so only sorting by position passes.
  AddSystemEntry("Q1", "nine", Entry(9, 1));
  AddSystemEntry("Q1", "three", Entry(3, 1));
  AddSystemEntry("Q1", "one", Entry(1, 1));
  AddSystemEntry("Q1", "ignored", Entry(0xFF, 1));
  AddSystemEntry("Q1", "skipped", Entry(2, 16));
  AddSystemEntry("Q1", std::string(300, 'n'), Entry(2, 1));  // a name past 259 characters
  AddSystemEntry("Q1", "six", Entry(4, 6));
  // Five and twelve bytes where an entry has nine. Positions 5 and 6 are otherwise unused, so
  // without the length check these would be tried between three and nine.
  AddSystemEntry("Q1", "short", {5, 0, 0, 0, 1});
  AddSystemEntry("Q1", "long", {6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  AddSystemEntry("Q1", "zero", Entry(0, 1));
  // Set before Run, which keeps the values: Double returns a module the test already holds without
  // resetting it. Failing "one" and "three" pushes the search on to "nine", which has no failure
  // set and ends it.
  auto result = Export<void(CDECL*)(const char*, LONG)>(Double("cpic_double.dll"), "Double_SetInstanceResult");
  result("FE.one", 21);
  result("FE.three", 21);
  ROUTE_CASE c{"entries", "Q1", {"AS400A"}, "", {}, 0, {}, 0, kTransportAppc, "Q1      ",
               {"tq_getsystemlistex", "tq_startsystemviainstance \"Q1      \" \"FE.one\"",
                "tq_startsystemviainstance \"Q1      \" \"FE.three\"",
                "tq_startsystemviainstance \"Q1      \" \"FE.nine\""},
               {kInitStack}};
  Run(c);
  // The journal shows the value name put after the "FE." of the configured "FE.main". "FE.nnn" is
  // a prefix, so it would also catch the 300-character name if it were cut short and tried.
  for (const char* never : {"FE.ignored", "FE.skipped", "FE.six", "FE.short", "FE.long", "FE.zero", "FE.nnn"})
    EXPECT_EQ(m_strJournal.find(never), std::string::npos) << never;
}

TEST_F(DisplayRouteTest, NoEntrySucceedsUnloadsBoth) {
  AddSystemEntry("Q1", "one", Entry(1, 1));
  SetInstName("FE");  // an instance name without a dot is taken whole
  // The single entry is refused, so the candidates run out and the open ends with kOpenNoSystem
  // after tq_cleanup.
  Export<void(CDECL*)(const char*, LONG)>(Double("cpic_double.dll"), "Double_SetInstanceResult")("FE", 21);
  ROUTE_CASE c{"no entry", "Q1", {}, "", {}, 0, {}, kOpenNoSystem, 0, "Q1      ",
               {"tq_getsystemlistex", "tq_startsystemviainstance \"Q1      \" \"FE\"", "tq_cleanup"}, {kInitStack}};
  Run(c);
  EXPECT_EQ(FeState().hCpic, nullptr);
  EXPECT_EQ(FeState().hTelnet, nullptr);
}

TEST_F(DisplayRouteTest, LibraryFailures) {
  Configure(kKindDisplay, "AS400A");
  lstrcpynA(FeState().szCpicPath, "missing.dll", MAX_PATH);
  EXPECT_EQ(Open(), kOpenLoadFailed);
  // This library loads but lacks the exports, which separates a missing entry point from a failed
  // load. The handle must be null again afterwards, and the close then finds nothing to do.
  lstrcpynA(FeState().szCpicPath, "telnet_double.dll", MAX_PATH);  // no CPI-C entry points
  EXPECT_EQ(Open(), kOpenCpicEntryMissing);
  EXPECT_EQ(FeState().hCpic, nullptr);
  EXPECT_EQ(CloseSession(), kCloseNotOpen);
  ExpectNothingLeft();
}

// The router program holds its mutex a while: the open waits for it, then reads.
TEST_F(DisplayRouteTest, WaitsForTheRouterMutex) {
  Configure(kKindDisplay, "R1");
  auto router = StartRouter({"--system", "R1", "--address", "10.0.0.9", "--port", "992"});
  std::string line;
  ASSERT_TRUE(router->Write("lock\n"));
  ASSERT_TRUE(router->ReadLine(&line));
  // The reply proves that the mutex is held before the clock starts; otherwise the read could get
  // in first and return at once.
  ASSERT_EQ(line, "locked");
  char host[open_session::kHostAddressMax + 1];
  WORD port = 0;
  DWORD started = GetTickCount();
  // The unlock needs its own thread because this one is blocked in ReadRouterAddress. The check on
  // that call must stay an EXPECT: an early return would destroy a joinable std::thread, which
  // terminates the program.
  std::thread release([&] {
    Sleep(300);
    router->Write("unlock\n");
  });
  EXPECT_EQ(open_session::ReadRouterAddress("R1      ", 2, host, &port), 0);
  release.join();
  // The release comes after a 300 ms sleep; the 50 ms of slack allows for the coarse steps of
  // GetTickCount.
  EXPECT_GE(GetTickCount() - started, 250u);
  EXPECT_STREQ(host, "10.0.0.9");
  EXPECT_EQ(port, 992);
}

// The router's route with the real telnet library, to a TN5250 host on this machine: the
// library takes the session records, the indicator block shows the session's device name when
// none is configured, and the close shuts the library down and unloads it.
TEST_F(DisplayRouteTest, RouterRouteWithTheTelnetLibrary) {
  h5250::testing::HOST_PROCESS host(plat::testing::BinDir(), "", true);
  ASSERT_GT(host.Port(), 0);
  lstrcpynA(FeState().szTelnetPath, "tqteln32.dll", MAX_PATH);
  Configure(kKindDisplay, "R1");
  // Cleared in the engine's own copy after Configure, so that the open has no device name to show
  // and must make one from the session number.
  memset(ConfigOf(FeState().pConfig)->szDevice, 0, 10);
  HMODULE cpic = Double("cpic_double.dll");
  BYTE ex[kSystemListExBytes] = {'R', '1', ' ', ' ', ' ', ' ', ' ', ' '};
  Export<void(CDECL*)(const BYTE*, LONG, LONG)>(cpic, "Double_SetSystemListEx")(ex, sizeof ex, 1);
  auto router = StartRouter({"--system", "R1", "--address", "127.0.0.1", "--port", std::to_string(host.Port())});
  int rc = Open();
  EXPECT_NE(rc, kOpenRouterFailed) << "the telnet library refused the session";
  EXPECT_EQ(FeState().ucTransport, kTransportTn5250);
  EXPECT_EQ(FeState().wTelnetPort, host.Port());
  EXPECT_NE(GetModuleHandleA("tqteln32.dll"), nullptr);
  ASSERT_NE(m_View.pOia, nullptr);
  char device[11];
  // Exactly ten characters for one or two digits, as the comparison needs: session 1 gives
  // "TN5250- 1 ".
  snprintf(device, sizeof device, "TN5250-%2d ", FeState().nSessionNumber);
  EXPECT_EQ(std::string(m_View.pOia->szDevice, 10), device);
  EXPECT_EQ(std::string(m_View.pOia->szSystem, 8), "R1      ");
  EXPECT_EQ(CloseSession(), kCloseOk);
  ExpectNothingLeft();
}

// Needs no engine, hence a plain TEST. Colour decides between C01 and B01 for model 6, and the
// model decides between 5555 and 3477 when colour is set.
TEST(TerminalType, ColourAndModelChooseIt) {
  struct {
    BYTE colour, model;
    const char* type;
  } cases[] = {{1, 6, "IBM-5555-C01"}, {1, 7, "IBM-3477-FC"}, {0, 6, "IBM-5555-B01"}, {0, 2, "IBM-3180-2"}};
  for (const auto& c : cases) {
    SESSION_CONFIG config{};
    config.ucColour = c.colour;
    config.ucModel = c.model;
    BYTE block[open_session::kSessionBlockSize];
    // A non-zero fill, so that the zeros checked below must have been written by
    // BuildSessionBlock.
    memset(block, 0xAA, sizeof block);
    open_session::BuildSessionBlock(&config, block);
    EXPECT_STREQ(open_session::TerminalType(&config), c.type);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], 0xFF);
    EXPECT_EQ(block[2], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 3), c.type);
    // Starts at the terminator, byte 14 for "IBM-3477-FC", and covers the rest of the block.
    // ASSERT stops at the first wrong byte instead of reporting each one.
    for (size_t i = 3 + strlen(c.type); i < sizeof block; ++i) ASSERT_EQ(block[i], 0) << i;
  }
}

}  // namespace
}  // namespace brtest

/*
 * Builds whole sessions of each kind, display and printer, over CPI-C, Telnet and the router
 * library, and checks how they start, stop and are destroyed. The components write a line for each
 * method into a recording trace, and the tests compare those lines to prove the order of calls. A
 * second view comes from the component block, whose non-null words show how far a start got. The
 * libraries are doubles loaded into FeState before the start, because a session binds to what it
 * finds there. A start that fails is still followed by Stop and then delete.
 */
#include <algorithm>

#include "debuglog.h"
#include "engine_fixture.h"
#include "session.h"
#include "transport/tnpu_api.h"

namespace brtest {
namespace {

// The recording trace, the configuration and the view are members because sessions and the engine
// hold pointers to them; a test therefore deletes its sessions before it ends.
class SessionTest : public LanguageTest {
 protected:
  void SetUp() override {
    // LanguageTest::SetUp may fail fatally, which ends only that call; without this check the rest
    // would run on a half-prepared engine.
    ASSERT_NO_FATAL_FAILURE(LanguageTest::SetUp());
    m_Config = MakeConfig(7572, 1);
    g_pDebugTrace = &m_Trace;
  }
  void TearDown() override {
    // The global must let go of m_Trace before the fixture and its trace are destroyed.
    g_pDebugTrace = nullptr;
    FeState().bDirectPrinting = 0;
    // The libraries are freed only now, after the test body has deleted the sessions that hold
    // entry points into them.
    for (HMODULE m : m_Loaded) FreeLibrary(m);
    LanguageTest::TearDown();
  }
  SESSION_PARAMS Params() { return SESSION_PARAMS{m_hUs, 0, m_Config.data(), &m_View}; }
  HMODULE Load(const char* name) {
    HMODULE m = LoadLibraryA(name);
    EXPECT_NE(m, nullptr) << name;
    m_Loaded.push_back(m);
    return m;
  }
  // The method lines the components wrote since the last call, without their line ends.
  std::vector<std::string> Lines() {
    // Taking the lines also empties the trace, so each check sees only what happened since the one
    // before. Tests also call this without using the result, to drop lines they don't care about.
    std::vector<std::string> out;
    for (std::string line : m_Trace.lines) {
      // The loop variable is a copy, so cutting the line end leaves the recorded line as it was.
      if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.resize(line.size() - 2);
      out.push_back(line);
    }
    m_Trace.lines.clear();
    return out;
  }
  // Which of the 18 words of the block are set.
  static std::string Words(SESSION_OBJS* objs) {
    // The block is read as an array of pointer-sized words and gives the set indices in rising
    // order, each followed by a blank: words 0, 4 and 13 give "0 4 13 ", with the blank at the
    // end, and an empty block gives "".
    std::string set;
    void** words = reinterpret_cast<void**>(objs);
    for (int i = 0; i < 18; ++i) {
      if (i == 17) continue;  // the reply length is a number, not a pointer
      if (words[i] != nullptr) set += std::to_string(i) + " ";
    }
    return set;
  }

  std::vector<HMODULE> m_Loaded;
  std::vector<BYTE> m_Config;
  FE_VIEW m_View = {};
  RecordingTrace m_Trace;
};

TEST_F(SessionTest, AppcDisplaySessionBuildsStartsAndStopsInOrder) {
  // Held through the base class, so Start, Stop and the destructor are reached as the front end's
  // code for any session kind would reach them; the casts further down are only for looking at
  // members.
  SESSION* session = new APPC_DSP_SESSION;
  EXPECT_EQ(Lines(), (std::vector<std::string>{"DSPAPPC::DSPAPPC( void )", "Keyboard::Keyboard( void )",
                                               "COH::COH( void )", "SCREEN::SCREEN( void )", "OIA::OIA( void )"}));
  SESSION_PARAMS params = Params();
  // No CPI-C library is loaded: the conversation object reports it and the start fails.
  EXPECT_EQ(session->Start(&params), 104);
  // The transport comes last: when DSPAPPC::Init fails, the screen, keyboard and indicators have
  // already been set up, which is why the view can be checked after a failed start.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "APPC_DSP_SESSION::Start( SESSION_PARAMS* )", "COH::Init( SESSION_OBJS*, SESSION_PARAMS* )",
                         "Keyboard::Init( SESSION_OBJS*, SESSION_PARAMS* )", "OIA::Init( SESSION_OBJS*, SESSION_PARAMS* )",
                         "TEXT_ASSIST::Init( SESSION_OBJS*, SESSION_PARAMS*, BYTE* )",
                         "SCREEN::Init( SESSION_OBJS*, SESSION_PARAMS* )", "TEXT_ASSIST::ScreenInit( BYTE*, BYTE*, WORD* )",
                         "DSPAPPC::Init( SESSION_OBJS*, SESSION_PARAMS* )"}));
  SESSION_OBJS* objs = GetComponentBlock(session);
  // Words 4, 9 and 12 to 15 stay null in a display session. The printer tests below find 4 and 12
  // to 15 set instead, so a word in the wrong place shows up here.
  EXPECT_EQ(Words(objs), "0 1 2 3 5 6 7 8 10 11 16 ");
  EXPECT_EQ(objs->pSession, session);
  EXPECT_EQ(objs->pTextAssist, &static_cast<APPC_DSP_SESSION*>(session)->m_TextAssist);
  ASSERT_FALSE(Log().texts.empty());
  EXPECT_EQ(Log().texts.back(), "The transport library is not available (code 10).");

  // The front end's view points at the session's blocks.
  EXPECT_EQ(m_View.pOia, static_cast<APPC_DSP_SESSION*>(session)->m_Oia.Indicators());
  // The pointers are asserted before they are read, since a null one would end the whole test
  // program instead of failing this test.
  ASSERT_NE(m_View.pDisplay, nullptr);
  EXPECT_EQ(m_View.pDisplay[0], 0x20);
  EXPECT_EQ(m_View.pAttr[1999], 0x8000);
  EXPECT_EQ(m_View.pExtAttr[0], 0);
  ASSERT_NE(m_View.pGridColour, nullptr);
  EXPECT_EQ(*m_View.pGridColour, 0);

  // The stop switches the system-available indicator off, and the front end is told.
  static_cast<APPC_DSP_SESSION*>(session)->m_Oia.SetSystemAvailable(1);
  // Drops the lines of the start and of the call above, leaving only those of Stop for the
  // comparison.
  Lines();
  Log().messages.clear();
  session->Stop();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"APPC_DSP_SESSION::Stop( void )", "DSPAPPC::Terminate( void )",
                                               "OIA::SetSystemAvailable( 0 )"}));
  ASSERT_FALSE(Log().messages.empty());
  // Only the last message is checked: Stop must end with the one that tells the front end its
  // indicators changed.
  EXPECT_EQ(Log().messages.back().code, WC_OIA);
  EXPECT_EQ(m_View.pOia->ucIndicator[0], 0);
  delete session;
  // Exactly the reverse of the construction order checked at the top, as C++ destroys members.
  // Reordering the members of the session class breaks both lists.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"OIA::~OIA( void )", "SCREEN::~SCREEN( void )", "COH::~COH( void )",
                                               "Keyboard::~Keyboard( void )", "DSPAPPC::~DSPAPPC( void )"}));
}

TEST_F(SessionTest, DisplayTransportBindsTheCpicLibrary) {
  struct {
    const char* library;
    WORD expected;
    const char* text;
  } cases[] = {// bound; the configuration has no session number, so no start-up record is built
               {"cpic_double.dll", 101, nullptr},
               {"cpic_double_partial.dll", 105, "The transport library is not available (code 15)."}};
  // The two doubles separate a binding that works from one that finds only some entry points. With
  // the full library the start gets past the binding and fails later with 101; with the partial
  // one it fails at the binding with 105.
  for (const auto& c : cases) {
    FeState().hCpic = Load(c.library);
    // Cleared in each round, so that the last text can't be one left by the round before.
    Log().texts.clear();
    APPC_DSP_SESSION* session = new APPC_DSP_SESSION;
    SESSION_PARAMS params = Params();
    EXPECT_EQ(session->Start(&params), c.expected) << c.library;
    if (c.text) {
      ASSERT_FALSE(Log().texts.empty());
      EXPECT_EQ(Log().texts.back(), c.text);
    }
    PU_API* conv = session->Objs()->pConv;
    ASSERT_NE(conv, nullptr);
    // A partial library must count as not bound at all, so only the round that expects 101 may
    // find the conversation bound.
    EXPECT_EQ(conv->Bound(), c.expected == 101);
    if (conv->Bound()) {
      // Comparing two entries with what GetProcAddress gives shows that the table's indices and
      // the exported names belong together.
      EXPECT_EQ(conv->Entry(CPIC_cminit), GetProcAddress(FeState().hCpic, "cminit"));
      EXPECT_EQ(conv->Entry(CPIC_tq_setengine), GetProcAddress(FeState().hCpic, "tq_setengine"));
    }
    session->Stop();
    delete session;
  }
}

TEST_F(SessionTest, Tn5250DisplaySessionOrder) {
  TN_DSP_SESSION* session = new TN_DSP_SESSION;
  // The COH and SCREEN lines come just before those of TNCOH and TNSCREEN, as base parts are
  // constructed first. DSPTN writes no line when it is constructed, only DSPAPPC does, though both
  // write one when destroyed.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Keyboard::Keyboard( void )", "OIA::OIA( void )", "DSPAPPC::DSPAPPC( void )",
                                               "COH::COH( void )", "TNCOH::TNCOH( void )", "SCREEN::SCREEN( void )",
                                               "TNSCREEN::TNSCREEN( void )"}));
  FeState().hTelnet = Load("cpic_double.dll");  // no TL_ entry points: the binding fails
  SESSION_PARAMS params = Params();
  EXPECT_EQ(session->Start(&params), 105);
  // The same words as for an APPC display session; the difference lies in what they point at,
  // which the next checks show.
  EXPECT_EQ(Words(session->Objs()), "0 1 2 3 5 6 7 8 10 11 16 ");
  // The block must hold the Telnet variants, so that components which reach each other through it
  // get the derived behaviour.
  EXPECT_EQ(session->Objs()->pCoh, &session->m_TnCoh);
  EXPECT_EQ(session->Objs()->pScreen, &session->m_TnScreen);
  EXPECT_EQ(session->Objs()->pDspTransport, &session->m_DspTn);
  EXPECT_EQ(session->m_DspTn.Init(session->Objs(), &params), 0xFFFF);  // a second Init changes nothing
  Lines();
  session->Stop();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"TN_DSP_SESSION::Stop( void )", "DSPTN::Terminate( void )",
                                               "OIA::SetSystemAvailable( 0 )"}));
  delete session;
  EXPECT_EQ(Lines(), (std::vector<std::string>{"TNSCREEN::~TNSCREEN( void )", "SCREEN::~SCREEN( void )",
                                               "TNCOH::~TNCOH( void )", "COH::~COH( void )", "DSPTN::~DSPTN( void )",
                                               "DSPAPPC::~DSPAPPC( void )", "OIA::~OIA( void )",
                                               "Keyboard::~Keyboard( void )"}));
}

TEST_F(SessionTest, Tn5250TransportBindsTheTelnetLibrary) {
  FeState().hTelnet = Load("telnet_double.dll");
  // A link that cannot be opened, and no further error for it.
  ProcAs<void(CDECL*)(const char*, int)>(GetProcAddress(FeState().hTelnet, "Double_SetResult"))("TL_OpenLink", -2);
  // The result set above is already in place when the session starts, so the start gets past the
  // binding and fails at the link with 102, not with the 105 of a failed binding.
  TN_DSP_SESSION* session = new TN_DSP_SESSION;
  SESSION_PARAMS params = Params();
  EXPECT_EQ(session->Start(&params), 102);
  // The block holds the conversation as its base type; the cast is right only because a Telnet
  // session put it there.
  auto* conv = static_cast<TNPU_API*>(session->Objs()->pConv);
  ASSERT_TRUE(conv->Bound());
  for (int i = 0; i < TL_ENTRY_COUNT; ++i)
    EXPECT_EQ(conv->TlEntry(i), GetProcAddress(FeState().hTelnet, kTelnetEntryNames[i])) << kTelnetEntryNames[i];
  // Binding calls nothing in the library; the start only tries to open the link.
  auto calls = ProcAs<const char*(CDECL*)()>(GetProcAddress(FeState().hTelnet, "Double_Calls"));
  // The double lists each call as its name and a semicolon, so an exact comparison also rules out
  // extra calls.
  EXPECT_STREQ(calls(), "TL_OpenLink;");
  session->Stop();
  delete session;
}

TEST_F(SessionTest, PrinterSessionOverAppc) {
  ConfigOf(m_Config.data())->ucKind = 2;
  PRT_SESSION* session = new PRT_SESSION;
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PRTAPPC::PRTAPPC( void )", "PRTDIR::PRTDIR( void )", "SCS::SCS( void )",
                                               "PRINTER::PRINTER( void )"}));
  // Without parameters the start gives up before it fills in a single word of the block.
  EXPECT_EQ(session->Start(nullptr), 12);
  EXPECT_EQ(Words(session->Objs()), "");
  // A copy of the view from before the starts that get parameters, compared byte for byte further
  // down.
  FE_VIEW before = m_View;

  SESSION_PARAMS params = Params();
  EXPECT_EQ(session->Start(&params), 104);  // no CPI-C library
  // The start ends at the transport, so words 13 and 14, which the bound session below has set,
  // are still null.
  EXPECT_EQ(Words(session->Objs()), "0 1 2 3 12 ");

  FeState().hCpic = Load("cpic_double.dll");
  // A second session is made while the first still exists. The Lines call after it drops the
  // construction lines of this one together with the start lines of the first.
  PRT_SESSION* bound = new PRT_SESSION;
  Lines();
  EXPECT_EQ(bound->Start(&params), 13);  // the record has no session number: no start-up record
  // Once PRTAPPC::Init succeeds, SCS and PRINTER follow, and only then is the connection tried.
  // The failure with 13 therefore comes from Connect, with the components set up.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PRT_SESSION::Start( SESSION_PARAMS* )",
                                               "PRTAPPC::Init( SESSION_OBJS*, SESSION_PARAMS* )",
                                               "SCS::Init( SESSION_OBJS*, SESSION_PARAMS* )",
                                               "PRINTER::Init( SESSION_OBJS*, SESSION_PARAMS* )",
                                               "PRINTER::SetConfigData( void )", "PRINTER::ResetStatusValues( )",
                                               "PRTAPPC::Connect( void )"}));
  EXPECT_EQ(Words(bound->Objs()), "0 1 2 3 12 13 14 ");
  EXPECT_EQ(memcmp(&m_View, &before, sizeof before), 0);  // a printer session leaves the view alone
  bound->Stop();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PRT_SESSION::Stop( void )", "PRTAPPC::Disconnect( void )",
                                               "PRINTER::PrintEnd( void )",
                                               "PRINTER::PrintEnd() - m_ucPrtOpened=0"}));
  // A dump without a target must do nothing, not even write its method lines.
  bound->Dump(nullptr);
  EXPECT_TRUE(Lines().empty());
  DspDumpTarget target;
  bound->Dump(&target);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PRTAPPC::Dump( DspDumpTarget* )", "SCS::Dump( DspDumpTarget* )",
                                               "PRINTER::Dump( MEMORY_DUMP *pDump )"}));
  delete bound;
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PRINTER::~PRINTER( void )", "SCS::~SCS( void )",
                                               "PRTDIR::~PRTDIR( void )", "PRTAPPC::~PRTAPPC( void )"}));
  // The first session is stopped only after the last comparison, as its lines would otherwise mix
  // with those of the second.
  session->Stop();
  delete session;
}

TEST_F(SessionTest, PrinterSessionWithDirectPrinting) {
  ConfigOf(m_Config.data())->ucKind = 2;
  // This flag makes the same PRT_SESSION class take its direct route, so it must be set before the
  // start.
  FeState().bDirectPrinting = 1;
  FeState().hDoblin = Load("doblin_double.dll");
  PRT_SESSION* session = new PRT_SESSION;
  SESSION_PARAMS params = Params();
  EXPECT_EQ(session->Start(&params), 0);  // signed on: the worker runs
  // Compared with the APPC route, words 4 and 15 are set and 1, 2, 3 and 12 are null; 0, 13 and 14
  // are common to both.
  EXPECT_EQ(Words(session->Objs()), "0 4 13 14 15 ");
  EXPECT_TRUE(session->m_PrtDir.DirApi().Bound());
  Lines();
  session->Stop();
  // Only the disconnecting component differs from the APPC route; the end of printing follows in
  // the same way.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PRT_SESSION::Stop( void )", "PRTDIR::Disconnect( void )",
                                               "PRINTER::PrintEnd( void )",
                                               "PRINTER::PrintEnd() - m_ucPrtOpened=0"}));
  delete session;
}

TEST_F(SessionTest, DirectPrintingWithoutTheRouterLibraryReportsIt) {
  ConfigOf(m_Config.data())->ucKind = 2;
  FeState().bDirectPrinting = 1;
  PRT_SESSION* session = new PRT_SESSION;
  SESSION_PARAMS params = Params();
  // The start goes on; the sign-on then fails without a binding.
  EXPECT_EQ(session->Start(&params), DIR_API::kUnbound);
  EXPECT_FALSE(session->m_PrtDir.DirApi().Bound());
  // Two texts are needed before the last two can be taken; with fewer, end() - 2 would lie before
  // the start.
  ASSERT_GE(Log().texts.size(), 2u);
  // Code 10 comes from the attempt to bind and code 40 from the sign-on that is tried all the
  // same. Both reach the user, in this order.
  EXPECT_EQ(std::vector<std::string>(Log().texts.end() - 2, Log().texts.end()),
            (std::vector<std::string>{"The transport library is not available (code 10).",
                                      "The transport library is not available (code 40)."}));
  session->Stop();
  delete session;
}

TEST_F(SessionTest, DisplayTableComesFromTheLanguageLibrary) {
  APPC_DSP_SESSION* session = new APPC_DSP_SESSION;
  SESSION_PARAMS params = Params();
  // The result is ignored: without a CPI-C library the start fails at the transport, after the
  // tables have been loaded.
  session->Start(&params);
  ASSERT_GE(Log().texts.size(), 2u);
  EXPECT_EQ(Log().texts[0], "Code page map file DSPCP037.MAP - ERR 1 could not be read; the built-in table is used.");
  ASSERT_NE(session->Table(0), nullptr);
  EXPECT_EQ(session->TranslateHostChar(0xC1, 0), 'A');
  EXPECT_EQ(session->TranslateHostChar(0x4A, 0), '[');
  EXPECT_EQ(session->TranslateHostChar(0x6A, 0), ']');
  // The opposite direction: 'A' goes back to 0xC1 and the blank to 0x40, so the two tables agree
  // for these characters.
  EXPECT_EQ(session->Xlate('A', 0), 0xC1);
  EXPECT_EQ(session->Xlate(' ', 0), 0x40);
  EXPECT_EQ(session->LoadCodePages(10), 0);  // 037 switches to 290
  EXPECT_EQ(session->TranslateHostChar(0xC1, 0), 'A');
  // In code page 037, 0x81 is a small a. Code page 290 has katakana there, while the capitals keep
  // their places, so only this check proves that the table was really exchanged.
  EXPECT_EQ(session->TranslateHostChar(0x81, 0), 0xB1);  // katakana A in code page 290
  session->Stop();
  delete session;
}

}  // namespace
}  // namespace brtest

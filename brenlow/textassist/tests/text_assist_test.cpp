/*
 * Runs the TEXT_ASSIST entry points and the TaHost callbacks with a table of recording functions
 * installed as the engine, so a test can compare the strings in g_calls with what was routed. The
 * fixture starts a whole display session, which reaches Init and ScreenInit, then empties the logs
 * so that a test sees its own effects. Results are read from g_calls, from the session's own
 * objects, and from the file-wide state behind TaShared and TaReplyReady.
 */
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "plat/dialogs.h"
#include "plat/memory.h"
#include "plat/testing.h"
#include "session.h"

namespace brtest {
namespace {

// A recording engine: the entry points' routing is what is tested here.
std::vector<std::string> g_calls;
// While true, Note readies a reply from inside the engine call, as PutChar must find it when the
// call returns.
bool g_setReplyOnKey = false;

// The call is recorded before the reply is readied. TaHostSendResponse then uses ReplyLength and
// SetReplyLength, which record nothing, so g_calls still holds a single entry for the key.
void Note(const std::string& call) {
  g_calls.push_back(call);
  if (g_setReplyOnKey) TaHostSendResponse();
}

// The entries are matched by position, so their order must follow TA_ENGINE; EnterKey, RollUp and
// RollDown share one type and would compile if swapped. The lambdas capture nothing, because they
// must convert to plain function pointers. Entries that push to g_calls directly never ready a
// reply.
const TA_ENGINE kRecordingEngine = {
    /*SetTables*/ [](const BYTE*) { g_calls.push_back("SetTables"); },
    /*SetGeometry*/ [](DWORD r, DWORD c, DWORD n) {
      g_calls.push_back("SetGeometry " + std::to_string(r) + " " + std::to_string(c) + " " + std::to_string(n));
    },
    /*SetCursor*/ [](DWORD cell) { g_calls.push_back("SetCursor " + std::to_string(cell)); },
    /*SaveHeader*/ [](const BYTE* h) { g_calls.push_back("SaveHeader " + std::to_string(h[0]) + " " + std::to_string(h[9])); },
    /*ProcessWsf*/ [](const BYTE*, WORD length) -> WORD {
      g_calls.push_back("ProcessWsf " + std::to_string(length));
      return 0;
    },
    /*SaveScreen*/ [] { g_calls.push_back("SaveScreen"); },
    /*TypeChar*/ [](DWORD key, BYTE host) { Note("TypeChar " + std::to_string(key) + " " + std::to_string(host)); },
    /*CommandKey*/ [](BYTE key) -> WORD {
      Note("CommandKey " + std::to_string(key));
      return 0;
    },
    /*EnterKey*/ [] { Note("EnterKey"); },
    /*FunctionKey*/ [](int n, BYTE aid) { Note("FunctionKey " + std::to_string(n) + " " + std::to_string(aid)); },
    /*ReadTextScreen*/ [](BYTE aid) { Note("ReadTextScreen " + std::to_string(aid)); },
    /*HeaderOnlyRecord*/ [](BYTE flags) { Note("HeaderOnly " + std::to_string(flags)); },
    /*RollUp*/ [] { Note("RollUp"); },
    /*RollDown*/ [] { Note("RollDown"); },
    /*ClearTypingFlag*/ [] { g_calls.push_back("ClearTypingFlag"); },
    /*ReplyLength*/ []() -> WORD { return 24; },
    /*SetReplyLength*/ [](WORD) {},
};

class TextAssistTest : public EngineTest {
 protected:
  // The engine goes in before Start, since Init hands its tables to the engine installed at that
  // moment.
  void SetUp() override {
    EngineTest::SetUp();
    FE_SetCallback(RecordingCallback);
    g_calls.clear();
    g_setReplyOnKey = false;
    TaSetEngine(&kRecordingEngine);
    m_hUs = LoadLibraryA("Brenlow.DUS");
    m_Config = MakeConfig(6000, 1);
    m_pSession = new APPC_DSP_SESSION;
    // Init keeps the config pointer and makes no copy, so the bytes live in a member that outlasts
    // the session.
    SESSION_PARAMS params = {m_hUs, 0, m_Config.data(), &m_View};
    m_pSession->Start(&params);
    m_pTa = &m_pSession->m_TextAssist;
    // Start makes engine calls of its own, such as SetTables, so both logs are emptied again
    // before the test body.
    Log().messages.clear();
    g_calls.clear();
  }
  // Undoes SetUp in reverse: the session stops and goes while the engine table and the library are
  // still there.
  void TearDown() override {
    m_pSession->Stop();
    delete m_pSession;
    TaSetEngine(nullptr);
    FreeLibrary(m_hUs);
    EngineTest::TearDown();
  }
  // Tests compare this count with one taken earlier and so assume no starting value.
  int SendAids() const { return m_pSession->m_DspAppc.SendAidRequests(); }

  HMODULE m_hUs = nullptr;
  std::vector<BYTE> m_Config;
  FE_VIEW m_View = {};
  APPC_DSP_SESSION* m_pSession = nullptr;
  TEXT_ASSIST* m_pTa = nullptr;
};

// The value 2 is kept as it is by IsActive, but the message carries 1. ClearWasActive posts
// nothing, which is why two messages are expected in all.
TEST_F(TextAssistTest, ActiveAndWasActive) {
  EXPECT_EQ(m_pTa->IsActive(), 0);
  m_pTa->SetActive(2);
  EXPECT_EQ(m_pTa->IsActive(), 2);
  EXPECT_EQ(m_pTa->WasActive(), 2);
  m_pTa->SetActive(0);
  EXPECT_EQ(m_pTa->IsActive(), 0);
  EXPECT_EQ(m_pTa->WasActive(), 2);
  m_pTa->ClearWasActive();
  EXPECT_EQ(m_pTa->WasActive(), 0);
  ASSERT_EQ(Log().messages.size(), 2u);
  EXPECT_EQ(Log().messages[0], (Message{WC_TEXTASSIST, 1, 0}));
  EXPECT_EQ(Log().messages[1], (Message{WC_TEXTASSIST, 0, 0}));
}

// ScreenInit stops at the first block it cannot get, so a non-null last pointer shows that the
// loop ran to its end.
TEST_F(TextAssistTest, ScreenInitAllocatedTheWorkBlocks) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(TaShared().pBlocks[i], nullptr) << i;
    EXPECT_EQ(GlobalSize(TaShared().hBlocks[i]), kTaBlockSizes[i]);
  }
  EXPECT_EQ(TaShared().pReplyBuf, m_pSession->m_ReplyBuf);
  EXPECT_EQ(TaCallbackObjs(), m_pSession->Objs());
}

TEST_F(TextAssistTest, AidKeysRouteToTheEngine) {
  // An empty string marks a key that is taken without an engine call. The function key rows sit at
  // the ends of both ranges: key 12 gives number 12 - 10 = 2 and AID 0x31 + 1 = 50, and key 34
  // gives number 24 and AID 0xB1 + 11 = 188.
  struct {
    int key;
    const char* call;  // null: operator error 2
  } cases[] = {
      {0, "EnterKey"}, {2, "ReadTextScreen 189"}, {3, "HeaderOnly 4"}, {11, "FunctionKey 1 49"},
      {12, "FunctionKey 2 50"}, {22, "FunctionKey 12 60"}, {23, "FunctionKey 13 177"}, {34, "FunctionKey 24 188"},
      {39, "ReadTextScreen 246"}, {40, "ReadTextScreen 243"}, {43, "RollUp"}, {44, "RollDown"},
      {1, ""}, {35, ""}, {38, ""}, {41, ""}, {42, ""}, {49, ""},
      {5, nullptr}, {10, nullptr}, {45, nullptr}, {48, nullptr}, {50, nullptr}, {120, nullptr},
  };
  for (const auto& c : cases) {
    g_calls.clear();
    // A refused key locks the keyboard, so the lock is taken off before the next row is judged.
    m_pSession->m_Keyboard.SetLocked(0);
    EXPECT_EQ(m_pTa->AidKey(c.key), 0);
    // An operator error leaves the error record's AID 0 pending.
    EXPECT_EQ(m_pSession->m_Coh.GetAid(), c.call == nullptr ? 0 : c.key) << c.key;
    if (c.call == nullptr) {
      EXPECT_TRUE(g_calls.empty()) << c.key;
      EXPECT_EQ(m_pSession->m_Keyboard.LastError(), 2) << c.key;
      EXPECT_EQ(m_pSession->m_Keyboard.Locked(), 1) << c.key;
    } else if (*c.call == 0) {
      EXPECT_TRUE(g_calls.empty()) << c.key;
      EXPECT_EQ(m_pSession->m_Keyboard.Locked(), 0) << c.key;
    } else {
      ASSERT_EQ(g_calls.size(), 1u) << c.key;
      EXPECT_EQ(g_calls[0], c.call) << c.key;
    }
  }
  // Key 4 shows on the transport's counter and not in g_calls, so it is tested apart from the
  // table.
  int before = SendAids();
  m_pTa->AidKey(4);  // Attention goes to the transport at once
  EXPECT_EQ(SendAids(), before + 1);
}

TEST_F(TextAssistTest, CommandKeysAndTheReadyReply) {
  // A row with result 0 and engine false is accepted without reaching the engine. Keys 49 and 121
  // lie just outside the range 50 to 120.
  struct {
    int key;
    WORD result;
    bool engine;
  } cases[] = {{50, 0, true}, {62, 0, false}, {63, 0, false}, {69, 0, false}, {74, 0, false}, {75, 0, true},
               {82, 1, false}, {84, 1, false}, {88, 1, false}, {99, 0, false}, {111, 0, true}, {112, 1, false},
               {119, 1, false}, {120, 0, false}, {49, 1, false}, {121, 1, false}};
  for (const auto& c : cases) {
    g_calls.clear();
    EXPECT_EQ(m_pTa->CommandKey(c.key), c.result) << c.key;
    EXPECT_EQ(!g_calls.empty(), c.engine) << c.key;
  }
  // The rows after 120 are refused before the ruler is reached, so 120 is still the last ruler
  // key.
  EXPECT_EQ(m_pSession->m_Screen.LastRulerKey(), 120);

  // A refused key sends the operator error record, not the reply the engine readied; that
  // reply goes out once at the end of a handled key.
  int before = SendAids();
  TaHostSendResponse();
  EXPECT_EQ(m_pTa->CommandKey(82), 1);
  // CommandKey returns before SendReadyReply when it refuses, so the one send counted here is the
  // error record's.
  EXPECT_EQ(SendAids(), before + 1);
  // Byte 1 held 24 after TaHostSendResponse; 12 shows that the error record was built over it in
  // the same buffer.
  EXPECT_EQ(m_pSession->m_ReplyBuf[1], 12);
  EXPECT_EQ(m_pSession->m_ReplyBuf[7], 0x01);
  EXPECT_EQ(m_pSession->m_ReplyBuf[11], 0x02);
  before = SendAids();
  TaHostSendResponse();
  EXPECT_EQ(m_pTa->CommandKey(62), 0);
  EXPECT_EQ(SendAids(), before + 1);
  // The first key cleared the ready flag, so the same key again sends nothing and the count stays
  // at one more.
  EXPECT_EQ(m_pTa->CommandKey(62), 0);
  EXPECT_EQ(SendAids(), before + 1);
  // The length is written high byte first, so 24 becomes the bytes 0 and 24.
  EXPECT_EQ(m_pSession->m_ReplyBuf[0], 0);
  EXPECT_EQ(m_pSession->m_ReplyBuf[1], 24);
  EXPECT_EQ(m_pSession->Objs()->dwReplyLen, 24u);
}

// TypeChar readies the reply through Note, ClearTypingFlag follows, and only then is the reply
// sent, which also clears the flag.
TEST_F(TextAssistTest, PutCharTranslatesAndSendsAReadyReply) {
  g_setReplyOnKey = true;
  int before = SendAids();
  EXPECT_EQ(m_pTa->PutChar('A'), 0);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0], "TypeChar 65 193");  // 'A' is host 0xC1 in code page 037
  EXPECT_EQ(g_calls[1], "ClearTypingFlag");
  EXPECT_EQ(SendAids(), before + 1);
  EXPECT_EQ(TaReplyReady(), 0);
}

// Both ways drop the flag without sending. SaveScreen also sets the opcode byte, at offset 9 of
// the reply.
TEST_F(TextAssistTest, SaveScreenAndRestoreDropTheReadyReply) {
  TaHostSendResponse();
  m_pTa->SaveScreen();
  EXPECT_EQ(TaReplyReady(), 0);
  EXPECT_EQ(m_pSession->m_ReplyBuf[9], 3);
  TaHostSendResponse();
  m_pTa->ClearSendPending();
  EXPECT_EQ(TaReplyReady(), 0);
}

TEST_F(TextAssistTest, AppendResponseBuildsTheReply) {
  // AppendReply adds to this length, so it must start at 0 for the sum 10 + 3 = 13 to hold.
  m_pSession->Objs()->dwReplyLen = 0;
  BYTE head[10] = {0, 0, 0x12, 0xA0, 0, 0, 4, 0, 0, 0};
  BYTE body[3] = {0xD9, 0x70, 0x01};
  EXPECT_EQ(TaHostAppendResponse(head, 10), 1);
  EXPECT_EQ(TaHostAppendResponse(body, 3), 1);
  EXPECT_EQ(m_pSession->Objs()->dwReplyLen, 13u);
  EXPECT_EQ(m_pSession->m_ReplyBuf[10], 0xD9);
  EXPECT_EQ(m_pSession->m_ReplyBuf[12], 0x01);
  TaHostSendResponse();  // the append offset starts again
  EXPECT_EQ(TaHostAppendResponse(body, 1), 1);
  // The restarted offset puts this byte over the length that TaHostSendResponse had just written
  // at the start.
  EXPECT_EQ(m_pSession->m_ReplyBuf[0], 0xD9);
}

TEST_F(TextAssistTest, WriteTextRepaintsWithinTheScreen) {
  // A count above 1 is widened by one row of 80 and then cut at cell 2000: 10 becomes 90, 1990
  // becomes 2070 and is cut to 2000, and 5 at cell 1990 becomes 85 and is cut to 10. A count of 0
  // repaints everything, and 1 repaints just its cell.
  struct {
    DWORD first, count;
    UINT sentFirst, sentCount;
  } cases[] = {{0, 0, 0, 2000}, {5, 1, 5, 1}, {0, 1990, 0, 2000}, {100, 10, 100, 90}, {1990, 5, 1990, 10}};
  BYTE attributes[2000] = {};
  for (const auto& c : cases) {
    Log().messages.clear();
    TaHostWriteText(c.first, attributes, c.count);
    ASSERT_EQ(Log().messages.size(), 1u) << c.first << "+" << c.count;
    EXPECT_EQ(Log().messages[0], (Message{WC_UPDATE, c.sentFirst, static_cast<LPARAM>(c.sentCount)}))
        << c.first << "+" << c.count;
  }
}

TEST_F(TextAssistTest, StructuredFieldsNeedTheWorkBlocks) {
  BYTE data[4] = {0, 4, 0xD9, 0x70};
  EXPECT_EQ(m_pTa->ProcessWsf(data, 0x10004), 0);
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls.back(), "ProcessWsf 4");  // only the low 16 bits of the length
  // The freed handles are set to null, so stopping the session can free the blocks again without
  // harm.
  TaFreeBlocks();
  EXPECT_EQ(m_pTa->ProcessWsf(data, 4), 10);
}

TEST_F(TextAssistTest, HostCallbacksReachTheSession) {
  // This callback goes through TEXT_ASSIST, while the keyboard and indicator callbacks go straight
  // to those objects.
  TaHostSetActive(1);
  EXPECT_EQ(m_pTa->IsActive(), 1);
  TaHostSetInsertIndicator(1);
  EXPECT_EQ(m_pSession->m_Oia.Indicators()->ucIndicator[3], 1);
  TaHostLockKeyboard(1);
  EXPECT_EQ(m_pSession->m_Keyboard.Locked(), 1);
  TaHostLockKeyboard(0);
  EXPECT_EQ(m_pSession->m_Oia.Indicators()->ucIndicator[5], 0);
}

TEST_F(TextAssistTest, GeometryAndCursorReachTheEngine) {
  // The cell counts hold one row more than rows times columns: 25 * 80 = 2000 and 28 * 132 = 3696.
  struct {
    DWORD rows, columns, cells;
  } sizes[] = {{24, 80, 2000}, {27, 132, 3696}};
  for (const auto& z : sizes) {
    g_calls.clear();
    m_pTa->SetGeometry(z.rows, z.columns, z.cells);
    std::string expected = "SetGeometry " + std::to_string(z.rows) + " " + std::to_string(z.columns) + " " +
                           std::to_string(z.cells);
    EXPECT_EQ(g_calls, std::vector<std::string>{expected});
    EXPECT_EQ(TaShared().dwRows, z.rows);
    EXPECT_EQ(TaShared().dwColumns, z.columns);
    EXPECT_EQ(TaShared().dwCells, z.cells);
  }
  // The values are the first cell and the last cell of each of the two sizes.
  for (DWORD cell : {0u, 1999u, 3695u}) {
    g_calls.clear();
    m_pTa->SetCursor(cell);
    EXPECT_EQ(g_calls, std::vector<std::string>{"SetCursor " + std::to_string(cell)});
    EXPECT_EQ(TaShared().dwCursor, cell);
  }
}

TEST_F(TextAssistTest, SaveHeaderKeepsTenBytes) {
  // Two bytes longer than the kept header. The recorder notes bytes 0 and 9, which are 0xA0 = 160
  // and 0xA9 = 169.
  BYTE record[12];
  for (int i = 0; i < 12; ++i) record[i] = static_cast<BYTE>(0xA0 + i);
  m_pTa->SaveHeader(record);
  EXPECT_EQ(g_calls, std::vector<std::string>{"SaveHeader 160 169"});
  memset(record, 0, sizeof record);  // the kept header is a copy
  for (int i = 0; i < 10; ++i) EXPECT_EQ(TaShared().header[i], 0xA0 + i) << i;
}

TEST_F(TextAssistTest, ErrorBoxIsAWarningWithItsTitle) {
  // The answer is scripted before the box is raised; no steps left afterwards shows that the box
  // used it.
  ASSERT_TRUE(plat::ScriptUi("messagebox IDOK"));
  TaHostErrorBox(7, "Cannot hyphenate here.", 9);
  EXPECT_EQ(plat::PendingUiSteps(), 0u);
  std::vector<plat::UiEvent> boxes;
  for (const auto& e : plat::UiEvents())
    if (e.kind == "messagebox") boxes.push_back(e);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Field("caption"), "Error in Text Assist Mode ");
  EXPECT_EQ(boxes[0].Field("text"), "Cannot hyphenate here.");
  // The style is logged in hexadecimal. MB_OK is 0, so it can be checked only by masking out the
  // button bits and comparing.
  UINT style = static_cast<UINT>(std::stoul(boxes[0].Field("style"), nullptr, 16));
  EXPECT_EQ(style & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(style & MB_TYPEMASK, static_cast<UINT>(MB_OK));
}

// The host callbacks reach the session of the last Init: a second display session takes them
// over from the first.
TEST_F(TextAssistTest, SecondSessionTakesOverTheCallbacks) {
  std::vector<BYTE> config = MakeConfig(6000, 1);
  FE_VIEW view = {};
  APPC_DSP_SESSION* second = new APPC_DSP_SESSION;
  SESSION_PARAMS params = {m_hUs, 0, config.data(), &view};
  second->Start(&params);
  EXPECT_EQ(TaCallbackObjs(), second->Objs());
  // With the two records naming different sessions, a callback that looked here would reach the
  // first session and fail the checks below.
  FeState().pSession = m_pSession;  // the engine's own record still names the first
  BYTE body[2] = {0xD9, 0x71};
  // Each row pairs a callback with a probe that gives 1 for a session the callback has reached and
  // 0 for one it has not.
  struct {
    const char* name;
    void (*call)(const BYTE* data);
    int (*seen)(APPC_DSP_SESSION* session);
  } callbacks[] = {
      {"SetActive", [](const BYTE*) { TaHostSetActive(1); },
       [](APPC_DSP_SESSION* s) { return s->m_TextAssist.IsActive(); }},
      {"LockKeyboard", [](const BYTE*) { TaHostLockKeyboard(1); },
       [](APPC_DSP_SESSION* s) { return static_cast<int>(s->m_Keyboard.Locked()); }},
      {"SetInsertIndicator", [](const BYTE*) { TaHostSetInsertIndicator(1); },
       [](APPC_DSP_SESSION* s) { return static_cast<int>(s->m_Oia.Indicators()->ucIndicator[3]); }},
      {"AppendResponse", [](const BYTE* data) { TaHostAppendResponse(data, 2); },
       [](APPC_DSP_SESSION* s) { return s->m_ReplyBuf[1] == 0x71 ? 1 : 0; }},
  };
  // Both keyboards start unlocked, so a lock seen later can come only from the callback.
  m_pSession->m_Keyboard.SetLocked(0);
  second->m_Keyboard.SetLocked(0);
  TaHostSendResponse();  // the reply is appended from its start
  for (const auto& c : callbacks) {
    c.call(body);
    EXPECT_EQ(c.seen(second), 1) << c.name;
    EXPECT_EQ(c.seen(m_pSession), 0) << c.name;
  }
  FeState().pSession = nullptr;
  second->Stop();
  delete second;
  // The callbacks are not handed back to the first session, though it is still running; they have
  // no session until another Init.
  EXPECT_EQ(TaCallbackObjs(), nullptr);
}

}  // namespace
}  // namespace brtest

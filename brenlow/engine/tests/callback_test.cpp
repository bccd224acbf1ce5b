/*
 * Checks how calls to the front end become callback messages. A recording callback stores each
 * message as code, wParam and lParam in Log() and gives back the answer preset there, so a test
 * sets the answer, makes the call and compares both. One table of wrappers serves two tests, once
 * with the print latches clear and once with them set. The callback, the latches and FeState() are
 * global, so the tests set the values they depend on themselves.
 */
#include <functional>

#include "engine_fixture.h"
#include "plat/debug.h"
#include "plat/user.h"

namespace brtest {
namespace {

class CallbackTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FE_SetCallback(RecordingCallback);
  }
};

// Only the addresses of these bytes matter to the comparisons. The second record lies 8 bytes into
// the first, so two swapped arguments show up as different values.
BYTE g_record[16];
const void* const kRec = g_record;
const void* const kRec2 = g_record + 8;
const LPARAM kRecAddr = reinterpret_cast<LPARAM>(g_record);
const WPARAM kRec2Addr = reinterpret_cast<WPARAM>(g_record + 8);
const char* const kText = "some text";
const LPARAM kTextAddr = reinterpret_cast<LPARAM>(kText);

struct WrapperCase {
  const char* name;
  // The call is stored rather than made, so that a test can set the answer and the latches before
  // running it.
  std::function<LRESULT()> call;
  Message expected;
  bool latched;  // sends nothing while the print-failed latch is set
};

// Codes 0x50B and 0x51A are shared by several wrappers, with wParam telling them apart.
// FE_PrintText sends its second argument as wParam and its first as lParam. FE_TextAssistMode
// reduces its argument to 0 or 1, so 5 is sent as 1. Pointers are compared by address, not by the
// text behind them.
const WrapperCase kCases[] = {
    {"FE_CursorMoved", [] { return FE_CursorMoved(1234); }, {0x500, 1234, 0}, false},
    {"FE_ScreenState", [] { return FE_ScreenState(0x85); }, {0x501, 0x85, 0}, false},
    {"FE_ScreenMode", [] { return FE_ScreenMode(7); }, {0x502, 7, 0}, false},
    {"FE_ScreenSize", [] { return FE_ScreenSize(0, 3696); }, {0x503, 0, 3696}, false},
    {"FE_UpdateRegion", [] { return FE_UpdateRegion(85, 4); }, {0x504, 85, 4}, false},
    {"FE_OiaChanged", [] { return FE_OiaChanged(); }, {0x505, 0, 0}, false},
    {"SendSessionStatus", [] { return SendSessionStatus(3, kText); }, {0x506, 3, kTextAddr}, false},
    {"FE_PrintStart", [] { return FE_PrintStart(); }, {0x507, 0, 0}, false},
    {"FE_PrintText", [] { return FE_PrintText(kRec, kRec2); }, {0x508, kRec2Addr, kRecAddr}, true},
    {"FE_PutTransparent", [] { return FE_PutTransparent(kRec); }, {0x509, 0, kRecAddr}, true},
    {"FE_SetWindowName", [] { return FE_SetWindowName(kText); }, {0x50B, 0, kTextAddr}, false},
    {"FE_ResetWindowName", [] { return FE_ResetWindowName(); }, {0x50B, 1, 0}, false},
    {"FE_QueryWindow", [] { return FE_QueryWindow(g_record); }, {0x50B, 2, kRecAddr}, false},
    {"FE_SetWindowStatus", [] { return FE_SetWindowStatus(g_record); }, {0x50B, 3, kRecAddr}, false},
    {"FE_FormFeed", [] { return FE_FormFeed(); }, {0x50F, 0, 0}, true},
    {"FE_PrintTextNoJustify", [] { return FE_PrintTextNoJustify(kRec); }, {0x510, 0, kRecAddr}, true},
    {"FE_SetFont", [] { return FE_SetFont(0xFFFF, 0x8001); }, {0x511, 0xFFFF, 0x8001}, false},
    {"FE_SetCPI", [] { return FE_SetCPI(0xC000); }, {0x512, 0xC000, 0}, false},
    {"FE_SetTray", [] { return FE_SetTray(3); }, {0x513, 3, 0}, false},
    {"FE_SetOrientation", [] { return FE_SetOrientation(2); }, {0x514, 2, 0}, false},
    {"FE_Bell", [] { return FE_Bell(); }, {0x515, 0, 0}, false},
    {"FE_SetLPI", [] { return FE_SetLPI(6); }, {0x516, 6, 0}, false},
    {"FE_GetPrintWidth", [] { return FE_GetPrintWidth(12240); }, {0x517, 12240, 0}, false},
    {"FE_GetPrintLength", [] { return FE_GetPrintLength(15840); }, {0x518, 15840, 0}, false},
    {"FE_SetPaperFeed", [] { return FE_SetPaperFeed(2); }, {0x519, 2, 0}, false},
    {"FE_SetSystemName", [] { return FE_SetSystemName(kText); }, {0x51A, 0, kTextAddr}, false},
    {"FE_SetDeviceName", [] { return FE_SetDeviceName(kText); }, {0x51A, 1, kTextAddr}, false},
    {"FE_SetMessageQueue", [] { return FE_SetMessageQueue(kText); }, {0x51A, 2, kTextAddr}, false},
    {"FE_SystemInfo", [] { return FE_SystemInfo(3, 4); }, {0x51A, 3, 4}, false},
    {"FE_PrinterError", [] { return FE_PrinterError(kText); }, {0x51A, 0xFFFF, kTextAddr}, false},
    {"FE_KeyQueueReady", [] { return FE_KeyQueueReady(); }, {0x51B, 0, 0}, false},
    {"FE_ScreenEvent", [] { return FE_ScreenEvent(); }, {0x51C, 0, 0}, false},
    {"FE_SetPageWidth", [] { return FE_SetPageWidth(13200); }, {0x51D, 13200, 0}, false},
    {"FE_SetPageLength", [] { return FE_SetPageLength(1); }, {0x51E, 1, 0}, false},
    {"FE_TextAssistMode", [] { return FE_TextAssistMode(5); }, {0x51F, 1, 0}, false},
    {"FE_TextAssistMode off", [] { return FE_TextAssistMode(0); }, {0x51F, 0, 0}, false},
    {"SetSOSIDisplayMode", [] { return SetSOSIDisplayMode(1); }, {0x522, 1, 0}, false},
    {"DrawGridLine", [] { return DrawGridLine(kRec, 0xBEEF); }, {0x524, 0xBEEF, kRecAddr}, true},
    {"DrawVertGridLine", [] { return DrawVertGridLine(nullptr, 7); }, {0x525, 7, 0}, true},
    {"FE_MessageBox", [] { return FE_MessageBox(0x30, kText); }, {0x526, 0x30, kTextAddr}, false},
    {"FE_RequestClose", [] { return FE_RequestClose(0, 0); }, {0x527, 0, 0}, false},
};

TEST_F(CallbackTest, EveryWrapperSendsItsMessageAndReturnsTheAnswer) {
  // A value other than 0 and 1 shows that the result really came from the callback.
  Log().answer = 0x1234;
  for (const WrapperCase& c : kCases) {
    // The log is emptied for each row so that exactly one message can be expected. The latched
    // rows follow one another here with a non-zero answer and are still sent, so a wrapper does
    // not set the latch from the answer by itself.
    Log().messages.clear();
    EXPECT_EQ(c.call(), 0x1234) << c.name;
    // Stops the test when nothing was logged, since the next line reads element 0.
    ASSERT_EQ(Log().messages.size(), 1u) << c.name;
    EXPECT_EQ(Log().messages[0], c.expected) << c.name;
  }
}

TEST_F(CallbackTest, TheOemNotificationIsSentAndAnswersZero) {
  Log().answer = 0x1234;
  Log().messages.clear();
  // The front end answers 0x1234, yet the call returns 0. That is why this wrapper has no row in
  // the table, whose test expects the answer back.
  EXPECT_EQ(FE_OemNotify(), 0);
  ASSERT_EQ(Log().messages.size(), 1u);
  EXPECT_EQ(Log().messages[0], (Message{0x50B, 6, 0}));
}

TEST_F(CallbackTest, PrintFailedLatchStopsPrintOutputUntilPrintEnd) {
  g_bPrintFailed = 1;
  g_bPrintCancelled = 1;
  // With 9 as the answer, a result of 0 can only come from the latch.
  Log().answer = 9;
  for (const WrapperCase& c : kCases) {
    Log().messages.clear();
    // FE_PrintStart runs before the latched rows, so their silence also shows that starting a
    // print does not clear the latch.
    LRESULT result = c.call();
    if (c.latched) {
      EXPECT_EQ(result, 0) << c.name;
      EXPECT_TRUE(Log().messages.empty()) << c.name;
    } else {
      EXPECT_EQ(Log().messages.size(), 1u) << c.name;
    }
  }
  Log().messages.clear();
  // The end of printing is sent although the latch is set, and it clears both latches.
  FE_PrintEnd();
  ASSERT_EQ(Log().messages.size(), 1u);
  EXPECT_EQ(Log().messages[0], (Message{0x50A, 0, 0}));
  EXPECT_EQ(g_bPrintFailed.load(), 0);
  EXPECT_EQ(g_bPrintCancelled.load(), 0);
  FE_PrintTextNoJustify(kRec);
  // The log still holds the print-end message, so the print text that now gets through makes two.
  EXPECT_EQ(Log().messages.size(), 2u);
}

TEST_F(CallbackTest, PrintAnswersSetTheLatches) {
  // An answer of 0 leaves both latches clear, 5 sets only the failed one, and -1 sets both.
  struct {
    LRESULT answer;
    LONG failed, cancelled;
  } cases[] = {{0, 0, 0}, {5, 1, 0}, {-1, 1, 1}};
  for (const auto& c : cases) {
    // Without this reset, the latch set by answer 5 would stop the next send. The wrapper would
    // then return 0 instead of -1, and the cancelled latch would stay clear.
    g_bPrintFailed = 0;
    g_bPrintCancelled = 0;
    Log().answer = c.answer;
    FE_NotePrintAnswer(FE_PrintTextNoJustify(kRec));
    EXPECT_EQ(g_bPrintFailed.load(), c.failed) << c.answer;
    EXPECT_EQ(g_bPrintCancelled.load(), c.cancelled) << c.answer;
  }
}

TEST_F(CallbackTest, NoCallbackSendsNothingAndAnswersZero) {
  FE_SetCallback(nullptr);
  // The preset 7 would show up in the results if a callback were still being called.
  Log().answer = 7;
  EXPECT_EQ(FE_CursorMoved(3), 0);
  EXPECT_EQ(SendSessionStatus(2, "x"), 0);
  EXPECT_TRUE(Log().messages.empty());
}

// A state of 0 beeps before the front end hears of it.
unsigned g_beepsAtSend = 0;
LRESULT CALLBACK BeepNotingCallback(HWND window, UINT code, WPARAM wParam, LPARAM lParam) {
  // Notes the running beep count at the moment of the send, then passes the message on to be
  // logged as usual.
  g_beepsAtSend = plat::BeepCount();
  return RecordingCallback(window, code, wParam, lParam);
}

TEST_F(CallbackTest, SessionStateTakesItsFormFromTheSessionKind) {
  // The sizes are the smallest allowed for each kind: 6000 bytes for a display (kind 1) and 7572
  // for a printer (kind 2).
  std::vector<BYTE> display = MakeConfig(6000, 1);
  std::vector<BYTE> printer = MakeConfig(7572, 2);
  FE_SetCallback(BeepNotingCallback);
  // A display sends -1 for state 0 and 0 for the other states tried, while a printer sends the
  // state unchanged. State 0 beeps once for either kind.
  struct {
    std::vector<BYTE>* config;
    int state;
    LPARAM sent;
    unsigned beeps;
  } cases[] = {{&display, 0, -1, 1}, {&display, 7, 0, 0}, {&display, 1, 0, 0},
               {&printer, 0, 0, 1},  {&printer, 1, 1, 0}, {&printer, 2, 2, 0}};
  for (const auto& c : cases) {
    FeState().pConfig = c.config->data();
    Log().messages.clear();
    // The count runs on across cases, so each one is measured from its own start.
    unsigned before = plat::BeepCount();
    FE_SessionState(c.state);
    ASSERT_EQ(Log().messages.size(), 1u);
    EXPECT_EQ(Log().messages[0], (Message{0x51A, 3, c.sent})) << c.state;
    EXPECT_EQ(plat::BeepCount() - before, c.beeps) << c.state;
    // Together with the check above, this fixes the order: the full count had been reached when
    // the message went out, and no beep came after it.
    EXPECT_EQ(g_beepsAtSend - before, c.beeps) << c.state;
    // The last beep type is read only if this case beeped; otherwise it would describe an earlier
    // beep.
    if (c.beeps) {
      EXPECT_EQ(plat::LastBeepType(), static_cast<UINT>(MB_OK)) << c.state;
    }
  }
  // The records are local vectors, so the global pointer must not keep pointing into them after
  // the test.
  FeState().pConfig = nullptr;
}

TEST_F(CallbackTest, InstanceNameMatchesThePartAfterTheFirstDot) {
  // The match is exact and respects case: "A.b" does not match "B", and "B" does not match "BB".
  // Later dots belong to the name, as in "X.B.C" with "B.C". An empty name fails even when nothing
  // follows the dot.
  struct {
    const char* instance;
    const char* name;
    int expected;
  } cases[] = {{"A.B", "B", 1}, {"A.b", "B", 0}, {"AB", "B", 0}, {"A.", "B", 0},
               {"A.", "", 0},   {"X.B.C", "B.C", 1}, {"A.B", "BB", 0}};
  for (const auto& c : cases) {
    SetInstName(c.instance);
    EXPECT_EQ(FEAPI::IsInstanceName(c.name), c.expected) << c.instance << " / " << c.name;
  }
}

TEST_F(CallbackTest, ReconnectIsSentOnlyWithTheOption) {
  plat::DebugCapture debug;
  FeState().bReconnectOption = 0;
  // With the option off, neither the message nor a debug line may appear.
  FE_API::SendReconnect();
  EXPECT_TRUE(Log().messages.empty());
  EXPECT_EQ(debug.Text(), "");
  FeState().bReconnectOption = 1;
  FE_API::SendReconnect();
  ASSERT_EQ(Log().messages.size(), 1u);
  EXPECT_EQ(Log().messages[0], (Message{0x528, 0, 0}));
  // The debug output was empty until now, so the two lines, one written before the send and one
  // after, must be all of it.
  EXPECT_EQ(debug.Text(), "FE_API::Send Reconnect MSG to FE\nFE_API::After Send MSG to FE\n");
}

}  // namespace
}  // namespace brtest

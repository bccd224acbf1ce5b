/*
 * Checks the layer that turns engine events into front-end messages, the mapping of file transfer
 * statuses to reports, and the hand-over of received bytes to a file transfer module. The sender
 * tests install RecordCallback, call the senders and compare what gathered in gCalls; without a
 * callback they look at the scripted message boxes instead. The callback and the language module
 * are process-wide, so they are put back after use.
 */
#include <cstring>

#include "engine_state.h"
#include "frontend.h"
#include "ftp_status.h"
#include "plat/testing.h"
#include "vorin_fixture.h"

namespace {

using vorintest::CALL;
using vorintest::gCalls;
using vorintest::RecordCallback;

class FrontEndTest : public vorintest::VorinTest {
 protected:
  void TearDown() override {
    // The callback is global and would otherwise still be in place for the next test.
    SetFrontEndCallback(nullptr);
    VorinTest::TearDown();
  }
};

TEST_F(FrontEndTest, EachSenderCarriesItsMessageAndParameters) {
  SetFrontEndCallback(&RecordCallback);
  BYTE buffer[8] = {3, 0, 'a', 'b', 'c', 0};
  char name[] = "WIN";
  BYTE record[16] = {};
  BYTE oia[4] = {};
  FeCursorMoved(7, 1919);
  FeScreenCleared(7, 0);
  FeScreenChanged(7, 80, 160);
  FeScreenChangedDirect(7, 5, 6);
  FeOiaChanged(7, oia);
  FeShowText(7, "hello");
  // A null text sends nothing: nineteen senders are called, but the table below holds eighteen
  // messages, with a single 0x505.
  FeShowText(7, nullptr);
  FeStartPrintJob(7, TRUE);
  FeStartPrintJob(7, FALSE);
  FePrintBuffer(7, 132, 66, buffer);
  FeEndPrintJob(7);
  FeEndPrintJobEmpty(7);
  FeEndPrintJobCode(7, 0);
  FeSetWindowName(7, name);
  FeResetWindowName(7);
  FeQueryWindowStatus(7, record);
  FeSetWindowStatus(7, record);
  FeLuAssigned(7, 0xC1);
  FePrintRawBuffer(7, buffer);
  // The two sizes of FePrintBuffer share one parameter, the first in the higher bits: 132 * 256 +
  // 66 = 33858. The three ways to end a print job differ only in wParam, 0, 1 and 2.
  const CALL expected[] = {
      {7, 0x500, 1919, 0},
      {7, 0x502, 0, 0},
      {7, 0x503, 80, 160},
      {7, 0x503, 5, 6},
      {7, 0x504, 0, reinterpret_cast<DWORD>(oia)},
      {7, 0x505, 0, 0 /* text */},
      {7, 0x507, 1, 0},
      {7, 0x507, 0, 0},
      {7, 0x508, (132u << 8) | 66u, reinterpret_cast<DWORD>(buffer)},
      {7, 0x509, 0, 0},
      {7, 0x509, 1, 0},
      {7, 0x509, 2, 0},
      {7, 0x50A, 0, reinterpret_cast<DWORD>(name)},
      {7, 0x50A, 1, 0},
      {7, 0x50A, 2, reinterpret_cast<DWORD>(record)},
      {7, 0x50A, 3, reinterpret_cast<DWORD>(record)},
      {7, 0x50E, 0xC1, 0},
      {7, 0x50F, 0, reinterpret_cast<DWORD>(buffer)},
  };
  // This has to be an ASSERT, since the loop and the look at gCalls[5] index by the expected
  // count.
  ASSERT_EQ(gCalls.size(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < gCalls.size(); ++i) {
    EXPECT_EQ(gCalls[i].dwHandle, expected[i].dwHandle) << i;
    EXPECT_EQ(gCalls[i].dwMsg, expected[i].dwMsg) << i;
    EXPECT_EQ(gCalls[i].wParam, expected[i].wParam) << i;
    // The text's address is not known to the test, so 0x505 is checked by its recorded text after
    // the loop.
    if (expected[i].dwMsg != 0x505) {
      EXPECT_EQ(gCalls[i].lParam, expected[i].lParam) << i;
    }
  }
  EXPECT_EQ(gCalls[5].strText, "hello");
  EXPECT_TRUE(plat::UiEvents().empty());
}

TEST_F(FrontEndTest, AClearedScreenOfNewSizeAlsoShowsText4) {
  std::string path = plat::ToWinPath(plat::testing::BinDir() + "/VORINDUS.DLL");
  // The sentence expected below comes from this module, so it must be loaded before the screen is
  // cleared. The size 0 used in the test above sends no such text.
  TheEngine().hLanguage = LoadLibraryA(path.c_str());
  ASSERT_NE(TheEngine().hLanguage, nullptr);
  SetFrontEndCallback(&RecordCallback);
  FeScreenCleared(9, 5);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].dwMsg, 0x502u);
  EXPECT_EQ(gCalls[0].wParam, 5u);
  EXPECT_EQ(gCalls[1].dwMsg, 0x505u);
  EXPECT_EQ(gCalls[1].dwHandle, 9u);
  EXPECT_EQ(gCalls[1].strText, "Screen set to model 5.");
  FreeLibrary(TheEngine().hLanguage);
  TheEngine().hLanguage = nullptr;
}

TEST_F(FrontEndTest, WithoutACallbackAMessageBoxIsShownAndTheAnswerIsZero) {
  SetFrontEndCallback(nullptr);
  // The answer to a box must be queued before the call that shows it.
  ASSERT_TRUE(plat::ScriptUi("messagebox IDOK caption=Wrong"));
  EXPECT_EQ(FeStartPrintJob(1, FALSE), 0);
  EXPECT_EQ(FeScreenChangedDirect(1, 0, 10), 0);  // no box for this one
  ASSERT_TRUE(plat::ScriptUi("messagebox IDOK caption=Wrong"));
  EXPECT_EQ(FeScreenChanged(1, 0, 10), 0);  // the other sender of 0x503 shows it
  std::vector<plat::UiEvent> events = plat::UiEvents();
  // Three senders were called but only two boxes may appear, which proves that
  // FeScreenChangedDirect stayed silent.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].Field("caption"), "Wrong Dll");
  EXPECT_EQ(events[0].kind, "messagebox");
  EXPECT_EQ(events[0].Field("caption"), "Wrong Dll");
  EXPECT_EQ(events[0].Field("text"), "Error: using VELDA.dll of service.");
  // Both scripted answers must have been used up.
  EXPECT_EQ(plat::PendingUiSteps(), 0u);
}

TEST(FtpStatusTest, MessagesMapToReports) {
  struct Case {
    DWORD msg;
    WORD status;
    const char* text;
    bool report;
    DWORD kind, value;
  } cases[] = {
      {0x80, 1, "", true, 1, 311},    {0x80, 5, "", true, 1, 311},    {0x80, 25, "", true, 1, 311},
      {0x80, 30, "", true, 1, 311},   {0x80, 51, "", true, 1, 311},   {0x80, 68, "", true, 1, 311},
      {0x80, 84, "", true, 1, 311},   {0x80, 22, "", true, 0, 4096},  {0x80, 42, "", true, 0, 4096},
      {0x80, 24, "rc 03", true, 1, 3}, {0x80, 44, "code 04.", true, 1, 4}, {0x80, 24, "rc 07", true, 1, 311},
      {0x80, 24, "rc 3x", true, 1, 311}, {0x80, 24, "none", true, 1, 311}, {0x80, 24, nullptr, true, 1, 311},
      {0x80, 80, "", true, 1, 302},   {0x80, 81, "", true, 1, 305},   {0x80, 6, "", false, 0, 0},
      {0x80, 85, "", false, 0, 0},    {0x81, 0, "", true, 2, 0},      {0x82, 99, "", true, 2, 0},
      {0x83, 1, "", false, 0, 0},
  };
  // For message 0x80 the status decides, and for 24 and 44 the number in the text as well: "rc 03"
  // gives 3 and "code 04." gives 4, while "rc 07", "rc 3x" and a null text fall back to 311.
  // Messages 0x81 and 0x82 give kind 2 whatever the status.
  for (const Case& c : cases) {
    FTP_STATUS status{c.status, 0, 4096, 0, c.text};
    FTP_REPORT r;
    MapFtpStatus(c.msg, &status, &r);
    EXPECT_EQ(r.bReport, c.report) << c.msg << " " << c.status;
    // Kind and value are compared only where a report is expected; otherwise their content is left
    // open.
    if (c.report) {
      EXPECT_EQ(r.dwKind, c.kind) << c.msg << " " << c.status;
      EXPECT_EQ(r.dwValue, c.value) << c.msg << " " << c.status;
    }
  }
}

}  // namespace

#include "d0field.h"

namespace {

TEST_F(FrontEndTest, FileTransferBytesReachTheModulesReceiver) {
  HMODULE ftp = LoadLibraryA("vorinftp.dll");
  ASSERT_NE(ftp, nullptr);
  BYTE bytes[5] = {0, 5, 0xD0, 0x41, 0x99};
  // The 7 is the module's own answer, passed back unchanged; LastReceived then shows that the
  // bytes, their count and the number 12 arrived.
  EXPECT_EQ(DeliverD0Field(ftp, 12, bytes, sizeof bytes), 7);
  BYTE got[64];
  DWORD value = 0;
  auto last = plat::ProcAs<DWORD(WINAPI*)(BYTE*, DWORD*)>(GetProcAddress(ftp, "LastReceived"));
  ASSERT_NE(reinterpret_cast<void*>(last), nullptr);
  ASSERT_EQ(last(got, &value), 5u);
  EXPECT_EQ(value, 12u);
  EXPECT_EQ(memcmp(got, bytes, 5), 0);
  // A module without the entry answers 255, and the first module's entry is not reused.
  HMODULE other = LoadLibraryA("VORINDUS.DLL");
  ASSERT_NE(other, nullptr);
  // The first module is still loaded here, so an entry kept from it would still work and answer 7
  // instead of 255.
  EXPECT_EQ(DeliverD0Field(other, 1, bytes, 1), 255);
  EXPECT_EQ(DeliverD0Field(nullptr, 1, bytes, 1), 255);
  FreeLibrary(other);
  FreeLibrary(ftp);
}

}  // namespace

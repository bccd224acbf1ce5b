// The operator information area: the block's bytes after each setter, what the front end and
// an HLLAPI client are told, the indicator mask of save and restore, and the HLLAPI image.
#include <functional>
#include <string>

#include "../oia.h"
#include "engine_fixture.h"
#include "plat/user.h"

namespace brtest {
namespace {

// Sets operator indicators and compares the whole block with the expected bytes, so a write to a
// wrong offset shows up too. SetUp ties the block to the front end's view, keeps its first
// contents in m_Initial and empties the message log, from which OiaMessages counts notices. Tests
// that initialise an OIA of their own do so with the same view, and Block then reads that newer
// one. The last tests cover the HLLAPI image and host notification, which is either polled or
// posted to a window.
constexpr UINT kNotice = WM_USER + 77;

class OiaTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FE_SetCallback(RecordingCallback);
    m_Config = MakeConfig(6000, 1);
    SESSION_PARAMS params{nullptr, 0, m_Config.data(), &m_View};
    m_Oia.Init(&m_Objs, &params);
    memcpy(m_Initial, m_Oia.Indicators(), sizeof m_Initial);
    // Emptied last, so that nothing logged during initialisation counts towards a test.
    Log().messages.clear();
  }
  void TearDown() override {
    if (m_hWindow != nullptr) DestroyWindow(m_hWindow);
    EngineTest::TearDown();
  }
  const BYTE* Block() const { return reinterpret_cast<const BYTE*>(m_View.pOia); }
  int OiaMessages() const {
    int n = 0;
    // Adds 1 for a message that meets all three conditions. An OIA notice carries no parameters,
    // so one with other values is not counted.
    for (const Message& m : Log().messages) n += m.code == WC_OIA && m.wParam == 0 && m.lParam == 0;
    return n;
  }
  HWND Window() {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = DefWindowProcA;
    cls.hInstance = plat::ThisModule();
    cls.lpszClassName = "HllapiClient";
    // The result is not checked: registering the same class again in one process fails, but the
    // window can still be created from it.
    RegisterClassA(&cls);
    // Without the visible style the window never appears; it serves only as a target for posted
    // messages.
    m_hWindow = CreateWindowExA(0, "HllapiClient", "client", 0, 0, 0, 10, 10, nullptr, nullptr, plat::ThisModule(),
                                nullptr);
    return m_hWindow;
  }
  // The notices waiting for the client window, as (wParam, lParam) pairs.
  std::vector<std::pair<WPARAM, LPARAM>> Notices() {
    // Taking the messages off the queue means that a second call returns only what was posted
    // since the first. The filter leaves other window messages alone.
    std::vector<std::pair<WPARAM, LPARAM>> out;
    MSG msg;
    while (PeekMessageA(&msg, m_hWindow, kNotice, kNotice, PM_REMOVE)) out.emplace_back(msg.wParam, msg.lParam);
    return out;
  }
  std::vector<BYTE> m_Config;
  FE_VIEW m_View = {};
  SESSION_OBJS m_Objs = {};
  OIA m_Oia;
  BYTE m_Initial[sizeof(OIA_INDICATORS)];
  HWND m_hWindow = nullptr;
};

TEST_F(OiaTest, ConstructionAndTheFrontEndsView) {
  // Fatal, because Block reads through this pointer.
  ASSERT_EQ(m_View.pOia, m_Oia.Indicators());
  // Ten indicators are off and the cursor is at row 1, column 1. Then come ten blanks for the
  // device name and eight for the system name: 12 + 18 = 30 bytes.
  const BYTE expected[30] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, ' ', ' ', ' ', ' ', ' ',
                             ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  EXPECT_EQ(memcmp(Block(), expected, sizeof expected), 0);
  EXPECT_FALSE(m_Oia.IsChanged());
  EXPECT_FALSE(m_Oia.IsTransportBusy());
}

// Each setter stores the low byte of its value at its offset and nowhere else, tells the front
// end once, and does nothing at all for the value already stored.
TEST_F(OiaTest, EachSetterWritesItsByte) {
  struct {
    const char* name;
    std::function<void(OIA&, int)> set;
    size_t offset;
    int value;
  } cases[] = {
      {"system available", &OIA::SetSystemAvailable, 0, 1},
      {"message waiting", &OIA::SetMessageWaiting, 1, 1},
      {"option B", &OIA::SetOptionB, 2, 1},
      {"insert mode", &OIA::SetInsertMode, 3, 1},
      {"DM", &OIA::SetDmIndicator, 4, 1},
      {"input inhibited", &OIA::SetInputInhibited, 5, 1},
      {"reserved 6", &OIA::SetReservedIndicator, 6, 1},
      {"option A", &OIA::SetOptionA, 7, 1},
      {"keys waiting", &OIA::SetKeysWaiting, 9, 1},
      {"low byte only", &OIA::SetKeysWaiting, 9, 0x101},
      {"cursor row", [](OIA& o, int v) { o.SetCursorRow(static_cast<BYTE>(v)); }, 10, 24},
      {"cursor column", [](OIA& o, int v) { o.SetCursorColumn(static_cast<BYTE>(v)); }, 11, 132},
  };
  for (const auto& c : cases) {
    // A new object per case starts from the initial block, so just one byte may differ from
    // m_Initial.
    OIA oia;
    SESSION_PARAMS params{nullptr, 0, m_Config.data(), &m_View};
    oia.Init(&m_Objs, &params);
    Log().messages.clear();
    c.set(oia, c.value);
    BYTE expected[sizeof(OIA_INDICATORS)];
    memcpy(expected, m_Initial, sizeof expected);
    expected[c.offset] = static_cast<BYTE>(c.value);
    EXPECT_EQ(memcmp(Block(), expected, sizeof expected), 0) << c.name;
    EXPECT_EQ(OiaMessages(), 1) << c.name;
    EXPECT_TRUE(oia.IsChanged()) << c.name;
    oia.ClearChanged();
    // The comparison must use the stored byte: 0x101 against the stored 0x01 counts as no change.
    c.set(oia, c.value);
    EXPECT_EQ(OiaMessages(), 1) << c.name << ": the same value again";
    EXPECT_FALSE(oia.IsChanged()) << c.name << ": the same value again";
  }
}

TEST_F(OiaTest, NamesAreCopiedWholeAndAlwaysTold) {
  m_Oia.SetDeviceName("QPADEV0001 and more");
  m_Oia.SetSystemName("AS400SYSxyz");
  // The names sit side by side at offsets 12 and 22. The device name is cut at ten characters and
  // the system name at eight, so neither runs into what follows.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Block() + 12), 18), "QPADEV0001AS400SYS");
  m_Oia.SetDeviceName("QPADEV0001");
  EXPECT_EQ(OiaMessages(), 3);  // an unchanged name is told as well
}

TEST_F(OiaTest, MessageWaitingBeepsWhenItGoesOn) {
  unsigned before = plat::BeepCount();
  m_Oia.SetMessageWaiting(1);
  EXPECT_EQ(plat::BeepCount(), before + 1);
  EXPECT_EQ(plat::LastBeepType(), static_cast<UINT>(MB_ICONEXCLAMATION));
  // Neither setting it again nor turning it off may beep; only the step from 0 to 1 does.
  m_Oia.SetMessageWaiting(1);
  m_Oia.SetMessageWaiting(0);
  EXPECT_EQ(plat::BeepCount(), before + 1);
}

TEST_F(OiaTest, MaskOfSaveAndRestore) {
  m_Oia.SetSystemAvailable(1);
  m_Oia.SetInputInhibited(1);
  m_Oia.SetKeysWaiting(1);
  m_Oia.SetCursorRow(7);
  m_Oia.SetCursorColumn(40);
  Log().messages.clear();
  BYTE row = 0, column = 0;
  // Bit n stands for the indicator at offset n, so this mask is 1 + 32 + 512 = 545.
  EXPECT_EQ(m_Oia.GetIndicators(&row, &column), (1 << 0) | (1 << 5) | (1 << 9));
  EXPECT_EQ(row, 7);
  EXPECT_EQ(column, 40);
  // The log was emptied just before the call, so reading the indicators for a save tells the front
  // end once by itself.
  EXPECT_EQ(OiaMessages(), 1);

  struct {
    WORD mask;
    BYTE row, column;
    BYTE expectRow, expectColumn;
    int told;
  } cases[] = {
      {0, 0xFF, 0xFF, 7, 40, 0},       // nothing at all
      {0, 5, 0xFF, 5, 40, 1},          // every indicator off, only the row
      {0x0208, 0xFF, 3, 7, 3, 1},      // insert mode and keys waiting, only the column
      {0x03FF, 2, 9, 2, 9, 1},
  };
  for (const auto& c : cases) {
    OIA oia;
    SESSION_PARAMS params{nullptr, 0, m_Config.data(), &m_View};
    oia.Init(&m_Objs, &params);
    oia.SetSystemAvailable(1);
    oia.SetCursorRow(7);
    oia.SetCursorColumn(40);
    BYTE before[sizeof(OIA_INDICATORS)];
    memcpy(before, Block(), sizeof before);
    Log().messages.clear();
    oia.SetIndicators(c.mask, c.row, c.column);
    EXPECT_EQ(OiaMessages(), c.told) << c.mask;
    if (!c.told) {
      EXPECT_EQ(memcmp(Block(), before, sizeof before), 0);
      continue;
    }
    // The mask replaces the old state and is not merged with it: system available was on before
    // and goes off wherever bit 0 is clear.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Block()[i], (c.mask >> i) & 1) << c.mask << " indicator " << i;
    EXPECT_EQ(Block()[10], c.expectRow) << c.mask;
    EXPECT_EQ(Block()[11], c.expectColumn) << c.mask;
  }
}

TEST_F(OiaTest, ResetClearsAndTells) {
  m_Oia.SetSystemAvailable(1);
  m_Oia.SetCursorRow(9);
  m_Oia.SetDeviceName("DEVICE0001");
  Log().messages.clear();
  // Three values were changed, but the reset sends a single notice for the whole block.
  m_Oia.Reset();
  EXPECT_EQ(memcmp(Block(), m_Initial, sizeof m_Initial), 0);
  EXPECT_EQ(OiaMessages(), 1);
}

TEST_F(OiaTest, TransportBusyIsAQuietFlag) {
  m_Oia.SetTransportBusy();
  EXPECT_TRUE(m_Oia.IsTransportBusy());
  m_Oia.ClearTransportBusy();
  EXPECT_FALSE(m_Oia.IsTransportBusy());
  // The flag lives outside the indicator block, so neither the front end nor the block sees it
  // change.
  EXPECT_EQ(OiaMessages(), 0);
  EXPECT_EQ(memcmp(Block(), m_Initial, sizeof m_Initial), 0);
}

TEST_F(OiaTest, TheHllapiImage) {
  BYTE image[kOiaImageSize];
  // A nonzero filler shows any byte that the copy fails to write, since the bytes from 80 on must
  // come out as 0.
  memset(image, 0xEE, sizeof image);
  EXPECT_EQ(m_Oia.CopyOia(image), 0);
  std::string text(reinterpret_cast<const char*>(image), 80);
  EXPECT_EQ(text,
            "9 01- 01          SA        MW       IM    DM            II    KS    KB         ");
  for (size_t i = 80; i < kOiaImageSize; ++i) EXPECT_EQ(image[i], 0) << i;

  // Each indicator lights its status bits only; 6 to 9 have none.
  struct {
    std::function<void(OIA&)> on;
    // Pairs of an offset in the image and the bits expected there.
    std::vector<std::pair<size_t, BYTE>> status;
  } cases[] = {
      {[](OIA& o) { o.SetSystemAvailable(1); }, {{81, 0x14}}},
      {[](OIA& o) { o.SetDmIndicator(1); }, {{82, 0x04}}},
      {[](OIA& o) { o.SetOptionB(1); }, {{83, 0x04}}},
      {[](OIA& o) { o.SetInsertMode(1); }, {{87, 0x80}}},
      {[](OIA& o) { o.SetInputInhibited(1); }, {{90, 0x04}, {91, 0x20}}},
      {[](OIA& o) { o.SetMessageWaiting(1); }, {{96, 0x01}}},
      {[](OIA& o) { o.SetKeysWaiting(1); }, {}},
      {[](OIA& o) { o.SetOptionA(1); }, {}},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    // Not initialised: the image can be built without a front end's view.
    OIA oia;
    cases[k].on(oia);
    oia.SetCursorRow(12);
    oia.SetCursorColumn(105);
    BYTE lit[kOiaImageSize];
    oia.CopyOia(lit);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lit) + 2, 6), "12-105") << k;
    EXPECT_EQ(memcmp(lit + 8, image + 8, 72), 0) << k;  // the labels stay whatever the state
    BYTE expected[kOiaImageSize - 80] = {};
    // Status offsets count from the start of the image, so 90 becomes index 10 here.
    for (auto [offset, bits] : cases[k].status) expected[offset - 80] = bits;
    EXPECT_EQ(memcmp(lit + 80, expected, sizeof expected), 0) << k;
  }
}

TEST_F(OiaTest, HostNotificationWithoutAWindowCountsChanges) {
  EXPECT_EQ(m_Oia.HostNotify(hn::kQuery, 0, nullptr, 0, 0), hn::kNotStarted);
  EXPECT_EQ(m_Oia.HostNotify(hn::kStop, 0, nullptr, 0, 0), hn::kNotStarted);
  EXPECT_EQ(m_Oia.HostNotify(hn::kStart, hn::kTypeOia, nullptr, 0, 0), hn::kOk);
  m_Oia.SetSystemAvailable(1);
  m_Oia.SetInsertMode(1);  // two changes between two queries
  // Both changes are reported as one, and the check leaves it for the query that follows. That
  // query clears it, so the next one answers kOk.
  EXPECT_EQ(m_Oia.HostNotify(hn::kCheck, 0, nullptr, 0, 0), hn::kOiaChanged);  // a check keeps the change
  EXPECT_EQ(m_Oia.HostNotify(hn::kQuery, 0, nullptr, 0, 0), hn::kOiaChanged);
  EXPECT_EQ(m_Oia.HostNotify(hn::kQuery, 0, nullptr, 0, 0), hn::kOk);
  m_Oia.SetInsertMode(1);  // no change
  EXPECT_EQ(m_Oia.HostNotify(hn::kQuery, 0, nullptr, 0, 0), hn::kOk);
  // While notification runs, an unknown function number is accepted without effect on the answer.
  EXPECT_EQ(m_Oia.HostNotify(7, 0, nullptr, 0, 0), hn::kOk);
  EXPECT_EQ(m_Oia.HostNotify(hn::kStop, 0, nullptr, 0, 0), hn::kOk);
  EXPECT_EQ(m_Oia.HostNotify(hn::kQuery, 0, nullptr, 0, 0), hn::kNotStarted);
}

TEST_F(OiaTest, HostNotificationPostsToTheClientsWindow) {
  HWND window = Window();
  ASSERT_NE(window, nullptr);
  struct {
    WORD type;
    size_t posted;
  } cases[] = {{hn::kTypeOia, 1}, {hn::kTypeBoth, 1}, {hn::kTypePs, 0}};
  for (const auto& c : cases) {
    OIA oia;
    // Only the low 16 bits give the message number: the notices arrive as kNotice although 0x10000
    // was added.
    ASSERT_EQ(oia.HostNotify(hn::kStart, c.type, window, 0x10000 + kNotice, 0x1234), hn::kOk);
    // A second start answers that it runs and keeps the first target.
    EXPECT_EQ(oia.HostNotify(hn::kStart, c.type, reinterpret_cast<HWND>(1), kNotice + 1, 9), hn::kNotStarted);
    oia.SetSystemAvailable(1);
    auto notices = Notices();
    // Fatal, since the first element is read next. A client that asked only for presentation space
    // changes gets nothing for an indicator change.
    ASSERT_EQ(notices.size(), c.posted) << c.type;
    if (c.posted) {
      EXPECT_EQ(notices[0].first, 0x1234u);
      EXPECT_EQ(notices[0].second, hn::kNoticeLParam);
    }
    oia.SetSystemAvailable(1);  // unchanged: nothing posted
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(oia.HostNotify(hn::kStop, 0, nullptr, 0, 0), hn::kOk);
    // A real change, so silence here shows that the stop took effect.
    oia.SetSystemAvailable(0);
    EXPECT_TRUE(Notices().empty()) << c.type;
  }
}

}  // namespace
}  // namespace brtest

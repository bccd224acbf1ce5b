// Window services through the front end, the asynchronous starts and their posted notices,
// cancelling them, the blocking-call management and the OEM function.
#include <cstring>

#include "../../../engine/callback.h"
#include "../../../engine/engine_state.h"
#include "../../../engine/feapi.h"
#include "../../oia.h"
#include "../../screen.h"
#include "hllapi_fixture.h"

namespace hlltest {
namespace {

// The front end's window: the record it fills, the names and status records it was given.
struct FRONT_WINDOW {
  // The values differ from one another so that a misplaced word shows. Words 1 to 4 (10, 20, 300,
  // 200) make the coordinates 10, 220, 310 and 20 expected below.
  WORD record[14] = {7, 10, 20, 300, 200, 51, 0x1234, 53, 54, 55, 56, 0, 0, 0};
  std::vector<std::string> names;
  std::vector<std::vector<BYTE>> statuses;
  int resets = 0, oem = 0;
};
FRONT_WINDOW* g_pWindow = nullptr;

// Stands in for the front end: wParam picks the request and lParam carries its buffer. Names and
// statuses are copied, so the tests can examine them after the call has returned.
LRESULT CALLBACK WindowFrontEnd(HWND, UINT code, WPARAM wParam, LPARAM lParam) {
  // The callback stays registered after TearDown clears the pointer, so a late call ends here
  // instead of reaching a destroyed fixture.
  if (code != WC_HLLAPI || g_pWindow == nullptr) return 0;
  void* p = reinterpret_cast<void*>(lParam);
  switch (wParam) {
    case 0: g_pWindow->names.emplace_back(static_cast<const char*>(p)); break;
    case 1: ++g_pWindow->resets; break;
    case 2: memcpy(p, g_pWindow->record, sizeof g_pWindow->record); break;
    case 3: g_pWindow->statuses.emplace_back(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + 16); break;
    case 6: ++g_pWindow->oem; break;
    default: break;
  }
  return 0;
}

class HllapiWindowTest : public HllapiTest {
 protected:
  void SetUp() override {
    HllapiTest::SetUp();
    // The pointer is set before the callback is registered, so that the first request already
    // finds its record.
    g_pWindow = &m_Front;
    FE_SetCallback(WindowFrontEnd);
  }
  void TearDown() override {
    g_pWindow = nullptr;
    HllapiTest::TearDown();
  }
  // Reads a word with its low byte first: 0x34 followed by 0x12 gives 0x1234.
  static WORD Word(const REPLY& r, size_t at) { return static_cast<WORD>(r.data[at] | r.data[at + 1] << 8); }
  FRONT_WINDOW m_Front;
};

TEST_F(HllapiWindowTest, WindowServicesAskTheFrontEnd) {
  // Before function 101 the name makes no difference: a blank and any letter are refused alike.
  for (const char* name : {" ", "a", "z"}) {
    EXPECT_EQ(Call(103, name).rc, hll::kNotConnected) << name;
    EXPECT_EQ(Call(104, std::string(name) + "\x02").rc, hll::kNotConnected) << name;
  }
  ASSERT_EQ(Call(101, "a").rc, 0);
  // The blank is accepted because functions 103 to 105 check the window services connection and do
  // not compare the name.
  REPLY r = Call(103, " ");
  ASSERT_EQ(r.rc, 0);
  // Each group is two zero bytes and a word, low byte first: 10, 20 + 200 = 220, 10 + 300 = 310
  // (54 + 1 * 256), and 20.
  const BYTE groups[16] = {0, 0, 10, 0, 0, 0, 220, 0, 0, 0, 54, 1, 0, 0, 20, 0};
  EXPECT_EQ(memcmp(r.data.data() + 1, groups, 16), 0);
  r = Call(104, std::string("a\x02", 2));
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(Word(r, 2 + 2 * i), m_Front.record[i]);
  r = Call(104, std::string("a\x03", 2));
  EXPECT_EQ(Word(r, 2), 7);
  // The reply skips words 1 to 4: word 0 is at offset 2 and words 5 to 10 follow from offset 4, so
  // word 6 is at 6 and word 10 at 14.
  EXPECT_EQ(Word(r, 6), 0x1234);  // word 6
  EXPECT_EQ(Word(r, 14), 56);     // word 10
  EXPECT_EQ(Call(104, std::string("a\x01\x34\x12", 4)).rc, 0);
  ASSERT_EQ(m_Front.statuses.size(), 1u);
  // The front end receives the data area from its start, so offset 2 is the first byte after the
  // name and the option.
  EXPECT_EQ(m_Front.statuses[0][2], 0x34);
  EXPECT_EQ(Call(104, std::string("a\x09", 2)).rc, hll::kNotConnected);
  // Window names: up to 63 characters, given to the front end with their end.
  EXPECT_EQ(Call(105, std::string("a\x01") + std::string(64, 'N'), 64).rc, hll::kParameterError);
  EXPECT_TRUE(m_Front.names.empty());
  // The length counts the name without the two bytes before it, so 5 cuts the text after TITLE.
  EXPECT_EQ(Call(105, std::string("a\x01") + "TITLEXXXX", 5).rc, 0);
  ASSERT_EQ(m_Front.names.size(), 1u);
  EXPECT_EQ(m_Front.names[0], "TITLE");
  EXPECT_EQ(Call(105, std::string("a\x02", 2)).rc, 0);
  EXPECT_EQ(m_Front.resets, 1);
  EXPECT_EQ(Call(105, std::string("a\x07", 2)).rc, hll::kParameterError);
  EXPECT_EQ(Call(102).rc, 0);
  EXPECT_EQ(Call(102).rc, hll::kNotConnected);
}

TEST_F(HllapiWindowTest, ConnectAndDisconnectTellTheWindowWithConphys) {
  ASSERT_EQ(Call(9, "CONPHYS", 7).rc, 0);
  ASSERT_EQ(Call(1, "a").rc, 0);
  ASSERT_EQ(Call(2).rc, 0);
  ASSERT_EQ(m_Front.statuses.size(), 2u);
  // The status word lies at offsets 2 and 3, low byte first. Connecting gives the first record and
  // disconnecting the second.
  EXPECT_EQ(m_Front.statuses[0][2] | m_Front.statuses[0][3] << 8, 0x1088);
  EXPECT_EQ(m_Front.statuses[1][2] | m_Front.statuses[1][3] << 8, 0x0500);
}

TEST_F(HllapiWindowTest, AsynchronousWaitPostsItsResult) {
  HWND window = NoticeWindow();
  // The extra value is a LONG, so the window handle travels as its low 32 bits, which are the
  // significant ones on Windows.
  LONG handle = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(window));
  REPLY r = Call(501, "", 0, 0, handle);
  EXPECT_EQ(r.rc, hll::kNotConnected);
  EXPECT_EQ(r.extra, 0);
  ASSERT_EQ(Connect(), 0);
  // With the keyboard unlocked the wait has nothing to wait for, so its notice comes with result
  // 0.
  m_Station.Keys().SetLocked(0);
  // A task identifier is the session letter in the high byte and the function number in the low
  // byte: 97 * 256 + 4 = 24836.
  const LONG task = 'a' * 256 + 4;
  r = Call(501, "", 0, 0, handle);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.extra, task);
  auto notices = Notices(1, 5000);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], std::make_pair(static_cast<WPARAM>(task), static_cast<LPARAM>(4)));
  // While one runs a second is refused; cancelling ends it without a notice.
  m_Station.Keys().SetLocked(1);
  // The locked keyboard keeps this wait running, which the refusal and the two cancels after it
  // depend on.
  EXPECT_EQ(Call(501, "", 0, 0, handle).extra, task);
  r = Call(501, "", 0, 0, handle);
  EXPECT_EQ(r.rc, hll::kInUse);
  EXPECT_EQ(r.extra, 0);
  EXPECT_EQ(Call(508, "", 0, 77, task).extra, 0);
  // The first cancel already ended the wait, so there is nothing left to stop.
  EXPECT_EQ(Call(508, "", 0, 77, task).extra, hll::kAsyncFailed);
  EXPECT_TRUE(Notices(1, 100).empty());
  // With LWAIT the wait ends at its limit with 4.
  HLLAPI::SetWaitLimit(100);
  ASSERT_EQ(Call(9, "LWAIT", 5).rc, 0);
  EXPECT_EQ(Call(501, "", 0, 0, handle).extra, task);
  notices = Notices(1, 5000);
  ASSERT_EQ(notices.size(), 1u);
  // The notice's lParam holds the result in the high word and the function number in the low word:
  // 4 * 65536 + 4 = 262148.
  EXPECT_EQ(notices[0].second, 4 * 65536 + 4);
  // The limit is set through the class and not through one session, so it is put back for the
  // tests that follow.
  HLLAPI::SetWaitLimit(hll::kWaitLimitMs);
  ASSERT_EQ(Call(9, "NWAIT", 5).rc, 0);
  // NWAIT answers at once from the keyboard, which is still locked, and starts no wait.
  EXPECT_EQ(Call(501, "", 0, 0, handle).rc, hll::kBusy);
}

TEST_F(HllapiWindowTest, AsynchronousNotificationAndCloseIntercept) {
  HWND window = NoticeWindow();
  LONG handle = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(window));
  ASSERT_EQ(Connect(), 0);
  // The option is read at offset 6, hence the five blanks between the letter and P.
  EXPECT_EQ(Call(502, "z     P", 0, 0, handle).rc, hll::kNotConnected);
  REPLY r = Call(502, "a     X", 0, 0, handle);
  EXPECT_EQ(r.rc, hll::kParameterError);
  EXPECT_EQ(r.extra, 0);
  r = Call(502, "      P", 0, 0, handle);
  const LONG notify = 'a' * 256 + 23;
  EXPECT_EQ(r.extra, notify);
  m_Station.Text(4, 4, "CHANGED");
  auto notices = Notices(1, 2000);
  // One write may post more than one notice, so the count is not fixed here.
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices[0], std::make_pair(static_cast<WPARAM>(notify), static_cast<LPARAM>(23)));
  EXPECT_EQ(Call(508, "", 0, 0, notify).extra, 0);
  // Drains notices posted before the cancel, so that the next check sees just what the second
  // write causes.
  Notices();
  m_Station.Text(4, 4, "AGAIN");
  EXPECT_TRUE(Notices(1, 50).empty());
  // The close intercept: the session's close is refused and the client told.
  const LONG close = 'a' * 256 + 41;
  r = Call(503, "a", 0, 0, handle);
  EXPECT_EQ(r.extra, close);
  r = Call(503, "a", 0, 0, handle);
  EXPECT_EQ(r.rc, hll::kInUse);
  EXPECT_EQ(r.extra, 0);
  EXPECT_FALSE(m_Station.Session().IsCloseInterceptOff());
  m_Station.Session().PostCloseNotice();
  notices = Notices(1, 2000);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], std::make_pair(static_cast<WPARAM>(close), static_cast<LPARAM>(41)));
  // Cancelling has no case for number 41, so the extra value comes back as it was given.
  EXPECT_EQ(Call(508, "", 0, 0, close).extra, close);  // not cancelled this way
  EXPECT_EQ(Call(508, "", 0, 0, 'b' * 256 + 41).extra, hll::kAsyncFailed);
  REPLY reset = Call(507, "", 0, 0, 99);
  EXPECT_EQ(reset.extra, 0);
  EXPECT_TRUE(m_Station.Session().IsCloseInterceptOff());
  // The reset has also ended the connection, so a function that needs it is refused.
  EXPECT_EQ(Call(7).rc, hll::kNotConnected);
}

TEST_F(HllapiWindowTest, BlockingManagementAnswersInTheExtraValue) {
  struct {
    WORD fn;
    // The second case fails because no blocking call is running to be cancelled. The other three
    // answer 0 whatever value comes in.
    LONG in, out;
  } cases[] = {{509, 5, 0}, {510, 5, hll::kAsyncFailed}, {511, 1234, 0}, {512, 9, 0}};
  for (const auto& c : cases) {
    REPLY r = Call(c.fn, "", 3, 77, c.in);
    EXPECT_EQ(r.extra, c.out) << c.fn;
    EXPECT_EQ(r.rc, 77) << c.fn;  // the position is left alone
  }
}

TEST_F(HllapiWindowTest, OemFunction) {
  SetInstName("PROFILE.B");
  // The literal is split because a hexadecimal escape takes all the hex digits after it, and B
  // would be read as one of them.
  EXPECT_EQ(Call(0, std::string("\0\xC8" "B", 3)).rc, 0);
  EXPECT_EQ(Call(0, std::string("\0\xC8" "b", 3)).rc, hll::kNotConnected);
  EXPECT_EQ(Call(0, std::string("\0\x04", 2)).rc, 0);
  // Of the three requests so far, just the one with 4 in its second byte reached the front end.
  EXPECT_EQ(m_Front.oem, 1);
  EXPECT_EQ(Call(0, std::string("\0\x01", 2)).rc, 0);
  // A name that fills the data area without an end is read no further than the area.
  std::string longName(hllshm::kDataSize, 'B');
  // Byte 1 becomes 200, the 0xC8 request used above, while the bytes after it hold no terminator.
  longName[1] = static_cast<char>(200);
  EXPECT_EQ(Call(0, longName).rc, hll::kNotConnected);
}

}  // namespace
}  // namespace hlltest

// An HLLAPI client drives a display LU end to end: VORIN.dll with LU 1 a display, the
// scripted SNA host in another process playing a 3270 application, and every call through
// the HllapiEntry export.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../display/screen.h"
#include "print_host_fixture.h"

namespace {

using vorintest::DisplayHostFixture;

class HllapiHostTest : public DisplayHostFixture {
 protected:
  struct RESULT {
    WORD wLength, wRc;
    std::string data;
  };
  RESULT Hll(WORD wFunction, const std::string& data, WORD wLength = 0, WORD wRc = 0) {
    std::string buffer(4096, '\0');
    buffer.replace(0, data.size(), data);
    DWORD extra = 0;
    m_e.HllapiEntry(7, &wFunction, buffer.data(), &wLength, &wRc, &extra);
    return RESULT{wLength, wRc, buffer};
  }
  SCREEN_VIEW m_view = {};
};

const std::string kOpening = "assign 1=2\nactpu\nidle 100\nactlu 2\nbind 2 lutype=2\nsdt 2\n";
// "NAME" protected at 1, an input field at 6 with the cursor in it, an auto-skip field at
// 16 and a second input field at 21.
const std::string kForm = "screen 2 bb hex=1D60 text=NAME hex=1D40131140501DF0 hex=1140D41D40\n";

TEST_F(HllapiHostTest, ConnectTypeCopySearchWaitQueryAndDisconnect) {
  ASSERT_NO_FATAL_FAILURE(PrinterHostTest::Start(
      kOpening + kForm + "await 2 data ru=7D40D71140C6C1C2C31140D5F1F2\nscreen 2 text=WELCOME\nidle 200\n",
      reinterpret_cast<DWORD>(&m_view)));
  const std::string id(1, static_cast<char>(kLu));
  int step = 0;
  EXPECT_EQ(Run([&] {
              if (step == 0 && m_view.pChars && memcmp(m_view.pChars + 1, "NAME", 4) == 0) {
                step = 1;
                ASSERT_EQ(Hll(9, "NWAIT", 5).wRc, 0);
                ASSERT_EQ(Hll(1, id).wRc, 0);
                RESULT r = Hll(5, "");
                EXPECT_EQ(r.wRc, 0);
                EXPECT_EQ(r.wLength, 1920);
                EXPECT_EQ(r.data.substr(1, 4), "NAME");
                r = Hll(6, "NAME", 4);
                EXPECT_EQ(r.wRc, 0);
                EXPECT_EQ(r.wLength, 2);
                r = Hll(7, "");
                EXPECT_EQ(r.wLength, 7);  // the cursor in the first input field
                r = Hll(31, "NU", 0, 1);
                EXPECT_EQ(r.wRc, 0);
                EXPECT_EQ(r.wLength, 7);
                r = Hll(32, "T ", 0, 7);
                EXPECT_EQ(r.wLength, 10);  // positions 7 to 16
                r = Hll(13, "", 103);
                EXPECT_EQ(r.wRc, 0);
                EXPECT_EQ(Hll(4, "").wRc, 0);
                // Three letters, a tab over the protected field, two digits, Enter.
                EXPECT_EQ(Hll(3, "ABC@T12@E", 9).wRc, 0);
                r = Hll(34, "", 9, 7);
                EXPECT_EQ(r.data.substr(0, 3), "ABC");
              } else if (step == 1 && memcmp(m_view.pChars, "WELCOME", 7) == 0) {
                step = 2;
                RESULT r = Hll(8, "", 7, 1);
                EXPECT_EQ(r.data.substr(0, 7), "WELCOME");
                EXPECT_EQ(Hll(6, "WELCOME", 7).wLength, 1);
                EXPECT_EQ(Hll(2, "").wRc, 0);
                EXPECT_EQ(Hll(7, "").wRc, 1);
              }
            }),
            0)
      << HostLog();
  EXPECT_EQ(step, 2);
}

}  // namespace

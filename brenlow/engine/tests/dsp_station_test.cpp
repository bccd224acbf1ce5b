// The display station behind the transport: an AID key's reply through it (the field checks
// with their operator errors, the input reply, the system-request line) with the keyboard's
// error state.
#include <algorithm>

#include "display/tests/screen_fixture.h"
#include "dsp_station.h"

namespace brtest {
namespace {

class DspStationTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Open(6);
    m_Objs.pReplyBuf = m_Reply;
    m_Station.Bind(&m_Objs, &m_Coh, &m_Screen, &m_Keyboard, nullptr);
  }
  // A field at row 2 (start 81), unlocked and the cursor in it.
  void MakeField(WORD ffw, WORD length) {
    m_Objs.pReplyBuf = m_Reply;  // Open starts the block afresh
    ASSERT_EQ(Field(2, 1, InputField(ffw, {}, 0x20, length)), scr::kFieldOk);
    ASSERT_EQ(Field(2, 1 + length + 1, OutputField(0x20, 3)), scr::kFieldOk);
    m_Screen.SetCursor(81, 1);
    m_Keyboard.SetLocked(0);
  }
  void Type(const std::string& keys) {
    for (char c : keys) m_Keyboard.PutDataKey(static_cast<BYTE>(c));
  }
  std::vector<BYTE> Reply() const { return std::vector<BYTE>(m_Reply, m_Reply + m_Objs.dwReplyLen); }

  BYTE m_Reply[kReplyBufferSize] = {};
  DSP_STATION_ADAPTER m_Station;
};

TEST_F(DspStationTest, FieldChecksBeforeTheInputReply) {
  struct {
    const char* what;
    WORD ffw;
    std::string keys;
    DWORD cursorBefore;  // where the cursor is when the AID key goes (0: where typing left it)
    BYTE aid;
    WORD error;
    DWORD cursorAfter;
  } cases[] = {
      {"empty mandatory-enter field", 0x4008, "", 0, 0, 0x0007, 81},
      {"PF keys skip the checks", 0x4008, "", 0, 13, 0, 81},
      {"mandatory-enter field typed into", 0x4008, "a", 0, 0, 0, 82},
      {"mandatory fill left short", 0x4007, "ab", 0, 0, 0x0017, 81},
      {"right adjust without Field Exit", 0x4006, "12", 0, 0, 0x0020, 83},
      {"right adjust typed to the last cell", 0x4006, "12345", 0, 0, 0, 85},
      {"right adjust with the cursor moved out", 0x4006, "12", 200, 0, 0, 200},
      {"plain field", 0x4000, "ab", 0, 0, 0, 83},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(6);
    m_Keyboard.SetErrorCode(0);
    m_Objs.dwReplyLen = 0;
    MakeField(c.ffw, 5);
    Type(c.keys);
    if (c.cursorBefore != 0) m_Screen.SetCursor(c.cursorBefore, 1);
    m_Coh.SetAid(c.aid);
    m_Station.BuildAidReply();
    EXPECT_EQ(m_Keyboard.GetErrorCode(), c.error);
    EXPECT_EQ(m_Screen.GetCursor(), c.cursorAfter);
    if (c.error != 0) {
      EXPECT_EQ(m_Keyboard.IsLocked(), 1);
      EXPECT_EQ(m_Coh.GetAid(), 0);
      EXPECT_EQ(Reply(), (std::vector<BYTE>{0x00, 0x0C, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00,
                                            static_cast<BYTE>(c.error >> 8), static_cast<BYTE>(c.error)}));
    } else {
      // The input reply: a Put/Get record with the reply prefix.
      ASSERT_GE(m_Objs.dwReplyLen, 10u);
      EXPECT_EQ(m_Reply[7], 0x00);
      EXPECT_EQ(m_Reply[8], 0x80);
      EXPECT_EQ(m_Reply[9], 0x03);
    }
  }
}

TEST_F(DspStationTest, InputReplyCarriesWhatWasTyped) {
  MakeField(0x4000, 5);
  Type("ab");
  m_Coh.SetAid(0);
  m_Station.BuildAidReply();
  std::vector<BYTE> reply = Reply();
  ASSERT_GE(reply.size(), 12u);
  EXPECT_EQ(reply[9], 0x03);
  EXPECT_EQ(size_t(reply[0] << 8 | reply[1]), reply.size());
  std::vector<BYTE> typed = {0xC1, 0xC2};
  EXPECT_NE(std::search(reply.begin(), reply.end(), typed.begin(), typed.end()), reply.end());
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
}

TEST_F(DspStationTest, SystemRequestLineIsTheRecord) {
  MakeField(0x4000, 5);
  m_Keyboard.PutFunctionKey(kbd::Function(kbd::kSysReq));
  Type("abc");
  m_Screen.SetCursor(At(25, 6), 1);
  Type("d");  // a null between "ABC" and "D" goes as a blank
  m_Coh.SetAid(0);
  const BYTE header[] = {0x12, 0xA0, 0x00, 0x00, 0x04};  // as the transport's last record left it
  memcpy(m_Reply + 2, header, sizeof header);
  m_Station.BuildAidReply();
  EXPECT_EQ(Reply(), (std::vector<BYTE>{0x00, 16, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x04, 0x00, 0x00, 0xC1, 0xC2, 0xC3,
                                        0x40, 0x40, 0xC4}));
  EXPECT_EQ(m_Keyboard.IsSysReq(), 0);
  EXPECT_EQ(Shown(25).substr(0, 6), std::string(6, ' '));  // the row is given back
}

}  // namespace
}  // namespace brtest

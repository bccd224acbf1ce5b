// The emulator API's requests over a display session the test fills directly.
#include <cstring>

#include "../emul_api.h"
#include "hll_fixture.h"

namespace hlltest {
namespace {

class EmulApiTest : public HllTest {
 protected:
  void SetUp() override {
    HllTest::SetUp();
    m_pSession = &AddSession(2);
  }
  // A block for the session in slot 0.
  static void Block(WORD* w, BYTE type, BYTE low = 0) {
    memset(w, 0, 8 * sizeof(WORD));
    w[0] = static_cast<WORD>(type << 8 | low);
  }
  static void SetAddress(WORD* w, const void* p, int lowWord) {
    const DWORD a = static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
    w[lowWord] = static_cast<WORD>(a);
    w[7] = static_cast<WORD>(a >> 16);
  }
  EMUL_API m_api{&m_sessions};
  TEST_DSP_SESSION* m_pSession = nullptr;
};

TEST_F(EmulApiTest, TypeAStringAtTheCursorAndCopyTheSpaceBack) {
  SCREEN& s = m_pSession->screen;
  s.SetCursor(100);
  const char text[] = "HELLO";
  WORD w[8];
  Block(w, 2);
  SetAddress(w, text, 1);
  w[2] = 5;
  m_api.Request(w);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(s.Char(100), 'H');
  EXPECT_EQ(s.Char(104), 'O');
  BYTE out[16] = {};
  Block(w, 4);
  SetAddress(w, out, 1);
  w[2] = 6;
  w[3] = 99;
  m_api.Request(w);
  EXPECT_EQ(w[2], 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), " HELLO");
  // A copy that would run past the end is cut at the end of the space.
  Block(w, 4);
  SetAddress(w, out, 1);
  w[2] = 16;
  w[3] = 1915;
  m_api.Request(w);
  EXPECT_EQ(w[2], 5);
  // Inhibited: 4; a string that runs past the end: 3.
  Block(w, 2);
  SetAddress(w, text, 1);
  w[2] = 5;
  s.SetCursor(1918);
  m_api.Request(w);
  EXPECT_EQ(w[0], 3);
  m_pSession->keyboard.SetStatus(kbd::kFunctionRefused, 0);
  Block(w, 3);
  SetAddress(w, text, 1);
  w[2] = 5;
  m_api.Request(w);
  EXPECT_EQ(w[0], 4);
}

TEST_F(EmulApiTest, CharacterCodesSwitchOnceEachWay) {
  SCREEN& s = m_pSession->screen;
  Text(s, 0, "A");
  WORD w[8];
  Block(w, 6, 0);
  m_api.Request(w);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(s.GetHostCodeMode(), 1);
  const BYTE once = s.Char(0);
  EXPECT_EQ(once, printtest::AnsiToCp037()['A']);
  Block(w, 6, 0);
  m_api.Request(w);
  EXPECT_EQ(s.Char(0), once);
  Block(w, 6, 1);
  m_api.Request(w);
  EXPECT_EQ(s.Char(0), 'A');
  Block(w, 6, 1);
  m_api.Request(w);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(s.Char(0), 'A');
  Block(w, 6, 2);
  m_api.Request(w);
  EXPECT_EQ(w[0], 0xFFFF);
}

TEST_F(EmulApiTest, PassThroughNeedsTheHostsQuery) {
  SCREEN& s = m_pSession->screen;
  WORD w[8];
  Block(w, 11, 1);
  w[2] = 4000;
  m_api.Request(w);
  EXPECT_EQ(w[2], 0);
  EXPECT_EQ(s.GetPassThrough(), 0);
  s.SetQueryAllowed(1);
  Block(w, 11, 1);
  w[2] = 4000;
  m_api.Request(w);
  EXPECT_EQ(w[0], 265);
  EXPECT_EQ(w[2], 1);
  EXPECT_EQ(s.GetPassThrough(), 1);
  Block(w, 11, 0);
  m_api.Request(w);
  EXPECT_EQ(s.GetPassThrough(), 0);
}

TEST_F(EmulApiTest, FramesAreTakenWhileTheSendQueueHoldsFewerThanFour) {
  std::vector<std::vector<BYTE>> frames(10, std::vector<BYTE>(8 + 9, 0));
  DWORD addresses[10];
  for (int i = 0; i < 10; ++i) {
    frames[i][4] = 9 + 2;  // a PIU of 9 bytes: TH, RH and an RU of 0
    frames[i][8] = 0x2C;
    addresses[i] = static_cast<DWORD>(reinterpret_cast<uintptr_t>(frames[i].data()));
  }
  WORD w[8];
  Block(w, 13);
  SetAddress(w, addresses, 3);
  w[2] = 10;
  m_api.Request(w);
  EXPECT_EQ(w[0], 4);
  // A frame whose length field names no PIU is not taken.
  m_sessions.dwQueued = 0;
  frames[0][4] = 1;
  Block(w, 13);
  SetAddress(w, addresses, 3);
  w[2] = 10;
  m_api.Request(w);
  EXPECT_EQ(w[0], 0);
}

TEST_F(EmulApiTest, StateNumbersAndRequestsThatDoNothing) {
  WORD w[8];
  Block(w, 14);
  m_api.Request(w);
  EXPECT_EQ(w[0], 1);  // not bound
  Block(w, 15);
  m_api.Request(w);
  EXPECT_EQ(w[1], 0x27);
  Block(w, 16, 2);
  m_api.Request(w);
  EXPECT_EQ(w[1], 0);
  Block(w, 12);
  m_api.Request(w);
  EXPECT_EQ(w[1] & 0x0001, 1);  // between brackets
  // An unknown key number sends nothing and answers 9.
  Block(w, 1, 14);
  w[1] = 1;
  m_api.Request(w);
  EXPECT_EQ(w[0], 9);
  for (BYTE type : {7, 8, 9, 10, 17, 0, 0xFF}) {
    WORD before[8];
    Block(w, type, 0x55);
    w[1] = 0x1234;
    memcpy(before, w, sizeof before);
    m_api.Request(w);
    EXPECT_EQ(memcmp(before, w, sizeof before), 0) << int(type);
  }
  // A slot with no session, and one out of range, do nothing.
  for (WORD slot : {5, 300}) {
    Block(w, 14);
    w[4] = slot;
    w[0] |= 0x00AA;
    m_api.Request(w);
    EXPECT_EQ(w[0], 14 << 8 | 0xAA);
  }
  m_api.Request(nullptr);
}

}  // namespace
}  // namespace hlltest

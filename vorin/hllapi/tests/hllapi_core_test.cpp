// The server core: client slots, the server's own data block, unserved function numbers,
// Set Session Parameters, the key ring, and a table of hostile calls.
#include <cstring>

#include "../hll_mnemonics.h"
#include "../keyqueue.h"
#include "../../engine/dispatcher.h"
#include "hll_fixture.h"

namespace hlltest {
namespace {

TEST_F(HllTest, AnEleventhClientGetsNoSlotAndADisconnectFreesOne) {
  AddSession(2);
  for (DWORD id = 1; id <= hll::kClients; ++id) EXPECT_EQ(Call(20, {}, 0, 0, 0, id).wRc, 0) << id;
  EXPECT_EQ(Call(20, {}, 0, 0, 0, 11).wRc, hll::RC_NO_SLOT);
  // A client connects and disconnects: its slot is free for the eleventh.
  EXPECT_EQ(Call(1, "\x02", 0, 0, 0, 4).wRc, 0);
  EXPECT_EQ(Call(2, {}, 0, 0, 0, 4).wRc, 0);
  EXPECT_EQ(Call(20, {}, 0, 0, 0, 11).wRc, 0);
  EXPECT_EQ(m_server.Client(3).dwClientId, 11u);
}

TEST_F(HllTest, ACallWithoutADataPointerWorksOnTheServersBlockAndNeverPastIt) {
  AddSession(2);
  WORD f = 20, len = 0, rc = 99;
  m_server.Call(1, &f, nullptr, &len, &rc, nullptr);
  EXPECT_EQ(rc, 0);
  // Connect through the block: byte 0 is the reply's first byte, not a session id.
  f = 1;
  m_server.Call(1, &f, nullptr, &len, &rc, nullptr);
  EXPECT_EQ(rc, hll::RC_NOT_CONNECTED);
  Connect(2);
  // The presentation space (1920 bytes) does not fit the 256-byte block.
  f = 5;
  rc = 0;
  m_server.Call(1, &f, nullptr, &len, &rc, nullptr);
  EXPECT_EQ(rc, hll::RC_PARAMETER);
  // A length past the block is refused, not read.
  f = 6;
  len = 300;
  m_server.Call(1, &f, nullptr, &len, &rc, nullptr);
  EXPECT_EQ(rc, hll::RC_PARAMETER);
  // Every pointer null: the call still runs and writes nothing.
  m_server.Call(1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(HllTest, FunctionNumbersThatAreNotServedGiveTen) {
  for (WORD f : {0, 16, 17, 19, 26, 100, 500, 513, 0xFFFF}) EXPECT_EQ(Rc(f), hll::RC_UNKNOWN_FUNCTION) << f;
}

TEST_F(HllTest, SetSessionParametersTakesKeywordsAsPrefixesAndStopsAtTheFirstUnknown) {
  struct Case {
    const char* text;
    WORD rc, length;
  };
  // ESC and EOT take the character as written; lower case is upper-cased for the match.
  CALL c = Call(9, "ESC=#,NORESET", 13);
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.wLength, 13);
  EXPECT_EQ(m_server.Client(0).params.ucEsc, '#');
  EXPECT_EQ(m_server.Client(0).params.ucReset, 1);
  EXPECT_EQ(Last(13), "ESC=# NORESET");  // commas become blanks in the caller's string
  c = Call(9, "esc=x autoreset", 15);
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(m_server.Client(0).params.ucEsc, 'x');
  EXPECT_EQ(m_server.Client(0).params.ucReset, 0);
  // ATTRB, a word that is no keyword, EAB: stops at the second with length 1.
  c = Call(9, "ATTRB BOGUS EAB", 15);
  EXPECT_EQ(c.wRc, hll::RC_PARAMETER);
  EXPECT_EQ(c.wLength, 1);
  EXPECT_EQ(m_server.Client(0).params.ucAttrb, 1);
  EXPECT_EQ(m_server.Client(0).params.ucEab, 0);
  // Empty tokens are counted.
  c = Call(9, "ATTRB,,BOGUS", 12);
  EXPECT_EQ(c.wLength, 2);
  // A token that begins with a keyword is that keyword; EOT= alone gives 0.
  EXPECT_EQ(Rc(9, "TWAITMORE,EOT=", 14), 0);
  EXPECT_EQ(m_server.Client(0).params.ucWait, 0);
  EXPECT_EQ(m_server.Client(0).params.ucEot, 0);
  EXPECT_EQ(Rc(9, "NWAIT TIMEOUT=5 CFGSIZE NODISPLAY", 33), 0);
  EXPECT_EQ(m_server.Client(0).params.ucWait, 2);
  EXPECT_EQ(m_server.Client(0).params.ucTimeout, '5');
  EXPECT_EQ(m_server.Client(0).params.ucCfgSize, 1);
  EXPECT_EQ(m_server.Client(0).params.ucDisplay, 0);
  // Length 0: rc 2.
  EXPECT_EQ(Rc(9, "ATTRB", 0), hll::RC_PARAMETER);
  // A token longer than 19 characters is cut to 19 for the match; the characters read
  // after a keyword stay inside it.
  EXPECT_EQ(Rc(9, "ESC" + std::string(40, 'Z'), 43), 0);
  EXPECT_EQ(m_server.Client(0).params.ucEsc, 'Z');
  EXPECT_EQ(Rc(9, "WRITE_NONE" + std::string(30, 'Q'), 40), 0);
  EXPECT_EQ(m_server.Client(0).params.ucWriteAccess, 3);
}

TEST(KeyQueueTest, HoldsAtMost255KeysInOrderAndGivesZeroWhenEmpty) {
  KEYQUEUE q;
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(q.Get(), 0u);
  for (DWORD i = 1; i <= 255; ++i) EXPECT_TRUE(q.Put(i | (i % 2 ? KEYQUEUE::kFunctionBit : 0))) << i;
  EXPECT_FALSE(q.Put(0x41));  // dropped with a beep
  for (DWORD i = 1; i <= 255; ++i) EXPECT_EQ(q.Get(), i | (i % 2 ? KEYQUEUE::kFunctionBit : 0)) << i;
  EXPECT_TRUE(q.IsEmpty());
  // Across the wrap.
  for (int round = 0; round < 3; ++round)
    for (DWORD i = 0; i < 200; ++i) {
      ASSERT_TRUE(q.Put(i));
      ASSERT_EQ(q.Get(), i);
    }
}

TEST(MnemonicTest, SendKeyCodesAndGetKeyFormsAgree) {
  EXPECT_EQ(MnemonicCode('E', '@'), 0);
  EXPECT_EQ(MnemonicCode('1', '@'), 11);
  EXPECT_EQ(MnemonicCode('n', '@'), 33);
  EXPECT_EQ(MnemonicCode('z', '@'), 37);
  EXPECT_EQ(MnemonicCode('@', '@'), 0xFFFF);
  EXPECT_EQ(MnemonicCode('@', '#'), 64);
  EXPECT_EQ(MnemonicCode('W', '@'), 0xFFFF);
  const BYTE attn[] = {'@', 'A', '@', 'Q'}, hashAttn[] = {'#', 'A', '#', 'Q'};
  EXPECT_EQ(MatchMnemonic(attn, '@'), 4);
  EXPECT_EQ(MatchMnemonic(hashAttn, '#'), 0xFFFF);
  struct Case {
    DWORD key;
    const char* form;  // bytes 1 to 7
  };
  const Case cases[] = {
      {KEYQUEUE::kFunctionBit | 33, "M@n\0\0\0\0"}, {KEYQUEUE::kFunctionBit | 61, "M@S@x\0\0"},
      {KEYQUEUE::kFunctionBit | 64, "M@A@F\0\0"},   {KEYQUEUE::kFunctionBit | 57, "M@T\0\0\0\0"},
      {KEYQUEUE::kFunctionBit | 65, "M@P\0\0\0\0"}, {KEYQUEUE::kFunctionBit | 71, "M@Y\0\0\0\0"},
      {KEYQUEUE::kFunctionBit | 73, "M@S\0\0\0\0"}, {KEYQUEUE::kFunctionBit | 99, "M@!\0\0\0\0"},
      {'q', "Aq\0\0\0\0\0"},
  };
  for (const Case& c : cases) {
    BYTE out[7];
    memset(out, 0xEE, sizeof out);
    FormatKey(c.key, out);
    EXPECT_EQ(memcmp(out, c.form, 7), 0) << std::hex << c.key;
  }
}

// Every length, position and count handed in is checked before anything is read or written.
TEST_F(HllTest, HostileCallsGetTheirFunctionsCodes) {
  AddSession(2);
  struct Case {
    WORD f;
    const char* data;
    WORD length, rc, expect;
  };
  const WORD n = 1920;
  const Case notConnected[] = {{2, "", 0, 0, 1}, {3, "a", 1, 0, 1}, {4, "", 0, 0, 1}, {5, "", 0, 0, 1},
                               {6, "a", 1, 0, 1}, {7, "", 0, 0, 1}, {8, "", 1, 1, 1}, {11, "", 0, 0, 1},
                               {12, "", 0, 0, 1}, {13, "", 103, 0, 1}, {14, "", 0, 1, 1}, {15, "a", 1, 1, 1},
                               {23, " P", 0, 0, 1}, {30, "a", 1, 1, 1}, {31, "NU", 0, 1, 1}, {33, "a", 1, 1, 1},
                               {34, "", 1, 1, 1}, {40, "", 0, 1, 1}, {501, "", 0, 0, 1}, {1, "\x09", 0, 0, 1},
                               {42, "\x09", 0, 0, 1}, {99, "\x09P", 0, 1, 9998}, {102, "", 0, 0, 1},
                               {103, "", 0, 0, 1}, {22, "", 17, 0, 2}, {22, "\x09", 18, 0, 1}};
  for (const Case& c : notConnected) EXPECT_EQ(Rc(c.f, c.data, c.length, c.rc), c.expect) << c.f;
  Connect(2);
  const Case connected[] = {
      {3, "", 0, 0, 2},           {3, "a", 256, 0, 2},        {6, "", 0, 0, 2},
      {6, "a", n + 1, 0, 2},      {8, "", 0, 1, 2},           {8, "", 2, 0, 7},
      {8, "", 2, n, 7},           {8, "", n, 1, 0},           {8, "", 0xFFFF, 2, 7},
      {13, "", 102, 0, 2},        {14, "", 0, 0, 7},          {14, "", 0, n + 1, 7},
      {15, "", 0, 1, 2},          {15, "a", 1, 0, 7},         {15, "a", n + 1, 1, 7},
      {15, "a", 1, 0xFFFF, 7},    {30, "a", 1, 0, 7},         {30, "", 0, 1, 2},
      {31, "XX", 0, 0, 7},        {32, "NU", 0, n + 1, 7},    {33, "a", 1, 0, 7},
      {33, "", 0, 1, 2},          {33, "a", n + 1, 1, 2},     {34, "", 0, 1, 2},
      {34, "", 1, 0, 7},          {34, "", n + 1, 1, 2},      {40, "", 0, 0, 7},
      {40, "", 0, n + 1, 7},      {9, "", 0, 0, 2},           {10, "", 11, 0, 2},
      {23, "\x02X", 0, 0, 2},     {41, "\x02", 0, 0, 2},      {50, "\x02Q", 0, 0, 2},
      {52, "\x02Q", 0, 0, 2},     {90, "", 0, 0, 2},          {90, "a", 256, 0, 2},
      {90, "file", 4, 0, 2},      {90, "file Q:", 7, 0, 2},   {105, "\x02\x01name", 64, 0, 2},
      {105, "\x02\x07", 2, 0, 2}, {104, "\x02\x09", 2, 0, 1}, {99, "\x02Q", 0, 1, 9999},
  };
  for (const Case& c : connected) {
    const CALL r = Call(c.f, std::string(c.data, strlen(c.data)), c.length, c.rc);
    EXPECT_EQ(r.wRc, c.expect) << c.f << " length " << c.length << " rc " << c.rc;
  }
}

}  // namespace
}  // namespace hlltest

namespace hlltest {
namespace {

// A session that closes under a connected client leaves nothing the client can reach.
TEST_F(HllTest, CallsNamingASessionThatClosedGetOne) {
  DispatcherInit(nullptr);
  AddSession(2);
  Connect(2);
  ASSERT_EQ(Rc(101, "\x02"), 0);
  ASSERT_EQ(Call(501, {}, 0, 0, 0).wRc, 0);
  const void* pClosed = m_sessions.slots.front().get();
  m_sessions.slots.clear();
  for (WORD f : {1, 3, 5, 7, 8, 13, 14, 15, 33, 34, 40, 501}) EXPECT_EQ(Rc(f, "a", 1, 1), hll::RC_NOT_CONNECTED) << f;
  for (WORD f : {103, 104, 105}) EXPECT_EQ(Rc(f, " \x01", 2), hll::RC_NOT_CONNECTED) << f;
  DispatcherIdle();  // the pending Wait finds no session and waits on
  // A new session under the same id, at the closed one's address, is not the one the client
  // connected to.
  ASSERT_EQ(&AddSession(2), pClosed);
  EXPECT_EQ(Rc(7), hll::RC_NOT_CONNECTED);
  EXPECT_EQ(Rc(1, "\x02"), hll::RC_NOT_CONNECTED);
  EXPECT_EQ(Rc(21), 0);
  Connect(2);
  EXPECT_EQ(Rc(7), 0);
  DispatcherTerm();
}

// A slot freed by Disconnect comes to the next client without the last one's window services.
TEST_F(HllTest, AFreedSlotKeepsNoWindowServices) {
  AddSession(2);
  Connect(2);
  ASSERT_EQ(Rc(101, "\x02"), 0);
  ASSERT_EQ(Rc(2), 0);
  EXPECT_EQ(Call(102, {}, 0, 0, 0, 5).wRc, hll::RC_NOT_CONNECTED);
}

}  // namespace
}  // namespace hlltest

// The TN5250 station without a host: the Query reply for each emulated device over either
// interpreter, the other structured fields, the TN5250 record rules, and the records an AID
// key sends.
#include <gtest/gtest.h>

#include "../../engine/callback.h"
#include "../structured_fields.h"
#include "engine_fixture.h"
#include "host_screens.h"
#include "tn_station.h"

namespace brtest {
namespace {

using hostscreen::RECORD;

std::string Hex(const BYTE* bytes, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

class TnStationTest : public LanguageTest {
 public:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LanguageTest::SetUp());
    m_Config = MakeConfig(6000, kKindDisplay);
  }
  void TearDown() override {
    m_Station.Close();
    LanguageTest::TearDown();
  }
  void Open(BYTE model, BYTE colour = 0) {
    ASSERT_TRUE(m_Station.Open(m_hUs, m_Config, model, colour, &m_Transport));
    Log().messages.clear();
  }
  // A record through an interpreter: the TN5250 one, or the APPC one over the same station.
  WORD Play(const std::vector<BYTE>& data, BYTE opcode = 0x03, bool appc = false) {
    m_Header = hostscreen::Header(data.size(), 0x00, opcode);
    m_Header[8] = 0x5A;  // the second flag byte, to see which form keeps it
    if (!appc) return m_Station.Process_RX(data.data(), static_cast<UINT>(data.size()), m_Header.data(), opcode);
    m_Appc.Init(&m_Station.m_Objs, &m_Station.m_Params);
    m_Station.m_Objs.pCoh = &m_Appc;
    WORD r = m_Appc.Process_RX(data.data(), static_cast<WORD>(data.size()), m_Header.data(), opcode);
    m_Station.m_Objs.pCoh = &m_Station.m_Coh;
    return r;
  }
  std::string Reply() const { return Hex(m_Station.m_Reply.data(), m_Station.m_Objs.dwReplyLen); }
  bool Sent(UINT code, WPARAM w, LPARAM l) const {
    for (const Message& m : Log().messages)
      if (m.code == code && m.wParam == w && m.lParam == l) return true;
    return false;
  }

  std::vector<BYTE> m_Config;
  DSPAPPC m_Transport;
  TN_STATION m_Station;
  COH m_Appc;
  std::vector<BYTE> m_Header;
};

// The APPC interpreter reaches the structured fields through the link the session binds.
const COH_LINK* AppcLink() {
  static const COH_LINK link = [] {
    COH_LINK l = *TN_STATION::Link();
    l.WriteStructuredField = [](SESSION_OBJS* o, const BYTE* b, UINT n, UINT* c) {
      return sf::WriteStructuredField(o, b, n, c, false);
    };
    return l;
  }();
  return &link;
}

const std::vector<BYTE> kQuery = {0x04, 0xF3, 0x00, 0x05, 0xD9, 0x70, 0x00};

// Each emulated device in both forms: the APPC reply carries 0x80, the operation code and
// 0x04 ahead of the cursor; the TN5250 one keeps byte 8 as received and is a byte shorter.
TEST_F(TnStationTest, QueryReplyDescribesEachEmulatedDevice) {
  struct CASE {
    BYTE colour, model;
    const char* device;  // type, model, capability byte
  } cases[] = {
      {1, 6, "F5F5F5F5" "C3F0F1" "11"},
      {1, 2, "F3F4F7F7" "40C6C3" "31"},
      {0, 6, "F3F1F9F6" "40C1F1" "10"},
      {0, 2, "F3F1F8F0" "F0F0F2" "30"},
  };
  const std::string field = "88003AD970800600020100" "00000000000000000000000000000000" "01";
  for (const CASE& c : cases) {
    for (bool appc : {true, false}) {
      m_Station.Close();
      Open(c.model, c.colour);
      SetCohLink(appc ? AppcLink() : TN_STATION::Link());
      m_Transport.SetReplyPending(0);
      RECORD r;
      r.Raw(kQuery).Wtd(0x00, 0x00).Sba(2, 1).Text("AFTER");
      EXPECT_EQ(Play(r.Bytes(), 0x00, appc), 0);
      std::string dev(c.device);
      std::string tail = dev.substr(0, 14) + "020000000000000100000000" + "62" + dev.substr(14, 2) + "50420F34" +
                         "000000000000";
      std::string expected = appc ? "004812A000000400800004" "0000" + field + tail
                                  : "004712A0000004005A00" "0000" + field + tail;
      EXPECT_EQ(Reply(), expected) << c.device << (appc ? " APPC" : " TN5250");
      EXPECT_EQ(m_Station.m_Objs.dwReplyLen, appc ? 72u : 71u);
      EXPECT_EQ(m_Transport.GetReplyPending(), 1);
      EXPECT_EQ(m_Station.Row(2).substr(0, 5), "AFTER") << "the chain goes on after the Query";
    }
  }
}

// Type 0x72 has its fixed answer over APPC and ends the chain; over TN5250 it goes to Text
// Assist, as every other structured field does, with the record's rest.
TEST_F(TnStationTest, OtherStructuredFieldsEndTheChain) {
  const std::vector<BYTE> type72 = {0x04, 0xF3, 0x00, 0x06, 0xD9, 0x72, 0x00, 0x00};
  struct CASE {
    const char* name;
    std::vector<BYTE> command;
    bool appc;
    const char* reply;      // empty: no reply built
    bool handedToTa;        // Text Assist got the rest of the record
  } cases[] = {
      {"0x72 over APPC", type72, true, "000E12A000000480000010050111", false},
      {"0x72 over TN5250", type72, false, "", true},
      {"text field", {0x04, 0xF3, 0x00, 0x08, 0xD9, 0x50, 0x01, 0x02, 0x03, 0x04}, false, "", true},
      {"query without its flag byte", {0x04, 0xF3, 0x00, 0x05, 0xD9, 0x70}, false, "", true},
      {"a field of three bytes", {0x04, 0xF3, 0x00, 0x05, 0xD9}, false, "", true},
  };
  for (const CASE& c : cases) {
    m_Station.Close();
    Open(6);
    SetCohLink(c.appc ? AppcLink() : TN_STATION::Link());
    RECORD r;
    r.Raw(c.command);
    if (std::string(c.name).find("0x72") != std::string::npos || std::string(c.name) == "text field")
      r.Wtd(0x00, 0x00).Sba(2, 1).Text("AFTER");
    Play(r.Bytes(), 0x03, c.appc);
    if (*c.reply) EXPECT_EQ(Reply(), c.reply) << c.name;
    else EXPECT_EQ(m_Station.m_Objs.dwReplyLen, 10u) << c.name;
    if (!c.handedToTa) {
      EXPECT_TRUE(TN_STATION::TaFields().empty()) << c.name;
    } else {
      ASSERT_EQ(TN_STATION::TaFields().size(), 1u) << c.name;
      EXPECT_EQ(TN_STATION::TaFields()[0], std::vector<BYTE>(r.Bytes().begin() + 2, r.Bytes().end())) << c.name;
    }
    EXPECT_EQ(m_Station.Row(2).substr(0, 5), "     ") << c.name << ": the chain ended";
  }
}

// A Query whose high length byte is not 0 is answered all the same.
TEST_F(TnStationTest, QueryIgnoresTheHighLengthByte) {
  Open(2);
  Play({0x04, 0xF3, 0x7F, 0x05, 0xD9, 0x70, 0x00}, 0x00);
  EXPECT_EQ(m_Station.m_Objs.dwReplyLen, 71u);
  EXPECT_TRUE(TN_STATION::TaFields().empty());
}

// The TN5250 record: Read Screen gives 8, Save Screen ends the record before its callbacks,
// Clear Unit leaves the cursor, Clear Unit Alternate always reports the screen mode.
TEST_F(TnStationTest, Tn5250RecordRules) {
  Open(2);
  EXPECT_EQ(Play(RECORD().Esc(0x62).Bytes()), 8);
  EXPECT_EQ(Play(RECORD().Wtd(0, 0).Sba(3, 1).Text("X").Esc(0x62).Bytes()), 8);
  Log().messages.clear();
  EXPECT_EQ(Play(RECORD().Wtd(0, 0).Sba(3, 1).Text("Y").Esc(0x02).Wtd(0, 0).Sba(4, 1).Text("Z").Bytes()), 0);
  EXPECT_EQ(m_Station.Row(3)[0], 'Y');
  EXPECT_EQ(m_Station.Row(4)[0], ' ') << "nothing runs after Save Screen";
  for (const Message& m : Log().messages) EXPECT_NE(m.code, WC_SCREENSIZE);

  for (int pass = 0; pass < 2; ++pass) {
    Log().messages.clear();
    Play(RECORD().Raw({0x04, 0x20, 0x00}).Bytes());
    EXPECT_TRUE(Sent(WC_SCREENMODE, 7, 0)) << "pass " << pass;
  }

  m_Station.Close();
  Open(6);
  m_Station.m_Screen.SetCursorRowCol(5, 9, 1);
  Play(RECORD().ClearUnit().Bytes());
  BYTE row = 0, column = 0;
  m_Station.m_Screen.GetCursorRowCol(&row, &column);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(column, 9);
  EXPECT_EQ(m_Station.m_Screen.GetInsertCursor(), 0u);
}

// Read MDT Fields after a write unlocks the keyboard at the end of the record, unless the
// record restored a screen or an operator error stands.
TEST_F(TnStationTest, ReadMdtFieldsUnlocks) {
  struct CASE {
    const char* name;
    std::vector<BYTE> tail;
    WORD error;
    bool unlocked;
  } cases[] = {
      {"read MDT fields", {0x04, 0x52, 0x00, 0x00}, 0, true},
      {"read MDT alternate", {0x04, 0x82, 0x00, 0x00}, 0, true},
      {"with an operator error", {0x04, 0x52, 0x00, 0x00}, 0x0007, false},
      {"read input fields", {0x04, 0x42, 0x00, 0x00}, 0, false},
      {"after a restore", {0x04, 0x12, 0x04, 0x52, 0x00, 0x00}, 0, false},
  };
  for (const CASE& c : cases) {
    m_Station.Close();
    Open(6);
    m_Station.m_Keyboard.SetLocked(1);
    m_Station.m_Keyboard.SetErrorCode(c.error);
    RECORD r;
    r.Wtd(0x00, 0x00).Sba(2, 1).Text("HELLO").Raw(c.tail);
    Play(r.Bytes());
    EXPECT_EQ(!m_Station.m_Keyboard.IsLocked(), c.unlocked) << c.name;
  }
}

// An input form for the AID cases: a mandatory-enter field at 5,10 and a plain one at 7,10.
std::vector<BYTE> Form(WORD firstFfw = 0x4008) {
  RECORD r;
  r.ClearUnit().Wtd(0x00, 0x00);
  r.Sba(5, 9).Field(firstFfw, 0x24, 5).Sba(5, 15).Attr(0x20);
  r.Sba(7, 9).Field(0x4000, 0x24, 6).Sba(7, 16).Attr(0x20);
  r.Raw({0x04, 0x52, 0x00, 0x00});
  return r.Bytes();
}

TEST_F(TnStationTest, AidRecords) {
  struct CASE {
    const char* name;
    BYTE key;
    std::vector<std::pair<UINT, std::vector<BYTE>>> typed;
    DWORD result;
    const char* data;  // after the header; empty when stopped
    WORD error;
  } cases[] = {
      {"Enter, mandatory field empty", 0, {}, 1, "", 0x0007},
      {"PF3 skips the checks", 13, {}, 0, "0102 33", 0},
      {"Enter with both fields", 0, {{1, {0xC1, 0xC2, 0, 0, 0}}, {2, {0xC3, 0, 0xC4, 0, 0, 0}}}, 0,
       "0102F1 11050A C1C2 11070A C340C4", 0},
      {"PF13 with a field", 23, {{1, {0xC1}}}, 0, "0102B1 11050A C1", 0},
      {"Help sends no field data", 40, {{1, {0xC1}}}, 0, "0102F3", 0},
  };
  for (const CASE& c : cases) {
    m_Station.Close();
    Open(6);
    Play(Form());
    m_Station.m_Screen.SetCursorRowCol(1, 2, 1);
    for (const auto& [n, bytes] : c.typed) m_Station.Type(n, bytes);
    m_Station.m_Coh.SetAid(c.key);
    m_Station.m_Reply[7] = 0x20;
    EXPECT_EQ(m_Station.m_Screen.ProcessAid(), c.result) << c.name;
    EXPECT_EQ(m_Station.m_Keyboard.GetErrorCode(), c.error) << c.name;
    if (c.error != 0) {
      BYTE row = 0, column = 0;
      m_Station.m_Screen.GetCursorRowCol(&row, &column);
      EXPECT_EQ(row * 100 + column, 510) << c.name << ": the cursor goes to the field";
      EXPECT_TRUE(m_Station.m_Keyboard.IsLocked());
      EXPECT_EQ(Reply(), "000C12A00000040100000007") << c.name << ": the error record is built, not sent";
      continue;
    }
    std::string data;
    for (char ch : std::string(c.data))
      if (ch != ' ') data.push_back(ch);
    std::string reply = Reply();
    EXPECT_EQ(reply.substr(20), data) << c.name;
    EXPECT_EQ(m_Station.m_Objs.dwReplyLen, 10 + data.size() / 2) << c.name;
    EXPECT_EQ(reply.substr(0, 4), Hex(m_Station.m_Reply.data(), 2));
    EXPECT_EQ(reply.substr(14, 2), "00") << c.name << ": flag byte 7";
    EXPECT_EQ(reply.substr(18, 2), "03") << c.name << ": Put/Get";
  }
}

// The mandatory-enter check looks at the field's own cells: the attribute after the field
// does not let an empty field through.
TEST_F(TnStationTest, EmptyMandatoryFieldBeforeAnAttributeIsStopped) {
  Open(6);
  Play(Form());
  ASSERT_NE(m_Station.m_Screen.HostPlane()[(5 - 1) * 80 + 14], 0) << "the cell after the field holds its attribute";
  m_Station.m_Coh.SetAid(0);
  EXPECT_EQ(m_Station.m_Screen.ProcessAid(), 1u);
  EXPECT_EQ(m_Station.m_Keyboard.GetErrorCode(), 0x0007);
}

// The system-request line goes as text: trailing nulls dropped, the others as blanks; the
// keyboard leaves the mode.
TEST_F(TnStationTest, SystemRequestLine) {
  Open(6);
  Play(Form());
  m_Station.m_Keyboard.SetSysReq(1);
  BYTE* last = m_Station.m_Screen.HostData() + (m_Station.m_Screen.Rows() - 1) * 80;
  const BYTE typed[] = {0xC1, 0xC2, 0x00, 0xC3};
  memcpy(last, typed, sizeof typed);
  EXPECT_EQ(m_Station.m_Screen.ProcessAid(), 14u);
  EXPECT_EQ(Reply().substr(14), "040000C1C240C3");
  EXPECT_EQ(m_Station.m_Reply[0] * 256 + m_Station.m_Reply[1], 14);
  EXPECT_FALSE(m_Station.m_Keyboard.IsSysReq());
}

// Signed numeric with a minus in its sign position sends the last digit with zone D; the
// reply form leaves out the Set Buffer Address orders and keeps trailing nulls as blanks.
TEST_F(TnStationTest, FieldDataForms) {
  Open(6);
  RECORD r;
  r.ClearUnit().Wtd(0x00, 0x00).Sba(5, 9).Field(0x4700, 0x24, 4).Sba(5, 14).Attr(0x20);
  Play(r.Bytes());
  m_Station.Type(1, {0xF1, 0xF2, 0xF3, 0x60});
  const_cast<BYTE*>(m_Station.m_Screen.DisplayPlane())[4 * 80 + 9 + 3] = '-';
  m_Station.m_Coh.SetAid(0);
  m_Station.m_Screen.SetCursorRowCol(5, 10, 1);
  EXPECT_EQ(m_Station.m_Screen.ProcessAid(), 0u);
  EXPECT_EQ(Reply().substr(20), "050AF111050AF1F2D3");

  m_Station.Close();
  Open(6);
  r = RECORD();
  r.ClearUnit().Wtd(0x00, 0x00).Sba(5, 9).Field(0x4000, 0x24, 4).Sba(5, 14).Attr(0x20).Raw({0x04, 0x42, 0, 0});
  Play(r.Bytes());
  m_Station.Type(1, {0xC1, 0x00, 0xC2, 0x00});
  m_Station.m_Coh.SetAid(0);
  m_Station.m_Screen.SetCursorRowCol(5, 10, 1);
  EXPECT_EQ(m_Station.m_Screen.ProcessAid(), 0u);
  EXPECT_EQ(Reply().substr(20), "050AF1C140C240");
}

// The saved screen over TN5250 is the same image, placed right after the header: six bytes
// shorter than the APPC form with its prefix. A Save Screen command builds it.
TEST_F(TnStationTest, SaveScreenImageWithoutThePrefix) {
  Open(6);
  Play(Form());
  m_Station.Type(1, {0xC1, 0xC2});
  m_Station.m_Screen.SCREEN::SaveScreen();
  std::vector<BYTE> appc(m_Station.m_Reply.begin(), m_Station.m_Reply.begin() + m_Station.m_Objs.dwReplyLen);
  EXPECT_EQ(Play(RECORD().Esc(0x02).Bytes()), 0);
  std::vector<BYTE> tn(m_Station.m_Reply.begin(), m_Station.m_Reply.begin() + m_Station.m_Objs.dwReplyLen);
  ASSERT_EQ(tn.size() + 6, appc.size());
  EXPECT_EQ(std::vector<BYTE>(tn.begin() + 10, tn.end()), std::vector<BYTE>(appc.begin() + 16, appc.end()));
  EXPECT_EQ(tn[0] * 256 + tn[1], static_cast<int>(tn.size()));
  EXPECT_EQ(tn[10], 0x04);
  EXPECT_EQ(tn[11], 0x12);
  EXPECT_EQ(tn[8], 0x5A) << "header byte 8 is left as it is";
}

}  // namespace
}  // namespace brtest

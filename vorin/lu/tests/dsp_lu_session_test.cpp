// The display LU session in process: logon, BIND checks, SSCP-LU text and the host's SIGNAL.
#include <cstring>

#include "lu_rig_test.h"

namespace {

using printtest::Messages;

// The logon text is copied without its terminating zero; ucLogonTextLen carries its length.
LU_DESCRIPTOR Display(BYTE ucLogon = 0, const char* pszText = "") {
  LU_DESCRIPTOR d = prtrig::Settings();
  d.ucLuType = 2;
  d.ucModel = 2;
  d.ucLogonType = ucLogon;
  d.ucLogonTextLen = static_cast<BYTE>(strlen(pszText));
  memcpy(d.szLogonText, pszText, d.ucLogonTextLen);
  return d;
}

class DspLuSessionTest : public prtrig::LuRigTest<prtrig::DSP_RIG> {
 protected:
  void Open(const LU_DESCRIPTOR& d, DWORD dwActive = 0) {
    // The address of m_view goes in as a DWORD, and Cells() later reads what the session displays
    // through it. A fatal failure here leaves only this helper, so the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(m_rig.Open(m_hEngine, d, 1, dwActive, reinterpret_cast<DWORD>(&m_view)), 0);
  }
  void Deliver(const std::vector<BYTE>& image) { m_rig.Deliver(image); }
  void Start() {
    Deliver(m_rig.Actlu());
    Deliver(m_rig.Bind(2));
    Deliver(m_rig.Sdt());
    // Drops the start-up traffic, so that a test's Sent() begins with its own exchange.
    m_rig.node.sent.clear();
  }
  // The RH and RU of each PIU sent since the last call.
  std::vector<std::vector<BYTE>> Sent() {
    std::vector<std::vector<BYTE>> out;
    // Skipping the 6-byte TH makes index 0 the first RH byte and index 3 the first RU byte.
    for (const auto& s : m_rig.node.sent) out.emplace_back(s.begin() + 6, s.end());
    m_rig.node.sent.clear();
    return out;
  }
  std::string Cells(DWORD n) const { return std::string(reinterpret_cast<const char*>(m_view.pChars), n); }
  const OIA_STATUS& Oia() { return m_rig.pSession->Oia().Status(); }

  SCREEN_VIEW m_view = {};
};

TEST_F(DspLuSessionTest, AnLuActiveBeforeTheOpenLogsOnAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Open(Display(1, "Hi"), 1));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // After the three RH bytes come the logon text in EBCDIC, C8 89 for Hi, and a closing 15. No
  // ACTLU was delivered; the active flag passed to Open was enough.
  EXPECT_EQ(sent[0], (std::vector<BYTE>{0x03, 0x80, 0x00, 0xC8, 0x89, 0x15}));
  EXPECT_EQ(m_rig.pSession->GetState(), LU_STATE_ACTIVE);
  EXPECT_EQ(Oia().dwOwner, oia::kOwnerSscp);
}

TEST_F(DspLuSessionTest, AManualLogonSendsNothingButStillGoesActive) {
  ASSERT_NO_FATAL_FAILURE(Open(Display()));
  EXPECT_EQ(m_rig.pSession->GetState(), LU_STATE_INACTIVE);
  Deliver(m_rig.Actlu());
  // The response to ACTLU and the NOTIFY, no logon.
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][0] & 0x80, 0x80);
  EXPECT_EQ(sent[1][3], 0x81);  // NOTIFY's header, not INIT-SELF's
  EXPECT_EQ(m_rig.pSession->GetState(), LU_STATE_ACTIVE);
  EXPECT_EQ(Oia().dwOwner, oia::kOwnerSscp);
}

TEST_F(DspLuSessionTest, AFieldFormattedLogonWithAShortNameAndNoText) {
  LU_DESCRIPTOR d = Display(2);
  d.ucPluNameLen = 4;
  memcpy(d.szPluName, "imsa", 4);
  memcpy(d.szModeName, "lu2mode ", 8);
  ASSERT_NO_FATAL_FAILURE(Open(d));
  Deliver(m_rig.Actlu());
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);  // the response, the NOTIFY and the logon
  // After the RH and the bytes 01 06 81 00 stand the mode name in upper-case EBCDIC, ending in the
  // blank 40, then F3, the name length 04 and C9 D4 E2 C1 for IMSA. Of the 24 bytes, 21 remain
  // after the RH.
  const std::vector<BYTE> expected = {0x0B, 0x80, 0x00, 0x01, 0x06, 0x81, 0x00, 0xD3, 0xE4, 0xF2, 0xD4, 0xD6, 0xC4,
                                      0xC5, 0x40, 0xF3, 0x04, 0xC9, 0xD4, 0xE2, 0xC1, 0x00, 0x00, 0x00};
  EXPECT_EQ(sent[2], expected);
  EXPECT_EQ(sent[2].size() - 3, 21u);
}

TEST_F(DspLuSessionTest, ABindAskingForCryptographyIsTakenWithAnInhibit) {
  ASSERT_NO_FATAL_FAILURE(Open(Display()));
  Deliver(m_rig.Actlu());
  std::vector<BYTE> bind = m_rig.Bind(2);
  // The RU follows 6 TH and 3 RH bytes, so this sets byte 26 of the BIND.
  bind[9 + 26] = 0x01;
  Deliver(bind);
  const auto sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back()[0] & 0x90, 0x80);  // positive
  EXPECT_EQ(Oia().dwInputInhibit, oia::kInputProgCheck);
  EXPECT_EQ(Oia().wInhibitCode, dsplu::kInhibitBindCrypto);
}

TEST_F(DspLuSessionTest, SscpTextReachesTheScreenOnlyWhileNotBound) {
  ASSERT_NO_FATAL_FAILURE(Open(Display()));
  Deliver(m_rig.Actlu());
  Deliver(m_rig.SscpData(Ebcdic("READY")));
  EXPECT_EQ(Cells(5), "READY");
  Deliver(m_rig.Bind(2));
  Deliver(m_rig.Sdt());
  EXPECT_EQ(m_rig.pSession->GetState(), LU_STATE_BOUND);
  m_rig.node.sent.clear();
  // Once SDT has made the session bound, SSCP text is still answered with one PIU but must not
  // reach the screen.
  Deliver(m_rig.SscpData(Ebcdic("LATER")));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][0] & 0x90, 0x80);
  EXPECT_NE(Cells(5), "LATER");
}

TEST_F(DspLuSessionTest, TheHostsSignalGetsTheDirectionBack) {
  ASSERT_NO_FATAL_FAILURE(Open(Display()));
  Start();
  // A 6-byte TH, the RH 4B 80 00 and the RU, whose first byte C9 is the SIGNAL request code.
  const std::vector<BYTE> signal = {0x2D, 0x00, prtrig::kLuAddress, prtrig::kPluAddress, 0x00, 0x40,
                                    0x4B, 0x80, 0x00, 0xC9, 0x00, 0x01, 0x00, 0x01};
  Deliver(signal);
  bool handedBack = false;
  // An empty request with change direction (a new bracket's, as none is open).
  for (const auto& s : Sent()) handedBack |= s.size() == 3 && s[0] == 0x03 && s[1] == 0x90 && (s[2] & 0x20);
  EXPECT_TRUE(handedBack);
  EXPECT_EQ(m_rig.pSession->Keyboard().GetStatus(), kbd::kInputWait);
}

TEST_F(DspLuSessionTest, DactluLeavesTheSessionInactive) {
  ASSERT_NO_FATAL_FAILURE(Open(Display()));
  Start();
  Deliver(m_rig.Dactlu());
  EXPECT_EQ(m_rig.pSession->GetState(), LU_STATE_INACTIVE);
  EXPECT_EQ(Oia().dwOwner, oia::kOwnerNone);
  // Unlike the printer session, whose PrintDone returns 0, the display returns 1 from both print
  // calls.
  EXPECT_EQ(m_rig.pSession->PrintDone(), 1u);
  EXPECT_EQ(m_rig.pSession->OpenPrintReady(), 1u);
}

}  // namespace

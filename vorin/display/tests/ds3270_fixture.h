// Test support for the 3270 components: a session whose answers reach a real half-session
// (bound, in data traffic) and are recorded, the front end that records every message, and a
// fixture with the presentation space, the data stream handler, the keyboard, the OIA and the
// print composer bound as a display or a 3270 printer session. Chains of request units go
// through the half-session first, as an LU session hands them on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../print/tests/print_fixture.h"
#include "../../sna/tests/hs_fixture.h"
#include "../coh.h"
#include "../ds3270_codes.h"
#include "../keyboard.h"
#include "../oia.h"
#include "../screen.h"

namespace dstest {

using printtest::Cat;
using printtest::Ebcdic;
using printtest::Messages;

// Code page 037 with the host controls kept as they are.
inline BYTE HostToPc(BYTE b) {
  switch (b) {
    case 0x0C: case 0x0D: case 0x15: case 0x19: case 0x1C: case 0x1E: return b;
    default: return printtest::Cp037ToAnsi()[b];
  }
}

class DS_SESSION : public LU_SERVICES {
 public:
  BYTE ToPC(BYTE b) override { return HostToPc(b); }
  BYTE ToHost(BYTE b) const override { return printtest::AnsiToCp037()[b]; }
  void Unbind() override {}
  void SendPositiveResponse() override {
    if (pHs && pHs->SendPositiveResponse() == 0) responses.push_back(0);
  }
  void SendNegativeResponse(DWORD dwSense) override {
    responses.push_back(dwSense);
    if (pHs) pHs->SendNegativeResponse(dwSense);
  }
  void SetPrintWait(DWORD) override {}
  DWORD GetNotifyTarget() const override { return kHandle; }
  bool LoadText(UINT, char* psz, int cch) override {
    if (cch > 0) psz[0] = 0;
    return false;
  }

  DWORD GetState() const override { return dwState; }
  DWORD GetPrevState() const override { return dwPrevState; }
  void SetState(DWORD dw) override {
    dwPrevState = dwState;
    dwState = dw;
  }

  static constexpr DWORD kHandle = 0x3270;
  DWORD dwState = 1, dwPrevState = 3;  // bound
  sna::HALF_SESSION* pHs = nullptr;
  std::vector<DWORD> responses;  // positive responses sent (0), senses of negative ones
};

// A BIND the half-session takes (its checks are the LU session's).
constexpr const char* kBind = "2D 00 02 01 00 01 6B 80 00 31 01 03 03 B1 90 30 80 00 01 85 85 00 00 01 00";

// Request-header byte 2 of a chain's last RU.
enum : BYTE { RH2_NONE = 0x00, RH2_CD = sna::RH2_CHANGE_DIRECTION };

// An SBA order to a position, in the 12-bit form.
inline std::vector<BYTE> Sba(DWORD dwPos) {
  BYTE b1, b2;
  SCREEN::EncodeAddress(dwPos, &b1, &b2);
  return {ds3270::ORDER_SBA, b1, b2};
}
inline std::vector<BYTE> Address(DWORD dwPos) {
  BYTE b1, b2;
  SCREEN::EncodeAddress(dwPos, &b1, &b2);
  return {b1, b2};
}
inline std::vector<BYTE> Text(const std::string& s) { return Ebcdic(s); }

class Ds3270Test : public snatest::PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    Messages().clear();
    SetFrontEndCallback(printtest::RecordingFrontEnd);
    m_settings = printtest::UsualSettings();
  }
  void TearDown() override {
    SetFrontEndCallback(nullptr);
    m_hs.Reset();
    m_printer.Close();
    PoolTest::TearDown();
  }

  LU_COMPONENTS Components() {
    LU_COMPONENTS c{};
    c.pSession = &m_session;
    c.pScreen = &m_screen;
    c.pOia = &m_oia;
    c.pKeyboard = &m_keyboard;
    c.pHandler = &m_coh;
    c.pPrinter = &m_printer;
    c.pHalfSession = &m_hs;
    return c;
  }

  // The half-session bound and in data traffic; the test session answers through it.
  void Bind() {
    sna::HS_PARAMETERS p = {1, 0, 0, DS_SESSION::kHandle, 0, 0x02};
    m_hs.Init(&m_link, p);
    ASSERT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
    ASSERT_EQ(Receive(kBind), 0x105);
    ASSERT_EQ(m_hs.SendPositiveResponse(), 0);
    ASSERT_EQ(Receive("2D 00 02 01 00 01 6B 80 00 A0"), 0x216);
    m_link.sent.clear();
    m_session.pHs = &m_hs;
  }
  void OpenDisplay(BYTE ucModel = 2, BYTE ucOption = 0) {
    Bind();
    LU_COMPONENTS c = Components();
    m_oia.Init(&m_session);
    m_keyboard.Init(c);
    m_printer.Open(c, &m_settings, DS_SESSION::kHandle);
    ASSERT_EQ(m_screen.Init(c, ucModel, scr::kKindDisplay, ucOption, &m_view), 0u);
    m_coh.Init(c, 2, 7, 0);
    Messages().clear();
  }
  void OpenPrinter(BYTE ucModel = 2) {
    Bind();
    LU_COMPONENTS c = Components();
    c.pKeyboard = nullptr;
    m_oia.Init(&m_session);
    m_printer.Open(c, &m_settings, DS_SESSION::kHandle);
    m_printer.SetLuType(prt::kLuType3270);
    m_coh.Init(c, 3, 0, 0);
    ASSERT_EQ(m_screen.Init(c, ucModel, scr::kKindPrinter, 0, nullptr), 0u);
    m_coh.Init(c, 3, 0, 0);
    m_hs.bQueryFlags = 0x03;
    Messages().clear();
  }

  WORD Receive(const char* pszHex) {
    std::vector<BYTE> v = hs_test::Hex(pszHex);
    SNA_PIU u(v.data(), static_cast<DWORD>(v.size()));
    return m_hs.Receive(&u);
  }

  // One RU of a chain from the host through the half-session, then (when it is the LU's to
  // answer) through the handler; the half-session's result.
  WORD Feed(const std::vector<BYTE>& ru, bool bFirst, bool bLast, BYTE rh2) {
    std::vector<BYTE> image = {sna::TH0_WHOLE_NORMAL, 0x00, 0x02, 0x01, static_cast<BYTE>(m_wSeq >> 8),
                               static_cast<BYTE>(m_wSeq)};
    ++m_wSeq;
    image.push_back(static_cast<BYTE>((bFirst ? sna::RH0_BEGIN_CHAIN : 0) | (bLast ? sna::RH0_END_CHAIN : 0)));
    // Only the end of a chain asks for a definite response.
    image.push_back(bLast ? BYTE{sna::RH1_DR1} : BYTE{sna::RH1_DR1 | sna::RH1_EXCEPTION});
    BYTE bRh2 = bLast ? rh2 : 0;
    // The host begins a bracket when none is in force.
    if (bFirst && m_hs.GetBracketState() == sna::BRACKET_BETWEEN) bRh2 |= sna::RH2_BEGIN_BRACKET;
    image.push_back(bRh2);
    image.insert(image.end(), ru.begin(), ru.end());
    SNA_PIU piu(image.data(), static_cast<DWORD>(image.size()));
    EXPECT_FALSE(piu.IsEmpty());
    WORD r = m_hs.Receive(&piu);
    if (r == kLuLuData) m_coh.Process(&piu);
    return r;
  }
  static constexpr WORD kLuLuData = static_cast<WORD>(static_cast<WORD>(sna::HS_CALLER_ANSWERS) | sna::KIND_LU_LU_FMD);

  // One chain of RUs, each of which the half-session hands on; the last carries rh2.
  void Chain(const std::vector<std::vector<BYTE>>& rus, BYTE rh2 = RH2_NONE) {
    for (size_t i = 0; i < rus.size(); ++i)
      ASSERT_EQ(Feed(rus[i], i == 0, i + 1 == rus.size(), rh2), kLuLuData) << "RU " << i;
  }
  // One RU that is a whole chain.
  void Write(const std::vector<BYTE>& ru, BYTE rh2 = RH2_NONE) { Chain({ru}, rh2); }

  // What the link sent since the last call: the request units of each PIU, as hex.
  std::vector<std::string> SentRUs() {
    std::vector<std::string> out;
    for (const std::string& s : m_link.sent) out.push_back(s.size() > 27 ? s.substr(27) : std::string());
    m_link.sent.clear();
    return out;
  }
  std::vector<std::string> SentPius() {
    std::vector<std::string> out;
    out.swap(m_link.sent);
    return out;
  }
  std::string ReplyHex() const {
    return hs_test::ToHex(std::vector<BYTE>(m_screen.Reply(), m_screen.Reply() + m_screen.ReplyLength()));
  }

  // A row as text: field attributes as '|', nulls as '.', other characters as they are.
  std::string Row(DWORD dwRow) const {
    const DWORD w = m_screen.GetRowWidth(), first = dwRow * w, size = m_screen.GetBufferSize();
    return Cells(first, first < size ? std::min(w, size - first) : 0);
  }
  // Positions [first, first + n) as Row shows them.
  std::string Cells(DWORD dwFirst, DWORD n) const {
    std::string s;
    for (DWORD p = dwFirst; p < dwFirst + n; ++p) {
      if (m_screen.IsFieldAttribute(p)) {
        s += '|';
      } else if (m_screen.IsNull(p)) {
        s += '.';
      } else {
        s += static_cast<char>(m_screen.Char(p));
      }
    }
    return s;
  }
  DWORD Count(DWORD dwMsg) const {
    DWORD n = 0;
    for (const auto& m : Messages()) n += m.dwMsg == dwMsg;
    return n;
  }
  WORD ProgramCheck() const {
    return m_oia.Status().dwInputInhibit == kbd::kProgramCheck ? m_oia.Status().wInhibitCode : 0;
  }

  DS_SESSION m_session;
  hs_test::FAKE_SERVICES m_link;
  sna::HALF_SESSION m_hs;
  OIA m_oia;
  KEYBOARD m_keyboard;
  PRINTER m_printer;
  SCREEN m_screen;
  COH m_coh;
  SCREEN_VIEW m_view = {};
  LU_DESCRIPTOR m_settings;
  WORD m_wSeq = 2;
};

}  // namespace dstest

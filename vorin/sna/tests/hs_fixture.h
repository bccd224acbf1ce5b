// A half-session over units held in vectors and a link that records what it is given.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pool_fixture.h"
#include "sna/half_session.h"

namespace hs_test {

using namespace sna;

// Bytes from hex text: "2C 00 01" -> {0x2C, 0x00, 0x01}.
inline std::vector<BYTE> Hex(const char* psz) {
  std::vector<BYTE> v;
  unsigned b;
  int n;
  while (sscanf(psz, " %2x%n", &b, &n) == 1) {
    v.push_back(static_cast<BYTE>(b));
    psz += n;
  }
  return v;
}

inline std::string ToHex(const std::vector<BYTE>& v) {
  std::string s;
  char sz[4];
  for (BYTE b : v) {
    snprintf(sz, sizeof(sz), s.empty() ? "%02X" : " %02X", b);
    s += sz;
  }
  return s;
}

// A PIU of the pool holding the bytes of the hex text.
inline SNA_PIU* Piu(const char* pszHex) {
  std::vector<BYTE> v = Hex(pszHex);
  return new SNA_PIU(v.data(), static_cast<DWORD>(v.size()));
}

class FAKE_SERVICES : public HS_SERVICES {
 public:
  WORD Send(SNA_PIU* pPiu) override {
    sent.push_back(ToHex(snatest::Image(*pPiu)));
    delete pPiu;
    return 0;
  }
  void GetFrameLimits(DWORD* pdwSize, DWORD* pdwChaining) const override {
    *pdwSize = dwFrameSize;
    *pdwChaining = dwChaining;
  }
  bool LoadText(UINT uId, char* psz, int cch) override {
    snprintf(psz, cch, "%s", uId == 5 ? "Sent: " : uId == 6 ? "Received: " : "?");
    return true;
  }
  void TextLine(DWORD hFrontEnd, const char* psz) override { lines.push_back(std::to_string(hFrontEnd) + " " + psz); }

  std::vector<std::string> sent;
  std::vector<std::string> lines;
  DWORD dwFrameSize = 521;
  DWORD dwChaining = 0;
};

// The LU at address 2; the primary LU at 1; the SSCP at 0.
class HalfSessionTest : public snatest::PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    Open(0);
  }
  // The session's pending PIUs go back to the pool before the pool goes.
  void TearDown() override {
    hs.Reset();
    PoolTest::TearDown();
  }

  void Open(DWORD dwInitiallyActive, DWORD dwPacingAnswered = 1, DWORD dwShortResponse = 0) {
    HS_PARAMETERS p = {dwPacingAnswered, dwShortResponse, 0, 77, dwInitiallyActive, 0x02};
    hs.Init(&link, p);
  }
  WORD Receive(const char* pszHex) {
    std::vector<BYTE> v = Hex(pszHex);
    SNA_PIU u(v.data(), static_cast<DWORD>(v.size()));
    return hs.Receive(&u);
  }
  // The sent units since the last call, then forgets them.
  std::vector<std::string> Sent() {
    std::vector<std::string> v;
    v.swap(link.sent);
    return v;
  }
  // Active, bound and in data traffic.
  void Activate() {
    ASSERT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
    ASSERT_EQ(Receive(BIND_LU1), 0x105);
    ASSERT_EQ(hs.SendPositiveResponse(), 0);
    ASSERT_EQ(Receive("2D 00 02 01 00 01 6B 80 00 A0"), 0x216);
    Sent();
  }

  // A BIND for LU type 1 that passes the check.
  static constexpr const char* BIND_LU1 =
      "2D 00 02 01 00 01 6B 80 00 31 01 03 03 B1 90 30 80 00 01 85 85 00 00 01 00";

  FAKE_SERVICES link;
  sna::HALF_SESSION hs;
};

}  // namespace hs_test

// A half-session over units held in vectors and a link that records what it is given.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

class VEC_UNIT : public HS_UNIT {
 public:
  explicit VEC_UNIT(std::vector<BYTE> image) : m_image(std::move(image)) {}
  BYTE GetTH(int i) const override { return At(i); }
  void SetTH(BYTE v, int i) override { Put(i, v); }
  BYTE GetRH(int i) const override { return At(6 + i); }
  void SetRH(BYTE v, int i) override { Put(6 + i, v); }
  LONG GetRULength() const override { return m_image.size() > 9 ? static_cast<LONG>(m_image.size() - 9) : 0; }
  DWORD GetLength() const override { return static_cast<DWORD>(m_image.size()); }
  DWORD GetImage(BYTE* p, DWORD n) const override {
    DWORD c = n < m_image.size() ? n : static_cast<DWORD>(m_image.size());
    if (c) memcpy(p, m_image.data(), c);
    return c;
  }
  bool GetRU(BYTE* p, DWORD i) override {
    if (9 + static_cast<size_t>(i) >= m_image.size()) return false;
    *p = m_image[9 + i];
    return true;
  }
  void Truncate(DWORD n) override {
    if (n < m_image.size()) m_image.resize(n);
  }
  DWORD Append(const BYTE* p, DWORD n) override {
    m_image.insert(m_image.end(), p, p + n);
    return n;
  }
  const std::vector<BYTE>& Image() const { return m_image; }

 private:
  BYTE At(int i) const { return (i >= 0 && static_cast<size_t>(i) < m_image.size()) ? m_image[i] : 0; }
  void Put(int i, BYTE v) {
    if (i >= 0 && static_cast<size_t>(i) < m_image.size()) m_image[i] = v;
  }
  std::vector<BYTE> m_image;
};

class FAKE_SERVICES : public HS_SERVICES {
 public:
  HS_UNIT* NewUnit(const BYTE* p, DWORD n) override {
    if (nFreeUnits == 0) return nullptr;
    if (nFreeUnits > 0) --nFreeUnits;
    return new VEC_UNIT(std::vector<BYTE>(p, p + n));
  }
  WORD Send(HS_UNIT* pUnit) override {
    sent.push_back(ToHex(static_cast<VEC_UNIT*>(pUnit)->Image()));
    delete pUnit;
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
  int nFreeUnits = -1;  // below 0: no limit
};

// The LU at address 2; the primary LU at 1; the SSCP at 0.
class HalfSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(0); }

  void Open(DWORD dwInitiallyActive, DWORD dwPacingAnswered = 1, DWORD dwShortResponse = 0) {
    HS_PARAMETERS p = {dwPacingAnswered, dwShortResponse, 0, 77, dwInitiallyActive, 0x02};
    hs.Init(&link, p);
  }
  WORD Receive(const char* pszHex) {
    VEC_UNIT u(Hex(pszHex));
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

// Test support for the HLLAPI server: display sessions whose presentation space a test
// fills directly, the server over them, and a call helper with every in-out word.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../display/keyboard.h"
#include "../../display/screen.h"
#include "../../lu/lu_session.h"
#include "../../print/tests/print_fixture.h"
#include "../hllapi.h"
#include "hll_display_session.h"

namespace hlltest {

class TEST_DSP_SESSION final : public HLL_DISPLAY_SESSION {
 public:
  TEST_DSP_SESSION(BYTE ucId, BYTE ucModel, const char* pszName)
      : HLL_DISPLAY_SESSION(ucId, ucModel, pszName, "CP037") {
    EXPECT_EQ(dwScreenInit, 0u);
  }
  BYTE ToPC(BYTE b) override { return printtest::Cp037ToAnsi()[b]; }
  BYTE ToHost(BYTE b) const override { return printtest::AnsiToCp037()[b]; }
};

class TEST_SESSIONS final : public HLL_SESSIONS {
 public:
  LU_SESSION* HllSession(BYTE ucId) const override {
    for (const auto& p : slots)
      if (p && p->Descriptor().ucLuNumber == ucId) return p.get();
    return nullptr;
  }
  LU_SESSION* HllSessionInSlot(BYTE ucSlot) const override {
    return ucSlot < slots.size() ? slots[ucSlot].get() : nullptr;
  }
  WORD HllMaxFrameSize() const override { return 265; }
  BYTE HllLinkType() const override { return 0x27; }
  BYTE HllLuSlot(BYTE ucId) const override {
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i] && slots[i]->Descriptor().ucLuNumber == ucId) return static_cast<BYTE>(i);
    return 0xFF;
  }
  // Each frame sent stays queued: every read finds one more than the last.
  DWORD HllSendQueueCount() const override { return dwQueued++; }
  mutable DWORD dwQueued = 0;
  std::vector<std::unique_ptr<TEST_DSP_SESSION>> slots;
};

struct CALL {
  WORD wFunction;
  std::string data;
  WORD wLength;
  WORD wRc;
  DWORD dwExtra;
};

class HllTest : public printtest::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    m_server.Init(&m_sessions);
  }
  void TearDown() override {
    m_server.Reset();
    m_sessions.slots.clear();
    PrintTest::TearDown();
  }
  TEST_DSP_SESSION& AddSession(BYTE ucId, BYTE ucModel = 2, const char* pszName = "LUDSP001") {
    m_sessions.slots.push_back(std::make_unique<TEST_DSP_SESSION>(ucId, ucModel, pszName));
    return *m_sessions.slots.back();
  }
  // One call of client 1 (unless given): the data string travels in a buffer of its own
  // of at least 4096 bytes, and comes back changed.
  CALL Call(WORD wFunction, std::string data = {}, WORD wLength = 0, WORD wRc = 0, DWORD dwExtra = 0,
            DWORD dwClient = 1) {
    std::vector<BYTE> buffer(data.size() > 4096 ? data.size() : 4096, 0);
    memcpy(buffer.data(), data.data(), data.size());
    m_server.Call(dwClient, &wFunction, buffer.data(), &wLength, &wRc, &dwExtra);
    m_last.assign(buffer.begin(), buffer.end());
    return CALL{wFunction, data, wLength, wRc, dwExtra};
  }
  WORD Rc(WORD wFunction, std::string data = {}, WORD wLength = 0, WORD wRc = 0) {
    return Call(wFunction, data, wLength, wRc).wRc;
  }
  // Connects client 1 to the session (rc is the keyboard's HLLAPI status).
  void Connect(BYTE ucId) { ASSERT_EQ(Rc(1, std::string(1, static_cast<char>(ucId))), 0); }
  // The bytes the last call left in its data buffer.
  std::string Last(size_t n) const { return std::string(m_last.begin(), m_last.begin() + n); }
  // Writes a field attribute at p and the text after it, as the host would.
  static void Field(SCREEN& s, DWORD p, BYTE ucAttr, const std::string& text) {
    s.SetBufferAddress(p);
    s.StartField(ucAttr);
    for (char c : text) s.PutDataChar(static_cast<BYTE>(c));
  }
  static void Text(SCREEN& s, DWORD p, const std::string& text) {
    s.SetBufferAddress(p);
    for (char c : text) s.PutDataChar(static_cast<BYTE>(c));
  }

  TEST_SESSIONS m_sessions;
  HLLAPI m_server;
  std::vector<BYTE> m_last;
};

}  // namespace hlltest

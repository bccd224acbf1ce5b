// Test support for the print components: a test LU session that records what the components
// ask of it, a test front end that records every message (copying each print buffer during
// the call) and a fixture with the frame pool, a composer opened on a descriptor and an SCS
// interpreter bound to both.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../display/oia.h"
#include "../../engine/frontend.h"
#include "../../engine/lu_descriptor.h"
#include "../../sna/sna_codes.h"
#include "../../sna/tests/pool_fixture.h"
#include "../../sna/tests/request_image.h"
#include "../printer.h"
#include "../scs.h"

namespace printtest {

// Code page 037 for the characters the tests use; other bytes translate to 0.
inline const BYTE* Cp037ToAnsi() {
  static BYTE table[256] = {};
  static bool made = false;
  if (!made) {
    const char* rows[] = {"\x40 ", "\x4B.", "\x4C<", "\x4D(", "\x4E+", "\x4F|", "\x50&", "\x5A!", "\x5B$",
                          "\x5C*", "\x5D)", "\x5E;", "\x60-", "\x61/", "\x6B,", "\x6C%", "\x6D_", "\x6E>",
                          "\x6F?", "\x7A:", "\x7B#", "\x7C@", "\x7D'", "\x7E=", "\x7F\""};
    for (const char* r : rows) table[static_cast<BYTE>(r[0])] = static_cast<BYTE>(r[1]);
    const char* runs[] = {"\x81" "abcdefghi", "\x91" "jklmnopqr", "\xA2" "stuvwxyz", "\xC1" "ABCDEFGHI",
                          "\xD1" "JKLMNOPQR", "\xE2" "STUVWXYZ", "\xF0" "0123456789"};
    for (const char* r : runs) {
      BYTE at = static_cast<BYTE>(r[0]);
      for (const char* c = r + 1; *c; ++c) table[at++] = static_cast<BYTE>(*c);
    }
    made = true;
  }
  return table;
}

// The reverse table: ASCII to code page 037 (bytes without a host code give 0).
inline const BYTE* AnsiToCp037() {
  static BYTE table[256] = {};
  static bool made = false;
  if (!made) {
    const BYTE* t = Cp037ToAnsi();
    for (int i = 0x40; i < 256; ++i)
      if (t[i] != 0 && table[t[i]] == 0) table[t[i]] = static_cast<BYTE>(i);
    made = true;
  }
  return table;
}

// Host code of an ASCII text (characters outside the table fail the test).
inline std::vector<BYTE> Ebcdic(const std::string& text) {
  const BYTE* t = Cp037ToAnsi();
  std::vector<BYTE> out;
  for (char c : text) {
    int found = -1;
    for (int i = 0x40; i < 256 && found < 0; ++i)
      if (t[i] == static_cast<BYTE>(c)) found = i;
    EXPECT_GE(found, 0) << "no host code for '" << c << "'";
    out.push_back(static_cast<BYTE>(found < 0 ? 0 : found));
  }
  return out;
}

inline std::vector<BYTE> Cat(std::initializer_list<std::vector<BYTE>> parts) {
  std::vector<BYTE> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class TEST_SESSION : public LU_SERVICES {
 public:
  BYTE ToPC(BYTE b) override { return Cp037ToAnsi()[b]; }
  BYTE ToHost(BYTE b) const override { return AnsiToCp037()[b]; }
  void Unbind() override { ++nUnbinds; }
  void SendPositiveResponse() override { responses.push_back(0); }
  void SendNegativeResponse(DWORD dwSense) override { responses.push_back(dwSense); }
  void SetPrintWait(DWORD w) override {
    dwPrintWait = w;
    waits.push_back(w);
  }
  DWORD GetNotifyTarget() const override { return kHandle; }
  bool LoadText(UINT uId, char* pszDest, int cchDest) override {
    texts.push_back(uId);
    snprintf(pszDest, static_cast<size_t>(cchDest), "text %u", uId);
    return true;
  }

  static constexpr DWORD kHandle = 0x4711;
  int nUnbinds = 0;
  DWORD dwPrintWait = 0;
  std::vector<DWORD> responses;  // 0 positive, else the sense of a negative one
  std::vector<DWORD> waits;
  std::vector<UINT> texts;
};

struct FE_MSG {
  DWORD dwHandle, dwMsg, wParam;
  std::string data;  // print buffers' data, a text line's text
  DWORD dwWaitDuringCall;
  OIA_STATUS oia;    // the status block a 0x504 post pointed at
};

inline std::vector<FE_MSG>& Messages() {
  static std::vector<FE_MSG> v;
  return v;
}
inline DWORD& StartAnswer() {
  static DWORD d = 0;
  return d;
}
inline TEST_SESSION*& CurrentSession() {
  static TEST_SESSION* p = nullptr;
  return p;
}

inline LRESULT WINAPI RecordingFrontEnd(DWORD h, DWORD msg, DWORD w, DWORD l) {
  FE_MSG m{h, msg, w, {}, CurrentSession() ? CurrentSession()->dwPrintWait : 0, {}};
  if (msg == FE_PRINT_BUFFER || msg == FE_PRINT_RAW_BUFFER) {
    const BYTE* p = reinterpret_cast<const BYTE*>(l);
    DWORD n = p[0] | (p[1] << 8);
    m.data.assign(reinterpret_cast<const char*>(p + 2), n);
  } else if (msg == FE_SHOW_TEXT) {
    m.data = reinterpret_cast<const char*>(l);
  } else if (msg == FE_OIA_CHANGED) {
    memcpy(&m.oia, reinterpret_cast<const void*>(l), sizeof m.oia);
  }
  Messages().push_back(m);
  return msg == FE_START_PRINT_JOB ? StartAnswer() : 0;
}

// The messages as a line: "507 508 509/1" (0x509 and 0x507 with their wParam).
inline std::string Sequence() {
  std::string s;
  for (const FE_MSG& m : Messages()) {
    if (!s.empty()) s += ' ';
    char one[16];
    if (m.dwMsg == FE_END_PRINT_JOB || m.dwMsg == FE_START_PRINT_JOB) {
      snprintf(one, sizeof one, "%X/%u", m.dwMsg, m.wParam);
    } else {
      snprintf(one, sizeof one, "%X", m.dwMsg);
    }
    s += one;
  }
  return s;
}

// Everything printed, text and raw, in order.
inline std::string Printed() {
  std::string s;
  for (const FE_MSG& m : Messages())
    if (m.dwMsg == FE_PRINT_BUFFER || m.dwMsg == FE_PRINT_RAW_BUFFER) s += m.data;
  return s;
}

// The usual print settings: 66 lines of 132 positions, new line for SCS on.
inline LU_DESCRIPTOR UsualSettings() {
  LU_DESCRIPTOR d;
  memset(&d, 0, sizeof d);
  d.ucLuType = 1;
  d.ucMaxLinesPage = 0;
  d.ucTopMargin = 1;
  d.ucBottomMargin = 66;
  d.ucLeftMargin = 1;
  d.ucRightMargin = 132;
  d.ucCrLfScs = 1;
  return d;
}

class PrintTest : public snatest::PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    Messages().clear();
    StartAnswer() = 0;
    CurrentSession() = &m_session;
    SetFrontEndCallback(RecordingFrontEnd);
    m_settings = UsualSettings();
  }
  void TearDown() override {
    SetFrontEndCallback(nullptr);
    CurrentSession() = nullptr;
    m_printer.Close();
    PoolTest::TearDown();
  }

  LU_COMPONENTS Components() {
    LU_COMPONENTS c{};
    c.pSession = &m_session;
    c.pPrinter = &m_printer;
    c.pHandler = &m_scs;
    return c;
  }
  // Opens the composer on the settings and binds the interpreter (flag: job split and full
  // translation).
  void Open(BYTE ucFlag = 0) {
    m_printer.Open(Components(), &m_settings, TEST_SESSION::kHandle);
    m_printer.SetLuType(prt::kLuTypeScs);
    m_scs.Init(Components(), 1, 0, ucFlag);
  }
  // One RU through the interpreter; rh2 is RH byte 2.
  void Feed(const std::vector<BYTE>& ru, BYTE rh2 = 0) {
    std::vector<BYTE> image = RequestImage(ru.data(), ru.size(), rh2);
    SNA_PIU piu(image.data(), static_cast<DWORD>(image.size()));
    ASSERT_FALSE(piu.IsEmpty());
    m_scs.Process(&piu);
  }
  // A job of RUs: start, every RU, end.
  void Job(const std::vector<std::vector<BYTE>>& rus, BYTE rh2Last = 0) {
    m_printer.StartJob();
    for (size_t i = 0; i < rus.size(); ++i) Feed(rus[i], i + 1 == rus.size() ? rh2Last : 0);
    m_printer.EndJob();
  }

  TEST_SESSION m_session;
  PRINTER m_printer;
  SCS m_scs;
  LU_DESCRIPTOR m_settings;
};

}  // namespace printtest

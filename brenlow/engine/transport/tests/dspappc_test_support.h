// Shared by the display transport's tests: EBCDIC text, the start-up record as the host must
// see it, and a display station double that records what the scheduler asks of it.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "records.h"
#include "transport/dspappc_station.h"

namespace brtest {
namespace dsp {

// Code page 37 for capitals, digits, blank and a few marks.
inline std::string Ebcdic(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Characters outside the ranges below come out as 0x40, the EBCDIC blank.
    unsigned char e = 0x40;
    // EBCDIC letters lie in three runs with gaps between them, so one offset for the whole
    // alphabet would be wrong. Q is the eighth letter of the second run and gives 0xD1 + 7 = 0xD8;
    // S starts at 0xE2.
    if (c >= 'A' && c <= 'I') e = 0xC1 + (c - 'A');
    else if (c >= 'J' && c <= 'R') e = 0xD1 + (c - 'J');
    else if (c >= 'S' && c <= 'Z') e = 0xE2 + (c - 'S');
    else if (c >= '0' && c <= '9') e = 0xF0 + (c - '0');
    out.push_back(static_cast<char>(e));
  }
  return out;
}

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned, since a negative char shifted right would index before the
  // digit table.
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// The display start-up record laid out field by field.
struct STARTUP_CASE {
  int session;
  const char* device;
  bool colour;
  BYTE model;
  // When the first entry is set, the other three must be strings too, because their first
  // characters are read for the flags.
  const char* signOn[4];  // null for automatic sign-on off
  const char* luName;
};

// The result is exactly width characters long: longer text is cut first, which also keeps the
// subtraction below from wrapping.
inline std::string Padded(const std::string& text, size_t width, char pad = ' ') {
  std::string t = text.substr(0, width);
  return t + std::string(width - t.size(), pad);
}

// The expected bytes are built here independently of the code under test, so a layout change has
// to be made in both places. The record is 241 bytes, or 306 with the 65-byte sign-on block.
inline std::string ExpectedStartupRecord(const STARTUP_CASE& c) {
  bool signOn = c.signOn[0] != nullptr;
  size_t total = signOn ? 306 : 241;
  auto u16 = [](size_t v) { return std::string{char(v >> 8), char(v & 0xFF)}; };
  // Three nested lengths, high byte first, each count from their own position to the end of the
  // record: 241, 237 and 233 without sign-on. All three grow by 65 with it.
  std::string r = u16(total) + "\x12\xF5" + u16(total - 4) + "\x12\xE2" + u16(total - 8);
  // The explicit size is needed because the literal holds zero bytes; without it the string would
  // end at the first one.
  r += std::string("\x12\xA0\x20\x00\x05\x10\x01\x00\x00\x00\x23", 11);
  r += Ebcdic(Padded(c.device, 10));
  const char* kinds[4][2] = {{"5555", " C01"}, {"3477", "  FC"}, {"3196", "  A1"}, {"3180", "0002"}};
  // Colour chooses the pair and the model the entry within it: colour with model 6 gives 0, no
  // colour with model 7 gives 3.
  int kind = (c.colour ? 0 : 2) + (c.model == 6 ? 0 : 1);
  r += Ebcdic(kinds[kind][0]) + Ebcdic(kinds[kind][1]) + Ebcdic("    ") + std::string(12, '\0');
  r += std::string("\x00\x26\xC4", 3) + Ebcdic("JKB 697 037") + Ebcdic(std::string(18, ' '));
  // Session 19 gives 18 / 9 = 2 and 18 % 9 = 0, so 0xE4 here and 0xF1 below.
  r.push_back(static_cast<char>(0xE2 + (c.session - 1) / 9));
  r.push_back(static_cast<char>(0xF1 + (c.session - 1) % 9));
  r += std::string(5, '\0') + "\x41\xC1" + std::string(4, '\0') + Ebcdic(std::string(58, ' '));
  r += std::string("\x00\x12\xD2\x80\x00\x00\x00\xF2\xF4\xF2\xF4\xD1\xF0\x00\x00\x00\x00\x00\x61\x11\x00\x01\x03\x00\x00\x00", 26);
  // The LU name is not translated to EBCDIC. It is cut at 17 characters and then filled with
  // zeros, not blanks, to 45.
  r += std::string(12, '\xE0') + Padded(std::string(c.luName).substr(0, 17), 45, '\0');
  if (signOn) {
    // The top bit is set whenever the block is present, and each further value that is not empty
    // adds the next lower bit: "QUSER", "", "PASS", "" gives 0x80 | 0x20 = 0xA0.
    BYTE flags = 0x80;
    for (int i = 1; i < 4; ++i)
      if (*c.signOn[i]) flags |= 0x80 >> i;
    r += std::string("\x00\x41\xD2", 3) + char(flags) + std::string(3, '\0') + "\xF2\xF4\xF2\xF4\xC3\xF0" +
         Ebcdic("  ");
    // The first value goes in twice and the others once, so five fields of ten bytes follow the 15
    // bytes above and make up the 65.
    r += Ebcdic(Padded(c.signOn[0], 10)) + Ebcdic(Padded(c.signOn[0], 10));
    for (int i = 1; i < 4; ++i) r += Ebcdic(Padded(c.signOn[i], 10));
  }
  return r;
}

// A stand-in for the display station (interpreter, reply builders, keyboard): it keeps each
// record handed to it and builds a fixed AID reply after the header it finds.
class COH_TEST_DOUBLE : public DSP_STATION {
 public:
  struct CALL {
    std::string data;
    BYTE opcode;
  };
  // The pointer is kept, not copied, so the session objects must outlive the double, and their
  // reply buffer must be set before a reply is built.
  explicit COH_TEST_DOUBLE(SESSION_OBJS* objs) : m_pObjs(objs) {}

  int Process_RX(const BYTE* data, UINT length, BYTE*, BYTE opcode) override {
    // Tests poll Calls from their own thread while the transport's worker delivers records, so
    // both sides take the lock.
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back({data ? std::string(reinterpret_cast<const char*>(data), length) : std::string(), opcode});
    return m_nProcessResult;
  }
  // A copy is returned, so the caller can inspect it after the lock is released while more records
  // arrive.
  std::vector<CALL> Calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }
  BYTE GetAid() override { return m_ucAid; }
  void SetAid(BYTE key) override { m_ucAid = key; }
  BYTE ResetAid() override {
    BYTE old = m_ucAid;
    // 0xFE is also the starting value, so a test can tell that a stored key was reset.
    m_ucAid = 0xFE;
    return old;
  }
  int IsReplyPending() override { return 0; }
  void ClearReplyPending() override {}
  int IsReadRequest() override { return m_bReadRequest; }
  void ClearReadRequest() override {}
  void ClearWtdCursorFlag() override {}
  // The reply: a header of length 13, operation code 3, then row, column and the AID byte F1.
  void BuildAidReply() override {
    // The first two bytes are the record's own length, 13, and must agree with the array size. Row
    // 5 and column 7 match GetCursorRowCol.
    const BYTE reply[13] = {0x00, 0x0D, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x03, 5, 7, 0xF1};
    memcpy(m_pObjs->pReplyBuf, reply, sizeof reply);
    m_pObjs->dwReplyLen = sizeof reply;
    ++m_nAidReplies;
  }
  void BuildReadReply(int, int) override {}
  void SaveScreen() override {}
  void ReadImmediate() override {}
  void BuildCursorReply() override {}
  void ReadScreen() override {}
  void BuildTrimmedScreenReply() override {}
  void BuildFullScreenReply() override {}
  void MarkWritePending() override {}
  void GetCursorRowCol(BYTE* row, BYTE* column) override {
    *row = 5;
    *column = 7;
  }
  WORD GetOperatorErrorCode() override { return m_wScreenError; }
  // Only code 0 counts as a reset; other sizes add nothing.
  void SetScreenSize(BYTE code) override { m_nScreenResets += code == 0; }
  UINT GetCellCount() override { return 1920; }
  void SetLocked(int locked) override { m_bLocked = locked; }
  WORD GetErrorCode() override { return m_wError; }
  void SetErrorCode(WORD code) override { m_wError = code; }
  int GetHelpState() override { return m_bHelp; }
  void SetHelpState(int on) override { m_bHelp = on; }
  void ErrorKey(WORD code) override { m_wErrorKey = code; }
  void ClearKeyHold() override {}
  void ClearSysReqAidPending() override {}
  int IsSysReq() override { return m_bSysReq; }
  void SetSysReq(int on) override { m_bSysReq = on; }
  void PopTypeAhead() override {}
  int TypeAheadCount() override { return 0; }
  int IsTextAssistActive() override { return 0; }

  SESSION_OBJS* m_pObjs;
  std::mutex m_lock;
  std::vector<CALL> m_calls;
  // Process_RX returns this for every record until a test changes it.
  int m_nProcessResult = 0;
  BYTE m_ucAid = 0xFE;
  // Set by the tests directly. ClearReadRequest does nothing here, so the value stays until the
  // test changes it.
  int m_bReadRequest = 0;
  int m_nAidReplies = 0;
  int m_nScreenResets = 0;
  int m_bLocked = 1;
  WORD m_wError = 0;
  WORD m_wScreenError = 0;
  int m_bHelp = 0;
  WORD m_wErrorKey = 0;
  int m_bSysReq = 0;
};

}  // namespace dsp
}  // namespace brtest

// The reply tests' fixture (kept in a _test source so the test program builds it).
#include "reply_fixture.h"

namespace brtest {

void ReplyTest::OpenStation(BYTE model) {
  Open(model);
  m_Reply.assign(kReplyBufferSize, 0);
  m_Objs.pReplyBuf = m_Reply.data();
  m_Objs.dwReplyLen = 0;
  SetCohLink(&DisplayCohLink());  // its Text Assist part finds no Text Assist here
}

void ReplyTest::TearDown() {
  SetCohLink(nullptr);
  ScreenTest::TearDown();
}

WORD ReplyTest::Play(const std::vector<BYTE>& data, BYTE flags, BYTE opcode) {
  std::vector<BYTE> header = hostscreen::Header(data.size(), flags, opcode);
  // A buffer of the record's own size, so a read past it is a sanitizer fault.
  std::vector<BYTE> record(data);
  return m_Coh.Process_RX(record.empty() ? nullptr : record.data(), static_cast<WORD>(record.size()),
                          header.data(), opcode);
}

std::vector<BYTE> ReplyTest::Body() const {
  size_t length = ReplyLength();
  if (length < c5250::kHeaderLength) return {};
  return std::vector<BYTE>(m_Reply.begin() + c5250::kHeaderLength, m_Reply.begin() + length);
}

void ReplyTest::StartReply(BYTE flags, BYTE opcode) {
  std::vector<BYTE> header = hostscreen::Header(0, flags, opcode);
  std::copy(header.begin(), header.end(), m_Reply.begin());
  m_Reply[0] = 0x00;
  m_Reply[1] = static_cast<BYTE>(c5250::kHeaderLength);
  m_Objs.dwReplyLen = c5250::kHeaderLength;
}

void ReplyTest::TypedField(BYTE row, BYTE column, WORD ffw, WORD length, const std::vector<BYTE>& host,
                           std::vector<WORD> fcws) {
  ASSERT_EQ(Field(row, static_cast<BYTE>(column - 1), InputField(ffw, fcws, 0x20, length)), scr::kFieldOk);
  m_Screen.SetBufferAddress(row, column);
  ASSERT_EQ(m_Screen.WriteDataBytes(host.data(), static_cast<UINT>(host.size())), host.size());
}

}  // namespace brtest

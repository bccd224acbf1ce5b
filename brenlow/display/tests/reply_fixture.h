// A display station whose interpreter reaches the screen's replies, save, restore and roll,
// with the session's reply buffer: the records a host sends and the replies built for them.
#pragma once

#include <vector>

#include "../coh_link.h"
#include "host_screens.h"
#include "screen_fixture.h"

namespace brtest {

class ReplyTest : public ScreenTest {
 public:
  void OpenStation(BYTE model);
  void TearDown() override;
  // Plays a record through the interpreter (data after the header).
  WORD Play(const std::vector<BYTE>& data, BYTE flags = 0x00, BYTE opcode = 0x03);
  // The reply after the header, as far as its length says.
  std::vector<BYTE> Body() const;
  WORD ReplyLength() const { return static_cast<WORD>((m_Reply[0] << 8) | m_Reply[1]); }
  // A received record's header in the reply buffer, as the interpreter leaves it.
  void StartReply(BYTE flags = 0x00, BYTE opcode = 0x03);
  // An input field whose attribute is at (row, column - 1), holding the host bytes.
  void TypedField(BYTE row, BYTE column, WORD ffw, WORD length, const std::vector<BYTE>& host,
                  std::vector<WORD> fcws = {});

  std::vector<BYTE> m_Reply = std::vector<BYTE>(kReplyBufferSize, 0);
};

}  // namespace brtest

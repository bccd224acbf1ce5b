// The telnet side of a TN5250 client, without sockets: option negotiation (BINARY, END-OF-
// RECORD, TERMINAL-TYPE; every other option refused) and records framed at IAC EOR with IAC
// doubled in the data. Bytes from the host go in through Feed; what the client must send back
// comes out in the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace telnet {

// Commands and options of the telnet protocol as this client uses them.
enum : uint8_t {
  SE = 240, NOP = 241, DM = 242, BRK = 243, IP = 244, AO = 245, AYT = 246, EC = 247, EL = 248, GA = 249,
  SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254, IAC = 255, EOR = 239,
};
enum : uint8_t { OPT_BINARY = 0, OPT_TERMINAL_TYPE = 24, OPT_EOR = 25, OPT_NEW_ENVIRON = 39 };
enum : uint8_t { TTYPE_IS = 0, TTYPE_SEND = 1 };

// Why the protocol ended.
enum class FAULT {
  NONE,
  BAD_COMMAND,       // IAC followed by a byte that is no telnet command
  SUBNEG_TOO_LONG,   // a subnegotiation longer than kMaxSubnegotiation
  SUBNEG_BROKEN,     // IAC followed by anything but IAC or SE inside a subnegotiation
  NEGOTIATION_LOOP,  // more than kMaxNegotiations option commands with no record between them
  RECORD_TOO_LONG,   // a record longer than the record limit without its IAC EOR
};

constexpr size_t kMaxSubnegotiation = 512;
constexpr int kMaxNegotiations = 64;
constexpr size_t kMaxTerminalType = 44;  // 45 bytes of the terminal record with its zero

// Appends the record to out with every 0xFF doubled and IAC EOR after it.
void FrameRecord(const uint8_t* data, size_t length, std::vector<uint8_t>& out);

class CLIENT {
 public:
  // options: the options the client agrees to (others are refused); terminalType: the text
  // sent for TERMINAL-TYPE; recordLimit: the longest record accepted.
  CLIENT(const std::vector<uint8_t>& options, std::string terminalType, size_t recordLimit);

  // Takes bytes from the host. Replies are appended to out. False once the protocol has
  // failed (Fault() says why); nothing more is taken after that.
  bool Feed(const uint8_t* data, size_t length, std::vector<uint8_t>& out);

  FAULT Fault() const { return m_fault; }
  size_t RecordsWaiting() const { return m_records.size(); }
  // Bytes held: the complete records waiting and the open record.
  size_t BytesHeld() const { return m_held + m_open.size(); }
  // Bytes of the complete records waiting.
  size_t BytesWaiting() const { return m_held; }
  // The bytes of the record still open (received after the last IAC EOR).
  const std::vector<uint8_t>& OpenRecord() const { return m_open; }
  // Removes and returns the oldest complete record; empty when none.
  std::vector<uint8_t> TakeRecord();
  // Removes and returns the open record (a record the host cut short).
  std::vector<uint8_t> TakeOpenRecord();

  // The state of an option on each side: the client performs it (WILL), the host does (DO).
  bool Local(uint8_t option) const { return m_local[option]; }
  bool Remote(uint8_t option) const { return m_remote[option]; }
  // BINARY and EOR both ways and the terminal type sent.
  bool Negotiated() const;

 private:
  enum class STATE { DATA, IAC_SEEN, OPTION, SUBNEG, SUBNEG_IAC };

  bool Accepts(uint8_t option, bool local) const;
  void Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& out);
  void EndSubnegotiation(std::vector<uint8_t>& out);
  void DataByte(uint8_t byte);
  void EndRecord();
  bool Fail(FAULT fault);

  std::vector<uint8_t> m_options;
  std::string m_terminalType;
  size_t m_recordLimit;
  size_t m_held = 0;
  STATE m_state = STATE::DATA;
  uint8_t m_verb = 0;
  FAULT m_fault = FAULT::NONE;
  int m_negotiations = 0;
  bool m_terminalTypeSent = false;
  bool m_local[256] = {};
  bool m_remote[256] = {};
  std::vector<uint8_t> m_subneg;
  std::vector<uint8_t> m_open;
  std::deque<std::vector<uint8_t>> m_records;
};

}  // namespace telnet

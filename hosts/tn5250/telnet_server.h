// The host's side of the telnet negotiation, as an AS/400 leads it: DO NEW-ENVIRON and DO
// TERMINAL-TYPE first, SEND for the terminal type and the device name, then END-OF-RECORD and
// BINARY both ways. Records are framed at IAC EOR. No sockets here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace h5250 {

class SERVER_TELNET {
 public:
  explicit SERVER_TELNET(size_t recordLimit = 16384) : m_recordLimit(recordLimit) {}

  // The host's opening requests.
  void Start(std::vector<uint8_t>& out);
  // Takes the client's bytes; answers go to out. False once the session must end (Why()).
  bool Feed(const uint8_t* data, size_t length, std::vector<uint8_t>& out);

  bool Negotiated() const;
  const std::string& Why() const { return m_why; }
  const std::string& TerminalType() const { return m_terminalType; }
  const std::string& DeviceName() const { return m_deviceName; }

  bool HasRecord() const { return !m_records.empty(); }
  std::vector<uint8_t> TakeRecord();

  // Appends the record framed for the wire.
  static void Frame(const std::vector<uint8_t>& record, std::vector<uint8_t>& out);

 private:
  bool Option(uint8_t verb, uint8_t option, std::vector<uint8_t>& out);
  bool Subnegotiation(std::vector<uint8_t>& out);
  void ReadEnvironment();
  bool Stop(const std::string& why);

  size_t m_recordLimit;
  int m_state = 0;  // 0 data, 1 after IAC, 2 option byte, 3 subnegotiation, 4 IAC in subnegotiation
  uint8_t m_verb = 0;
  std::vector<uint8_t> m_sub;
  std::vector<uint8_t> m_record;
  std::deque<std::vector<uint8_t>> m_records;
  std::string m_why;
  std::string m_terminalType;
  std::string m_deviceName;
  bool m_modesAsked = false;
  bool m_clientEor = false, m_clientBinary = false;  // the client WILL
  bool m_hostEor = false, m_hostBinary = false;      // the client said DO to our WILL
};

}  // namespace h5250

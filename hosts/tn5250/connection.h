// One client's connection: the socket, the host's telnet side over it, whole records in and
// out, and the ways the host can misbehave on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "telnet_server.h"

namespace h5250 {

class CONNECTION {
 public:
  explicit CONNECTION(int fd);
  ~CONNECTION();

  enum RESULT { RECORD, CLOSED, TIMED_OUT, FAILED };

  // Leads the negotiation; false when the client did not finish it in time or refused.
  bool Negotiate(int milliseconds);
  // Waits for the next inbound record.
  RESULT Read(int milliseconds, std::vector<uint8_t>& record);
  // Sends a record whole, or in that many separate segments.
  bool Send(const std::vector<uint8_t>& record, int pieces = 0);
  // Sends the first half of the record's wire bytes.
  bool SendHalf(const std::vector<uint8_t>& record);
  bool SendRaw(const std::vector<uint8_t>& bytes);
  // Data without end of record until the client goes away (at most 64 MiB).
  void Flood();
  // Ends with a reset (hang-up) or in order (time-out).
  void Abort();
  void Finish();

  const SERVER_TELNET& Telnet() const { return m_telnet; }
  const std::string& Why() const { return m_why; }

 private:
  RESULT Pump(int milliseconds);

  int m_fd;
  SERVER_TELNET m_telnet;
  std::string m_why;
};

}  // namespace h5250

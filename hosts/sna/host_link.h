// The host's end of the stream to the link driver: one accepted connection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link_stream.h"

namespace snahost {

enum class LINK_EVENT { FRAME, TIMEOUT, CLOSED, BROKEN };

class HOST_LINK {
 public:
  HOST_LINK() = default;
  ~HOST_LINK();
  HOST_LINK(const HOST_LINK&) = delete;
  HOST_LINK& operator=(const HOST_LINK&) = delete;

  bool Listen(const snalink::LINK_ADDRESS& address, std::string& error);
  // Waits for the driver to connect; false on time-out.
  bool Accept(int nTimeoutMs);
  bool SendRecord(uint8_t kind, const std::vector<uint8_t>& payload);
  bool SendFrame(const std::vector<uint8_t>& frame) { return SendRecord(snalink::RECORD_FRAME, frame); }
  // The next frame from the driver within the time-out; records of other kinds are dropped.
  LINK_EVENT ReceiveFrame(std::vector<uint8_t>& frame, int nTimeoutMs);
  void Close();

 private:
  int m_listen = -1;
  int m_fd = -1;
  snalink::LINK_ADDRESS m_address;
  snalink::RECORD_READER m_reader;
};

}  // namespace snahost

// One telnet session: its connection through the sockets library, the protocol state and
// the records on their way in and out. Every operation takes the session's own lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "stack.h"
#include "telnet_protocol.h"

// The longest record taken from the host, and the most output kept queued.
constexpr size_t kRecordLimit = 16384;
constexpr size_t kOutputLimit = 262144;

class LINK {
 public:
  LINK(const SOCKETS& sockets, std::string host, WORD port, std::string terminalType, std::vector<uint8_t> options,
       size_t readSize);
  ~LINK();

  // Each returns the call's result as the TL_ entry point does; a failure's error is kept.
  int Open();
  int StatusCheck();
  int Receive(uint8_t* buffer, int size, int* received);
  int Send(const uint8_t* record, int length);
  int SendCommand(uint8_t command);
  int Close();
  int LastError();
  const std::string& TerminalType() const { return m_terminalType; }
  // No link open or being opened (one whose close is pending counts as closed).
  bool Idle();
  std::string Describe();

  // Time allowed for a connection to be made, and for queued output to drain in Close.
  static constexpr std::chrono::milliseconds kConnectTimeout{20000};
  static constexpr int kDrainMilliseconds = 1000;

 private:
  enum class STATE { IDLE, CONNECTING, OPEN, CLOSING };

  int Fail(int error);
  int Connected();
  void Pump();
  bool Flush();
  bool Drain(int milliseconds);
  void End(int error);
  void Disconnect();
  int SocketError(int fallback);
  bool QueueOutput(const uint8_t* bytes, size_t length);

  const SOCKETS& m_sockets;
  std::mutex m_lock;
  std::string m_host;
  WORD m_port;
  std::string m_terminalType;
  std::vector<uint8_t> m_options;
  size_t m_readSize;

  STATE m_state = STATE::IDLE;
  int m_handle = -1;
  int m_lastError = 0;
  int m_endError = 0;  // why the host side ended; 0 while it has not
  std::chrono::steady_clock::time_point m_connectStart;
  std::unique_ptr<telnet::CLIENT> m_client;
  std::vector<uint8_t> m_out;
  size_t m_outSent = 0;
  std::vector<uint8_t> m_delivering;  // the record TL_Receive is handing over in parts
  size_t m_delivered = 0;
  bool m_cutShort = false;
  bool m_delivery = false;
};

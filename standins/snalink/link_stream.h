// The stream between the link driver and an SNA host program: addresses and records.
//
// An address is "unix:PATH" (a Unix domain stream socket) or "tcp:127.0.0.1:PORT" (TCP on
// the loopback network only). Over the stream each side writes records:
//
//   byte 0      kind
//   bytes 1-2   payload length, big-endian (at most LINK_RECORD_MAX_PAYLOAD)
//   bytes 3...  payload
//
// Kinds: a frame (either way, the frame's bytes as they are), the host session's state
// (host to driver, 1 byte: 1 up, 0 down), flow control (host to driver, 1 byte: 1 the
// driver refuses frames as busy, 0 it takes them again) and an address map (host to
// driver: 1 byte of map flags, then 254 bytes, the local address of each LU slot, 0xFF none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace snalink {

enum RECORD_KIND : uint8_t {
  RECORD_FRAME = 0x01,
  RECORD_HOST_SESSION = 0x02,
  RECORD_FLOW = 0x03,
  RECORD_ADDRESS_MAP = 0x04,
};

constexpr size_t LINK_RECORD_HEADER = 3;
// The largest frame either side carries: the engine's I/O buffer always holds at least
// 2057 + 11 bytes, its frame starting at offset 8.
constexpr size_t LINK_MAX_FRAME = 2057;
constexpr size_t LINK_RECORD_MAX_PAYLOAD = LINK_MAX_FRAME;
constexpr size_t LINK_SLOTS = 254;
constexpr size_t LINK_ADDRESS_MAP_PAYLOAD = 1 + LINK_SLOTS;

struct LINK_RECORD {
  uint8_t kind = 0;
  std::vector<uint8_t> payload;
};

// Appends one record to out; false (nothing appended) when the payload is too long.
bool EncodeRecord(uint8_t kind, const uint8_t* data, size_t length, std::vector<uint8_t>& out);

// Cuts a byte stream into records. Bytes arrive in any pieces; a record whose length field
// is past LINK_RECORD_MAX_PAYLOAD breaks the stream for good (nothing after it can be trusted).
class RECORD_READER {
 public:
  void Feed(const uint8_t* data, size_t length);
  // The next whole record, or false when none is complete yet (or the stream is broken).
  bool Next(LINK_RECORD& record);
  bool Broken() const { return m_bBroken; }
  // Bytes of an unfinished record (a stream that ends here ended inside a record).
  size_t Pending() const { return m_buffer.size() - m_nStart; }

 private:
  std::vector<uint8_t> m_buffer;
  size_t m_nStart = 0;
  bool m_bBroken = false;
};

struct LINK_ADDRESS {
  bool bUnix = true;
  std::string strPath;  // unix
  uint16_t wPort = 0;   // tcp, on 127.0.0.1
};

// False with a reason for anything but the two forms above (a TCP address must be 127.0.0.1).
bool ParseAddress(const std::string& text, LINK_ADDRESS& address, std::string& error);

// A connected stream socket (non-blocking), or -1 with errno set.
int ConnectStream(const LINK_ADDRESS& address);
// A listening socket (blocking), or -1; a Unix path left by an earlier run is removed first.
int ListenStream(const LINK_ADDRESS& address);

}  // namespace snalink

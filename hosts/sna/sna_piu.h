// A path information unit as the host builds and reads it: FID2 TH, RH, RU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sna_codes.h"

namespace snahost {

// Reads a frame's bytes; a read past the end yields zeros and marks the reader failed.
class BYTE_READER {
 public:
  BYTE_READER(const uint8_t* data, size_t length) : m_p(data), m_n(length) {}
  uint8_t Byte();
  uint16_t Be16();
  bool Bytes(size_t n, std::vector<uint8_t>& out);
  size_t Remaining() const { return m_n - m_pos; }
  bool Failed() const { return m_bFailed; }

 private:
  const uint8_t* m_p;
  size_t m_n;
  size_t m_pos = 0;
  bool m_bFailed = false;
};

struct PIU {
  uint8_t th0 = TH0_FID2 | TH0_WHOLE_BIU;
  uint8_t th1 = 0;
  uint8_t daf = 0;
  uint8_t oaf = 0;
  uint16_t snf = 0;
  uint8_t rh0 = 0;
  uint8_t rh1 = 0;
  uint8_t rh2 = 0;
  std::vector<uint8_t> ru;

  bool HasRh() const { return (th0 & TH0_FIRST_SEGMENT) != 0; }
  bool IsExpedited() const { return (th0 & TH0_EXPEDITED) != 0; }
  bool IsResponse() const { return (rh0 & RH0_RESPONSE) != 0; }
  uint8_t Category() const { return rh0 & RH0_CATEGORY_MASK; }
  bool HasSense() const { return (rh0 & RH0_SENSE) != 0; }
  bool IsNegative() const { return IsResponse() && (rh1 & RH1_EXCEPTION) != 0; }
  bool EndsChain() const { return (rh0 & RH0_END_CHAIN) != 0; }
  // A request that wants an answer: definite response asked and the chain ends here.
  bool WantsDefiniteResponse() const;
  // The 4 sense bytes, or 0 when none.
  uint32_t Sense() const;
  // RU byte 0, or the byte after the sense data; -1 for FMD or an RU too short.
  int RequestCode() const;
  // True for an FMD request with the format indicator and this network services header.
  bool HasNsHeader(const uint8_t (&header)[3]) const;
};

enum class DECODE_RESULT {
  OK,
  SHORT_TH,   // fewer than 6 bytes
  NOT_FID2,   // TH byte 0 is not format 2
  SHORT_RH,   // a first segment of fewer than 9 bytes
};

const char* DecodeResultName(DECODE_RESULT result);

DECODE_RESULT DecodePiu(const uint8_t* data, size_t length, PIU& piu);
// The wire image: TH, RH when TH byte 0 has the first-segment bit, RU.
std::vector<uint8_t> EncodePiu(const PIU& piu);

// "2D 00 02 ..." and the decoded line of a frame.
std::string HexLine(const uint8_t* data, size_t length);
std::string DescribeFrame(const uint8_t* data, size_t length);

}  // namespace snahost

// SNA header bits, request codes and sense codes the host speaks.
#pragma once

#include <cstdint>

namespace snahost {

// FID2 transmission header, byte 0.
constexpr uint8_t TH0_FID2 = 0x20;
constexpr uint8_t TH0_FID_MASK = 0xF0;
constexpr uint8_t TH0_FIRST_SEGMENT = 0x08;
constexpr uint8_t TH0_LAST_SEGMENT = 0x04;
constexpr uint8_t TH0_WHOLE_BIU = 0x0C;
constexpr uint8_t TH0_EXPEDITED = 0x01;
constexpr size_t TH_LENGTH = 6;
constexpr size_t RH_LENGTH = 3;

// Request/response header, byte 0.
constexpr uint8_t RH0_RESPONSE = 0x80;
constexpr uint8_t RH0_CATEGORY_MASK = 0x60;
constexpr uint8_t RH0_FMD = 0x00;
constexpr uint8_t RH0_NC = 0x20;
constexpr uint8_t RH0_DFC = 0x40;
constexpr uint8_t RH0_SC = 0x60;
constexpr uint8_t RH0_FORMAT = 0x08;
constexpr uint8_t RH0_SENSE = 0x04;
constexpr uint8_t RH0_BEGIN_CHAIN = 0x02;
constexpr uint8_t RH0_END_CHAIN = 0x01;
// Byte 1.
constexpr uint8_t RH1_DR1 = 0x80;
constexpr uint8_t RH1_DR2 = 0x20;
constexpr uint8_t RH1_EXCEPTION = 0x10;  // request: exception response only; response: negative
constexpr uint8_t RH1_PACING = 0x01;
// Byte 2.
constexpr uint8_t RH2_BEGIN_BRACKET = 0x80;
constexpr uint8_t RH2_END_BRACKET = 0x40;
constexpr uint8_t RH2_CHANGE_DIRECTION = 0x20;

// Request codes (RU byte 0) of session control and data flow control.
enum RU_CODE : uint8_t {
  RU_LUSTAT = 0x04,
  RU_ACTLU = 0x0D,
  RU_DACTLU = 0x0E,
  RU_ACTPU = 0x11,
  RU_DACTPU = 0x12,
  RU_BIND = 0x31,
  RU_UNBIND = 0x32,
  RU_CANCEL = 0x83,
  RU_CHASE = 0x84,
  RU_SDT = 0xA0,
  RU_CLEAR = 0xA1,
  RU_SHUTD = 0xC0,
  RU_SHUTC = 0xC1,
  RU_RSHUTD = 0xC2,
  RU_BID = 0xC8,
  RU_SIGNAL = 0xC9,
};

// Network services headers of FMD requests with the format indicator.
constexpr uint8_t NS_NOTIFY[3] = {0x81, 0x06, 0x20};

// Sense codes (first two bytes of the four).
enum SENSE : uint16_t {
  SENSE_SESSION_LIMIT = 0x0805,
  SENSE_INVALID_PARAMETER = 0x0835,
  SENSE_FUNCTION_NOT_SUPPORTED = 0x1003,
  SENSE_CATEGORY_NOT_SUPPORTED = 0x1007,
  SENSE_DATA_TRAFFIC_RESET = 0x2005,
  SENSE_IMMEDIATE_REQUEST_MODE = 0x200A,
  SENSE_EXCEPTION_NOT_ALLOWED = 0x4006,
  SENSE_FORMAT_INDICATOR = 0x400F,
  SENSE_RU_CATEGORY = 0x4011,
  SENSE_NO_SESSION = 0x8005,
  SENSE_LU_NOT_ACTIVE = 0x8009,
};

// A code's name ("ACTLU"), or null.
const char* RuCodeName(uint8_t category, uint8_t code);

}  // namespace snahost

// SNA codes of the engine's sessions: transmission and request header bits, request codes,
// request kinds and sense codes.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

namespace sna {

// Transmission header (FID2), 6 bytes.
constexpr size_t TH_LENGTH = 6;
constexpr size_t RH_LENGTH = 3;
constexpr size_t PIU_HEADER_LENGTH = TH_LENGTH + RH_LENGTH;
enum : BYTE {
  TH0_FID2 = 0x20,
  TH0_FIRST_SEGMENT = 0x08,
  TH0_LAST_SEGMENT = 0x04,
  TH0_EXPEDITED = 0x01,
  TH0_WHOLE_NORMAL = TH0_FID2 | TH0_FIRST_SEGMENT | TH0_LAST_SEGMENT,  // 0x2C
  TH0_WHOLE_EXPEDITED = TH0_WHOLE_NORMAL | TH0_EXPEDITED,              // 0x2D
};
enum : size_t { TH_DAF = 2, TH_OAF = 3, TH_SNF = 4 };  // SNF: bytes 4 and 5, big-endian
constexpr BYTE SSCP_ADDRESS = 0;

// Request header byte 0.
enum : BYTE {
  RH0_RESPONSE = 0x80,
  RH0_CATEGORY = 0x60,
  RH0_FORMAT = 0x08,
  RH0_SENSE_INCLUDED = 0x04,
  RH0_BEGIN_CHAIN = 0x02,
  RH0_END_CHAIN = 0x01,
};
// RU categories (RH byte 0 AND RH0_CATEGORY).
enum : BYTE { RU_FMD = 0x00, RU_NC = 0x20, RU_DFC = 0x40, RU_SC = 0x60 };
// Request header byte 1.
enum : BYTE {
  RH1_DR1 = 0x80,
  RH1_DR2 = 0x20,
  RH1_EXCEPTION = 0x10,  // in a request exception response only; in a response negative
  RH1_PACING = 0x01,
};
// Request header byte 2.
enum : BYTE {
  RH2_BEGIN_BRACKET = 0x80,
  RH2_END_BRACKET = 0x40,
  RH2_CHANGE_DIRECTION = 0x20,
  RH2_CODE_SELECTION = 0x08,
  RH2_PADDED_DATA = 0x02,
  RH2_CONDITIONAL_END_BRACKET = 0x01,
};

// Request codes: RU byte 0 of a DFC or SC request (byte 4 when sense data is included) and
// of network control.
enum : BYTE {
  RQ_LUSTAT = 0x04,
  RQ_ACTLU = 0x0D,
  RQ_DACTLU = 0x0E,
  RQ_ACTPU = 0x11,
  RQ_DACTPU = 0x12,
  RQ_BIND = 0x31,
  RQ_UNBIND = 0x32,
  RQ_CANCEL = 0x83,
  RQ_CHASE = 0x84,
  RQ_SDT = 0xA0,
  RQ_CLEAR = 0xA1,
  RQ_SHUTD = 0xC0,
  RQ_SHUTC = 0xC1,
  RQ_RSHUTD = 0xC2,
  RQ_BID = 0xC8,
  RQ_SIGNAL = 0xC9,
};
// ACTPU RU byte 1: error recovery (the sessions stay as they are).
constexpr BYTE ACTPU_ERROR_RECOVERY = 0x02;
// NOTIFY status bytes: answered ACTLU for an LU without a session; LU available.
enum : BYTE { NOTIFY_ACTLU_ANSWERED = 0x01, NOTIFY_LU_AVAILABLE = 0x03 };

// UNBIND type: cleanup.
constexpr BYTE UNBIND_CLEANUP = 0x0F;
// Network services headers (FMD with format indicator to or from the SSCP).
constexpr BYTE NS_HEADER_0 = 0x81;
constexpr BYTE NS_HEADER_1 = 0x06;
enum : BYTE { NS_NOTIFY = 0x20, NS_81 = 0x81, NS_83 = 0x83 };
constexpr BYTE NOTIFY_VECTOR = 0x0C;  // the control vector NOTIFY carries

// The kinds the half-session sorts received requests into.
enum : WORD {
  KIND_LU_LU_FMD = 0x01,
  KIND_SSCP_LU_FMD = 0x02,
  KIND_ACTLU = 0x03,
  KIND_BIND = 0x05,
  KIND_CLEAR = 0x06,
  KIND_DACTLU = 0x08,
  KIND_UNBIND = 0x0A,
  KIND_BID = 0x0B,
  KIND_CANCEL = 0x0D,
  KIND_CHASE = 0x0E,
  KIND_LUSTAT = 0x0F,
  KIND_RSHUTD = 0x13,
  KIND_SDT = 0x16,
  KIND_SHUTC = 0x17,
  KIND_SHUTD = 0x18,
  KIND_SIGNAL = 0x19,
  KIND_NS_81 = 0x1B,
  KIND_NOTIFY = 0x1C,
  KIND_NS_83 = 0x1D,
  KIND_REFUSED = 0x3FF,  // answered with a negative response
};

// Sense codes: the first two bytes of the 4-byte sense data.
enum : WORD {
  SENSE_SESSION_LIMIT = 0x0805,
  SENSE_BRACKET_RACE = 0x080B,
  SENSE_BRACKET_BID_REJECT = 0x0813,  // no RTR forthcoming
  SENSE_RECEIVER_TRANSMIT = 0x081B,
  SENSE_INTERVENTION = 0x0801,
  SENSE_COMPONENT_BUSY = 0x0802,
  SENSE_PRINT_REFUSED = 0x0831,
  SENSE_BIND_PARAMETER = 0x0835,  // followed by 00 and the byte number
  SENSE_FUNCTION_NOT_SUPPORTED = 0x1003,
  SENSE_PARAMETER_ERROR = 0x1005,
  SENSE_CATEGORY_NOT_SUPPORTED = 0x1007,
  SENSE_CHAINING_ERROR = 0x2002,
  SENSE_BRACKET_ERROR = 0x2003,
  SENSE_DIRECTION_ERROR = 0x2004,
  SENSE_DATA_TRAFFIC_RESET = 0x2005,
  SENSE_IMMEDIATE_MODE = 0x200A,
  SENSE_EXCEPTION_NOT_ALLOWED = 0x4006,
  SENSE_DEFINITE_NOT_ALLOWED = 0x4007,
  SENSE_NO_RESPONSE_NOT_ALLOWED = 0x400A,
  SENSE_CHAINING_NOT_SUPPORTED = 0x400B,
  SENSE_FORMAT_INDICATOR = 0x400F,
  SENSE_INCORRECT_CATEGORY = 0x4011,
  SENSE_NO_SESSION = 0x8005,
  SENSE_LU_NOT_ACTIVE = 0x8009,
};

// BIND: the fields the engine checks, by RU byte.
enum : size_t {
  BIND_FM_PROFILE = 2,
  BIND_PRIMARY_PROTOCOLS = 5,
  BIND_RECEIVE_PACING = 9,
  BIND_MAX_RU_SECONDARY = 10,
  BIND_LU_TYPE = 14,
  BIND_QUERY_FLAGS = 15,
  BIND_DEFAULT_ROWS = 20,
  BIND_DEFAULT_COLUMNS = 21,
  BIND_ALTERNATE_ROWS = 22,
  BIND_ALTERNATE_COLUMNS = 23,
  BIND_SCREEN_SIZE = 24,
};

}  // namespace sna

// The 5250 data stream codes the host writes and reads.
#pragma once

#include <cstdint>

namespace h5250 {

// The record header: length (2), record type, 2 reserved bytes, variable-header length 4,
// two flag bytes, operation code.
constexpr uint16_t RECORD_TYPE_GDS = 0x12A0;
constexpr uint8_t VARIABLE_HEADER_LENGTH = 0x04;
constexpr int HEADER_SIZE = 10;

enum OPCODE : uint8_t {
  OP_NO_OPERATION = 0x00,
  OP_INVITE = 0x01,
  OP_OUTPUT_ONLY = 0x02,
  OP_PUT_GET = 0x03,
  OP_SAVE_SCREEN = 0x04,
  OP_RESTORE_SCREEN = 0x05,
  OP_READ_IMMEDIATE = 0x06,
  OP_READ_SCREEN = 0x08,
  OP_CANCEL_INVITE = 0x0A,
  OP_MESSAGE_LIGHT_ON = 0x0B,
  OP_MESSAGE_LIGHT_OFF = 0x0C,
};

constexpr uint8_t ESC = 0x04;

enum COMMAND : uint8_t {
  CMD_CLEAR_UNIT = 0x40,
  CMD_CLEAR_UNIT_ALTERNATE = 0x20,
  CMD_CLEAR_FORMAT_TABLE = 0x50,
  CMD_WRITE_TO_DISPLAY = 0x11,
  CMD_WRITE_ERROR_CODE = 0x21,
  CMD_READ_INPUT_FIELDS = 0x42,
  CMD_READ_MDT_FIELDS = 0x52,
  CMD_READ_SCREEN = 0x62,
  CMD_WRITE_STRUCTURED_FIELD = 0xF3,
};

enum ORDER : uint8_t {
  ORD_START_OF_HEADER = 0x01,
  ORD_REPEAT_TO_ADDRESS = 0x02,
  ORD_SET_BUFFER_ADDRESS = 0x11,
  ORD_INSERT_CURSOR = 0x13,
  ORD_START_OF_FIELD = 0x1D,
};

// Attribute bytes.
enum ATTRIBUTE : uint8_t {
  ATTR_NORMAL = 0x20,
  ATTR_REVERSE = 0x21,
  ATTR_HIGH = 0x22,
  ATTR_UNDERLINE = 0x24,
  ATTR_NONDISPLAY = 0x27,
};

// Field format word: first byte 01xxxxxx.
constexpr uint8_t FFW_BASE = 0x40;
constexpr uint8_t FFW_BYPASS = 0x20;
constexpr uint8_t FFW_MDT = 0x08;

// The Write to Display control characters the host uses: keep the fields' MDT bits, unlock
// the keyboard and put the cursor at the insert-cursor position.
constexpr uint8_t CC1_NONE = 0x00;
constexpr uint8_t CC2_UNLOCK = 0x08;

// The 5250 Query structured field: length 5, class D9, type 70.
constexpr uint8_t SF_CLASS = 0xD9;
constexpr uint8_t SF_QUERY = 0x70;
constexpr uint8_t AID_QUERY_REPLY = 0x88;

enum AID : uint8_t {
  AID_ENTER = 0xF1,
  AID_HELP = 0xF3,
  AID_ROLL_DOWN = 0xF4,
  AID_ROLL_UP = 0xF5,
  AID_PRINT = 0xF6,
  AID_CLEAR = 0xBD,
  AID_PF1 = 0x31,   // PF1 to PF12: 0x31 to 0x3C
  AID_PF13 = 0xB1,  // PF13 to PF24: 0xB1 to 0xBC
};

}  // namespace h5250

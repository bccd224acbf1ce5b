// 3270 data stream codes: commands, write control character bits, orders, structured
// fields, attention identifiers and the buffer address code table.
#pragma once

#include "plat/wintypes.h"

namespace ds3270 {

// Commands (the first byte of a chain).
enum : BYTE {
  CMD_WRITE = 0xF1,
  CMD_ERASE_WRITE = 0xF5,
  CMD_ERASE_WRITE_ALTERNATE = 0x7E,
  CMD_ERASE_ALL_UNPROTECTED = 0x6F,
  CMD_READ_BUFFER = 0xF2,
  CMD_READ_MODIFIED = 0xF6,
  CMD_READ_MODIFIED_ALL = 0x6E,
  CMD_WRITE_STRUCTURED_FIELD = 0xF3,
};

// Write control character bits.
enum : BYTE {
  WCC_RESET = 0x40,
  WCC_PRINTOUT_FORMAT = 0x30,
  WCC_START_PRINTER = 0x08,
  WCC_SOUND_ALARM = 0x04,
  WCC_KEYBOARD_RESTORE = 0x02,
  WCC_RESET_MDT = 0x01,
};

// Orders.
enum : BYTE {
  ORDER_PT = 0x05,   // program tab
  ORDER_GE = 0x08,   // graphic escape
  ORDER_SBA = 0x11,  // set buffer address
  ORDER_EUA = 0x12,  // erase unprotected to address
  ORDER_IC = 0x13,   // insert cursor
  ORDER_SF = 0x1D,   // start field
  ORDER_SA = 0x28,   // set attribute
  ORDER_SFE = 0x29,  // start field extended
  ORDER_MF = 0x2C,   // modify field
  ORDER_RA = 0x3C,   // repeat to address
};

// Format controls within data.
enum : BYTE {
  FC_FF = 0x0C,
  FC_CR = 0x0D,
  FC_NL = 0x15,
  FC_EM = 0x19,
  FC_DUP = 0x1C,
  FC_FM = 0x1E,
  FC_SUB = 0x3F,
};
constexpr BYTE FIRST_GRAPHIC = 0x40;

// Extended attribute types.
enum : BYTE { XA_FIELD = 0xC0, XA_HIGHLIGHT = 0x41, XA_COLOR = 0x42 };

// Structured fields of Write Structured Field, by identifier.
enum : BYTE {
  SF_READ_PARTITION = 0x01,
  SF_ERASE_RESET = 0x03,
  SF_SET_REPLY_MODE = 0x09,
  SF_IGNORED_0F = 0x0F,
  SF_OUTBOUND_3270DS = 0x40,
  SF_FILE_TRANSFER = 0xD0,
};
// Read Partition types.
enum : BYTE { RP_QUERY = 0x02, RP_QUERY_LIST = 0x03 };
constexpr BYTE PARTITION_ALL = 0xFF;
// Query replies.
enum : BYTE {
  QR_SF_ID = 0x81,
  QR_USABLE_AREA = 0x81,
  QR_COLOR = 0x86,
  QR_HIGHLIGHTING = 0x87,
  QR_REPLY_MODES = 0x88,
  QR_DDM = 0x95,
  QR_97 = 0x97,
  QR_AUXILIARY_DEVICE = 0x99,
  QR_IMPLICIT_PARTITION = 0xA6,
};

// Attention identifiers.
enum : BYTE {
  AID_NONE = 0x60,
  AID_NONE_PRINTER = 0xE8,
  AID_STRUCTURED_FIELD = 0x88,
  AID_ENTER = 0x7D,
  AID_CLEAR = 0x6D,
  AID_PA1 = 0x6C,
  AID_PA2 = 0x6E,
  AID_PA3 = 0x6B,
};
// PF1 to PF24.
constexpr BYTE AID_PF[24] = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x7B, 0x7C,
                             0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x4A, 0x4B, 0x4C};

// The 12-bit buffer address form: each 6-bit half is sent as its code.
constexpr BYTE ADDRESS_CODE[64] = {
    0x40, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
};

}  // namespace ds3270

// What the display station sends back to the host: the AID bytes of the input replies, the
// reply prefix, the screen-read headers and the layout of the saved-screen image, which the
// host keeps and returns in a Restore Screen record.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

namespace c5250 {

// AID bytes.
constexpr BYTE kAidEnter = 0xF1;
constexpr BYTE kAidClear = 0xBD;
constexpr BYTE kAidPf1 = 0x31;   // PF1 to PF12: 0x31 to 0x3C
constexpr BYTE kAidPf12 = 0x3C;
constexpr BYTE kAidPf13 = 0xB1;  // PF13 to PF24: 0xB1 to 0xBC
constexpr BYTE kAidPf24 = 0xBC;
constexpr BYTE kAidPrint = 0x6C;
constexpr BYTE kAidRecordBackspace = 0xF8;
constexpr BYTE kAidHelp = 0xF3;
constexpr BYTE kAidRollDown = 0xF4;
constexpr BYTE kAidRollUp = 0xF5;
constexpr BYTE kAidTestRequest = 0xF6;

// The AID byte of an internal key code (0 Enter, 2 Clear, 11-34 PF1-PF24, 35-44 and 58 the
// further AID keys); any other code answers as Enter.
constexpr BYTE AidByteOf(BYTE key) {
  if (key >= 11 && key <= 22) return static_cast<BYTE>(key + (kAidPf1 - 11));
  if (key >= 23 && key <= 34) return static_cast<BYTE>(key + (kAidPf13 - 23));
  switch (key) {
    case 2: return kAidClear;
    case 35: return kAidPrint;
    case 36: return 0x6E;
    case 37: return 0x6B;
    case 40: return kAidHelp;
    case 41: return 0xD9;
    case 42: return 0xDA;
    case 43: return kAidRollUp;
    case 44: return kAidRollDown;
    case 58: return kAidRecordBackspace;
    default: return kAidEnter;
  }
}

// The reply prefix after the header: {kPrefixLength, row, column, AID, 0, 0}; header byte 8
// marks a record that carries one.
constexpr BYTE kPrefixLength = 0x06;
constexpr size_t kPrefixSize = 6;
constexpr size_t kOffPrefixFlag = 8;
constexpr BYTE kPrefixFlag = 0x80;

// The field data of an input reply and the cursor reply.
constexpr BYTE kOrderSba = 0x11;
constexpr BYTE kSignMinus = 0x2D;    // the display byte of a negative sign position
constexpr BYTE kZoneMask = 0x0F;
constexpr BYTE kZoneNegative = 0xD0;

// The screen reads that carry a header of their own (bytes 2 to 8; byte 9 the opcode).
constexpr BYTE kTrimmedHeader[] = {0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00};
constexpr BYTE kFullHeader[] = {0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x80};
constexpr size_t kOffReadHeader = 2;
constexpr BYTE kRowEnd = 0xFF;       // ends each row of a trimmed screen read
constexpr size_t kCursorReplyLength = 22;

// The saved-screen image: byte offsets from its start; numbers little-endian but the
// attribute block's length. After the fixed part come the four field tables (2n bytes each),
// the host plane, the attribute block's length and the block.
namespace image {
constexpr size_t kMark = 0;                 // kEscape, then the Restore Screen command
constexpr size_t kMasterModified = 2;
constexpr size_t kAid = 3;
constexpr size_t kReadCommand = 4;
constexpr size_t kResequence = 5;
constexpr size_t kCommandKeyMask = 6;
constexpr size_t kErrorRow = 10;
constexpr size_t kRulerState = 11;
constexpr size_t kSysReq = 12;
constexpr size_t kErrorCode = 13;
constexpr size_t kHelpState = 15;
constexpr size_t kLocked = 16;
constexpr size_t kIndicators = 17;
constexpr size_t kIndicatorRow = 21;
constexpr size_t kIndicatorColumn = 22;
constexpr size_t kReserved23 = 23;
constexpr size_t kSizeCode = 24;
constexpr size_t kCursorState = 25;
constexpr size_t kCursor = 26;
constexpr size_t kInsertCursor = 30;
constexpr size_t kCc1 = 34;
constexpr size_t kCc2 = 35;
constexpr size_t kFieldCount = 36;
constexpr size_t kErrorLineDisplay = 38;
constexpr size_t kErrorLineHost = 170;
constexpr size_t kErrorLineAttr = 302;
constexpr size_t kCohInsertCursor = 566;
constexpr size_t kFieldTables = 570;
constexpr size_t kErrorLineWidth = 132;
constexpr size_t kFixedPart = kFieldTables;
constexpr size_t kAttrLengthSize = 2;
// A Text Assist image: this byte at kResequence.
constexpr BYTE kTextAssistMark = 0xF3;
// The screen size code: 6 below this many cells, else 7.
constexpr unsigned kWideCells = 3564;
static_assert(kErrorLineHost == kErrorLineDisplay + kErrorLineWidth);
static_assert(kErrorLineAttr == kErrorLineHost + kErrorLineWidth);
static_assert(kCohInsertCursor == kErrorLineAttr + 2 * kErrorLineWidth);
static_assert(kFieldTables == kCohInsertCursor + 4);
}  // namespace image

// Run-length packing of the saved attribute words: a count byte (top bits 01, a count of
// 2 to 63 in the low six bits) before a repeated word; any other word stands alone.
constexpr BYTE kRunMarkMask = 0xC0;
constexpr BYTE kRunMark = 0x40;
constexpr BYTE kRunCountMask = 0x3F;
constexpr unsigned kRunMin = 2;
constexpr unsigned kRunMax = 63;

}  // namespace c5250

// The field format and control words of the Start of Field order, the attribute byte range
// and the shift codes of double-byte data.
#pragma once

#include "plat/wintypes.h"

namespace c5250 {

// Field attribute bytes.
constexpr BYTE kAttrFirst = 0x20;
constexpr BYTE kAttrLast = 0x3F;
constexpr BYTE kAttrNormal = 0x20;
constexpr bool IsAttributeByte(BYTE b) { return b >= kAttrFirst && b <= kAttrLast; }

// Shift out and shift in around double-byte data; the blank; the byte that ends field data.
constexpr BYTE kSo = 0x0E;
constexpr BYTE kSi = 0x0F;
constexpr BYTE kBlank = 0x40;
constexpr BYTE kNull = 0x00;
constexpr BYTE kFormFeedData = 0x0C;  // a data byte inside field data
constexpr BYTE kDataFirst = 0x40;     // bytes from here on are data, but 0xFF
constexpr BYTE kNotData = 0xFF;

// The first byte of a field format word has its two top bits 01.
constexpr BYTE kFfwMarkMask = 0xC0;
constexpr BYTE kFfwMark = 0x40;

// Field format word bits.
constexpr WORD kFfwAlways = 0x4000;
constexpr WORD kFfwBypass = 0x2000;
constexpr WORD kFfwDupEnable = 0x1000;
constexpr WORD kFfwMdt = 0x0800;
constexpr WORD kFfwShiftMask = 0x0700;
constexpr WORD kFfwAutoEnter = 0x0080;
constexpr WORD kFfwExitRequired = 0x0040;
constexpr WORD kFfwMonocase = 0x0020;
constexpr WORD kFfwMandatoryEnter = 0x0008;
constexpr WORD kFfwAdjustMask = 0x0007;

// Field control words: the first byte names the kind; FCWs follow while the next byte is at
// least kFcwFirst.
constexpr BYTE kFcwFirst = 0x40;
constexpr BYTE kFcwResequence = 0x80;
constexpr BYTE kFcwDoubleByte = 0x82;
constexpr BYTE kFcwTransparency = 0x84;
constexpr BYTE kFcwSelfCheck = 0xB1;
constexpr BYTE kFcwDbcsOnly = 0x00;
constexpr BYTE kFcwDbcsPure = 0x20;
constexpr BYTE kFcwDbcsEither = 0x40;
constexpr BYTE kFcwDbcsOpen = 0x80;
constexpr BYTE kFcwDbcsOpenAlt = 0xC0;
constexpr BYTE kFcwModulus11 = 0x40;
constexpr BYTE kFcwModulus10 = 0xA0;

}  // namespace c5250

// Host bytes with a role of their own in the text, and the entry types of a format line:
// shared by the structured fields and the editing keys.
#pragma once

#include "plat/wintypes.h"

namespace ta {

constexpr BYTE kEmpty = 0x00;  // never typed
constexpr BYTE kIndentTab = 0x02;
constexpr BYTE kLineEnd = 0x03;
constexpr BYTE kTab = 0x05;
constexpr BYTE kProtected = 0x07;
constexpr BYTE kPageEnd = 0x0C;
constexpr BYTE kFieldStop = 0x1A;
constexpr BYTE kDup = 0x1C;
constexpr BYTE kFieldMark = 0x1E;
constexpr BYTE kHostBlank = 0x40;
constexpr BYTE kRequiredBlank = 0x41;
constexpr BYTE kHyphen = 0x60;
constexpr BYTE kSyllableHyphen = 0xCA;
constexpr BYTE kProtectedFC = 0xFC;

// Format-line entry types.
constexpr BYTE kLeftMargin = 1;
constexpr BYTE kRightMargin = 2;
constexpr BYTE kFirstStop = 3;
constexpr BYTE kLastStop = 9;
constexpr BYTE kLeftBound = 10;
constexpr BYTE kType11 = 11;
constexpr BYTE kPitchEntry = 12;

}  // namespace ta

// HLLAPI return codes, copy options and the numbers of the asynchronous work.
#pragma once

#include "plat/wintypes.h"

namespace hll {

// Return codes (the position field on the way out).
constexpr WORD kOk = 0;
constexpr WORD kNotConnected = 1;
constexpr WORD kParameterError = 2;
constexpr WORD kBusy = 4;               // keyboard locked: a wait timed out, or busy
constexpr WORD kInhibited = 5;          // input inhibited, protected target, unknown mnemonic
constexpr WORD kTruncated = 6;
constexpr WORD kBadPosition = 7;
constexpr WORD kNoPriorStart = 8;
constexpr WORD kNoSession = 9;
constexpr WORD kUnsupported = 10;
constexpr WORD kInUse = 11;
constexpr WORD kOiaChanged = 21;
constexpr WORD kPsChanged = 22;
constexpr WORD kBothChanged = 23;
constexpr WORD kNotFound = 24;
constexpr WORD kNoKey = 25;
constexpr WORD kHostEvent = 26;         // a pause ended by the host, or a close asked
constexpr WORD kFieldLengthZero = 28;
constexpr WORD kConvertWrongName = 9998;
constexpr WORD kConvertWrongOption = 9999;
// The management functions' result in the extra value.
constexpr LONG kAsyncFailed = 0xF001;

// Copy options.
constexpr WORD kCopyAttrb = 0x0002;
constexpr WORD kCopyEab = 0x0004;
constexpr WORD kCopyXlate = 0x0008;
constexpr WORD kCopyNoDisplay = 0x0010;
constexpr WORD kCopyField = 0x8000;

// Search flags.
constexpr WORD kSearchBackward = 0x0002;

// Field finder.
constexpr int kFindPosition = 1;
constexpr int kFindLength = 2;
constexpr int kPrevious = 1;
constexpr int kNext = 2;
constexpr int kThis = 3;
constexpr int kProtected = 1;
constexpr int kUnprotected = 2;
constexpr int kAnyProtection = 3;

// Task identifiers: letter x 256 + one of these.
constexpr WORD kTaskWait = 4;
constexpr WORD kTaskHostNotify = 23;
constexpr WORD kTaskCloseIntercept = 41;
constexpr WORD kTaskKeyIntercept = 50;

// Limits of a wait (milliseconds).
constexpr DWORD kWaitLimitMs = 60000;
constexpr DWORD kPauseUnitMs = 500;

}  // namespace hll

// The records the display conversation owns: the start-up record, the host's start-up
// response, the termination record, and the checked reading of a received record's header.
#pragma once

#include <cstddef>

#include "../records.h"

class CODE_PAGES;

constexpr size_t kStartupRecordLength = 241;
constexpr size_t kStartupRecordSignOnLength = 306;
constexpr size_t kStartupRecordMax = kStartupRecordSignOnLength;
constexpr size_t kQualifiedLuNameMax = 17;
constexpr size_t kDspReceiveBufferSize = 14336;
constexpr WORD kStsBadSessionNumber = 101;
constexpr WORD kStsTerminateFailed = 11;
constexpr UINT kMsgStartupUnknown = 1049;   // a start-up response the table does not hold

// Results of ParseReceivedRecord.
constexpr WORD kStsRecordOk = 0;
constexpr WORD kStsRecordZeroLength = 0x21;    // the header's length is 0
constexpr WORD kStsRecordShortHeader = 0x22;   // the header's length (or the data) is under 10 bytes
constexpr WORD kStsRecordPastData = 0x23;      // the header's length is more than was received
constexpr WORD kStsRecordBadPrefix = 0x24;     // the prefix block runs past the record

// The values the start-up record is made of; text is PC characters, translated on building.
struct STARTUP_INPUT {
  const BYTE* pConfig;                  // the SESSION_CONFIG copy
  const CODE_PAGES* pCodePages;         // table 0 of Xlate; null leaves the bytes as they are
  const char* pszQualifiedLuName;       // network identifier, a dot and the LU name, or null
};

// Fills out (at least kStartupRecordMax bytes) and sets *length; 0, or kStsBadSessionNumber
// for a session number of 0 or over 36 (nothing written then).
WORD BuildStartupRecordBytes(const STARTUP_INPUT& in, BYTE* out, size_t* length);

// The outcome of a start-up response code.
struct STARTUP_ANSWER {
  UINT uMessage;
  int nStatusType;
  bool bAccepted;
};
// The answer to the 4-byte EBCDIC response code.
STARTUP_ANSWER LookUpStartupResponse(const BYTE* code);
// The fields read from a start-up response; false when it is too short to hold them.
constexpr size_t kStartupResponseMin = 38;
constexpr size_t kOffResponseCode = 16;
constexpr size_t kOffResponseSystem = 20;
constexpr size_t kOffResponseDevice = 28;

extern const BYTE kTerminationRecord[10];

// A received record checked against its header.
struct RECEIVED_RECORD {
  size_t uLength;       // the header's length (may be less than what was received)
  size_t uDataOffset;   // where the data begin (10, or past the prefix block)
  BYTE ucOpcode;
};
// Reads the header of the bytes received (length at offset 0); never reads past length.
WORD ParseReceivedRecord(const BYTE* data, size_t length, RECEIVED_RECORD* out);

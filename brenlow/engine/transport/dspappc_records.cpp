/*
 * Builds the start-up record for the host, looks up the host's four-byte answer code, and checks a
 * received record's header before its data are used. The start-up record is written at fixed
 * offsets into a buffer that is cleared first, with a sign-on block appended when the
 * configuration asks for one. Its text passes through the code-page table if there is one. The
 * functions keep no state of their own: they work on the caller's buffers and report by status or
 * value, so the conversation decides what a refused number, code or record leads to.
 */
#include "dspappc_records.h"

#include <cstring>

#include "../callback.h"
#include "../code_pages.h"
#include "../codes.h"
#include "../../protocol/wire.h"

namespace {

constexpr BYTE kBlank = 0x40;

// The cast keeps a character above 0x7F from becoming a negative number where char is signed.
BYTE ToHost(const CODE_PAGES* pages, char c) {
  return pages ? pages->Xlate(static_cast<BYTE>(c), 0) : static_cast<BYTE>(c);
}

// Blanks, then the text up to its first zero byte, at most width characters.
void PutText(BYTE* out, const char* text, size_t width, const CODE_PAGES* pages) {
  memset(out, kBlank, width);
  for (size_t i = 0; i < width && text[i] != 0; ++i) out[i] = ToHost(pages, text[i]);
}

void PutEbcdic(BYTE* out, const char* ebcdic, size_t count) { memcpy(out, ebcdic, count); }

void PutU16(BYTE* out, size_t value) {
  out[0] = static_cast<BYTE>(value >> 8);
  out[1] = static_cast<BYTE>(value);
}

// Device type and model by colour and screen model, in EBCDIC.
struct DEVICE_KIND {
  char type[5];
  char model[5];
};
constexpr DEVICE_KIND kDeviceKinds[4] = {
    {"\xF5\xF5\xF5\xF5", "\x40\xC3\xF0\xF1"},  // "5555", " C01": colour, 24 x 80
    {"\xF3\xF4\xF7\xF7", "\x40\x40\xC6\xC3"},  // "3477", "  FC": colour, 27 x 132
    {"\xF3\xF1\xF9\xF6", "\x40\x40\xC1\xF1"},  // "3196", "  A1": monochrome, 24 x 80
    {"\xF3\xF1\xF8\xF0", "\xF0\xF0\xF0\xF2"},  // "3180", "0002": monochrome, 27 x 132
};

void PutFixedBlock(BYTE* r, const char* luName) {
  r[94] = 0x41;
  r[95] = 0xC1;
  memset(r + 100, kBlank, 58);
  r[159] = 0x12;
  r[160] = 0xD2;
  r[161] = 0x80;
  PutEbcdic(r + 165, "\xF2\xF4\xF2\xF4\xD1\xF0", 6);
  r[176] = 0x61;
  r[177] = 0x11;
  r[179] = 0x01;
  r[180] = 0x03;
  memset(r + 184, 0xE0, 12);
  if (luName != nullptr)
    for (size_t i = 0; i < kQualifiedLuNameMax && luName[i] != 0; ++i) r[196 + i] = static_cast<BYTE>(luName[i]);
}

// Entry 0 is written twice, at 256 and 266; entries 1 to 3 follow at 276, 286 and 296. The last
// field therefore ends at 306, which is 241 plus the block length of 65.
void PutSignOnBlock(BYTE* r, const SESSION_CONFIG* c, const CODE_PAGES* pages) {
  PutU16(r + 241, 65);
  r[243] = 0xD2;
  BYTE flags = 0x80;
  // Each filled entry from 1 to 3 adds its own bit to 0x80: entries 1 and 3 alone give 0x80 + 0x40
  // + 0x10 = 0xD0.
  for (int i = 1; i < 4; ++i)
    if (c->szSignOn[i][0] != 0) flags |= static_cast<BYTE>(0x80 >> i);
  r[244] = flags;
  PutEbcdic(r + 248, "\xF2\xF4\xF2\xF4\xC3\xF0", 6);
  r[254] = r[255] = kBlank;
  PutText(r + 256, c->szSignOn[0], 10, pages);
  PutText(r + 266, c->szSignOn[0], 10, pages);
  for (int i = 1; i < 4; ++i) PutText(r + 256 + 10 * (i + 1), c->szSignOn[i], 10, pages);
}

}  // namespace

WORD BuildStartupRecordBytes(const STARTUP_INPUT& in, BYTE* r, size_t* length) {
  const SESSION_CONFIG* c = reinterpret_cast<const SESSION_CONFIG*>(in.pConfig);
  int session = c->ucSessionNumber;
  if (session == 0 || session > 36) return kStsBadSessionNumber;
  size_t total = c->ucAutoSignOn ? kStartupRecordSignOnLength : kStartupRecordLength;
  // Must come before the fields: offsets that nothing below writes, and the LU name when it is
  // null, go out as zeros.
  memset(r, 0, total);
  PutU16(r + 0, total);
  PutU16(r + 2, 0x12F5);
  // The lengths are nested, each counting from its own first byte to the end of the record: a
  // total of 241 gives 241, 237 and 233.
  PutU16(r + 4, total - 4);
  PutU16(r + 6, 0x12E2);
  PutU16(r + 8, total - 8);
  PutU16(r + 10, 0x12A0);
  r[12] = 0x20;
  r[14] = 0x05;
  r[15] = 0x10;
  r[16] = 0x01;
  r[20] = 0x23;
  char device[11] = {};
  memcpy(device, c->szDevice, 10);
  PutText(r + 21, device, 10, in.pCodePages);
  const DEVICE_KIND& kind = kDeviceKinds[(c->ucColour ? 0 : 2) + (c->ucModel == 6 ? 0 : 1)];
  PutEbcdic(r + 31, kind.type, 4);
  PutEbcdic(r + 35, kind.model, 4);
  memset(r + 39, kBlank, 4);
  PutU16(r + 55, 0x0026);
  r[57] = 0xC4;
  for (int i = 0; i < 3; ++i) {
    r[58 + i] = ToHost(in.pCodePages, c->szKeyboardId[i]);
    r[62 + i] = ToHost(in.pCodePages, c->szCharSet[i]);
    r[66 + i] = ToHost(in.pCodePages, c->szHostCodePage[i]);
  }
  r[61] = r[65] = kBlank;
  memset(r + 69, kBlank, 18);
  // Nine sessions share one EBCDIC letter: session 1 gives E2 F1 ("S1"), 10 gives E3 F1 ("T1") and
  // 36 gives E5 F9 ("V9").
  r[87] = static_cast<BYTE>(0xE2 + (session - 1) / 9);
  r[88] = static_cast<BYTE>(0xF0 + (session - 1) % 9 + 1);
  PutFixedBlock(r, in.pszQualifiedLuName);
  if (c->ucAutoSignOn) PutSignOnBlock(r, c, in.pCodePages);
  *length = total;
  return 0;
}

namespace {

struct RESPONSE_CODE {
  char code[5];  // EBCDIC
  UINT uMessage;
  int nStatusType;
  bool bAccepted;
};

// Acceptance is stored in each row because the leading characters do not decide it: C9 F9 F0 F1 is
// accepted, while C9 F9 F0 F4, the last row, is refused.
constexpr RESPONSE_CODE kResponseCodes[] = {
    {"\xC9\xF9\xF0\xF1", 1045, kStatusInfo, true},   {"\xC9\xF9\xF0\xF2", 1046, kStatusInfo, true},
    {"\xC9\xF9\xF0\xF3", 1047, kStatusInfo, true},   {"\xC9\xF9\xF0\xF6", 1048, kStatusInfo, true},
    {"\xF2\xF7\xF0\xF2", 1019, kStatusError, false}, {"\xF2\xF7\xF0\xF3", 1020, kStatusError, false},
    {"\xF2\xF7\xF7\xF7", 1021, kStatusError, false}, {"\xF8\xF9\xF0\xF1", 1022, kStatusError, false},
    {"\xF8\xF9\xF0\xF2", 1023, kStatusError, false}, {"\xF8\xF9\xF0\xF3", 1024, kStatusError, false},
    {"\xF8\xF9\xF0\xF6", 1025, kStatusError, false}, {"\xF8\xF9\xF0\xF7", 1026, kStatusError, false},
    {"\xF8\xF9\xF1\xF0", 1027, kStatusError, false}, {"\xF8\xF9\xF1\xF2", 1028, kStatusError, false},
    {"\xF8\xF9\xF1\xF6", 1029, kStatusError, false}, {"\xF8\xF9\xF1\xF7", 1030, kStatusError, false},
    {"\xF8\xF9\xF1\xF8", 1031, kStatusError, false}, {"\xF8\xF9\xF2\xF0", 1032, kStatusError, false},
    {"\xF8\xF9\xF2\xF1", 1033, kStatusError, false}, {"\xF8\xF9\xF2\xF2", 1034, kStatusError, false},
    {"\xF8\xF9\xF2\xF3", 1035, kStatusError, false}, {"\xF8\xF9\xF2\xF5", 1036, kStatusError, false},
    {"\xF8\xF9\xF2\xF8", 1037, kStatusError, false}, {"\xF8\xF9\xF2\xF9", 1038, kStatusError, false},
    {"\xF8\xF9\xF3\xF4", 1039, kStatusError, false}, {"\xF8\xF9\xF3\xF5", 1040, kStatusError, false},
    {"\xF8\xF9\xF3\xF6", 1041, kStatusError, false}, {"\xF8\xF9\xF3\xF7", 1042, kStatusError, false},
    {"\xF8\xF9\xF4\xF0", 1043, kStatusError, false}, {"\xC9\xF9\xF0\xF4", 1044, kStatusError, false},
};

}  // namespace

STARTUP_ANSWER LookUpStartupResponse(const BYTE* code) {
  for (const RESPONSE_CODE& r : kResponseCodes)
    if (memcmp(code, r.code, 4) == 0) return {r.uMessage, r.nStatusType, r.bAccepted};
  return {kMsgStartupUnknown, kStatusError, true};
}

const BYTE kTerminationRecord[10] = {0x00, 0x0A, 0x12, 0xA0, 0x40, 0x00, 0x04, 0x00, 0x00, 0x00};

WORD ParseReceivedRecord(const BYTE* data, size_t length, RECEIVED_RECORD* out) {
  WIRE_READER reader(data, length);
  WORD declared = 0, type = 0;
  BYTE reserved[2], varLength = 0, flags = 0, prefixFlag = 0, opcode = 0;
  reader.U16(declared);
  // Tested before the other fields so that a zero length gets its own status instead of counting
  // as a short header.
  if (!reader.Failed() && declared == 0) return kStsRecordZeroLength;
  reader.U16(type);
  reader.Bytes(reserved, 2);
  reader.U8(varLength);
  reader.U8(flags);
  reader.U8(prefixFlag);
  reader.U8(opcode);
  // One test covers the reads above, so no field is used unless the whole header was there.
  if (reader.Failed() || declared < sizeof(GDS_HEADER)) return kStsRecordShortHeader;
  if (declared > length) return kStsRecordPastData;
  size_t offset = sizeof(GDS_HEADER);
  if (prefixFlag == 0x80) {
    BYTE prefix = 0;
    // The prefix length counts its own byte and is held against the declared length, not the bytes
    // received. In a 19-byte record with a prefix of 6, the data start at 16 and are 3 bytes long.
    WIRE_READER rest(data + offset, declared - offset);
    if (!rest.U8(prefix) || offset + prefix > declared) return kStsRecordBadPrefix;
    offset += prefix;
  }
  out->uLength = declared;
  out->uDataOffset = offset;
  out->ucOpcode = opcode;
  return kStsRecordOk;
}

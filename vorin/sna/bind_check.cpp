/*
 * Checks a BIND RU against a table of rules, each tied to one byte and, by a bit mask, to the LU
 * types it covers. CheckBind copies the leading bytes into a zeroed buffer, reads the LU type
 * there and walks the table in order, so the order of the rows decides which bad byte is reported.
 */
#include "bind_check.h"

#include "sna_codes.h"
#include "wire.h"

namespace sna {

namespace {

constexpr size_t BIND_CHECKED_BYTES = 16;

// A rule for one RU byte and the LU types it binds; the first rule that fails names its byte.
struct BIND_RULE {
  size_t nByte;
  BYTE bLuTypes;  // bit n: LU type n
  bool (*pfnOk)(BYTE b);
};

constexpr BYTE LU1 = 1 << 1, LU2 = 1 << 2, LU3 = 1 << 3;

const BIND_RULE RULES[] = {
    {1, LU1 | LU2 | LU3, [](BYTE b) { return b == 0x01; }},
    {BIND_FM_PROFILE, LU1, [](BYTE b) { return b == 3 || b == 4; }},
    {BIND_FM_PROFILE, LU2 | LU3, [](BYTE b) { return b == 3; }},
    {3, LU1, [](BYTE b) { return b == 3 || b == 4; }},
    {3, LU2 | LU3, [](BYTE b) { return b == 3; }},
    {4, LU2 | LU3, [](BYTE b) { return (b & 0x03) != 0; }},
    {BIND_PRIMARY_PROTOCOLS, LU2,
     [](BYTE b) { return (b & 0xFE) == 0xA0 || (b & 0xFE) == 0x90 || (b & 0xFE) == 0xB0; }},
    {BIND_PRIMARY_PROTOCOLS, LU3,
     [](BYTE b) { return (b & 0x7E) == 0x20 || (b & 0x7E) == 0x10 || (b & 0x7E) == 0x30; }},
    {6, LU1, [](BYTE b) { return (b & 0xAF) == 0x20; }},
    {6, LU2 | LU3, [](BYTE b) { return (b & 0xFE) == 0x30; }},
    {7, LU1, [](BYTE b) { return b == 0x80 || b == 0x40 || b == 0xA0 || b == 0x60; }},
    {7, LU2 | LU3, [](BYTE b) { return b == 0x80; }},
    {BIND_MAX_RU_SECONDARY, LU1 | LU2 | LU3, [](BYTE b) { return b != 0x80 && b != 0x81 && b != 0x82; }},
};

}  // namespace

DWORD CheckBind(const BYTE* pRu, size_t nLength) {
  BYTE ab[BIND_CHECKED_BYTES] = {};
  WIRE_READER r(pRu, nLength);
  // The cap keeps the copy inside the 16-byte buffer; a shorter RU leaves the zeros behind it.
  r.Bytes(ab, nLength < BIND_CHECKED_BYTES ? nLength : BIND_CHECKED_BYTES);
  BYTE bLuType = ab[BIND_LU_TYPE];
  if (bLuType < 1 || bLuType > 3) return 0;
  // LU type 2 tests mask bit 1 << 2 = 4. If its byte 3 holds 4 and the earlier rows pass, the LU2
  // | LU3 rule fails and the sense ends in 03.
  for (const BIND_RULE& rule : RULES)
    if ((rule.bLuTypes & (1 << bLuType)) && !rule.pfnOk(ab[rule.nByte]))
      return static_cast<DWORD>(SENSE_BIND_PARAMETER) << 16 | rule.nByte;
  return 0;
}

}  // namespace sna

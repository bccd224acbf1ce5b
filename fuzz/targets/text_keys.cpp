// Keys on a text document: the first byte chooses the screen (bit 0: 27 x 132), the next two
// the length of a structured-field run that builds the document, and every byte after it is
// a key: below 71 a local function key (50 + the byte), 0xF0 and two bytes a cursor cell,
// 0xF1 and a byte an AID key, anything else a typed character. After every key the engine's
// cursor and text area stay on the screen and a reply stays inside its record.
#include <cstring>
#include <vector>

#include "../../brenlow/textassist/engine/ta_state.h"
#include "text_station.h"
#include "fuzz_machine.h"
#include "session.h"

namespace {

constexpr BYTE kFunctionKeys = 71;  // 50 to 120
constexpr BYTE kSetCursor = 0xF0;
constexpr BYTE kAidKey = 0xF1;

void CheckAfterKey(const SESSION_OBJS& objs, const std::vector<BYTE>& reply) {
  const TA_STATE& s = TaState();
  FUZZ_CHECK(s.dwRows * s.dwColumns <= s.dwCells && s.dwCells < ta::kMaxCells);
  FUZZ_CHECK(s.dwCursor < s.dwCells);
  FUZZ_CHECK(s.dwReplyLength == ta::kHeaderLength);
  FUZZ_CHECK(objs.dwReplyLen <= ta::kReplyLimit);
  if (objs.dwReplyLen >= ta::kHeaderLength)
    FUZZ_CHECK(static_cast<DWORD>(reply[0] << 8 | reply[1]) == objs.dwReplyLen);
  // Line records stay with their rows as rows scroll.
  for (UINT row = 1; row <= s.dwRows; ++row) FUZZ_CHECK(s.lines[row - 1].wRow == row || s.lines[row - 1].bNotText);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartTextStations();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  bool wide = (data[0] & 1) != 0;
  size_t length = static_cast<size_t>(data[1] << 8 | data[2]);
  if (length > size - 3) length = size - 3;
  const uint8_t* keys = data + 3 + length;
  size_t keyCount = size - 3 - length;

  fuzz::TEXT_STATION text(wide, 1);
  fuzz::DISPLAY_STATION& station = text.station;
  SESSION_OBJS& objs = station.objs;
  TEXT_ASSIST& ta = text.ta;
  std::vector<BYTE> fields(data + 3, data + 3 + length);
  if (!fields.empty()) ta.ProcessWsf(fields.data(), static_cast<DWORD>(fields.size()));
  ta.SetActive(1);

  DWORD cells = TaState().dwCells;
  for (size_t i = 0; i < keyCount; ++i) {
    BYTE k = keys[i];
    if (k < kFunctionKeys) {
      WORD result = ta.CommandKey(50u + k);
      FUZZ_CHECK(result == 0 || result == 1);
    } else if (k == kSetCursor && i + 2 < keyCount) {
      DWORD cell = static_cast<DWORD>(keys[i + 1] << 8 | keys[i + 2]) % (cells + 8);
      ta.SetCursor(cell);
      i += 2;
    } else if (k == kAidKey && i + 1 < keyCount) {
      ta.AidKey(keys[++i] % 50u);
    } else {
      ta.PutChar(k);
    }
    CheckAfterKey(objs, station.reply);
  }
  return 0;
}

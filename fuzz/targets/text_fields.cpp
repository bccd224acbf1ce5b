// The host's text structured fields, handed to Text Assist as a Write Structured Field
// command does: the first byte chooses the screen (bit 0: 27 x 132) and the kept header's
// operation code (bit 1: a restore); the rest is the field run, parsed into a fresh station.
// Whatever was taken is then read back with the Read Text Screen reply and the saved form,
// which must stay within their record, and the saved form is replayed.
#include <cstring>
#include <vector>

#include "../../brenlow/textassist/engine/ta_state.h"
#include "text_station.h"
#include "fuzz_machine.h"
#include "session.h"

namespace {

// What every walk leaves: a geometry the planes hold, a text area and cursors inside it,
// format lines inside their area.
void CheckState() {
  const TA_STATE& s = TaState();
  FUZZ_CHECK(s.dwRows * s.dwColumns <= s.dwCells && s.dwCells < ta::kMaxCells);
  FUZZ_CHECK(s.dwCursor < s.dwCells && s.dwSavedCursor < s.dwCells);
  const TextScreenFormat& t = s.tsf;
  FUZZ_CHECK(t.nStatusRow >= 0 && t.nStatusRow <= static_cast<int>(s.dwRows));
  FUZZ_CHECK(t.nScaleRow >= 0 && t.nScaleRow <= static_cast<int>(s.dwRows));
  FUZZ_CHECK(t.nFirstRow >= 1 && t.nLastRow <= static_cast<int>(s.dwRows) && t.nRowAfter <= static_cast<int>(s.dwRows));
  FUZZ_CHECK(TaFormatLinesLength() < ta::kFormatArea);
  FUZZ_CHECK(TaCountListEntries(0) <= 12 && TaCountListEntries(1) <= 12);
  FUZZ_CHECK(s.dwReplyLength == ta::kHeaderLength);
}

// The record in the reply buffer: within the limit, its length in front.
void CheckReply(const SESSION_OBJS& objs, const std::vector<BYTE>& reply) {
  FUZZ_CHECK(objs.dwReplyLen >= ta::kHeaderLength && objs.dwReplyLen <= ta::kReplyLimit);
  FUZZ_CHECK(static_cast<DWORD>(reply[0] << 8 | reply[1]) == objs.dwReplyLen);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartTextStations();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > 0xFFFF) return 0;
  bool wide = (data[0] & 1) != 0;
  std::vector<BYTE> fields(data + 1, data + size);
  fuzz::TEXT_STATION text(wide, (data[0] & 2) ? 5 : 1);
  fuzz::DISPLAY_STATION& station = text.station;
  SESSION_OBJS& objs = station.objs;
  TEXT_ASSIST& ta = text.ta;

  WORD error = ta.ProcessWsf(fields.empty() ? nullptr : fields.data(), static_cast<DWORD>(fields.size()));
  FUZZ_CHECK(error == 0 || error == 6 || error == 7 || error == 8 || error == 10);
  CheckState();

  // The host's request and a key: the reply with every changed line that fits.
  const BYTE request[] = {0x00, 0x08, 0xD9, 0x32, 0x00, 0x80, 0x00, 0x00};
  FUZZ_CHECK(ta.ProcessWsf(request, sizeof request) == 0);
  ta.AidKey(2);
  CheckReply(objs, station.reply);
  CheckState();

  // The saved form, replayed as a restore.
  ta.SaveScreen();
  CheckReply(objs, station.reply);
  std::vector<BYTE> saved(station.reply.begin() + 16, station.reply.begin() + objs.dwReplyLen);
  const BYTE restore[10] = {0, 0, 0x12, 0xA0, 0, 0, 4, 0, 0, 5};
  ta.SaveHeader(restore);
  error = ta.ProcessWsf(saved.data(), static_cast<DWORD>(saved.size()));
  FUZZ_CHECK(error == 0 || error == 6 || error == 7 || error == 8 || error == 10);
  CheckState();
  return 0;
}

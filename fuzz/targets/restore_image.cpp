// The saved-screen image a host returns in a Restore Screen record: the first byte chooses the
// session's screen (bit 0: 27 x 132) and the shift-byte display (bit 1), the next three are a
// Roll's control byte and rows run before it; the rest is the record, restored into a fresh
// station. What was taken is then saved, restored again (it must be accepted and give the same
// screen back) and read with every reply builder.
#include <cstring>
#include <vector>

#include "display_station.h"
#include "fuzz_machine.h"

namespace {

constexpr size_t kPrefix = 4;
constexpr size_t kImageAt = 16;  // the image in a Save Screen reply: after the header and prefix

// The station's table keeps to the screen: counts, starts and lengths inside the cells.
void CheckTable(const SCREEN& screen) {
  const FORMAT_TABLE& t = screen.Fields();
  FUZZ_CHECK(t.wCount <= scr::kMaxFields);
  for (UINT n = 1; n <= t.wCount; ++n) FUZZ_CHECK(static_cast<UINT>(t.wStart[n]) + t.wLength[n] <= screen.Cells());
  FUZZ_CHECK(screen.GetCursor() < screen.Cells());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartDisplaySession();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kPrefix || size - kPrefix > 0xFFFF) return 0;
  int wide = data[0] & 1;
  // The record in a buffer of its own size, so a read past it is a fault.
  std::vector<BYTE> record(data + kPrefix, data + size);
  fuzz::DISPLAY_STATION station(wide != 0);
  SCREEN& screen = station.screen;
  std::vector<BYTE>& reply = station.reply;
  SESSION_OBJS& objs = station.objs;
  screen.SetSosiDisplay((data[0] >> 1) & 1);

  WORD rolled = screen.Roll(data[1] & 0x80, static_cast<BYTE>(data[1] & 0x1F), data[2], data[3]);
  FUZZ_CHECK(rolled == scr::kRollDone || rolled == scr::kRollRefused);
  WORD r = screen.RestoreScreen(record.empty() ? nullptr : record.data(), static_cast<UINT>(record.size()));
  FUZZ_CHECK(r == scr::kRestoreApplied || r == scr::kRestoreTextAssist || r == scr::kRestoreRefused);
  CheckTable(screen);
  if (r == scr::kRestoreApplied) {
    // What was taken saves into an image the station takes back unchanged.
    std::vector<BYTE> host(screen.HostPlane(), screen.HostPlane() + screen.Cells());
    std::vector<WORD> attr(screen.AttrPlane(), screen.AttrPlane() + screen.Cells());
    screen.SaveScreen();
    FUZZ_CHECK(objs.dwReplyLen > kImageAt && objs.dwReplyLen <= kReplyBufferSize);
    std::vector<BYTE> image(reply.begin() + kImageAt, reply.begin() + objs.dwReplyLen);
    FUZZ_CHECK(screen.RestoreScreen(image.data(), static_cast<UINT>(image.size())) == scr::kRestoreApplied);
    FUZZ_CHECK(memcmp(host.data(), screen.HostPlane(), host.size()) == 0);
    FUZZ_CHECK(memcmp(attr.data(), screen.AttrPlane(), attr.size() * sizeof(WORD)) == 0);
    CheckTable(screen);
  }
  // Every reply over what the image left.
  for (int mode = 0; mode < 2; ++mode) {
    screen.BuildReadReply(mode, c5250::kHeaderLength);
    FUZZ_CHECK(objs.dwReplyLen <= kReplyBufferSize);
    screen.MarkWritePending();
  }
  screen.ReadImmediate();
  screen.ReadInputFields();
  screen.ReadScreen();
  screen.ReadScreenExtended();
  screen.BuildFullScreenReply();
  screen.BuildCursorReply();
  FUZZ_CHECK(objs.dwReplyLen <= kReplyBufferSize);
  CheckTable(screen);
  return 0;
}

// The 5250 records a display session interprets: the first byte chooses the session's screen
// (bit 0: 27 x 132), the second the record's operation code, the third the header's flag
// byte; the rest is the record's data, played into a fresh interpreter, screen, keyboard and
// indicator block.
#include <vector>

#include "display_station.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartDisplaySession();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size - 3 > 0xFFFF) return 0;
  int wide = data[0] & 1;
  BYTE opcode = data[1];
  size_t length = size - 3;
  BYTE header[10] = {static_cast<BYTE>((length + 10) >> 8), static_cast<BYTE>(length + 10), 0x12, 0xA0, 0, 0, 4,
                     data[2], 0, opcode};
  // The data in a buffer of its own size, so a read past the record is a fault.
  std::vector<BYTE> record(data + 3, data + size);
  fuzz::DISPLAY_STATION station(wide != 0);
  // Twice: the second record meets the state the first one left.
  for (int pass = 0; pass < 2; ++pass) {
    WORD r = station.coh.Process_RX(record.empty() ? nullptr : record.data(), static_cast<WORD>(length), header,
                                    opcode);
    FUZZ_CHECK(r == 0 || r == 31);
    FUZZ_CHECK(station.screen.GetBufferAddress() <= station.screen.Cells());
    FUZZ_CHECK(station.screen.GetCursor() < station.screen.Cells());
    FUZZ_CHECK(station.objs.dwReplyLen <= kReplyBufferSize);
  }
  return 0;
}

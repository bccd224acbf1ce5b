// A client's request as the HLLAPI server hands it to the processor: function, length,
// position and extra value, then the data area (exactly the shared block's, so a read or
// write past it is seen). Every answer leaves the data area and the screen's planes alone
// past their ends, and a length past the data area is refused.
//
// Input: function (2 bytes, little-endian), length (2), position (2), extra (4), a byte of
// session parameters (bit 0 ATTRB, 1 EAB, 2 XLATE, 3 STREOT, 4 SRCHFROM, 5 SRCHBKWD,
// 6 NODISPLAY, 7 connect first), then the data.
#include <cstring>
#include <string>
#include <vector>

#include "../../brenlow/display/hllapi/hllapi.h"
#include "../../brenlow/display/hllapi/hllapi_codes.h"
#include "../../brenlow/display/hllapi/shm_layout.h"
#include "../../brenlow/display/hllapi/tests/hllapi_station.h"
#include "../../brenlow/display/keyboard.h"
#include "../../brenlow/display/screen.h"
#include "feapi.h"
#include "fuzz_machine.h"

namespace {

hlltest::STATION* g_pStation = nullptr;

WORD Call(WORD function, std::vector<BYTE>& data, WORD* length, WORD position, LONG* extra) {
  WORD fn = function;
  HLLAPI::Call(0, &fn, data.data(), length, &position, extra, hllshm::kDataSize);
  return position;
}

void Parameters(BYTE bits, std::vector<BYTE>& data) {
  static const char* kNames[] = {"ATTRB", "EAB", "XLATE", "STREOT EOT=$", "SRCHFROM", "SRCHBKWD", "NODISPLAY"};
  std::string text;
  for (int i = 0; i < 7; ++i)
    if (bits & (1 << i)) text += std::string(kNames[i]) + " ";
  if (text.empty()) return;
  memcpy(data.data(), text.data(), text.size());
  WORD length = static_cast<WORD>(text.size());
  LONG extra = 0;
  FUZZ_CHECK(Call(9, data, &length, 0, &extra) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  FeProcessAttach(nullptr);
  g_pStation = new hlltest::STATION();
  FUZZ_CHECK(g_pStation->Open(6));
  char letter = 'a';
  FUZZ_CHECK(HLLAPI::Init(&letter, 1, "037") == 0);
  hlltest::STATION& s = *g_pStation;
  s.Field(1, 5, 0, 20);
  s.Text(1, 6, "MAIN MENU");
  s.Field(2, 10, 0x4000, 8);
  s.Field(3, 20, 0x4000, 30);
  s.Text(3, 21, "INPUT TEXT");
  s.Text(25, 1, "LAST ROW");
  s.Keys().SetLocked(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 11) return 0;
  WORD function = static_cast<WORD>(input[0] | input[1] << 8);
  WORD length = static_cast<WORD>(input[2] | input[3] << 8);
  WORD position = static_cast<WORD>(input[4] | input[5] << 8);
  LONG extra = static_cast<LONG>(input[6] | input[7] << 8 | input[8] << 16 | static_cast<DWORD>(input[9]) << 24);
  BYTE bits = input[10];
  // A pause lasts its length in half-seconds: kept out so that inputs run quickly.
  if (function == 18) function = 0;
  std::vector<BYTE> data(hllshm::kDataSize, 0);
  WORD none = 0;
  LONG zero = 0;
  Call(21, data, &none, 0, &zero);
  Parameters(bits & 0x7F, data);
  if (bits & 0x80) {
    data[0] = 'a';
    Call(1, data, &none, 0, &zero);
  }
  std::fill(data.begin(), data.end(), 0);
  size_t n = size - 11 < data.size() ? size - 11 : data.size();
  memcpy(data.data(), input + 11, n);
  SCREEN& screen = g_pStation->Screen();
  UINT cells = screen.Cells();
  WORD rc = Call(function, data, &length, position, &extra);
  // Lengths past the data area are refused by the copies.
  bool eab = (bits & 0x02) != 0;
  if (function == 5 && (bits & 0x80) && static_cast<DWORD>(length) * (eab ? 2 : 1) > hllshm::kDataSize)
    FUZZ_CHECK(rc == hll::kParameterError);
  if (function == 7 && rc == 0) FUZZ_CHECK(length >= 1 && length <= cells);
  FUZZ_CHECK(screen.GetCursor() < cells);
  // Asynchronous work and notification end with the input.
  Call(507, data, &none, 0, &zero);
  LONG task = 'a' * 256 + 4;
  Call(508, data, &none, 0, &task);
  Call(102, data, &none, 0, &zero);
  g_pStation->Keys().SetLocked(0);
  return 0;
}

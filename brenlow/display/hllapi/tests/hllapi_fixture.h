// The HLLAPI processor's tests: a served display station without a host and requests made
// as the server thread makes them, with a data area the size of the shared block's.
#pragma once

#include <string>
#include <vector>

#include "../hllapi.h"
#include "../hllapi_codes.h"
#include "../shm_layout.h"
#include "engine_fixture.h"
#include "hllapi_station.h"

namespace hlltest {

struct REPLY {
  WORD rc = 0;
  WORD length = 0;
  LONG extra = 0;
  std::vector<BYTE> data;
  std::string Text(size_t n) const { return std::string(data.begin(), data.begin() + static_cast<long>(n)); }
};

class HllapiTest : public brtest::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // One request through the processor's entry, as the server makes it.
  REPLY Call(WORD function, const std::string& data = "", WORD length = 0, WORD position = 0, LONG extra = 0);
  // Connect to the presentation space 'a' and set the parameters (0 when both went well).
  WORD Connect(const std::string& params = "");
  // A window of this thread for posted notices, and the notices that came for it.
  HWND NoticeWindow();
  std::vector<std::pair<WPARAM, LPARAM>> Notices(size_t atLeast = 0, DWORD ms = 0);

  STATION m_Station;
  HWND m_hWindow = nullptr;
  UINT m_uAsync = 0;
};

}  // namespace hlltest

// The processor's fixture (kept in a _test source so the test program builds it).
#include "hllapi_fixture.h"

#include <cstring>

namespace hlltest {

void HllapiTest::SetUp() {
  brtest::EngineTest::SetUp();
  FE_SetCallback(brtest::RecordingCallback);
  ASSERT_TRUE(m_Station.Open(6));
  char letter = 'a';
  ASSERT_EQ(HLLAPI::Init(&letter, 1, "037"), 0);
  m_uAsync = RegisterWindowMessageA(hllshm::kAsyncMessageName);
  // What the setup itself sent to the recording callback is dropped, so a test sees only its own
  // messages.
  brtest::Log().messages.clear();
}

void HllapiTest::TearDown() {
  // The server stops while the station is still open, so no request reaches a screen whose buffers
  // Close has freed.
  HLLAPI::Stop();
  m_Station.Close();
  if (m_hWindow != nullptr) DestroyWindow(m_hWindow);
  brtest::EngineTest::TearDown();
}

REPLY HllapiTest::Call(WORD function, const std::string& data, WORD length, WORD position, LONG extra) {
  REPLY r;
  r.data.assign(hllshm::kDataSize, 0);
  memcpy(r.data.data(), data.data(), data.size() < r.data.size() ? data.size() : r.data.size());
  WORD fn = function;
  r.length = length;
  // One word carries the position in and the return code out: Call(8, "", 2, 1) sends 1 here and
  // reads the answer from the same place.
  r.rc = position;
  r.extra = extra;
  HLLAPI::Call(0, &fn, r.data.data(), &r.length, &r.rc, &r.extra, hllshm::kDataSize);
  return r;
}

WORD HllapiTest::Connect(const std::string& params) {
  WORD rc = Call(1, "a").rc;
  // Empty params skip function 9, which answers 2 for an empty string and would fail a plain
  // Connect.
  if (rc == 0 && !params.empty()) rc = Call(9, params, static_cast<WORD>(params.size())).rc;
  return rc;
}

HWND HllapiTest::NoticeWindow() {
  WNDCLASSA cls = {};
  cls.lpfnWndProc = DefWindowProcA;
  cls.hInstance = plat::ThisModule();
  cls.lpszClassName = "HllapiTestClient";
  RegisterClassA(&cls);
  m_hWindow = CreateWindowExA(0, "HllapiTestClient", "client", 0, 0, 0, 10, 10, nullptr, nullptr, plat::ThisModule(),
                              nullptr);
  return m_hWindow;
}

std::vector<std::pair<WPARAM, LPARAM>> HllapiTest::Notices(size_t atLeast, DWORD ms) {
  std::vector<std::pair<WPARAM, LPARAM>> out;
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, m_hWindow, m_uAsync, m_uAsync, PM_REMOVE)) out.emplace_back(msg.wParam, msg.lParam);
    // The defaults return after one pass over the queue; a timeout can return fewer than atLeast.
    if (out.size() >= atLeast || GetTickCount() - start >= ms) return out;
    Sleep(5);
  }
}

}  // namespace hlltest

// The shared fixture of the engine's tests (kept in a _test source so the test program
// builds it).
#include <cstdarg>
#include <filesystem>

#include "engine_fixture.h"

#include "../../display/hllapi/hllapi.h"
#include "plat/registry.h"
#include "traceformat.h"

namespace brtest {

// Gives the engine's tests a recording front end and brackets them with engine attach and detach.
// RecordingCallback appends what the engine reports to the one log that Log() returns, and
// LanguageTest::Statuses() reads that log and empties it. LanguageTest builds on EngineTest, which
// builds on FreshMachine; teardown undoes the layers in reverse order. The free functions prepare
// registry values and configuration records.
CallbackLog& Log() {
  static CallbackLog log;
  return log;
}

LRESULT CALLBACK RecordingCallback(HWND, UINT code, WPARAM wParam, LPARAM lParam) {
  Log().messages.push_back({code, wParam, lParam});
  // One text is stored per WC_STATUS message, in arrival order; Statuses() depends on this to pair
  // them by counting.
  if (code == WC_STATUS) Log().texts.push_back(reinterpret_cast<const char*>(lParam));
  if (code == WC_MESSAGEBOX)
    Log().boxes.push_back(std::to_string(wParam) + ":" + reinterpret_cast<const char*>(lParam));
  return Log().answer;
}

int RecordingTrace::Print(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  TraceFormatV(text, sizeof text, format, args);
  va_end(args);
  lines.push_back(text);
  return 1;
}

void EngineTest::SetUp() {
  FreshMachine::SetUp();
  // The log is static and outlives a test, so without this reset a test would see its
  // predecessor's messages.
  Log() = CallbackLog{};
  g_bPrintFailed = 0;
  g_bPrintCancelled = 0;
  FeProcessAttach(plat::ThisModule());
  FE_SetCallback(nullptr);
}

void EngineTest::TearDown() {
  HLLAPI::Stop();  // a server a test's SetConfig started ends with the test's machine
  FE_SetCallback(nullptr);
  // The traces may be objects local to the test body, already destroyed here, so the pointers are
  // cleared before the detach.
  g_pDebugTrace = g_pErrorTrace = g_pWarningTrace = nullptr;
  FeProcessDetach();
  FreshMachine::TearDown();
}

void LanguageTest::SetUp() {
  EngineTest::SetUp();
  FE_SetCallback(RecordingCallback);
  m_hUs = LoadLibraryA("Brenlow.DUS");
  ASSERT_NE(m_hUs, nullptr);
}

void LanguageTest::TearDown() {
  FeState().hCpic = FeState().hTelnet = FeState().hDoblin = nullptr;
  FreeLibrary(m_hUs);
  EngineTest::TearDown();
}

std::string LanguageTest::Text(UINT id, int a, int b) {
  char text[512];
  EXPECT_GT(FeFormatMessage(m_hUs, id, text, sizeof text, a, b), 0) << id;
  return text;
}

std::vector<std::string> LanguageTest::Statuses() {
  std::vector<std::string> out;
  // Counts status messages only, because other codes add no text: an update followed by status 3
  // with "x" gives "3:x".
  size_t t = 0;
  for (const Message& m : Log().messages)
    if (m.code == WC_STATUS) out.push_back(std::to_string(m.wParam) + ":" + Log().texts.at(t++));
  // This also drops the boxes and other messages and restores the default answer.
  Log() = CallbackLog{};
  return out;
}

void EngineTest::InstallDbcsTables() {
  std::filesystem::create_directories(HostPathOnC("WINDOWS"));
  std::filesystem::copy_file(plat::testing::BinDir() + "/LUMVEX.TBL", HostPathOnC("WINDOWS/LUMVEX.TBL"),
                             std::filesystem::copy_options::overwrite_existing);
}

void SetHklmText(const std::string& key, const char* name, const std::string& text) {
  HKEY hk;
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hk, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(hk, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(hk);
}

void SetHklmDword(const std::string& key, const char* name, DWORD value) {
  HKEY hk;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hk, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(hk, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(hk);
}

std::vector<BYTE> MakeConfig(DWORD size, BYTE kind, const char* codePage) {
  // A size below the structure still gets a full buffer, so the writes below fit, while dwSize
  // keeps the requested value.
  std::vector<BYTE> record(size < sizeof(SESSION_CONFIG) ? sizeof(SESSION_CONFIG) : size, 0);
  SESSION_CONFIG* c = ConfigOf(record.data());
  c->dwSize = size;
  c->ucKind = kind;
  c->ucModel = 6;
  c->cHllapiName = 'B';
  memcpy(c->szHostCodePage, codePage, 3);
  // The fixed-width fields are padded with blanks and take no terminating zero.
  memcpy(c->szDevice, "DSP01     ", 10);
  memcpy(c->szSystem, "AS400A  ", 8);
  memcpy(c->szMsgQueueLib, "QGPL      ", 10);
  memcpy(c->szMode, "XXXXXXXX", 8);
  return record;
}

}  // namespace brtest

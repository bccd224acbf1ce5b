// Shared set-up of the engine's tests: a fresh machine, the engine's process state attached
// as at load, and a front-end callback that records what it is sent.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "callback.h"
#include "feapi.h"
#include "fresh_machine.h"
#include "plat/win32.h"
#include "plat/files.h"
#include "plat/strings.h"
#include "trace.h"

namespace brtest {

struct Message {
  UINT code;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Message& o) const { return code == o.code && wParam == o.wParam && lParam == o.lParam; }
};

// What the recording callback saw, and what it answers.
struct CallbackLog {
  std::vector<Message> messages;
  std::vector<std::string> texts;  // lParam as text for WC_STATUS
  std::vector<std::string> boxes;  // "type:text" of each WC_MESSAGEBOX
  LRESULT answer = 0;
};
CallbackLog& Log();
LRESULT CALLBACK RecordingCallback(HWND, UINT code, WPARAM wParam, LPARAM lParam);

// A trace channel that keeps every line it is given.
class RecordingTrace : public TraceBase {
 public:
  int Print(const char* format, ...) override;
  void Flush() override { ++flushes; }
  std::vector<std::string> lines;
  int flushes = 0;
};

class EngineTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts the double-byte tables where bLoadDBCSTables looks (the Windows directory).
  void InstallDbcsTables();
};

// An engine test whose callback records and whose messages come from the US language
// library; the transport library handles it set are forgotten at the end.
class LanguageTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The text the language library gives message id with the numbers.
  std::string Text(UINT id, int a, int b = 0);
  // The status texts sent since the last call, as "type:text"; the callback log is emptied.
  std::vector<std::string> Statuses();
  HMODULE m_hUs = nullptr;
};

// A registry value under HKEY_LOCAL_MACHINE.
void SetHklmText(const std::string& key, const char* name, const std::string& text);
void SetHklmDword(const std::string& key, const char* name, DWORD value);
// A configuration record of the given size and kind.
std::vector<BYTE> MakeConfig(DWORD size, BYTE kind, const char* codePage = "037");

}  // namespace brtest

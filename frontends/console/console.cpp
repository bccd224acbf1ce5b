// tn5250_console: a console front end of Brenlow. It opens a display session over TN5250 to
// the host the router program publishes for the system, draws the screen, the indicators and
// the cursor as text, and takes keys from standard input, one command a line:
//
//   text STRING     the characters, one data key each
//   enter | reset | tab | pf1 ... pf24
//   cursor ROW COL  the cursor to a cell (1-based)
//   wait TEXT       until the screen shows the text (10 s at most; the exit code is 1 if not)
//   show            draws the screen now
//   quit            closes the session (the end of the input does too)
//
//   tn5250_console [--system NAME] [--colour] [--wide]
//
// The system (default TN1) must be one the router program publishes; the console adds it to
// the CPI-C library's side information as a router system. Exit code 0, or 1 when the session
// did not open or a wait ran out.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "plat/win32.h"

namespace {

// What the engine's exports are called with.
struct FE_VIEW_BLOCK {
  BYTE* pOia;
  BYTE* pDisplay;
  WORD* pAttr;
  WORD* pExtAttr;
  DWORD* pGridColour;
};
typedef LRESULT(CALLBACK* CALLBACK_FN)(HWND, UINT, WPARAM, LPARAM);
typedef int(CDECL* INITIALIZE)(const char*, char*, const char*);
typedef int(CDECL* SETCONFIG)(BYTE*);
typedef int(CDECL* OPENSESSION)(CALLBACK_FN, FE_VIEW_BLOCK*);
typedef int(CDECL* CLOSESESSION)(void);
typedef int(CDECL* TERMINATE)(void);
typedef int(CDECL* SENDKEY)(DWORD);
typedef int(WINAPI* SETCSRPOS)(DWORD, DWORD);

constexpr UINT kWcCursor = 0x500;
constexpr UINT kWcScreenSize = 0x503;
constexpr UINT kWcStatus = 0x506;
constexpr DWORD kFunctionKey = 0x80000000u;
constexpr DWORD kKeyEnter = 0, kKeyPf1 = 11, kKeyTab = 57, kKeyReset = 60;
constexpr size_t kConfigSize = 6000;
constexpr size_t kOffModel = 301, kOffKind = 302, kOffCodePage = 472, kOffSystem = 492, kOffColour = 548;
constexpr int kOiaSystemAvailable = 0, kOiaInputInhibited = 5;
constexpr size_t kOiaDevice = 12;

FE_VIEW_BLOCK g_View = {};
std::atomic<UINT> g_uCursor{0};
std::atomic<UINT> g_uCells{2000};
std::mutex g_Lock;

LRESULT CALLBACK FrontEnd(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kWcCursor:
      g_uCursor = static_cast<UINT>(wParam);
      break;
    case kWcScreenSize:
      if (wParam == 0 && (lParam == 2000 || lParam == 3696)) g_uCells = static_cast<UINT>(lParam);
      break;
    case kWcStatus: {
      std::lock_guard<std::mutex> guard(g_Lock);
      std::printf("[status %d] %s\n", static_cast<int>(wParam), reinterpret_cast<const char*>(lParam));
      std::fflush(stdout);
      break;
    }
    default:
      break;
  }
  return 0;
}

UINT Columns() { return g_uCells == 3696 ? 132 : 80; }

std::string Row(UINT row) {
  UINT columns = Columns();
  std::string text;
  if (g_View.pDisplay == nullptr) return text;
  for (UINT c = 0; c < columns; ++c) {
    unsigned char ch = g_View.pDisplay[(row - 1) * columns + c];
    text.push_back(ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : ' ');
  }
  return text;
}

bool Shows(const std::string& text) {
  UINT rows = g_uCells / Columns();
  for (UINT r = 1; r <= rows; ++r)
    if (Row(r).find(text) != std::string::npos) return true;
  return false;
}

void Draw() {
  std::lock_guard<std::mutex> guard(g_Lock);
  UINT columns = Columns(), rows = g_uCells / columns;
  UINT cursor = g_uCursor;
  std::string rule(columns + 2, '-');
  std::printf("%s\n", rule.c_str());
  for (UINT r = 1; r <= rows; ++r) std::printf("|%s|\n", Row(r).c_str());
  std::printf("%s\n", rule.c_str());
  const BYTE* oia = g_View.pOia;
  std::string device = oia ? std::string(reinterpret_cast<const char*>(oia + kOiaDevice), 10) : "";
  std::printf("%s %s  cursor %u,%u  %s\n", oia && oia[kOiaSystemAvailable] ? "[system]" : "[no system]",
              oia && oia[kOiaInputInhibited] ? "[X locked]" : "[ready]", cursor / columns + 1, cursor % columns + 1,
              device.c_str());
  std::fflush(stdout);
}

int Usage() {
  std::fprintf(stderr, "usage: tn5250_console [--system NAME] [--colour] [--wide] < keys\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string system = "TN1";
  bool colour = false, wide = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--system" && i + 1 < argc) system = argv[++i];
    else if (a == "--colour") colour = true;
    else if (a == "--wide") wide = true;
    else return Usage();
  }
  if (system.empty() || system.size() > 8) return Usage();

  // The CPI-C library names the router's systems in its side information.
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, sizeof windows);
  std::string ini = std::string(windows) + "\\TQCPIC.INI";
  WritePrivateProfileStringA("TQCPIC", "Timeout", "5000", ini.c_str());
  WritePrivateProfileStringA("Systems", "NOHOST", "C:\\APPC\\NOHOST.SCK", ini.c_str());
  WritePrivateProfileStringA("Router", "Systems", system.c_str(), ini.c_str());

  // The double-byte tables the engine loads from the Windows folder, from beside the program.
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string folder(self);
  folder = folder.substr(0, folder.find_last_of("\\/") + 1);
  CopyFileA((folder + "LUMVEX.TBL").c_str(), (std::string(windows) + "\\LUMVEX.TBL").c_str(), FALSE);

  HMODULE engine = LoadLibraryA("Brenlow.dll");
  if (engine == nullptr) {
    std::fprintf(stderr, "tn5250_console: Brenlow.dll not found\n");
    return 1;
  }
  auto initialize = plat::ProcAs<INITIALIZE>(GetProcAddress(engine, "Initialize"));
  auto setConfig = plat::ProcAs<SETCONFIG>(GetProcAddress(engine, "SetConfig"));
  auto openSession = plat::ProcAs<OPENSESSION>(GetProcAddress(engine, "OpenSession"));
  auto closeSession = plat::ProcAs<CLOSESESSION>(GetProcAddress(engine, "CloseSession"));
  auto terminate = plat::ProcAs<TERMINATE>(GetProcAddress(engine, "Terminate"));
  auto sendKey = plat::ProcAs<SENDKEY>(GetProcAddress(engine, "SendKey"));
  auto setCsrPos = plat::ProcAs<SETCSRPOS>(GetProcAddress(engine, "SetCsrPos"));
  if (!initialize || !setConfig || !openSession || !closeSession || !terminate || !sendKey || !setCsrPos) {
    std::fprintf(stderr, "tn5250_console: Brenlow.dll lacks an export\n");
    return 1;
  }
  char version[32] = {};
  int rc = initialize("VASKOXXX.100.00", version, "Software\\Tarvex\\RV");
  std::vector<BYTE> config(kConfigSize, 0);
  DWORD size = kConfigSize;
  memcpy(config.data(), &size, sizeof size);
  config[kOffKind] = 1;
  config[kOffModel] = wide ? 2 : 6;
  config[kOffColour] = colour ? 1 : 0;
  memcpy(config.data() + kOffCodePage, "037", 3);
  std::string padded = system + std::string(8 - system.size(), ' ');
  memcpy(config.data() + kOffSystem, padded.data(), 8);
  const char* step = "Initialize";
  if (rc == 0) {
    step = "SetConfig";
    rc = setConfig(config.data());
  }
  if (rc == 0) {
    step = "OpenSession";
    rc = openSession(FrontEnd, &g_View);
  }
  if (rc != 0) {
    std::fprintf(stderr, "tn5250_console: %s answered %d\n", step, rc);
    terminate();
    return 1;
  }
  std::printf("session open over TN5250 to %s\n", system.c_str());

  int exitCode = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string command = line.substr(0, line.find(' '));
    std::string rest = line.size() > command.size() ? line.substr(command.size() + 1) : "";
    if (command == "text") {
      for (unsigned char c : rest) sendKey(c);
    } else if (command == "enter") {
      sendKey(kFunctionKey | kKeyEnter);
    } else if (command == "tab") {
      sendKey(kFunctionKey | kKeyTab);
    } else if (command == "reset") {
      sendKey(kFunctionKey | kKeyReset);
    } else if (command.size() > 2 && command.compare(0, 2, "pf") == 0) {
      int n = atoi(command.c_str() + 2);
      if (n >= 1 && n <= 24) sendKey(kFunctionKey | (kKeyPf1 + n - 1));
    } else if (command == "cursor") {
      int row = 0, column = 0;
      if (sscanf(rest.c_str(), "%d %d", &row, &column) == 2 && row > 0 && column > 0)
        setCsrPos(0, static_cast<DWORD>((row - 1) * Columns() + column));
    } else if (command == "wait") {
      bool found = false;
      for (int i = 0; i < 1000 && !(found = Shows(rest)); ++i) Sleep(10);
      Draw();
      if (!found) {
        std::printf("the screen never showed \"%s\"\n", rest.c_str());
        exitCode = 1;
        break;
      }
    } else if (command == "show") {
      Draw();
    } else if (command == "quit") {
      break;
    } else if (!command.empty() && command[0] != '#') {
      std::printf("unknown command: %s\n", command.c_str());
    }
  }
  closeSession();
  terminate();
  FreeLibrary(engine);
  std::printf("session closed\n");
  return exitCode;
}

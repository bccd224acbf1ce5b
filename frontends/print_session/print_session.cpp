// print_session: a console front end of the 5250 engine's printer session. It points the
// CPI-C library at the partner program and the router-sockets library at APPC printing, loads
// Brenlow.dll, opens a printer session and writes the pages of each job as text to a file.
//
//   print_session --partner PATH --out FILE [--system NAME] [--device NAME] [--jobs N]
//                 [--seconds N]
//
// PATH is the Win32 path of the partner's socket (for the CPI-C library's side information).
// FILE gets each job's pages, every page after a line "== job J page P ==", blank rows kept.
// It closes the session after N jobs (--jobs, default 1), after N seconds (--seconds, default
// 60), or when the conversation ends. Exit codes: 0 every job printed, 1 the engine failed, a
// job was refused or the time ran out, 2 bad usage.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "page_text.h"
#include "plat/win32.h"
#include "engine/callback.h"
#include "printer/printer.h"

namespace {

// These two values of w tell the WC_SYSTEMINFO messages apart in FrontEnd. With the first, l is a
// state number; with the second, it is a pointer to text or null.
constexpr WPARAM kInfoSessionState = 3;
constexpr WPARAM kInfoPrinterError = 0xFFFF;
constexpr const char* kFrontEndVersion = "PRINTSESSN.1.00";  // level "00" at 13 and 14
constexpr const char* kRegistryRoot = "SOFTWARE\\Tarvex\\TQ/Orvane";

// The entries are found by name and cast to these types with no check, so each signature and the
// CDECL convention must match what the DLL exports.
typedef int(CDECL* PFN_INITIALIZE)(const char*, char*, const char*);
typedef int(CDECL* PFN_SETCONFIG)(BYTE*);
typedef int(CDECL* PFN_OPENSESSION)(FE_CALLBACK, FE_VIEW*);
typedef int(CDECL* PFN_CLOSESESSION)(void);
typedef int(CDECL* PFN_TERMINATE)(void);

// FrontEnd changes this state under lock, while main's wait loop reads the last three flags and
// counters without it, which is why those are atomic. The file must be open before the session is,
// because a job start is answered by whether pOut is set.
struct STATE {
  std::mutex lock;
  FILE* pOut = nullptr;
  PAGE_TEXT page;
  int nJob = 0, nPage = 0;
  DWORD dwLeftMargin = 360;  // the last one a text line gave
  std::atomic<int> nJobsDone{0};
  std::atomic<bool> bConnected{false}, bEnded{false}, bFailed{false};
};
STATE g;

// Runs with g.lock already held by FrontEnd. Pages count from 1 within a job, since WC_PRINTSTART
// sets nPage back to 0. The page is written even when its header line failed, and either failure
// is kept in bFailed for the exit code.
void FlushPage() {
  if (g.pOut == nullptr) return;
  ++g.nPage;
  bool ok = fprintf(g.pOut, "== job %d page %d ==\n", g.nJob, g.nPage) >= 0;
  if (!g.page.Write(g.pOut) || !ok) g.bFailed = true;
}

// A line without text or longer than kLineMax is dropped whole, not cut to fit.
void PutLine(DWORD x, DWORD y, DWORD leftMargin, const BYTE* text, DWORD count) {
  if (text == nullptr || count > kLineMax) return;
  g.page.Put(x, y, leftMargin, reinterpret_cast<const char*>(text), count);
}

// Holds the lock for the whole message. The mutex is not recursive, so nothing called from here
// may send this function another message on the same thread.
LRESULT CALLBACK FrontEnd(HWND, UINT msg, WPARAM w, LPARAM l) {
  std::lock_guard<std::mutex> hold(g.lock);
  switch (msg) {
    case WC_STATUS:
    case WC_MESSAGEBOX:
      if (l) printf("engine: %s\n", reinterpret_cast<const char*>(l));
      return 0;
    case WC_PRINTSTART:
      ++g.nJob;
      g.nPage = 0;
      printf("job %d started\n", g.nJob);
      return g.pOut ? 0 : 1;
    case WC_PRINTTEXT: {
      auto* margin = reinterpret_cast<const PrintLineMargin*>(w);
      auto* line = reinterpret_cast<const PrintLine*>(l);
      if (margin && line) {
        // Kept for WC_PRINTLINE, whose record is placed with the margin of the latest text line,
        // or 360 if there was none.
        g.dwLeftMargin = margin->dwLeftMargin;
        PutLine(line->dwX, line->dwY, margin->dwLeftMargin, line->pText, line->dwCount);
      }
      return 0;
    }
    case WC_PRINTLINE: {
      auto* line = reinterpret_cast<const PrintLineAttr*>(l);
      if (line) PutLine(line->dwX, line->dwY, g.dwLeftMargin, line->pText, line->dwCount);
      return 0;
    }
    case WC_FORMFEED:
      // A form feed writes the page even when nothing was put on it, so blank pages keep their
      // number in the job.
      FlushPage();
      return 0;
    case WC_PRINTEND:
      // Text after the last form feed still has to be written; the test avoids an additional page
      // with nothing on it.
      if (!g.page.Empty()) FlushPage();
      if (g.pOut && fflush(g.pOut) != 0) g.bFailed = true;
      printf("job %d printed: %d page%s\n", g.nJob, g.nPage, g.nPage == 1 ? "" : "s");
      // Counted only after the flush: main may close the session as soon as it sees this number
      // reach --jobs.
      ++g.nJobsDone;
      return 0;
    case WC_SETCPI:
      return static_cast<LRESULT>(g.page.SetCpi(static_cast<unsigned>(w & 0xFFFF)));
    case WC_SETLPI:
      return static_cast<LRESULT>(g.page.SetLpi(static_cast<unsigned>(w & 0xFFFF)));
    case WC_GETPAGEWIDTH:
    case WC_GETPAGELENGTH:
      return static_cast<LRESULT>(w & 0xFFFF);  // the whole page is printable
    case WC_SYSTEMINFO:
      if (w == kInfoSessionState) {
        printf("session state %ld\n", static_cast<long>(l));
        // State 0 marks the session as connected, and only a nonzero state after that ends the
        // wait. With states 2, 0, 5 the 2 is just printed, the 0 sets bConnected and the 5 sets
        // bEnded.
        if (l == 0) g.bConnected = true;
        else if (g.bConnected) g.bEnded = true;  // the conversation is over
      } else if (w == kInfoPrinterError) {
        fprintf(stderr, "printer error: %s\n", l ? reinterpret_cast<const char*>(l) : "");
        // An error does not stop the wait in main; it only turns the exit code into 1, even if
        // every job is printed.
        g.bFailed = true;
      }
      return 0;
    default:
      return 0;
  }
}

// Returns the exit code for bad usage, so that main can return the call itself.
int Usage(const char* why) {
  fprintf(stderr,
          "print_session: %s\nusage: print_session --partner PATH --out FILE [--system NAME] [--device NAME] "
          "[--jobs N] [--seconds N]\n",
          why);
  return 2;
}

// The side information of the CPI-C library and the router-sockets library's APPC route.
bool SetUpRoute(const std::string& partner, const std::string& system) {
  char windows[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  // When the buffer is too small the call returns the size it needs, so a result of sizeof windows
  // or more means there is no usable path.
  if (n == 0 || n >= sizeof windows) return false;
  std::string ini = std::string(windows) + "\\TQCPIC.INI";
  std::string section = "System " + system;
  // The chain stops at the first write that fails, and ok then skips the registry and copy steps
  // below.
  bool ok = WritePrivateProfileStringA("TQCPIC", "DefaultSystem", system.c_str(), ini.c_str()) &&
            WritePrivateProfileStringA("TQCPIC", "Timeout", "20000", ini.c_str()) &&
            WritePrivateProfileStringA("Systems", system.c_str(), partner.c_str(), ini.c_str()) &&
            WritePrivateProfileStringA(section.c_str(), "LUName", "PCLU", ini.c_str());
  HKEY key = nullptr;
  std::string systemKey = "SOFTWARE\\Doblin\\Systems\\" + system;
  DWORD appcPrinting = 1;
  ok = ok && RegCreateKeyExA(HKEY_LOCAL_MACHINE, systemKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr) == ERROR_SUCCESS;
  // The key stays null when an earlier step failed or the key could not be opened, so only an
  // opened key is written to and closed.
  if (key) {
    ok = ok && RegSetValueExA(key, "Kind", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&appcPrinting),
                              sizeof appcPrinting) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  // The engine's initialisation reads the double-byte tables from the Windows folder.
  char own[MAX_PATH] = {};
  DWORD len = GetModuleFileNameA(nullptr, own, sizeof own);
  // A path that was cut short fills the buffer, giving len equal to sizeof own; it is treated like
  // a failure.
  char* slash = len > 0 && len < sizeof own ? strrchr(own, '\\') : nullptr;
  if (slash == nullptr) return false;
  *slash = 0;
  std::string tables = std::string(windows) + "\\LUMVEX.TBL";
  // FALSE lets the copy replace a table left by an earlier run. The source must lie in this
  // program's own folder.
  ok = ok && CopyFileA((std::string(own) + "\\LUMVEX.TBL").c_str(), tables.c_str(), FALSE);
  if (!ok) fprintf(stderr, "print_session: the route to system %s cannot be set up\n", system.c_str());
  return ok;
}

// A printer record: the name fields, model 5219, one letter-size tray at 10 CPI and 6 LPI.
std::vector<BYTE> PrinterConfig(const std::string& system, const std::string& device) {
  // The record starts as zeros, so every field not set below is zero.
  std::vector<BYTE> record(kPrinterConfigMin, 0);
  SESSION_CONFIG* c = ConfigOf(record.data());
  c->dwSize = kPrinterConfigMin;
  c->ucKind = kKindPrinter;
  memcpy(c->szHostCodePage, "037", 3);
  // Device and system names are padded with blanks, not ended by a zero, and cut to the field's
  // size.
  memset(c->szDevice, ' ', sizeof c->szDevice);
  memcpy(c->szDevice, device.data(), std::min(device.size(), sizeof c->szDevice));
  memset(c->szSystem, ' ', sizeof c->szSystem);
  memcpy(c->szSystem, system.data(), std::min(system.size(), sizeof c->szSystem));
  c->ucPrinterModel = kModel5219;
  c->ucTrayCount = 1;
  // The tray's place is a byte offset from the start of the record, so the record must reach at
  // least 600 bytes plus one TRAY_RECORD.
  constexpr WORD kTrayAt = 600;
  c->wPrinterPartOffset = kTrayAt;
  c->wTrayLocate[0] = 400;
  c->wTrayLocate[1] = 10;
  TRAY_RECORD* t = reinterpret_cast<TRAY_RECORD*>(record.data() + kTrayAt);
  // Lengths are in 1/1440 inch: 12240 / 1440 = 8.5 inches wide, 15840 / 1440 = 11 inches long, and
  // a margin of 360 is a quarter inch. At 10 CPI a column takes 144 units, at 6 LPI a row takes
  // 240.
  t->wPageWidth = 12240;
  t->wPageLength = 15840;
  t->wLeftMargin = 360;
  t->wRightUnprintable = 360;
  t->ucCpiMode = 1;
  t->ucCpi = 10;
  t->ucLpiMode = 1;
  t->ucLpi = 6;
  t->ucLineSpacing = 2;
  t->ucHostOrientation = 1;
  t->ucInitOrientation = 1;
  t->ucLocalOrientation = 1;
  return record;
}

// FN comes from the variable passed in, so the address is cast to the type that variable was
// declared with.
template <class FN>
bool Bind(HMODULE h, FN& fn, const char* name) {
  fn = reinterpret_cast<FN>(reinterpret_cast<void*>(GetProcAddress(h, name)));
  if (fn == nullptr) fprintf(stderr, "print_session: Brenlow.dll has no %s\n", name);
  return fn != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::string partner, out, system = "S1", device = "PRT01";
  int nJobs = 1, nSeconds = 60;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option given last without its value matches no branch below and is reported as unknown.
    bool more = i + 1 < argc;
    if (a == "--partner" && more) partner = argv[++i];
    else if (a == "--out" && more) out = argv[++i];
    else if (a == "--system" && more) system = argv[++i];
    else if (a == "--device" && more) device = argv[++i];
    else if (a == "--jobs" && more) nJobs = atoi(argv[++i]);
    else if (a == "--seconds" && more) nSeconds = atoi(argv[++i]);
    else return Usage(("unknown option " + a).c_str());
  }
  if (partner.empty()) return Usage("no --partner path");
  if (out.empty()) return Usage("no --out file");
  if (system.empty() || system.size() > 8 || system.find(' ') != std::string::npos)
    return Usage("--system takes 1 to 8 characters without blanks");
  if (device.empty() || device.size() > 10) return Usage("--device takes 1 to 10 characters");
  // atoi gives 0 for text that is not a number, so such values are refused here too.
  if (nJobs < 1 || nSeconds < 1) return Usage("--jobs and --seconds take a positive number");

  if (!SetUpRoute(partner, system)) return 1;
  g.pOut = fopen(out.c_str(), "wb");
  if (g.pOut == nullptr) {
    perror(out.c_str());
    return 1;
  }
  HMODULE h = LoadLibraryA("Brenlow.dll");
  if (h == nullptr) {
    fprintf(stderr, "print_session: Brenlow.dll cannot be loaded\n");
    return 1;
  }
  PFN_INITIALIZE initialize;
  PFN_SETCONFIG setConfig;
  PFN_OPENSESSION openSession;
  PFN_CLOSESESSION closeSession;
  PFN_TERMINATE terminate;
  if (!Bind(h, initialize, "Initialize") || !Bind(h, setConfig, "SetConfig") ||
      !Bind(h, openSession, "OpenSession") || !Bind(h, closeSession, "CloseSession") ||
      !Bind(h, terminate, "Terminate"))
    return 1;
  char release[32] = {};
  // Each later step runs only while r is 0, so the code reported below is that of the first step
  // that failed.
  int r = initialize(kFrontEndVersion, release, kRegistryRoot);
  std::vector<BYTE> config = PrinterConfig(system, device);
  if (r == 0) r = setConfig(config.data());
  static FE_VIEW view = {};
  if (r == 0) r = openSession(&FrontEnd, &view);
  if (r != 0) {
    fprintf(stderr, "print_session: the engine could not open the printer session (%d)\n", r);
    terminate();
    return 1;
  }
  printf("print_session: printer session open to %s, pages go to %s\n", system.c_str(), out.c_str());
  fflush(stdout);

  const DWORD start = GetTickCount();
  // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // it gives 0x200, or 512 ms.
  while (g.nJobsDone.load() < nJobs && !g.bEnded.load() && GetTickCount() - start < DWORD(nSeconds) * 1000)
    Sleep(20);
  // Settled before the session closes, so a job that ends during CloseSession appears in the final
  // count but does not change the exit code.
  bool allPrinted = g.nJobsDone.load() >= nJobs;
  if (!allPrinted) fprintf(stderr, "print_session: %d of %d jobs printed\n", g.nJobsDone.load(), nJobs);
  int closed = closeSession();
  // A failed close is reported but leaves the exit code alone.
  if (closed != 0) fprintf(stderr, "print_session: CloseSession answered %d\n", closed);
  terminate();
  FreeLibrary(h);
  {
    // Closing and clearing pOut under the lock keeps a page from being written to a closed file.
    // fclose can still fail on buffered data, which counts as a failure.
    std::lock_guard<std::mutex> hold(g.lock);
    if (fclose(g.pOut) != 0) g.bFailed = true;
    g.pOut = nullptr;
  }
  printf("print_session: %d job%s\n", g.nJobsDone.load(), g.nJobsDone.load() == 1 ? "" : "s");
  return allPrinted && !g.bFailed.load() ? 0 : 1;
}

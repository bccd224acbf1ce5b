// print_server: a console front end of the print server's SNA engine. It makes an LU a
// printer through config.dll, points the link driver at the SNA host, loads VORIN.dll, opens
// the LU and writes each print job the host sends to a text file of its own.
//
//   print_server --host ADDRESS --out FOLDER [--lu N] [--jobs N] [--seconds N]
//                [--end-at-unbind] [--timeout SECONDS]
//
// ADDRESS is where the SNA host listens (unix:PATH or tcp:127.0.0.1:PORT). Jobs go to
// FOLDER/job001.txt, job002.txt, ... as the engine hands them over (CR LF line ends, form
// feeds). It stops after N jobs (--jobs), after N seconds (--seconds, default 60), or when the
// host deactivates the LU. Exit codes: 0 done, 1 the engine or the link failed, 2 bad usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat/win32.h"

namespace {

typedef LRESULT(WINAPI* FRONT_END_CALLBACK)(DWORD, DWORD, DWORD, DWORD);

// The engine's exports this front end calls.
struct ENGINE {
  DWORD(WINAPI* Initialize)(LPCSTR, LPSTR, FRONT_END_CALLBACK);
  DWORD(WINAPI* SetConfig)(DWORD, LPCSTR);
  DWORD(WINAPI* SetParameters)(DWORD);
  DWORD(WINAPI* OpenSession)(DWORD, DWORD, DWORD);
  void(WINAPI* IdleProcess)();
  DWORD(WINAPI* PrintDone)(DWORD, DWORD);
  DWORD(WINAPI* CloseSession)(DWORD);
  DWORD(WINAPI* Terminate)();
};

// Front-end messages.
enum : DWORD {
  kShowText = 0x505,
  kStartJob = 0x507,
  kPrintBuffer = 0x508,
  kEndJob = 0x509,
  kRawBuffer = 0x50F,
};
constexpr const char* kFrontEndVersion = "PrintSrv 1.0 07";  // characters 13 and 14: the interface level
constexpr DWORD kHandle = 1;

struct STATE {
  std::string strFolder;
  FILE* pJob = nullptr;
  std::string strJobPath;
  int nJobs = 0;
  long lJobBytes = 0;
  bool bDoneOwed = false;
  bool bDeactivated = false;
  bool bFailed = false;
};
STATE gState;

void StartJob() {
  char name[32];
  snprintf(name, sizeof name, "/job%03d.txt", gState.nJobs + 1);
  gState.strJobPath = gState.strFolder + name;
  gState.pJob = fopen(gState.strJobPath.c_str(), "wb");
  gState.lJobBytes = 0;
  if (gState.pJob == nullptr) perror(gState.strJobPath.c_str());
}

void EndJob(DWORD dwHow) {
  if (gState.pJob == nullptr) return;
  bool ok = fclose(gState.pJob) == 0;
  gState.pJob = nullptr;
  ++gState.nJobs;
  const char* how = dwHow == 0 ? "printed" : dwHow == 1 ? "nothing printed" : "ended by the time-out";
  printf("job %d: %s, %ld bytes (%s)\n", gState.nJobs, gState.strJobPath.c_str(), gState.lJobBytes, how);
  fflush(stdout);
  if (!ok) gState.bFailed = true;
}

LRESULT WINAPI FrontEnd(DWORD, DWORD msg, DWORD w, DWORD l) {
  switch (msg) {
    case kShowText:
      if (l) printf("engine: %s\n", reinterpret_cast<const char*>(l));
      return 0;
    case kStartJob:
      EndJob(2);  // a job the time-out ended is followed at once by the next
      StartJob();
      return gState.pJob ? 0 : 1;  // no file: the job is refused
    case kPrintBuffer:
    case kRawBuffer: {
      const BYTE* p = reinterpret_cast<const BYTE*>(l);
      if (p && gState.pJob) {
        size_t n = static_cast<size_t>(p[0] | (p[1] << 8));
        if (fwrite(p + 2, 1, n, gState.pJob) != n) gState.bFailed = true;
        gState.lJobBytes += static_cast<long>(n);
      }
      gState.bDoneOwed = true;
      return 0;
    }
    case kEndJob:
      if (w == 2) return 0;  // the next start ends it
      // With no job open this is the host deactivating the LU.
      if (gState.pJob == nullptr) gState.bDeactivated = true;
      EndJob(w);
      return 0;
    default:
      return 0;
  }
}

int Usage(const char* why) {
  fprintf(stderr,
          "print_server: %s\nusage: print_server --host ADDRESS --out FOLDER [--lu N] [--jobs N] [--seconds N] "
          "[--end-at-unbind] [--timeout SECONDS]\n",
          why);
  return 2;
}

bool SetHostAddress(const std::string& address) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\SnaLink", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  LONG r = RegSetValueExA(key, "HostAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                          static_cast<DWORD>(address.size() + 1));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

// Makes the LU a printer with the settings given, through config.dll's editing functions.
bool ConfigureLu(int nLu, bool bEndAtUnbind, int nTimeout) {
  HMODULE h = LoadLibraryA("config.dll");
  if (h == nullptr) {
    fprintf(stderr, "print_server: config.dll cannot be loaded\n");
    return false;
  }
  auto getOrg = reinterpret_cast<UINT(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR, LPBYTE, DWORD*, DWORD*)>(
      reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCE(6))));
  auto write = reinterpret_cast<UINT(WINAPI*)(LPCSTR, LPCSTR, const BYTE*, DWORD, DWORD)>(
      reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCE(11))));
  auto load = reinterpret_cast<UINT(WINAPI*)(const BYTE*)>(reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCE(8))));
  auto save = reinterpret_cast<UINT(WINAPI*)(void*)>(reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCE(10))));
  bool ok = getOrg && write && load && save;
  if (ok) {
    char own[64], data[16];
    DWORD ownLen = sizeof own, len = sizeof data, type = 0;
    GetComputerNameA(own, &ownLen);
    getOrg(own, "CurrentVersion", "Startup", "Manual", reinterpret_cast<LPBYTE>(data), &len, &type);
    char key[16], timeout[16];
    snprintf(key, sizeof key, "LU%d", nLu);
    snprintf(timeout, sizeof timeout, "%d", nTimeout);
    auto put = [&](const char* name, const char* text) {
      ok = ok && write(key, name, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text)), REG_SZ) == 0;
    };
    put("LUType", "Printer");
    put("LUEndPrint", bEndAtUnbind ? "Unbind" : "End bracket");
    put("LUEndPrintTimeout", timeout);
    BYTE flags[254] = {};
    flags[nLu] = 1;
    ok = ok && load(flags) == 0 && save(nullptr) == 0;
  }
  FreeLibrary(h);
  if (!ok) fprintf(stderr, "print_server: config.dll did not take the settings\n");
  return ok;
}

template <class FN>
bool Bind(HMODULE h, FN& fn, const char* name) {
  fn = reinterpret_cast<FN>(reinterpret_cast<void*>(GetProcAddress(h, name)));
  if (fn == nullptr) fprintf(stderr, "print_server: VORIN.dll has no %s\n", name);
  return fn != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host;
  int nLu = 1, nJobs = 0, nSeconds = 60, nTimeout = 0;
  bool bEndAtUnbind = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--host" && more) {
      host = argv[++i];
    } else if (a == "--out" && more) {
      gState.strFolder = argv[++i];
    } else if (a == "--lu" && more) {
      nLu = atoi(argv[++i]);
    } else if (a == "--jobs" && more) {
      nJobs = atoi(argv[++i]);
    } else if (a == "--seconds" && more) {
      nSeconds = atoi(argv[++i]);
    } else if (a == "--timeout" && more) {
      nTimeout = atoi(argv[++i]);
    } else if (a == "--end-at-unbind") {
      bEndAtUnbind = true;
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }
  if (host.empty()) return Usage("no --host address");
  if (gState.strFolder.empty()) return Usage("no --out folder");
  if (nLu < 0 || nLu > 253) return Usage("--lu takes 0 to 253");
  if (nTimeout < 0 || nTimeout > 255) return Usage("--timeout takes 0 to 255");

  if (!SetHostAddress(host) || !ConfigureLu(nLu, bEndAtUnbind, nTimeout)) return 1;
  HMODULE h = LoadLibraryA("VORIN.dll");
  if (h == nullptr) {
    fprintf(stderr, "print_server: VORIN.dll cannot be loaded\n");
    return 1;
  }
  ENGINE e{};
  if (!Bind(h, e.Initialize, "Initialize") || !Bind(h, e.SetConfig, "SetConfig") ||
      !Bind(h, e.SetParameters, "SetParameters") || !Bind(h, e.OpenSession, "OpenSession") ||
      !Bind(h, e.IdleProcess, "IdleProcess") || !Bind(h, e.PrintDone, "PrintDone") ||
      !Bind(h, e.CloseSession, "CloseSession") || !Bind(h, e.Terminate, "Terminate"))
    return 1;
  char release[32] = {};
  DWORD r = e.Initialize(kFrontEndVersion, release, &FrontEnd);
  if (r == 0) r = e.SetConfig(0, "xPRINTSRV");
  if (r == 0) r = e.SetParameters(1);
  if (r == 0) r = e.OpenSession(static_cast<DWORD>(nLu), kHandle, 0);
  if (r != 0) {
    fprintf(stderr, "print_server: the engine could not open LU %d (%lu)\n", nLu, static_cast<unsigned long>(r));
    e.Terminate();
    return 1;
  }
  printf("print_server: LU %d open, jobs go to %s\n", nLu, gState.strFolder.c_str());
  fflush(stdout);

  const DWORD start = GetTickCount();
  while ((nJobs == 0 || gState.nJobs < nJobs) && !gState.bDeactivated &&
         GetTickCount() - start < static_cast<DWORD>(nSeconds) * 1000) {
    e.IdleProcess();
    if (gState.bDoneOwed) {
      gState.bDoneOwed = false;
      e.PrintDone(static_cast<DWORD>(nLu), 0);
    }
    Sleep(1);
  }
  EndJob(2);
  e.CloseSession(static_cast<DWORD>(nLu));
  e.Terminate();
  FreeLibrary(h);
  printf("print_server: %d job%s\n", gState.nJobs, gState.nJobs == 1 ? "" : "s");
  return gState.bFailed ? 1 : 0;
}

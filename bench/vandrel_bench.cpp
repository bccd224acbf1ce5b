// A knowledge package of many files (one large file and many small ones, MSZIP), installed
// by the built installer beside cabextract unpacking the same cabinet. Counters: the
// installer's time over cabextract's in the same run.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "plat/win32.h"
#include "child.h"
#include "plat/testing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// 64 << 20 is 67,108,864 bytes; TimeInstaller compares the installed file with this exact size.
constexpr size_t kLargeSize = 64u << 20;
constexpr size_t kSmallSize = 4096;

// Runs a program to its end in cwd, with this process's environment or the whole one given;
// its exit code, or -1.
int Run(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env = {}) {
  // An empty env means the child inherits this process's environment; a list that is not empty
  // replaces it completely.
  plat::testing::Child child(args, plat::testing::ChildSetup{env, !env.empty(), true, cwd});
  if (child.Pid() <= 0) return -1;
  // With its input closed, a program that reads from it sees end of file instead of waiting.
  child.CloseInput();
  constexpr int kNoLimitMs = 3600 * 1000;
  // The output is drained before the wait, since a child that fills its pipe would block and not
  // exit. The limit is an hour, in practice none.
  child.ReadAll(kNoLimitMs);
  return child.Wait(kNoLimitMs);
}

// A file that cannot be opened gives an empty string, which MakeFixture takes as failure.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream closes at the end of the statement, so the data is written out before
  // another program opens the file.
  std::ofstream(path, std::ios::binary) << data;
}

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  // Lowest byte first: 0x1234 becomes 34 12 00 00.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Text that compresses about as well as a knowledge base's documents.
std::string Contents(size_t size, unsigned seed) {
  std::string s;
  s.reserve(size + 64);
  // The text depends only on the seed, so every run packs the same data. Unsigned arithmetic
  // wraps, which the generator relies on.
  unsigned x = seed * 2654435761u + 1;
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    s += "record " + std::to_string(x % 1000003) + " of topic " + std::to_string((x >> 8) % 977) + "\r\n";
  }
  // The loop stops after the line that reaches size, so the text can overshoot by part of a line
  // and is cut here. A line is at most 28 characters, within the 64 reserved on top.
  s.resize(size);
  return s;
}

struct Fixture {
  std::string dir;      // scratch folder of the run
  std::string cabinet;  // the package's one cabinet
  std::string program;  // the installer with the package appended
  size_t files = 0;
  bool ok = false;
  ~Fixture() {
    // The error_code overload keeps a failed removal from throwing out of a destructor. The
    // fixtures sit in a static map, so this runs at program exit.
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// The package of `small` files of 4 KB and one of 64 MB, made once per size.
const Fixture& MakeFixture(size_t small) {
  static std::map<size_t, Fixture> made;
  auto it = made.find(small);
  if (it != made.end()) return it->second;
  // Entered in the map before it is built: a failed attempt is remembered with ok false and not
  // tried again. References to map elements stay valid when other sizes are added.
  Fixture& f = made[small];
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char tmpl[] = "/tmp/vandrel-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return f;
  f.dir = tmpl;
  f.files = small + 1;
  std::string src = f.dir + "/src";
  // Run starts gcab inside src, so the files go into the cabinet under their bare names, the same
  // ones the ini entries list.
  std::vector<std::string> args = {"/usr/bin/gcab", "-c", "-z", f.dir + "/kbpack1.cab", "QRNLARGE.DAT"};
  WriteAll(src + "/QRNLARGE.DAT", Contents(kLargeSize, 0));
  std::string ini = "[Package1]\r\nName=QRN Bench\r\nVendor=Quorran\r\nVendorID=QRN\r\nProductString=Caldrix KB\r\n"
                    "Count=" + std::to_string(f.files) + "\r\n";
  auto entry = [&](size_t n, const std::string& name, size_t size) {
    ini += "[1:File" + std::to_string(n) + "]\r\nFileSetName=QRN-KB1\r\nName=" + name + "\r\nVersion=1,0,0," +
           std::to_string(n) + "\r\nSize=" + std::to_string(size) + "\r\nInstallPath=%Knowledge%\\QRN-KB1\r\n";
  };
  // The large file is entry 1, so small file i becomes entry i + 1: with 250 small files the
  // entries run from 1 to 251, matching Count.
  entry(1, "QRNLARGE.DAT", kLargeSize);
  for (size_t i = 1; i <= small; ++i) {
    char name[32];
    snprintf(name, sizeof name, "QRN%05zu.TXT", i);
    WriteAll(src + "/" + name, Contents(kSmallSize, static_cast<unsigned>(i)));
    args.push_back(name);
    entry(i + 1, name, kSmallSize);
  }
  if (Run(args, src) != 0) return f;
  f.cabinet = f.dir + "/kbpack1.cab";
  std::string cab = ReadAll(f.cabinet);
  std::string image = ReadAll(BenchFolder() + "/Vandrel");
  if (cab.empty() || image.empty()) return f;
  f.program = f.dir + "/kbpack.exe";
  // The package follows the program image: 48 filler bytes, the ini's length and text, then the
  // cabinet's length and data. Both lengths are 32-bit, low byte first.
  WriteAll(f.program, image + std::string(48, '\xFD') + Le32(static_cast<uint32_t>(ini.size())) + ini +
                          Le32(static_cast<uint32_t>(cab.size())) + cab);
  // A file written through a stream is not executable, and Run has to start this one.
  fs::permissions(f.program, fs::perms::owner_all, fs::perm_options::add);
  fs::remove_all(src);
  f.ok = true;
  return f;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double TimeInstaller(const Fixture& f, bool* ok) {
  // A fresh machine whose knowledge base is C:\CALDRIX\KB.
  BenchMachine machine;
  const std::string& root = machine.root;
  fs::create_directories(root + "/cwd");
  plat::ImportRegText("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Quorran\\Caldrix\\OMU\\Databases]\r\n"
                      "\"BasePath\"=\"C:\\\\CALDRIX\\\\KB\"\r\n");
  WriteAll(root + "/script", "");
  // A map, so setting a variable below replaces the inherited value and does not leave two entries
  // of one name.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    // Split at the first '=', as a value may contain more of them: A=b=c gives A and b=c.
    size_t eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  vars["PLATFORM_ROOT"] = root;
  vars["PLATFORM_UI"] = "scripted";
  vars["PLATFORM_UI_SCRIPT"] = root + "/script";
  vars["PLATFORM_UI_EVENTS"] = root + "/events";
  vars["LD_LIBRARY_PATH"] = BenchFolder();
  // A value set in the caller's shell must not reach the installer.
  vars.erase("PLATFORM_WINVER");
  std::vector<std::string> env;
  for (const auto& [k, v] : vars) env.push_back(k + "=" + v);
  // The clock starts only after the machine, registry and environment are ready, so it covers the
  // installer's process alone.
  auto start = std::chrono::steady_clock::now();
  int rc = Run({f.program}, root + "/cwd", env);
  double s = Seconds(start);
  // With an error code, file_size returns its largest value for a missing file instead of
  // throwing, so the comparison below simply fails.
  std::error_code ec;
  *ok = rc == 0 && fs::file_size(root + "/drive_c/CALDRIX/KB/QRN-KB1/QRNLARGE.DAT", ec) == kLargeSize;
  return s;
}

double TimeCabextract(const Fixture& f, bool* ok) {
  std::string out = f.dir + "/cabextract-out";
  // Leftovers are cleared before the clock starts and the output removed after it is read, so
  // neither counts.
  fs::remove_all(out);
  fs::create_directories(out);
  auto start = std::chrono::steady_clock::now();
  *ok = Run({"/usr/bin/cabextract", "-q", "-d", out, f.cabinet}, f.dir) == 0;
  double s = Seconds(start);
  fs::remove_all(out);
  return s;
}

// Argument: the number of small files.
void BM_InstallPackage(benchmark::State& state) {
  // The first call for a size builds the package, outside the timed loop; later calls get the
  // stored one.
  const Fixture& f = MakeFixture(static_cast<size_t>(state.range(0)));
  if (!f.ok) {
    state.SkipWithError("the package could not be made (gcab, the built installer)");
    return;
  }
  double installer = 0, cabextract = 0;
  for (auto _ : state) {
    bool ok = false;
    double c = TimeCabextract(f, &ok);
    if (!ok) {
      state.SkipWithError("cabextract failed");
      return;
    }
    double v = TimeInstaller(f, &ok);
    if (!ok) {
      state.SkipWithError("the installer failed");
      return;
    }
    // Only the installer's time is reported as the benchmark's own; cabextract's shows up in the
    // counters.
    state.SetIterationTime(v);
    installer += v;
    cabextract += c;
  }
  state.counters["files"] = static_cast<double>(f.files);
  state.counters["cabextract_s"] = cabextract / static_cast<double>(state.iterations());
  state.counters["installer_s"] = installer / static_cast<double>(state.iterations());
  // 6 s for the installer against 4 s for cabextract gives 1.5; the check avoids a division by
  // zero.
  state.counters["ratio"] = cabextract > 0 ? installer / cabextract : 0;
}
// One install per package size, timed by the value given to SetIterationTime.
BENCHMARK(BM_InstallPackage)->Arg(250)->Arg(500)->Arg(2000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

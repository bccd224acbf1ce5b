// The cabinet decompression interface: notifications, callbacks and failures, over cabinets
// made by gcab, the spanning sets of the installer's fixtures and the malformed cabinets of
// libgcab's tests.
#include "fdi.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fresh_machine.h"

// Handed to posix_spawnp so the child gets this process's environment; POSIX leaves declaring it
// to the program.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Host file callbacks that count what is open and can be told to fail writes.
struct Host {
  // Descriptors handed out by Open and not yet closed. FDI's file callbacks take no context
  // pointer, so this state has to be static; tests expect the set to be empty after a copy, which
  // exposes a leaked handle.
  static inline std::set<int> open;
  static inline bool failWrites = false;
  static inline bool exactReads = false;  // a short read answers -1
  static inline long allocated = 0;

  static void* DIAMONDAPI Alloc(ULONG cb) {
    // Each call counts, including one for zero bytes, which gets a one-byte block: calloc may
    // answer a zero size with null, and that would look like lack of memory.
    ++allocated;
    return std::calloc(1, cb ? cb : 1);
  }
  static void DIAMONDAPI Free(void* pv) {
    // Freeing null gives nothing back, so it must not lower the count, or the balance checked in
    // TearDown would be off.
    if (pv) --allocated;
    std::free(pv);
  }
  // Translates the C runtime's open flags to the host's. Read-only is what remains when neither
  // write bit is set; _O_BINARY has no counterpart and is dropped. The mode argument is ignored
  // and new files get 0644. Failure gives -1, which FDI takes as a failed open.
  static INT_PTR DIAMONDAPI Open(char* name, int oflag, int) {
    int flags = (oflag & _O_RDWR) ? O_RDWR : (oflag & _O_WRONLY) ? O_WRONLY : O_RDONLY;
    if (oflag & _O_CREAT) flags |= O_CREAT;
    if (oflag & _O_TRUNC) flags |= O_TRUNC;
    int fd = ::open(name, flags, 0644);
    if (fd >= 0) open.insert(fd);
    return fd;
  }
  static UINT DIAMONDAPI Read(INT_PTR hf, void* pv, UINT cb) {
    ssize_t n = ::read(static_cast<int>(hf), pv, cb);
    // With exactReads set, a request for 100 bytes with 36 left answers -1 instead of 36, so the
    // copy only succeeds if FDI never asks for more than the cabinet holds.
    if (n < 0 || (exactReads && static_cast<UINT>(n) != cb)) return static_cast<UINT>(-1);
    return static_cast<UINT>(n);
  }
  static UINT DIAMONDAPI Write(INT_PTR hf, void* pv, UINT cb) {
    if (failWrites) return static_cast<UINT>(-1);
    ssize_t n = ::write(static_cast<int>(hf), pv, cb);
    return n < 0 ? static_cast<UINT>(-1) : static_cast<UINT>(n);
  }
  static int DIAMONDAPI Close(INT_PTR hf) {
    open.erase(static_cast<int>(hf));
    return ::close(static_cast<int>(hf));
  }
  static LONG DIAMONDAPI Seek(INT_PTR hf, LONG dist, int type) {
    off_t r = ::lseek(static_cast<int>(hf), dist, type == 0 ? SEEK_SET : type == 1 ? SEEK_CUR : SEEK_END);
    return r < 0 ? -1 : static_cast<LONG>(r);
  }
};

// What the notification callback saw, and how it answers.
struct CopyRun {
  // Assigning a fresh CopyRun clears this as well, so tests that reset the run must set the folder
  // again before copying.
  std::string outDir;
  std::vector<std::string> events;
  std::map<std::string, std::string> written;  // name -> host path
  int skipAll = 0;
  int abortAt = -1;  // abort at the n-th COPY_FILE
  int nextAnswers = 1;  // NEXT_CABINET calls answered with "go on"
  int copies = 0;
  // The fdie value of each NEXT_CABINET call, in order: why FDI is asking.
  std::vector<int> nextErrors;
};

// Records each notification as one line of text, then answers from the settings in the CopyRun
// that FDICopy passes through as pv. The meaning of the answer depends on the type: for COPY_FILE
// it is an output handle, 0 to skip or -1 to abort.
INT_PTR DIAMONDAPI Notify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION n) {
  CopyRun* run = static_cast<CopyRun*>(n->pv);
  switch (type) {
    case fdintCABINET_INFO:
      run->events.push_back("info " + std::string(n->psz1) + " " + std::to_string(n->iCabinet));
      return 0;
    case fdintNEXT_CABINET:
      run->events.push_back("next " + std::string(n->psz1));
      run->nextErrors.push_back(n->fdie);
      // The count is tested before it drops: with nextAnswers at 1 the first call sees 1 and goes
      // on, the second sees 0 and aborts.
      if (run->nextAnswers-- <= 0) return -1;
      return 1;
    case fdintCOPY_FILE: {
      run->events.push_back("copy " + std::string(n->psz1) + " " + std::to_string(n->cb));
      // copies is the zero-based index of this call, so abortAt = 1 lets the first file through
      // and aborts at the second. The default of -1 matches no call.
      if (run->abortAt == run->copies++) return -1;
      if (run->skipAll) return 0;
      std::string name = n->psz1;
      std::string flat = name;
      // Separators become underscores, so "dir\a.txt" is written as "dir_a.txt" and no subfolder
      // has to exist.
      for (char& c : flat) {
        if (c == '\\' || c == '/') c = '_';
      }
      std::string path = run->outDir + "/" + flat;
      run->written[name] = path;
      // Open takes a non-const char*, so the path goes in as a writable copy.
      char buf[512];
      std::snprintf(buf, sizeof buf, "%s", path.c_str());
      return Host::Open(buf, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0);
    }
    case fdintCLOSE_FILE_INFO:
      run->events.push_back("close " + std::string(n->psz1));
      // FDI leaves closing a finished file to this notification, so the handle given out at
      // COPY_FILE has to be closed here.
      Host::Close(n->hf);
      return 1;
    default:
      return 0;
  }
}

// The texts of the spanning fixtures (see fixtures/make_sets.py): numbered lines.
std::string Lines(int count, const char* format, int step, int modulus) {
  std::string s;
  char line[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, format, i * step % modulus);
    s += line;
  }
  return s;
}
// The modulus 1 << 30 is never reached, so the lines simply count up. 900 lines of 18 bytes make
// the 16200 the spanning test expects; Bravo has 1500 of 37 and Charlie 300 of 14.
std::string Alpha() { return Lines(900, "alpha line %05d\r\n", 1, 1 << 30); }
std::string Bravo() { return Lines(1500, "bravo %07d spanning the cabinets\r\n", 7919, 1000003); }
std::string Charlie() { return Lines(300, "charlie %04d\r\n", 1, 1 << 30); }

// Runs a program found through PATH, waits for it and returns its exit code, or -1 when it cannot
// be started or is ended by a signal. The argv pointers borrow from args, which outlives the call.
int RunProgram(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The folder changes in the child only, so the test process keeps its own and the arguments can
  // be bare file names.
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test its own folder, an FDI context over the Host callbacks and a CopyRun. The
// context must be destroyed before the allocation count is checked.
class FdiTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    // Host's members are static and outlast a test, so they are reset before FDICreate can call
    // the allocator.
    Host::open.clear();
    Host::failWrites = false;
    Host::exactReads = false;
    Host::allocated = 0;
    dir_ = Root() + "/fdi";
    fs::create_directories(dir_ + "/out");
    run_.outDir = dir_ + "/out";
    // FDI keeps the address of erf_ and reports later copy failures there, so it is a member that
    // lives as long as the context.
    hfdi_ = FDICreate(Host::Alloc, Host::Free, Host::Open, Host::Read, Host::Write, Host::Close, Host::Seek,
                      cpu80386, &erf_);
    ASSERT_NE(hfdi_, nullptr);
  }
  void TearDown() override {
    if (hfdi_) {
      EXPECT_TRUE(FDIDestroy(hfdi_));
    }
    EXPECT_EQ(Host::allocated, 0) << "blocks from the allocation callback not freed";
    FreshMachine::TearDown();
  }

  // FDICopy takes non-const strings, hence the local copies. It joins path and name as they are,
  // so path must end with a separator.
  BOOL Copy(const std::string& name, const std::string& path) {
    std::string n = name, p = path;
    return FDICopy(hfdi_, n.data(), p.data(), 0, Notify, nullptr, &run_);
  }

  // A cabinet made by gcab from the given files; MSZIP when compress is set.
  std::string Gcab(const std::string& cab, const std::map<std::string, std::string>& files, bool compress) {
    std::string src = dir_ + "/src";
    fs::create_directories(src);
    std::vector<std::string> args = {"gcab", "-c"};
    if (compress) args.push_back("-z");
    args.push_back(dir_ + "/" + cab);
    // The map iterates in name order, which fixes the order of files in the cabinet; the expected
    // event lists rely on "one" coming before "two".
    for (const auto& [name, data] : files) {
      plat::testing::WriteHostFile(src + "/" + name, data);
      args.push_back(name);
    }
    EXPECT_EQ(RunProgram(args, src), 0) << "gcab failed";
    return dir_ + "/" + cab;
  }

  std::string dir_;
  CopyRun run_;
  ERF erf_{};
  HFDI hfdi_ = nullptr;
};

TEST_F(FdiTest, GcabCabinetsExtractStoredAndMszip) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += static_cast<char>((i * 131) ^ (i >> 7));
  std::map<std::string, std::string> files = {{"a.txt", "hello cabinet\r\n"}, {"b.bin", big}, {"empty", ""}};
  // Bit 0 selects compression and bit 1 exact reads, so variant 2 is stored with exact reads and
  // variant 3 is MSZIP with them.
  for (int variant = 0; variant < 4; ++variant) {
    bool compress = variant & 1;
    Host::exactReads = variant & 2;
    SCOPED_TRACE(std::string(compress ? "mszip" : "stored") + (Host::exactReads ? ", exact reads" : ""));
    run_ = CopyRun{};
    run_.outDir = dir_ + "/out";
    std::string cab = compress ? "z.cab" : "s.cab";
    Gcab(cab, files, compress);
    ASSERT_TRUE(Copy(cab, dir_ + "/"));
    EXPECT_FALSE(erf_.fError);
    ASSERT_EQ(run_.written.size(), files.size());
    for (const auto& [name, data] : files) EXPECT_EQ(plat::testing::ReadHostFile(run_.written[name]), data) << name;
    ASSERT_FALSE(run_.events.empty());
    // Two spaces, because the name of the next cabinet is empty for a cabinet that stands alone.
    EXPECT_EQ(run_.events.front(), "info  0");
    EXPECT_TRUE(Host::open.empty());
  }
}

TEST_F(FdiTest, SpanningSetsFollowTheSuccessor) {
  Host::exactReads = true;
  for (const char* kind : {"stored", "mszip"}) {
    SCOPED_TRACE(kind);
    run_ = CopyRun{};
    run_.outDir = dir_ + "/out";
    ASSERT_TRUE(Copy("kbpack1.cab", std::string(FDI_FIXTURES) + "/" + kind + "/"));
    // The successor is requested and opened before the first file is offered, so both info events
    // precede all copies.
    std::vector<std::string> expected = {"info kbpack2.cab 0",    "next kbpack2.cab",      "info  1",
                                         "copy alpha.txt 16200",  "close alpha.txt",       "copy bravo.dat 55500",
                                         "close bravo.dat", "copy charlie.txt 4200", "close charlie.txt"};
    EXPECT_EQ(run_.events, expected);
    EXPECT_EQ(plat::testing::ReadHostFile(run_.written["alpha.txt"]), Alpha());
    EXPECT_EQ(plat::testing::ReadHostFile(run_.written["bravo.dat"]), Bravo());
    EXPECT_EQ(plat::testing::ReadHostFile(run_.written["charlie.txt"]), Charlie());
    EXPECT_TRUE(Host::open.empty());
  }
}

TEST_F(FdiTest, MissingSuccessorIsAskedForAgainThenAborts) {
  fs::copy_file(std::string(FDI_FIXTURES) + "/mszip/kbpack1.cab", dir_ + "/kbpack1.cab");
  run_.nextAnswers = 1;  // go on once, abort when asked again
  EXPECT_FALSE(Copy("kbpack1.cab", dir_ + "/"));
  std::vector<std::string> expected = {"info kbpack2.cab 0", "next kbpack2.cab", "next kbpack2.cab"};
  EXPECT_EQ(run_.events, expected);
  // The first request follows no failure; the repeated one carries the reason the successor could
  // not be used.
  EXPECT_EQ(run_.nextErrors, (std::vector<int>{FDIERROR_NONE, FDIERROR_CABINET_NOT_FOUND}));
  EXPECT_TRUE(erf_.fError);
  EXPECT_EQ(erf_.erfOper, FDIERROR_USER_ABORT);
  EXPECT_TRUE(Host::open.empty());
}

TEST_F(FdiTest, ACallerThatAlwaysGoesOnStillEndsOnAMissingSuccessor) {
  fs::copy_file(std::string(FDI_FIXTURES) + "/stored/kbpack1.cab", dir_ + "/kbpack1.cab");
  // Far more answers than should be needed: FDI has to give up by itself. If it used them all, the
  // callback would abort and the error would be FDIERROR_USER_ABORT instead.
  run_.nextAnswers = 1000;
  EXPECT_FALSE(Copy("kbpack1.cab", dir_ + "/"));
  EXPECT_EQ(erf_.erfOper, FDIERROR_CABINET_NOT_FOUND);
  EXPECT_TRUE(run_.written.empty());
}

TEST_F(FdiTest, SuccessorOfAnotherSetIsTheWrongCabinet) {
  // The second cabinet of the stored set does not continue the MSZIP set's first.
  fs::copy_file(std::string(FDI_FIXTURES) + "/mszip/kbpack1.cab", dir_ + "/kbpack1.cab");
  // An unrelated cabinet takes the successor's name, so it opens as a cabinet but belongs to
  // another set.
  Gcab("kbpack2.cab", {{"x.txt", "other set"}}, true);
  run_.nextAnswers = 1;
  EXPECT_FALSE(Copy("kbpack1.cab", dir_ + "/"));
  ASSERT_EQ(run_.nextErrors.size(), 2u);
  EXPECT_EQ(run_.nextErrors[1], FDIERROR_WRONG_CABINET);
  EXPECT_TRUE(Host::open.empty());
}

TEST_F(FdiTest, OpenFailuresOfTheFirstCabinet) {
  plat::testing::WriteHostFile(dir_ + "/text.cab", "this is not a cabinet at all, just text\n");
  struct Case {
    const char* name;
    FDIERROR error;
  } cases[] = {{"absent.cab", FDIERROR_CABINET_NOT_FOUND}, {"text.cab", FDIERROR_NOT_A_CABINET}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Copy(c.name, dir_ + "/"));
    EXPECT_TRUE(erf_.fError);
    EXPECT_EQ(erf_.erfOper, c.error);
  }
  // The run is not reset between the cases, so this covers both: neither failure gets as far as a
  // notification.
  EXPECT_TRUE(run_.events.empty());
  EXPECT_TRUE(Host::open.empty());
}

TEST_F(FdiTest, TruncatedCabinetFailsAndClosesTheOutput) {
  std::string big;
  unsigned x = 12345;
  // The top byte of a wrapping generator with a fixed seed: repeatable, yet hardly compressible,
  // so half of the cabinet is still far short of the data under MSZIP too.
  for (int i = 0; i < 60000; ++i) big += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "mszip" : "stored");
    run_ = CopyRun{};
    run_.outDir = dir_ + "/out";
    std::string cab = Gcab("t.cab", {{"big.bin", big}}, compress);
    fs::resize_file(cab, fs::file_size(cab) / 2);
    EXPECT_FALSE(Copy("t.cab", dir_ + "/"));
    EXPECT_TRUE(erf_.fError);
    EXPECT_EQ(erf_.erfOper, FDIERROR_CORRUPT_CABINET);
    // No close event follows the copy. FDI closes the unfinished output through the Close callback
    // instead, which the next check confirms.
    EXPECT_EQ(run_.events, (std::vector<std::string>{"info  0", "copy big.bin 60000"}));
    EXPECT_TRUE(Host::open.empty()) << "the output handle stays open";
  }
}

TEST_F(FdiTest, MalformedCabinetsOfLibgcabFail) {
  const char* names[] = {"CVE-2014-9556.cab", "CVE-2014-9732.cab", "CVE-2015-4470.cab", "CVE-2015-4471.cab",
                         "test-ncbytes-overflow.cab"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::string src = std::string(GCAB_TESTS) + "/" + name;
    // A missing file would make the copy fail as well, and the test would pass without having read
    // anything.
    ASSERT_TRUE(fs::exists(src)) << "libgcab-tests is not installed";
    run_ = CopyRun{};
    run_.outDir = dir_ + "/out";
    EXPECT_FALSE(Copy(name, std::string(GCAB_TESTS) + "/"));
    EXPECT_TRUE(erf_.fError);
    // The failure must come from FDI's own checks and not from the callback's answer; the exact
    // code is left open.
    EXPECT_NE(erf_.erfOper, FDIERROR_USER_ABORT);
    EXPECT_TRUE(Host::open.empty());
  }
}

TEST_F(FdiTest, SkipAbortAndWriteFailure) {
  Gcab("k.cab", {{"one", "1111"}, {"two", "2222"}}, true);
  run_.skipAll = 1;
  EXPECT_TRUE(Copy("k.cab", dir_ + "/"));
  // Skipped files are offered but get no close event, and the copy still counts as a success.
  EXPECT_EQ(run_.events, (std::vector<std::string>{"info  0", "copy one 4", "copy two 4"}));

  run_ = CopyRun{};
  run_.outDir = dir_ + "/out";
  run_.abortAt = 1;
  EXPECT_FALSE(Copy("k.cab", dir_ + "/"));
  EXPECT_EQ(erf_.erfOper, FDIERROR_USER_ABORT);
  // The first file was finished and closed before the abort, so only the second lacks its close
  // event.
  EXPECT_EQ(run_.events, (std::vector<std::string>{"info  0", "copy one 4", "close one", "copy two 4"}));

  run_ = CopyRun{};
  run_.outDir = dir_ + "/out";
  Host::failWrites = true;
  EXPECT_FALSE(Copy("k.cab", dir_ + "/"));
  EXPECT_EQ(erf_.erfOper, FDIERROR_TARGET_FILE);
  EXPECT_TRUE(Host::open.empty());
}

TEST_F(FdiTest, CreateRefusesMissingCallbacks) {
  // A separate ERF keeps this failure apart from the working context made in SetUp.
  ERF erf{};
  EXPECT_EQ(FDICreate(Host::Alloc, Host::Free, nullptr, Host::Read, Host::Write, Host::Close, Host::Seek,
                      cpu80386, &erf),
            nullptr);
  EXPECT_TRUE(erf.fError);
}

}  // namespace

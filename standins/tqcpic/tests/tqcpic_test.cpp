// The CPI-C library as the engine uses it: loaded by name, its entry points found by name and
// called stdcall, against the scripted partner program running in another process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "appc/wire.h"
#include "child.h"
#include "fresh_machine.h"
#include "plat/win32.h"

namespace {

namespace fs = std::filesystem;
using plat::testing::ReadHostFile;
using plat::testing::WriteHostFile;

// Signatures by argument shape. Numbers go by pointer even when they are input, and the last LONG*
// of each takes the return code. WINAPI has to match the library's calling convention, or a 32-bit
// call would leave the stack wrong.
typedef void(WINAPI* FN_RC)(LONG*);
typedef void(WINAPI* FN_BUF)(BYTE*, LONG*);
typedef void(WINAPI* FN_LISTEX)(BYTE*, LONG*, LONG*);
typedef void(WINAPI* FN_NAME)(const char*, LONG*);
typedef void(WINAPI* FN_NAME2)(const char*, const char*, LONG*);
typedef void(WINAPI* FN_INIT)(BYTE*, const char*, LONG*);
typedef void(WINAPI* FN_ID)(const BYTE*, LONG*);
typedef void(WINAPI* FN_ID_INT)(const BYTE*, const LONG*, LONG*);
typedef void(WINAPI* FN_ID_TEXT)(const BYTE*, const char*, const LONG*, LONG*);
typedef void(WINAPI* FN_ID_EVENT)(const BYTE*, const char*, LONG*);
typedef void(WINAPI* FN_PIP)(const BYTE*, const BYTE*, const LONG*, LONG*);
typedef void(WINAPI* FN_RTN)(const BYTE*, const LONG*, const LONG*, LONG*);
typedef void(WINAPI* FN_SEND)(const BYTE*, const BYTE*, const LONG*, LONG*, LONG*);
// After the conversation and buffer come the requested length, then five results: data received,
// received length, status, request-to-send received and return code. Receive() below passes them
// in this order.
typedef void(WINAPI* FN_RCV)(const BYTE*, BYTE*, const LONG*, LONG*, LONG*, LONG*, LONG*, LONG*);

// The test compares with its own copy of the numbers and does not include the library's headers,
// so a value changed in the library shows up as a failure.
constexpr LONG CM_OK = 0, CM_ALLOCATE_FAILURE_NO_RETRY = 1, CM_ALLOCATE_FAILURE_RETRY = 2, CM_TPN_NOT_RECOGNIZED = 9, CM_DEALLOCATED_ABEND = 17,
               CM_DEALLOCATED_NORMAL = 18, CM_PARAMETER_ERROR = 19, CM_PRODUCT_SPECIFIC_ERROR = 20,
               CM_PROGRAM_PARAMETER_CHECK = 24, CM_PROGRAM_STATE_CHECK = 25, CM_RESOURCE_FAILURE_NO_RETRY = 26,
               CM_RESOURCE_FAILURE_RETRY = 27, CM_UNSUCCESSFUL = 28;
// Values of the data-received result. Besides these the tests meet 0, no data, and 1, data whose
// record boundaries are not kept.
constexpr LONG kComplete = 2, kIncomplete = 3;
// Values of the status result. 0 means no status came with the call.
constexpr LONG kSendReceived = 1, kConfirmReceived = 2, kConfirmSendReceived = 3, kConfirmDeallocReceived = 4;

// The table of entry points. Load fills it by name from the DLL, so the test program needs no
// import library.
struct CPIC {
  HMODULE module = nullptr;
  FN_RC tq_startup, tq_cleanup;
  FN_BUF tq_getsystemlist;
  FN_NAME tq_getdefaultsystemex_, tq_startsystem;
  FN_LISTEX tq_getsystemlistex;
  FN_NAME2 tq_startsystemviainstance;
  FN_INIT cminit;
  FN_ID_INT cmssl, cmsct, cmsrt, cmsf, cmsptr, cmspm, cmsrc, cmsst, cmscst, cmsdt;
  FN_ID_TEXT cmstpn, cmsmn, cmspln, cmscsu, cmscsp;
  FN_PIP tq_setpip;
  FN_RTN tq_setrtnstatus;
  FN_ID cmallc, cmptr, cmcfmd, cmrts, cmdeal, tq_setlocluname, tq_setlink, tq_setaddr, tq_setengine;
  FN_SEND cmsend;
  FN_RCV cmrcv;
  FN_ID_EVENT tq_postrcv, tq_postrtsrcv, tq_cancelpost;

  template <class F>
  void Bind(F& f, const char* name) {
    // The cast goes through void* because GetProcAddress returns a generic function pointer of
    // another type. A failed ASSERT leaves just Bind, so Load goes on and reports each missing
    // name.
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    ASSERT_NE(f, nullptr) << name;
  }

  void Load() {
    module = LoadLibraryA("tqcpic.dll");
    ASSERT_NE(module, nullptr);
// The member's name doubles as the export's name, so a pointer cannot be bound to the wrong export
// by a slip in a string.
#define BIND(name) Bind(name, #name)
    BIND(tq_startup); BIND(tq_cleanup); BIND(tq_getsystemlist); BIND(tq_startsystem); BIND(tq_getsystemlistex);
    BIND(tq_startsystemviainstance); BIND(cminit); BIND(cmssl); BIND(cmsct); BIND(cmsrt); BIND(cmsf);
    BIND(cmsptr); BIND(cmspm); BIND(cmsrc); BIND(cmsst); BIND(cmscst); BIND(cmsdt); BIND(cmstpn); BIND(cmsmn);
    BIND(cmspln); BIND(cmscsu); BIND(cmscsp); BIND(tq_setpip); BIND(tq_setrtnstatus); BIND(cmallc); BIND(cmptr);
    BIND(cmcfmd); BIND(cmrts); BIND(cmdeal); BIND(cmsend); BIND(cmrcv); BIND(tq_postrcv); BIND(tq_postrtsrcv);
    BIND(tq_cancelpost); BIND(tq_setlocluname); BIND(tq_setlink); BIND(tq_setaddr); BIND(tq_setengine);
#undef BIND
    // Bound apart from the rest because the member's name ends in an underscore that the export
    // lacks.
    Bind(tq_getdefaultsystemex_, "tq_getdefaultsystemex");
  }
};

// The outcome of one receive.
struct RECEIVED {
  // The values start at -1, which is none of the expected codes, so a result the library leaves
  // unset is noticed.
  LONG rc = -1, data = -1, length = -1, status = -1, rts = -1;
  std::string bytes;
};

// Builds a logical record as a basic conversation carries it: a two-byte big-endian length that
// counts itself, then the data. "HELLO" becomes 00 07 and five bytes.
std::string Record(const std::string& data) {
  size_t ll = data.size() + 2;
  return std::string{char(ll >> 8), char(ll & 0xFF)} + data;
}

class Tqcpic : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    // The base goes first, so the library is loaded with the fresh machine already in place.
    FreshMachine::SetUp();
    cpic.Load();
  }

  void TearDown() override {
    // The order matters: tq_cleanup runs before the wait for the partner, and the DLL is unloaded
    // after that, since tq_cleanup is code inside it. A test may therefore return with a
    // conversation still open.
    if (cpic.tq_cleanup) {
      LONG rc = -1;
      cpic.tq_cleanup(&rc);
    }
    PartnerExit();
    m_partner.reset();
    if (cpic.module) FreeLibrary(cpic.module);
    FreshMachine::TearDown();
  }

  // The host's view of C:\APPC\S1.SCK. It has to name the same place as the default partner path
  // in WriteStandardSideInfo, or the library and the partner would use different sockets.
  std::string SocketPath() const { return HostPathOnC("APPC/S1.SCK"); }

  void WriteSideInfo(const std::string& text) { WriteHostFile(HostPathOnC("WINDOWS/TQCPIC.INI"), text); }

  // A side-information file with S1 served by the partner and a given time limit.
  void WriteStandardSideInfo(int timeoutMs = 5000, const std::string& partner = "C:\\APPC\\S1.SCK") {
    // S1 has an LU name that differs from its name, for the test that selects it by that name. S2
    // points to a socket on which no partner is started, for the case where nobody listens.
    WriteSideInfo("[TQCPIC]\nDefaultSystem=S1\nTimeout=" + std::to_string(timeoutMs) +
                  "\n[Systems]\nS1=" + partner + "\nS2=C:\\APPC\\NOBODY.SCK\n"
                  "[System S1]\nLUName=S1LU\nUserID=QUSER\nPassword=SECRET\n");
  }

  // Starts the partner program on a socket (host path) with a script; returns when it listens.
  void StartPartner(const std::string& script, const std::string& socket = "") {
    std::string path = socket.empty() ? SocketPath() : socket;
    // The partner's folder does not exist on a fresh machine and has to be there before the socket
    // is created.
    fs::create_directories(fs::path(path).parent_path());
    WriteHostFile(Root() + "/partner.scr", script);
    m_partner = std::make_unique<plat::testing::Child>(
        std::vector<std::string>{"appc_host", "--listen", path, "--script", Root() + "/partner.scr", "--log",
                                 Root() + "/partner.log", "--idle-ms", "15000", "--timeout-ms", "5000",
                                 "--linger-ms", "3000", "--stall-ms", "8000"},
        std::vector<std::string>{}, false);
    ASSERT_GT(m_partner->Pid(), 0);
    // The socket's path appearing is the sign that the partner is up. The loop gives it 500 rounds
    // of 10 ms, about 5 s.
    for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(path)) << "the partner did not start";
  }

  // The partner's exit code once it has ended (-1 when none ran or it did not end in time).
  int PartnerExit() { return m_partner ? m_partner->Wait(15000) : -1; }

  std::vector<std::string> PartnerLog() {
    // Waiting for the exit first makes the log complete. A test therefore calls this after ending
    // the conversation; while the partner is still running it can block for up to 15 s.
    PartnerExit();
    std::vector<std::string> lines;
    std::istringstream in(ReadHostFile(Root() + "/partner.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Waits (at most 5 s) until the running partner has logged the line, then a little longer
  // for what it sent to reach the library's queue.
  void AwaitPartnerLine(const std::string& line) {
    // Reads the log anew in each round while the partner is still writing it, and compares whole
    // lines. Use this rather than PartnerLog while the conversation is open.
    for (int i = 0; i < 500; ++i) {
      std::istringstream in(ReadHostFile(Root() + "/partner.log"));
      for (std::string l; std::getline(in, l);)
        if (l == line) {
          // The log line shows that the partner sent its data, not that the library's reader
          // thread has queued it, hence the extra 100 ms.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          return;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the partner never logged " << line;
  }

  bool PartnerLogHas(const std::string& line) {
    // Goes through PartnerLog, so it too waits for the partner to end.
    for (const std::string& l : PartnerLog())
      if (l == line) return true;
    return false;
  }

  // Initialises a conversation to S1 with the engine's characteristics and allocates it.
  LONG Allocate(BYTE* id, LONG receiveType = 1, LONG rtnStatus = 0, LONG prepareToReceiveType = 1) {
    LONG rc = -1;
    // Eight blanks mean no symbolic destination, so the TP name and partner must be set below.
    // ChecksBeforeAllocation shows that another name is refused.
    cpic.cminit(id, "        ", &rc);
    if (rc != CM_OK) return rc;
    // Sync level 1 permits confirmations, and conversation type 0 is basic, which is why the tests
    // wrap their data with Record(). The 4 is the size of the return-status value that
    // tq_setrtnstatus is given.
    LONG one = 1, zero = 0, four = 4, tpLength = 4, luLength = 2;
    cpic.cmssl(id, &one, &rc);
    cpic.cmsct(id, &zero, &rc);
    cpic.cmstpn(id, "0005", &tpLength, &rc);
    cpic.cmspln(id, "S1", &luLength, &rc);
    cpic.tq_setrtnstatus(id, &rtnStatus, &four, &rc);
    // Type 1 receives immediately and returns CM_UNSUCCESSFUL when nothing is there; type 0 waits.
    cpic.cmsrt(id, &receiveType, &rc);
    // Type 1 hands over the turn without waiting, while type 2 makes cmptr wait for the partner's
    // confirmation.
    cpic.cmsptr(id, &prepareToReceiveType, &rc);
    // Type 3 ends abnormally. Unlike type 1 it is accepted while this side is receiving, so a test
    // can call cmdeal from either direction.
    LONG abend = 3;
    cpic.cmsdt(id, &abend, &rc);
    EXPECT_EQ(rc, CM_OK);
    cpic.cmallc(id, &rc);
    return rc;
  }

  // The standard side information, the partner with a script, an allocated conversation that
  // has handed the turn to the partner.
  void OpenReceiving(BYTE* id, const char* script) {
    // A failed ASSERT in here returns from this helper alone. Callers therefore test
    // HasFatalFailure() before they use the conversation.
    WriteStandardSideInfo();
    StartPartner(script);
    ASSERT_EQ(Allocate(id), CM_OK);
    ASSERT_EQ(Call(cpic.cmptr, id), CM_OK);
  }

  LONG Send(const BYTE* id, const std::string& bytes, LONG* rts = nullptr) {
    // The length comes from the string, so data with zero bytes, such as the high byte of a record
    // length, goes out whole.
    LONG rc = -1, length = LONG(bytes.size()), ignored = 0;
    cpic.cmsend(id, reinterpret_cast<const BYTE*>(bytes.data()), &length, rts ? rts : &ignored, &rc);
    return rc;
  }

  LONG Call(FN_ID f, const BYTE* id) {
    LONG rc = -1;
    f(id, &rc);
    return rc;
  }

  LONG SetInt(FN_ID_INT f, const BYTE* id, LONG value) {
    LONG rc = -1;
    f(id, &value, &rc);
    return rc;
  }

  RECEIVED Receive(const BYTE* id, LONG requested = 14336) {
    RECEIVED r;
    // Sixteen extra bytes of 0xEE follow the part offered to the library. The loop below checks
    // that they are unchanged, so a write past the requested length is caught in any test that
    // receives.
    std::vector<BYTE> buffer(size_t(requested) + 16, 0xEE);
    cpic.cmrcv(id, buffer.data(), &requested, &r.data, &r.length, &r.status, &r.rts, &r.rc);
    for (size_t i = size_t(requested); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << "overrun at " << i;
    // The bytes are taken on success alone. A test that expects a failure looks at the code and
    // the counts.
    if (r.rc == CM_OK && r.length > 0) r.bytes.assign(reinterpret_cast<char*>(buffer.data()), size_t(r.length));
    return r;
  }

  // Receives immediately until something other than "nothing to receive" comes (at most 5 s).
  RECEIVED ReceiveNext(const BYTE* id, LONG requested = 14336) {
    // Meant for conversations of receive type 1, where an empty queue returns at once. After 500
    // rounds it gives a default RECEIVED, whose rc of -1 fails the caller's check.
    for (int i = 0; i < 500; ++i) {
      RECEIVED r = Receive(id, requested);
      if (r.rc != CM_UNSUCCESSFUL) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return RECEIVED();
  }

  CPIC cpic;
  // Null until StartPartner has run. PartnerExit and TearDown allow for that, since some tests
  // need no partner.
  std::unique_ptr<plat::testing::Child> m_partner;
};

// ---- set-up and allocation ---------------------------------------------------------------

TEST_F(Tqcpic, PartnerRecordsTheSetUpCallsAndValuesInOrder) {
  WriteStandardSideInfo();
  // The partner cannot see the set-up calls as they happen, because there is no connection before
  // cmallc. The library journals them and passes the journal on with the allocation, and the
  // partner's log is where the test reads it back.
  StartPartner("expect deallocate abend\n");
  LONG rc = -1;
  cpic.tq_startup(&rc);
  ASSERT_EQ(rc, CM_OK);
  cpic.tq_startsystem("S1      ", &rc);
  ASSERT_EQ(rc, CM_OK);
  BYTE id[8];
  cpic.cminit(id, "        ", &rc);
  ASSERT_EQ(rc, CM_OK);
  LONG one = 1, zero = 0, two = 2, three = 3, four = 4;
  LONG tpLength = 4, userLength = 5, passwordLength = 6, modeLength = 7, luLength = 2;
  // The data begins with a zero byte, so it cannot be handled as text. The library has to go by
  // the length, and the log shows the bytes in hex.
  const BYTE pip[] = {0x00, 0x05, 0x12, 0xF5, 0x40};
  LONG pipLength = 5;
  // Room for the largest list: 32 systems of 44 bytes each.
  BYTE list[32 * 44];
  // Each row pairs a call with the line it must leave in the partner's log. Keeping the two
  // together lets the loop below check results and build the expected log in one pass.
  struct STEP {
    std::function<void()> call;
    const char* line;
  } steps[] = {
      {[&] { cpic.cmssl(id, &one, &rc); }, "cmssl 1"},
      {[&] { cpic.cmsct(id, &zero, &rc); }, "cmsct 0"},
      {[&] { cpic.cmstpn(id, "0005", &tpLength, &rc); }, "cmstpn \"0005\" 4"},
      {[&] { cpic.tq_getsystemlist(list, &rc); }, "tq_getsystemlist"},
      {[&] { cpic.cmscst(id, &two, &rc); }, "cmscst 2"},
      {[&] { cpic.cmscsu(id, "QUSER", &userLength, &rc); }, "cmscsu \"QUSER\" 5"},
      {[&] { cpic.cmscsp(id, "SECRET", &passwordLength, &rc); }, "cmscsp (password) 6"},
      {[&] { cpic.cmsmn(id, "QPCSUPP", &modeLength, &rc); }, "cmsmn \"QPCSUPP\" 7"},
      {[&] { cpic.tq_setpip(id, pip, &pipLength, &rc); }, "tq_setpip X'000512F540' 5"},
      {[&] { cpic.tq_setrtnstatus(id, &one, &four, &rc); }, "tq_setrtnstatus 1 4"},
      {[&] { cpic.cmspln(id, "S1", &luLength, &rc); }, "cmspln \"S1\" 2"},
      {[&] { cpic.cmsrt(id, &one, &rc); }, "cmsrt 1"},
      {[&] { cpic.cmsf(id, &zero, &rc); }, "cmsf 0"},
      {[&] { cpic.cmsptr(id, &one, &rc); }, "cmsptr 1"},
      {[&] { cpic.cmspm(id, &zero, &rc); }, "cmspm 0"},
      {[&] { cpic.cmsrc(id, &zero, &rc); }, "cmsrc 0"},
      {[&] { cpic.cmsst(id, &zero, &rc); }, "cmsst 0"},
      {[&] { cpic.cmsdt(id, &three, &rc); }, "cmsdt 3"},
      {[&] { cpic.cmallc(id, &rc); }, "cmallc"},
  };
  // The two calls made before the table. tq_startup is not among them, so the comparison at the
  // end also shows that it leaves no line.
  std::vector<std::string> expected = {"tq_startsystem \"S1      \"", "cminit \"        \""};
  for (const STEP& s : steps) {
    // Reset so that a call which never writes its return code is not passed on the previous call's
    // CM_OK.
    rc = -1;
    s.call();
    ASSERT_EQ(rc, CM_OK) << s.line;
    expected.push_back(s.line);
  }
  EXPECT_EQ(Call(cpic.cmdeal, id), CM_OK);
  // In the log "> " marks what the partner sent and "< " what it received.
  expected.push_back("> accept");
  expected.push_back("< deallocate abend");
  std::vector<std::string> log = PartnerLog();
  // The password is set through cmscsp and also stands in the side information, yet it must appear
  // in no line. The journal shows "(password)" and the length in its place.
  for (const std::string& line : log) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
  // The partner may log more after these lines, so just the beginning is compared. Without this
  // check, resize would pad a shorter log with empty strings.
  ASSERT_GE(log.size(), expected.size());
  log.resize(expected.size());
  EXPECT_EQ(log, expected);
  EXPECT_EQ(PartnerExit(), 0);
}

TEST_F(Tqcpic, SetUpThatFailedLeavesTheNextJournalAlone) {
  WriteStandardSideInfo();
  StartPartner("expect deallocate abend\n");
  LONG rc = -1, two = 2;
  // The orphan is initialised and then abandoned after a refused call. It is never allocated, so
  // its journal has no partner to go to.
  BYTE orphan[8], id[8];
  BYTE list[32 * 44];
  cpic.tq_getsystemlist(list, &rc);
  cpic.cminit(orphan, "        ", &rc);
  // Sync level 2 is refused, which is the failure that ends this set-up.
  cpic.cmssl(orphan, &two, &rc);
  ASSERT_EQ(rc, CM_PROGRAM_PARAMETER_CHECK);
  cpic.tq_getsystemlist(list, &rc);
  cpic.tq_startsystem("S1", &rc);
  ASSERT_EQ(Allocate(id), CM_OK);
  EXPECT_EQ(Call(cpic.cmdeal, id), CM_OK);
  std::vector<std::string> log = PartnerLog();
  ASSERT_GE(log.size(), 2u);
  // The first line is tq_startsystem, so neither the orphan's calls nor the list calls made before
  // it got into the journal of the next allocation.
  EXPECT_EQ(log[0], "tq_startsystem \"S1\"");
  EXPECT_EQ(log[1], "cminit \"        \"");
}

TEST_F(Tqcpic, PartnerOnALongSocketPathIsReached) {
  // The two folder names come to 120 characters, more than the 108 bytes a Unix socket address has
  // for its path. Both sides must therefore reach the socket in some other way than by putting the
  // full path in the address.
  std::string deep = "APPC/" + std::string(60, 'd') + "/" + std::string(60, 'e');
  std::string win = "C:\\APPC\\" + std::string(60, 'd') + "\\" + std::string(60, 'e') + "\\S1.SCK";
  WriteStandardSideInfo(5000, win);
  StartPartner("expect deallocate abend\n", HostPathOnC(deep + "/S1.SCK"));
  BYTE id[8];
  ASSERT_EQ(Allocate(id), CM_OK);
  EXPECT_EQ(Call(cpic.cmdeal, id), CM_OK);
  EXPECT_EQ(PartnerExit(), 0);
}

// One way for cmallc to fail: the partner's script, the LU name asked for, the code expected and a
// part of the text written to the debugger output.
struct ALLOCATION_CASE {
  const char* name;
  const char* script;  // null: no partner runs
  const char* partnerLu;
  LONG rc;
  const char* debugText;
};

class AllocationFailure : public Tqcpic, public ::testing::WithParamInterface<ALLOCATION_CASE> {};

TEST_P(AllocationFailure, EndsTheConversationWithItsCode) {
  const ALLOCATION_CASE& c = GetParam();
  // The short limit keeps the stalled case quick, and its value reappears in that case's expected
  // message.
  WriteStandardSideInfo(400);
  if (c.script) StartPartner(c.script);
  plat::DebugCapture debug;
  BYTE id[8];
  LONG rc = -1, one = 1, tpLength = 4, luLength = LONG(strlen(c.partnerLu));
  cpic.cminit(id, "        ", &rc);
  cpic.cmstpn(id, "0009", &tpLength, &rc);
  cpic.cmspln(id, c.partnerLu, &luLength, &rc);
  cpic.cmssl(id, &one, &rc);
  auto start = std::chrono::steady_clock::now();
  cpic.cmallc(id, &rc);
  EXPECT_EQ(rc, c.rc);
  // Well under the default limit of 30 s, so this fails if the library does not apply the
  // configured one.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(debug.Text().find(c.debugText), std::string::npos) << debug.Text();
  // A failed allocation ends the conversation, so its identifier is unknown afterwards and cmdeal
  // answers with a parameter check, not a state check.
  EXPECT_EQ(Call(cpic.cmdeal, id), CM_PROGRAM_PARAMETER_CHECK) << "the conversation is gone";
}

// The codes tell the failures apart. The partner's own refusal code comes through as the result, 9
// here. Silence, a hang-up and an absent listener may pass, so they give the retry code. An
// unknown system is found in the side information without any connection and is a parameter error.
INSTANTIATE_TEST_SUITE_P(
    Cases, AllocationFailure,
    ::testing::Values(
        ALLOCATION_CASE{"Refused", "refuse 9\n", "S1", CM_TPN_NOT_RECOGNIZED, "refused the allocation (9)"},
        ALLOCATION_CASE{"Stalled", "stall\n", "S1", CM_ALLOCATE_FAILURE_RETRY, "did not answer within 400 ms"},
        ALLOCATION_CASE{"DiesFirst", "die\n", "S1", CM_ALLOCATE_FAILURE_RETRY, "hung up before answering"},
        ALLOCATION_CASE{"NobodyListens", nullptr, "S2", CM_ALLOCATE_FAILURE_RETRY, "no partner answers"},
        ALLOCATION_CASE{"UnknownSystem", nullptr, "S9", CM_PARAMETER_ERROR, "no system \"S9\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tqcpic, PartnerLuNameSelectsTheSystemToo) {
  WriteStandardSideInfo();
  StartPartner("expect deallocate normal\n");
  BYTE id[8];
  // No sync level or deallocate type is set here, so the defaults apply: no sync level, and a
  // deallocation that follows it. That is why cmdeal ends normally and asks for no confirmation.
  LONG rc = -1, tpLength = 4, luLength = 4;
  cpic.cminit(id, "        ", &rc);
  cpic.cmstpn(id, "0005", &tpLength, &rc);
  cpic.cmspln(id, "S1LU", &luLength, &rc);
  cpic.cmallc(id, &rc);
  EXPECT_EQ(rc, CM_OK);
  EXPECT_EQ(Call(cpic.cmdeal, id), CM_OK);
  EXPECT_TRUE(PartnerLogHas("< deallocate normal")) << "no confirmation without a sync level";
}

// ---- records and the turn ----------------------------------------------------------------

struct EXCHANGE_CASE {
  // Passed to tq_setrtnstatus. With 1 a status that follows a record is returned together with it;
  // with 0 it needs a receive of its own.
  LONG rtnStatus;
  LONG statusWithSecond;  // the status returned with the second record
  bool statusAlone;       // the turn comes in a receive of its own
};

class Exchange : public Tqcpic, public ::testing::WithParamInterface<EXCHANGE_CASE> {};

TEST_P(Exchange, RecordsBothWaysAndTheTurn) {
  WriteStandardSideInfo();
  StartPartner(
      "expect record \"HELLO\"\n"
      "expect turn\n"
      "send e\"I901\"\n"
      "send \"TWO\"\n"
      "turn\n"
      "expect record \"ok\"\n"
      "expect deallocate normal\n");
  BYTE id[8];
  ASSERT_EQ(Allocate(id, 1, GetParam().rtnStatus), CM_OK);
  // A record given in two pieces goes as one.
  std::string hello = Record("HELLO");
  // Cuts 00 07 "HELLO" after the "H". The library has to hold these three bytes back until the
  // rest arrives, because the partner's script expects one record.
  ASSERT_EQ(Send(id, hello.substr(0, 3)), CM_OK);
  EXPECT_EQ(Call(cpic.cmptr, id), CM_PROGRAM_STATE_CHECK) << "half a record cannot change the direction";
  ASSERT_EQ(Send(id, hello.substr(3)), CM_OK);
  ASSERT_EQ(Call(cpic.cmptr, id), CM_OK);

  RECEIVED first = ReceiveNext(id);
  EXPECT_EQ(first.rc, CM_OK);
  EXPECT_EQ(first.data, kComplete);
  // The e"..." form in the script sends EBCDIC, so "I901" arrives as C9 F9 F0 F1. The library
  // passes the bytes on without converting them.
  EXPECT_EQ(first.bytes, Record("\xC9\xF9\xF0\xF1"));
  EXPECT_EQ(first.status, 0);
  RECEIVED second = ReceiveNext(id);
  EXPECT_EQ(second.rc, CM_OK);
  EXPECT_EQ(second.data, kComplete);
  EXPECT_EQ(second.bytes, Record("TWO"));
  // With return status 1 the turn normally comes with the second record. If it was still on its
  // way, the next receive brings it alone, and that is accepted too.
  if (!GetParam().statusAlone) {
    // The turn may not have arrived yet when the record was taken.
    if (second.status == 0) second.status = ReceiveNext(id).status;
    EXPECT_EQ(second.status, GetParam().statusWithSecond);
  } else {
    EXPECT_EQ(second.status, 0);
    RECEIVED turn = ReceiveNext(id);
    EXPECT_EQ(turn.rc, CM_OK);
    EXPECT_EQ(turn.data, 0);
    EXPECT_EQ(turn.status, kSendReceived);
  }
  ASSERT_EQ(Send(id, Record("ok")), CM_OK);
  // Allocate set type 3. Type 1 ends normally instead, as the last line of the script expects.
  ASSERT_EQ(SetInt(cpic.cmsdt, id, 1), CM_OK);
  EXPECT_EQ(Call(cpic.cmdeal, id), CM_OK);
  EXPECT_EQ(PartnerExit(), 0);
  // The length 0007 and all five letters stand in one log line, which shows that the two pieces
  // left as a single record.
  EXPECT_TRUE(PartnerLogHas("< record X'000748454C4C4F'"));
}

INSTANTIATE_TEST_SUITE_P(ReturnStatus, Exchange,
                         ::testing::Values(EXCHANGE_CASE{0, 0, true}, EXCHANGE_CASE{1, kSendReceived, false}),
                         [](const auto& info) { return info.param.rtnStatus ? "WithTheData" : "Separately"; });

// The script's 19998 bytes and the 2-byte length make a record of 20000. With room for 6144 it
// takes three full pieces, 18432 bytes, and a last one of 1568. Each piece but the last must be
// marked incomplete, and the length prefix appears just once, at the start of the first.
TEST_F(Tqcpic, RecordLongerThanTheBufferComesInPieces) {
  BYTE id[8];
  OpenReceiving(id, "expect turn\nsend 5A*19998\nturn\nexpect deallocate abend\n");
  if (HasFatalFailure()) return;
  std::string whole;
  std::vector<std::pair<LONG, LONG>> pieces;
  for (int i = 0; i < 4; ++i) {
    RECEIVED r = ReceiveNext(id, 6144);
    ASSERT_EQ(r.rc, CM_OK);
    pieces.emplace_back(r.data, r.length);
    whole += r.bytes;
  }
  std::vector<std::pair<LONG, LONG>> expected = {
      {kIncomplete, 6144}, {kIncomplete, 6144}, {kIncomplete, 6144}, {kComplete, 20000 - 3 * 6144}};
  EXPECT_EQ(pieces, expected);
  EXPECT_EQ(whole, Record(std::string(19998, '\x5A')));
  // The turn comes after the whole record and in a receive of its own, because Allocate's default
  // return status is 0.
  EXPECT_EQ(ReceiveNext(id).status, kSendReceived);
}

TEST_F(Tqcpic, FillBufferTakesConsecutiveRecordsTogether) {
  BYTE id[8];
  OpenReceiving(id, "expect turn\nsend \"AB\"\nsend \"CD\"\nturn\nexpect deallocate abend\n");
  if (HasFatalFailure()) return;
  // Fill type 1 fills the buffer without regard to records; 0 stops at the end of each.
  ASSERT_EQ(SetInt(cpic.cmsf, id, 1), CM_OK);
  // Both records must be queued before the receive. Otherwise an immediate receive could return
  // with just the first one and the lengths below would not hold.
  AwaitPartnerLine("> turn");
  // Each record is 4 bytes long: 00 04 and two letters. Seven bytes take the first whole and 00 04
  // "C" of the second, leaving "D" for the next call. That call returns one byte although seven
  // were asked for, because the turn follows.
  RECEIVED r = ReceiveNext(id, 7);
  EXPECT_EQ(r.rc, CM_OK);
  EXPECT_EQ(r.data, 1) << "data received, record boundaries not kept";
  EXPECT_EQ(r.bytes, Record("AB") + Record("CD").substr(0, 3));
  RECEIVED rest = ReceiveNext(id, 7);
  EXPECT_EQ(rest.bytes, "D");
  EXPECT_EQ(ReceiveNext(id).status, kSendReceived);
}

TEST_F(Tqcpic, MappedConversationCarriesRecordsWithoutLengths) {
  WriteStandardSideInfo();
  StartPartner("expect record \"xyz\"\nexpect turn\nsend \"abc\"\nturn\nexpect deallocate abend\n");
  BYTE id[8];
  // The conversation type is not set, so it stays mapped. The data then goes in and comes out
  // without the length prefix that Record() adds elsewhere.
  LONG rc = -1, tpLength = 4, luLength = 2, immediate = 1, abend = 3;
  cpic.cminit(id, "        ", &rc);
  cpic.cmstpn(id, "0005", &tpLength, &rc);
  cpic.cmspln(id, "S1", &luLength, &rc);
  cpic.cmsrt(id, &immediate, &rc);
  cpic.cmsdt(id, &abend, &rc);
  cpic.cmallc(id, &rc);
  ASSERT_EQ(rc, CM_OK);
  ASSERT_EQ(Send(id, "xyz"), CM_OK);
  ASSERT_EQ(Call(cpic.cmptr, id), CM_OK);
  // Two bytes of room for "abc" give "ab" marked incomplete and then "c" marked complete, so a
  // long record is cut up here just as in a basic conversation.
  RECEIVED r = ReceiveNext(id, 2);
  EXPECT_EQ(r.data, kIncomplete);
  EXPECT_EQ(r.bytes, "ab");
  r = ReceiveNext(id, 2);
  EXPECT_EQ(r.data, kComplete);
  EXPECT_EQ(r.bytes, "c");
  EXPECT_EQ(ReceiveNext(id).status, kSendReceived);
  EXPECT_EQ(Call(cpic.cmdeal, id), CM_OK);
  EXPECT_EQ(PartnerExit(), 0);
}

TEST_F(Tqcpic, ReceiveImmediateWithNothingToReceive) {
  BYTE id[8];
  // The 300 ms pause leaves a time in which the turn has been given but nothing has been sent, so
  // the first receive finds the queue empty.
  OpenReceiving(id, "expect turn\nwait 300\nsend \"late\"\nturn\nexpect deallocate abend\n");
  if (HasFatalFailure()) return;
  RECEIVED nothing = Receive(id);
  EXPECT_EQ(nothing.rc, CM_UNSUCCESSFUL);
  // The results must be written even though there is nothing to return. RECEIVED starts them at
  // -1, so a value left alone would fail here.
  EXPECT_EQ(nothing.data, 0);
  EXPECT_EQ(nothing.length, 0);
  EXPECT_EQ(nothing.status, 0);
  RECEIVED late = ReceiveNext(id);
  EXPECT_EQ(late.rc, CM_OK);
  EXPECT_EQ(late.bytes, Record("late"));
}

TEST_F(Tqcpic, ReceiveAndWaitInSendStateGivesTheTurnFirst) {
  WriteStandardSideInfo();
  StartPartner("expect turn\nsend \"x\"\nturn\nexpect deallocate abend\n");
  BYTE id[8];
  // Receive type 0 waits. There is no cmptr in this test: the receive itself has to hand over the
  // turn, and the partner answers only after it got it.
  ASSERT_EQ(Allocate(id, 0), CM_OK);
  RECEIVED r = Receive(id);
  EXPECT_EQ(r.rc, CM_OK);
  EXPECT_EQ(r.bytes, Record("x"));
}

TEST_F(Tqcpic, RequestToSendBothWays) {
  WriteStandardSideInfo();
  // Created before it is posted, because the library looks the event up by name. It resets itself,
  // so one successful wait uses up the signal.
  HANDLE rtsEvent = CreateEventA(nullptr, FALSE, FALSE, "Rts5D1");
  ASSERT_NE(rtsEvent, nullptr);
  StartPartner("rts\nexpect record \"a\"\nexpect turn\nexpect rts\nturn\nexpect deallocate abend\n");
  BYTE id[8];
  ASSERT_EQ(Allocate(id), CM_OK);
  LONG rc = -1;
  cpic.tq_postrtsrcv(id, "Rts5D1", &rc);
  ASSERT_EQ(rc, CM_OK);
  EXPECT_EQ(WaitForSingleObject(rtsEvent, 5000), WAIT_OBJECT_0);
  LONG rts = -1;
  ASSERT_EQ(Send(id, Record("a"), &rts), CM_OK);
  // The event announced the request but did not use it up. The next call that can report it
  // returns 1, and the calls after that return 0.
  EXPECT_EQ(rts, 1);
  ASSERT_EQ(Call(cpic.cmptr, id), CM_OK);
  // The other direction: while receiving, this side asks for the turn, and the script waits for
  // that request before giving it.
  ASSERT_EQ(Call(cpic.cmrts, id), CM_OK);
  RECEIVED turn = ReceiveNext(id);
  EXPECT_EQ(turn.status, kSendReceived);
  EXPECT_EQ(turn.rts, 0) << "the partner's request was reported once";
  EXPECT_EQ(Send(id, Record("b"), &rts), CM_OK);
  EXPECT_EQ(rts, 0);
  CloseHandle(rtsEvent);
}

// ---- confirmation and the end ------------------------------------------------------------

TEST_F(Tqcpic, ConfirmationsBothWays) {
  WriteStandardSideInfo();
  StartPartner(
      "expect confirm-send\nconfirmed\n"
      "send \"c\"\nconfirm\nexpect confirmed\n"
      "confirm-send\nexpect confirmed\nexpect record \"s\"\nexpect turn\n"
      "confirm-deallocate\nexpect confirmed\n");
  BYTE id[8];
  // Prepare-to-receive type 2 makes cmptr ask for a confirmation along with the turn and return
  // once the partner has confirmed.
  ASSERT_EQ(Allocate(id, 1, 0, 2), CM_OK);
  ASSERT_EQ(Call(cpic.cmptr, id), CM_OK) << "prepare to receive with confirmation";
  RECEIVED record = ReceiveNext(id);
  EXPECT_EQ(record.bytes, Record("c"));
  RECEIVED confirm = ReceiveNext(id);
  EXPECT_EQ(confirm.status, kConfirmReceived);
  // A confirmation is owed at this point, so sending is refused until cmcfmd has been called.
  EXPECT_EQ(Send(id, Record("no")), CM_PROGRAM_STATE_CHECK);
  ASSERT_EQ(Call(cpic.cmcfmd, id), CM_OK);
  RECEIVED turn = ReceiveNext(id);
  EXPECT_EQ(turn.status, kConfirmSendReceived);
  ASSERT_EQ(Call(cpic.cmcfmd, id), CM_OK);
  ASSERT_EQ(Send(id, Record("s")), CM_OK) << "confirming gave this side the turn";
  // Back to type 1, because the script now expects a plain turn and would not confirm a second
  // time.
  ASSERT_EQ(SetInt(cpic.cmsptr, id, 1), CM_OK);
  ASSERT_EQ(Call(cpic.cmptr, id), CM_OK);
  RECEIVED last = ReceiveNext(id);
  EXPECT_EQ(last.status, kConfirmDeallocReceived);
  // Confirming the partner's deallocation also ends the conversation here, so no cmdeal follows
  // and the next cmcfmd finds the identifier unknown.
  ASSERT_EQ(Call(cpic.cmcfmd, id), CM_OK);
  EXPECT_EQ(Call(cpic.cmcfmd, id), CM_PROGRAM_PARAMETER_CHECK) << "the conversation has ended";
  EXPECT_EQ(PartnerExit(), 0);
}

// A partner that ends the conversation instead of confirming: the wait ends at once.
class EndsInsteadOfConfirming : public Tqcpic, public ::testing::WithParamInterface<const char*> {};

TEST_P(EndsInsteadOfConfirming, EndsTheWaitAtOnce) {
  WriteStandardSideInfo(5000);
  // The partner receives the confirmation request and answers it with the end of the conversation,
  // a frame the waiting call does not expect.
  StartPartner(std::string("expect confirm-send\n") + GetParam() + "\n");
  plat::DebugCapture debug;
  BYTE id[8];
  ASSERT_EQ(Allocate(id, 1, 0, 2), CM_OK);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Call(cpic.cmptr, id), CM_RESOURCE_FAILURE_NO_RETRY);
  // The limit set above is 5 s, so returning within 3 s shows that the frame woke the wait and not
  // the clock.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "waited for the time limit";
  EXPECT_NE(debug.Text().find("while a confirmation was awaited"), std::string::npos) << debug.Text();
  EXPECT_EQ(Call(cpic.cmdeal, id), CM_PROGRAM_PARAMETER_CHECK) << "the conversation has ended";
}

INSTANTIATE_TEST_SUITE_P(Frames, EndsInsteadOfConfirming, ::testing::Values("deallocate", "confirm-deallocate"));

struct END_CASE {
  const char* script;
  LONG rc;
};

class PartnerEnds : public Tqcpic, public ::testing::WithParamInterface<END_CASE> {};

// The partner ends while this side is receiving. The end is queued like data, so the next receive
// reports it as its return code, with no data, and the conversation is gone.
TEST_P(PartnerEnds, NextReceiveReportsHow) {
  BYTE id[8];
  OpenReceiving(id, GetParam().script);
  if (HasFatalFailure()) return;
  RECEIVED r = ReceiveNext(id);
  EXPECT_EQ(r.rc, GetParam().rc);
  EXPECT_EQ(r.data, 0);
  EXPECT_EQ(Call(cpic.cmdeal, id), CM_PROGRAM_PARAMETER_CHECK) << "the conversation has ended";
}

// The three ends give different codes: a normal end, an abnormal end, and a connection that closes
// with no deallocation at all.
INSTANTIATE_TEST_SUITE_P(Cases, PartnerEnds,
                         ::testing::Values(END_CASE{"expect turn\ndeallocate\n", CM_DEALLOCATED_NORMAL},
                                           END_CASE{"expect turn\ndeallocate abend\n", CM_DEALLOCATED_ABEND},
                                           END_CASE{"expect turn\ndie\n", CM_RESOURCE_FAILURE_NO_RETRY}));

TEST_F(Tqcpic, PartnerDyingWakesThePostedReceive) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "Session5D1");
  BYTE id[8];
  // The 200 ms pause leaves time to post the event while the partner is still alive.
  OpenReceiving(id, "expect turn\nwait 200\ndie\n");
  if (HasFatalFailure()) return;
  LONG rc = -1;
  cpic.tq_postrcv(id, "Session5D1", &rc);
  ASSERT_EQ(rc, CM_OK);
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  // A single receive is enough: the failure has to be in the queue by the time the event is
  // signalled.
  EXPECT_EQ(Receive(id).rc, CM_RESOURCE_FAILURE_NO_RETRY);
  EXPECT_EQ(PartnerExit(), 3);
  CloseHandle(event);
}

struct STALL_CASE {
  const char* name;
  // The values given to cmsrt and cmsptr. The waiting receive uses 0 and 1, the confirmed cmptr
  // uses 1 and 2.
  LONG receiveType, prepareToReceiveType;
  bool viaReceive;  // the stall is met by a receive (else by prepare to receive)
};

class PartnerStalls : public Tqcpic, public ::testing::WithParamInterface<STALL_CASE> {};

TEST_P(PartnerStalls, TimesOutAndEndsTheConversation) {
  WriteStandardSideInfo(300);
  StartPartner("accept\nstall\n");
  BYTE id[8];
  ASSERT_EQ(Allocate(id, GetParam().receiveType, 0, GetParam().prepareToReceiveType), CM_OK);
  auto start = std::chrono::steady_clock::now();
  // Both ways wait for an answer that never comes. The receive is made while still in send state,
  // so it gives the turn first and then waits for data; cmptr waits for its confirmation.
  LONG rc = GetParam().viaReceive ? Receive(id).rc : Call(cpic.cmptr, id);
  EXPECT_EQ(rc, CM_RESOURCE_FAILURE_RETRY);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Call(cpic.cmdeal, id), CM_PROGRAM_PARAMETER_CHECK);
  // The library tells the silent partner when it gives up, so the partner logs an abnormal end and
  // not just a closed connection.
  EXPECT_TRUE(PartnerLogHas("< deallocate abend"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PartnerStalls,
                         ::testing::Values(STALL_CASE{"ReceiveAndWait", 0, 1, true},
                                           STALL_CASE{"ConfirmedNeverComes", 1, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tqcpic, PartnerBreakingTheProtocolEndsTheConversation) {
  WriteStandardSideInfo();
  // The pause after the bad record keeps the connection open, so the failure comes from the broken
  // rule and not from a hang-up.
  StartPartner("send \"out of turn\"\nwait 2000\n");
  plat::DebugCapture debug;
  BYTE id[8];
  ASSERT_EQ(Allocate(id), CM_OK);
  LONG rc = CM_OK;
  // The reader thread notices the fault at some moment after the allocation, so sends may succeed
  // at first. The loop sends for about 2 s until one reports the failure.
  for (int i = 0; i < 200 && rc == CM_OK; ++i) {
    rc = Send(id, Record("x"));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(rc, CM_RESOURCE_FAILURE_NO_RETRY);
  EXPECT_NE(debug.Text().find("sent record without the turn"), std::string::npos) << debug.Text();
}

// A partner that speaks the framing itself and sends what the scripted one never would: it
// answers the allocation with reply, and when that accepted, waits for the turn and sends bad.
class RAW_PARTNER {
 public:
  RAW_PARTNER(const std::string& path, std::string reply, std::string bad) {
    fs::create_directories(fs::path(path).parent_path());
    sockaddr_un address;
    int dirFd = -1;
    EXPECT_TRUE(appcwire::UnixAddress(path, address, dirFd));
    // The socket is bound and listening before the constructor returns, so the library can connect
    // even if the thread has not yet run.
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(m_listener, 1), 0);
    // The strings are captured by value because the thread goes on after the constructor's
    // arguments are gone.
    m_thread = std::thread([this, reply, bad] {
      // The waits are limited, so the destructor's join returns even when the library never
      // connects.
      if (appcwire::WaitReady(m_listener, POLLIN, appcwire::DeadlineAfter(5000)) != appcwire::IO_OK) return;
      int fd = accept(m_listener, nullptr, nullptr);
      appcwire::FRAME_HEADER header;
      std::vector<uint8_t> body;
      // An acceptance is the 8-byte header of a reply followed by a code of four zero bytes, 12 in
      // all. After any other reply the library sends no turn, so the thread must not wait for one.
      bool accepted = reply.size() == 12 && reply[0] == appcwire::FRAME_ALLOC_REPLY && reply.substr(8) == std::string(4, '\0');
      if (appcwire::ReadFrame(fd, header, body, 5000) == appcwire::IO_OK &&
          appcwire::WriteAll(fd, reply.data(), reply.size(), appcwire::DeadlineAfter(5000)) == appcwire::IO_OK &&
          accepted && appcwire::ReadFrame(fd, header, body, 5000) == appcwire::IO_OK)
        appcwire::WriteAll(fd, bad.data(), bad.size(), appcwire::DeadlineAfter(5000));
      // Reads on after the bad bytes and closes when reading fails, so the library has the
      // connection open while it judges what it got.
      while (appcwire::ReadFrame(fd, header, body, 5000) == appcwire::IO_OK) {
      }
      close(fd);
    });
  }
  ~RAW_PARTNER() {
    // Joined before the listener is closed, because the thread still uses that socket.
    if (m_thread.joinable()) m_thread.join();
    close(m_listener);
  }

 private:
  int m_listener = -1;
  std::thread m_thread;
};

// A frame has an 8-byte header: the type first, then three zero bytes, then the body's length in
// big-endian from offset 4. The length is a separate argument so that a case can claim more than
// it sends.
std::string Frame(uint8_t type, const std::string& body, uint32_t length) {
  std::string f(8, '\0');
  f[0] = char(type);
  appcwire::PutBig32(reinterpret_cast<uint8_t*>(&f[4]), length);
  return f + body;
}
std::string Frame(uint8_t type, const std::string& body = "") { return Frame(type, body, uint32_t(body.size())); }
const std::string kAccept = Frame(appcwire::FRAME_ALLOC_REPLY, std::string(4, '\0'));

struct RAW_CASE {
  const char* name;
  // The reply answers the allocation. The bad bytes follow the turn, and are sent only if the
  // reply accepted.
  std::string reply, bad;
  // receiveRc counts only when the allocation succeeds, so the refused cases leave it 0.
  LONG allocateRc, receiveRc;
  const char* debugText;
};

class BadPartner : public Tqcpic, public ::testing::WithParamInterface<RAW_CASE> {};

TEST_P(BadPartner, EndsTheConversationWithoutHarm) {
  const RAW_CASE& c = GetParam();
  WriteStandardSideInfo(2000);
  plat::DebugCapture debug;
  {
    // The inner block ends the partner and joins its thread before the debugger output is checked,
    // while the capture, declared outside, still covers everything said until then.
    RAW_PARTNER partner(SocketPath(), c.reply, c.bad);
    BYTE id[8];
    ASSERT_EQ(Allocate(id), c.allocateRc);
    if (c.allocateRc == CM_OK) {
      ASSERT_EQ(Call(cpic.cmptr, id), CM_OK);
      EXPECT_EQ(ReceiveNext(id).rc, c.receiveRc);
    }
    EXPECT_EQ(Call(cpic.cmdeal, id), CM_PROGRAM_PARAMETER_CHECK) << "the conversation has ended";
  }
  EXPECT_NE(debug.Text().find(c.debugText), std::string::npos) << debug.Text();
}

// HugeFrame claims 0x7FFFFFFF bytes and sends none, so it must be refused from the header alone.
// ReservedBytes sets a header byte that is zero elsewhere. RecordTooLong and EmptyRecord lie on
// either side of the permitted 1 to 32767. HalfAFrame sends 3 of the 10 bytes it claims.
// OddRefusal carries X'03E7', which is 999: the message shows that number, but the caller gets the
// no-retry code.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPartner,
    ::testing::Values(
        RAW_CASE{"HugeFrame", kAccept, Frame(appcwire::FRAME_RECORD, "", 0x7FFFFFFF), CM_OK,
                 CM_RESOURCE_FAILURE_NO_RETRY, "sent a malformed frame"},
        RAW_CASE{"ReservedBytes", kAccept, std::string("\x03\x00\x01\x00\x00\x00\x00\x00", 8), CM_OK,
                 CM_RESOURCE_FAILURE_NO_RETRY, "sent a malformed frame"},
        RAW_CASE{"RecordTooLong", kAccept, Frame(appcwire::FRAME_RECORD, std::string(40000, 'x')), CM_OK,
                 CM_RESOURCE_FAILURE_NO_RETRY, "sent record of a length outside 1 to 32767"},
        RAW_CASE{"EmptyRecord", kAccept, Frame(appcwire::FRAME_RECORD), CM_OK, CM_RESOURCE_FAILURE_NO_RETRY,
                 "sent record of a length outside 1 to 32767"},
        RAW_CASE{"UnknownFrame", kAccept, Frame(77), CM_OK, CM_RESOURCE_FAILURE_NO_RETRY,
                 "a frame this conversation does not use"},
        RAW_CASE{"ConfirmedUnasked", kAccept, Frame(appcwire::FRAME_CONFIRMED), CM_OK, CM_RESOURCE_FAILURE_NO_RETRY,
                 "sent confirmed when nothing was to be confirmed"},
        RAW_CASE{"HalfAFrame", kAccept, Frame(appcwire::FRAME_RECORD, "abc", 10), CM_OK,
                 CM_RESOURCE_FAILURE_NO_RETRY, "ended the connection without deallocating"},
        RAW_CASE{"OddRefusal", Frame(appcwire::FRAME_ALLOC_REPLY, std::string("\0\0\x03\xE7", 4)), "",
                 CM_ALLOCATE_FAILURE_NO_RETRY, 0, "refused the allocation (999)"},
        RAW_CASE{"WrongAnswer", Frame(appcwire::FRAME_TURN), "", CM_ALLOCATE_FAILURE_NO_RETRY, 0,
                 "answered the allocation with turn"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- posts -------------------------------------------------------------------------------

TEST_F(Tqcpic, PostedEventIsSignalledWhenDataArrivesAndNotAfterCancel) {
  WriteStandardSideInfo();
  // The event resets itself, so each successful wait below uses up one signal and the later waits
  // start from an unsignalled event.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "Session5D7");
  // The pauses put the test's steps between the partner's: 500 ms to post before "A" arrives, 600
  // ms to post and cancel before "B".
  StartPartner("expect turn\nwait 500\nsend \"A\"\nwait 600\nsend \"B\"\nturn\nexpect deallocate abend\n");
  BYTE id[8];
  ASSERT_EQ(Allocate(id), CM_OK);
  LONG rc = -1;
  ASSERT_EQ(Call(cpic.cmptr, id), CM_OK);
  cpic.tq_postrcv(id, "Session5D7", &rc);
  ASSERT_EQ(rc, CM_OK);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(Receive(id).bytes, Record("A"));

  cpic.tq_postrcv(id, "Session5D7", &rc);
  // The name is given in another case than when it was posted, so the library has to match event
  // names without regard to case.
  cpic.tq_cancelpost(id, "SESSION5D7", &rc);
  EXPECT_EQ(rc, CM_OK);
  // The 1200 ms outlast the partner's 600 ms pause, so "B" arrives during this wait and a post
  // that was not cancelled would signal.
  EXPECT_EQ(WaitForSingleObject(event, 1200), WAIT_TIMEOUT);
  EXPECT_EQ(ReceiveNext(id).bytes, Record("B"));
  AwaitPartnerLine("> turn");
  // Posting with something already queued signals at once. Otherwise a caller that posts just
  // after the data came would wait for nothing.
  cpic.tq_postrcv(id, "Session5D7", &rc);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the turn was waiting already";

  cpic.tq_postrcv(id, "NoSuchEvent", &rc);
  // The post is refused when no event of that name exists; the library does not create one.
  EXPECT_EQ(rc, CM_PROGRAM_PARAMETER_CHECK);
  CloseHandle(event);
}

// ---- checks of state and parameters ------------------------------------------------------

TEST_F(Tqcpic, ChecksBeforeAllocation) {
  WriteStandardSideInfo();
  BYTE id[8];
  // The lengths 65 and 9 lie one past the accepted 64 for a TP name and 8 for a mode name.
  LONG rc = -1, two = 2, five = 5, len65 = 65, len4 = 4, len9 = 9;
  cpic.cminit(id, "SIDEDEST", &rc);
  EXPECT_EQ(rc, CM_PROGRAM_PARAMETER_CHECK);
  cpic.cminit(id, "        ", &rc);
  ASSERT_EQ(rc, CM_OK);
  BYTE unknown[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // Each row runs against the same initialised conversation. A refused call must leave it usable,
  // which the CM_OK from cmdeal after the loop confirms. The user row is a state check, not a
  // parameter check, because program security has not been chosen with cmscst.
  struct CHECK {
    const char* what;
    std::function<void()> call;
    LONG rc;
  } checks[] = {
      {"unknown conversation", [&] { cpic.cmssl(unknown, &two, &rc); }, CM_PROGRAM_PARAMETER_CHECK},
      {"sync point", [&] { cpic.cmssl(id, &two, &rc); }, CM_PROGRAM_PARAMETER_CHECK},
      {"send type 5", [&] { cpic.cmsst(id, &five, &rc); }, CM_PROGRAM_PARAMETER_CHECK},
      {"TP name of 65", [&] { cpic.cmstpn(id, std::string(65, 'T').c_str(), &len65, &rc); },
       CM_PROGRAM_PARAMETER_CHECK},
      {"mode name of 9", [&] { cpic.cmsmn(id, "ABCDEFGHI", &len9, &rc); }, CM_PROGRAM_PARAMETER_CHECK},
      {"user without program security", [&] { cpic.cmscsu(id, "USER", &len4, &rc); }, CM_PROGRAM_STATE_CHECK},
      {"return status length 2", [&] { LONG v = 1, l = 2; cpic.tq_setrtnstatus(id, &v, &l, &rc); },
       CM_PROGRAM_PARAMETER_CHECK},
      {"send before allocation", [&] { rc = Send(id, Record("x")); }, CM_PROGRAM_STATE_CHECK},
      {"request to send before allocation", [&] { cpic.cmrts(id, &rc); }, CM_PROGRAM_STATE_CHECK},
      {"allocate without TP name", [&] { cpic.cmallc(id, &rc); }, CM_PROGRAM_PARAMETER_CHECK},
  };
  for (const CHECK& c : checks) {
    // The rows write to the one rc they share, so it is reset for each. EXPECT lets the remaining
    // rows run after a failure.
    rc = -1;
    c.call();
    EXPECT_EQ(rc, c.rc) << c.what;
  }
  EXPECT_EQ(Call(cpic.cmdeal, id), CM_OK) << "an initialised conversation is simply dropped";
  EXPECT_EQ(Call(cpic.cmdeal, id), CM_PROGRAM_PARAMETER_CHECK);
}

TEST_F(Tqcpic, ChecksOfAnAllocatedConversation) {
  WriteStandardSideInfo();
  StartPartner("expect turn\nexpect deallocate abend\n");
  BYTE id[8];
  ASSERT_EQ(Allocate(id), CM_OK);
  LONG rc = -1, zero = 0, len4 = 4;
  // The order of the rows matters. Those before "prepare to receive" run while this side may send,
  // those after it while it receives. The receive type is changed and put back because the
  // immediate receive that follows must be refused, whereas a waiting one would give the turn
  // away.
  struct CHECK {
    const char* what;
    std::function<void()> call;
    LONG rc;
  } checks[] = {
      {"sync level after allocation", [&] { cpic.cmssl(id, &zero, &rc); }, CM_PROGRAM_STATE_CHECK},
      {"TP name after allocation", [&] { cpic.cmstpn(id, "0009", &len4, &rc); }, CM_PROGRAM_STATE_CHECK},
      {"receive type may change", [&] { cpic.cmsrt(id, &zero, &rc); }, CM_OK},
      {"receive type back", [&] { LONG one = 1; cpic.cmsrt(id, &one, &rc); }, CM_OK},
      {"receive immediate while sending", [&] { rc = Receive(id).rc; }, CM_PROGRAM_STATE_CHECK},
      {"confirmed with nothing to confirm", [&] { cpic.cmcfmd(id, &rc); }, CM_PROGRAM_STATE_CHECK},
      {"logical record length 1", [&] { rc = Send(id, std::string("\x00\x01", 2)); }, CM_PROGRAM_PARAMETER_CHECK},
      {"continued record", [&] { rc = Send(id, std::string("\x80\x04zz", 4)); }, CM_PROGRAM_PARAMETER_CHECK},
      {"prepare to receive", [&] { cpic.cmptr(id, &rc); }, CM_OK},
      {"send while receiving", [&] { rc = Send(id, Record("x")); }, CM_PROGRAM_STATE_CHECK},
      {"prepare to receive again", [&] { cpic.cmptr(id, &rc); }, CM_PROGRAM_STATE_CHECK},
      {"receive with no length", [&] {
         // Null is passed for the buffer and for the requested length. Receive() always supplies
         // both, so the entry point is called directly here.
         LONG d, l, s, r;
         cpic.cmrcv(id, nullptr, nullptr, &d, &l, &s, &r, &rc);
       }, CM_PROGRAM_PARAMETER_CHECK},
      {"receive of 32768", [&] { rc = Receive(id, 32768).rc; }, CM_PROGRAM_PARAMETER_CHECK},
      {"flush deallocation while receiving", [&] {
         // Type 1 needs the turn, so this deallocation is refused and the conversation stays open.
         // The type is set back to 3 after the loop, which is allowed while receiving.
         LONG one = 1;
         cpic.cmsdt(id, &one, &rc);
         cpic.cmdeal(id, &rc);
       }, CM_PROGRAM_STATE_CHECK},
  };
  for (const CHECK& c : checks) {
    rc = -1;
    c.call();
    EXPECT_EQ(rc, c.rc) << c.what;
  }
  EXPECT_EQ(SetInt(cpic.cmsdt, id, 3), CM_OK);
  EXPECT_EQ(Call(cpic.cmdeal, id), CM_OK);
  // The script expects a turn and then the abnormal end, so an exit code of 0 shows that none of
  // the refused calls sent anything.
  EXPECT_EQ(PartnerExit(), 0);
}

// ---- the side-information file -----------------------------------------------------------

TEST_F(Tqcpic, SystemListsAndDefaultSystem) {
  // HOSTA has a user of the full 10 characters, a short password and a list of instances. HOSTB
  // has an LU name and nothing else, which shows the defaults for the rest.
  WriteSideInfo(
      "[TQCPIC]\nDefaultSystem=HOSTB\n"
      "[Systems]\nHOSTA=C:\\A.SCK\nHOSTB=C:\\B.SCK\n"
      "[System HOSTA]\nUserID=ABCDEFGHIJ\nPassword=PW\nInstances=Main, Spare\n"
      "[System HOSTB]\nLUName=LUB\n"
      "[Router]\nSystems=R1,ROUTER2\n");
  LONG rc = -1;
  cpic.tq_startup(&rc);
  EXPECT_EQ(rc, CM_OK);
  BYTE list[32 * 44];
  // Filled with a value the library would not write by chance, so entries it fails to clear are
  // seen.
  memset(list, 0x77, sizeof list);
  cpic.tq_getsystemlist(list, &rc);
  ASSERT_EQ(rc, CM_OK);
  // An entry is 44 bytes: name 8, zeros 8, LU name 8, user 10, password 10. Text is padded with
  // blanks, and HOSTA's LU name falls back to its own name.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(list), 44),
            std::string("HOSTA   ") + std::string(8, '\0') + "HOSTA   ABCDEFGHIJPW        ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(list + 44), 44),
            std::string("HOSTB   ") + std::string(8, '\0') + "LUB     " + std::string(20, ' '));
  // The first two entries take 88 bytes. The other 30 must be zero, which marks the end of the
  // list for a reader that gets no count.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(list + 88), 30 * 44), std::string(30 * 44, '\0'));

  char name[9] = "xxxxxxxx";
  cpic.tq_getdefaultsystemex_(name, &rc);
  EXPECT_EQ(rc, CM_OK);
  // This name is padded with zeros, unlike the blank-padded names in the lists.
  EXPECT_EQ(std::string(name, 8), std::string("HOSTB\0\0\0", 8));

  // Room for nine router systems of 8 bytes each. Here the number of entries is returned in count,
  // and the systems listed under [Systems] are not among them.
  BYTE ex[72];
  LONG count = -1;
  cpic.tq_getsystemlistex(ex, &count, &rc);
  EXPECT_EQ(rc, CM_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ex), 16), "R1      ROUTER2 ");

  // Names are accepted with or without trailing blanks. "spare" matches the listed "Spare" in
  // another case, "Other" is not listed for HOSTA, and HOSTB lists no instances, so any will do.
  struct START {
    const char* system;
    const char* instance;  // null: tq_startsystem
    LONG rc;
  } starts[] = {
      {"HOSTA   ", nullptr, CM_OK},     {"HOSTB", nullptr, CM_OK},       {"HOSTC   ", nullptr, CM_PARAMETER_ERROR},
      {"HOSTA   ", "spare", CM_OK},     {"HOSTA   ", "Other", CM_PARAMETER_ERROR},
      {"HOSTB   ", "Any.One", CM_OK},
  };
  for (const START& s : starts) {
    rc = -1;
    if (s.instance) cpic.tq_startsystemviainstance(s.system, s.instance, &rc);
    else cpic.tq_startsystem(s.system, &rc);
    EXPECT_EQ(rc, s.rc) << s.system << " " << (s.instance ? s.instance : "");
  }
}

struct SIDE_INFO_CASE {
  const char* name;
  const char* text;  // null: no file
  const char* message;
};

class MalformedSideInfo : public Tqcpic, public ::testing::WithParamInterface<SIDE_INFO_CASE> {};

TEST_P(MalformedSideInfo, StartupFailsWithAClearMessage) {
  // Without a text no file is written, which is the missing-file case.
  if (GetParam().text) WriteSideInfo(GetParam().text);
  plat::DebugCapture debug;
  LONG rc = -1;
  cpic.tq_startup(&rc);
  EXPECT_EQ(rc, CM_PRODUCT_SPECIFIC_ERROR);
  EXPECT_NE(debug.Text().find(GetParam().message), std::string::npos) << debug.Text();
  BYTE list[32 * 44];
  cpic.tq_getsystemlist(list, &rc);
  // The fault is not confined to tq_startup: a later call meets the same file and fails in the
  // same way.
  EXPECT_EQ(rc, CM_PRODUCT_SPECIFIC_ERROR);
}

// Each text has one fault, and the message must name the section or item concerned. In "Twice" the
// third line repeats the first, with another system between them. The ten router systems are
// separated by blanks, which serve as well as commas, and are one more than the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedSideInfo,
    ::testing::Values(
        SIDE_INFO_CASE{"Missing", nullptr, "TQCPIC.INI: the side-information file is missing"},
        SIDE_INFO_CASE{"NoSystems", "[TQCPIC]\nTimeout=10\n", "no systems are configured"},
        SIDE_INFO_CASE{"NoEquals", "[Systems]\nS1\n", "[Systems] line \"S1\" is not of the form key=value"},
        SIDE_INFO_CASE{"LongName", "[Systems]\nNINECHARS=C:\\X\n", "system name \"NINECHARS\" must be 1 to 8"},
        SIDE_INFO_CASE{"NoPartner", "[Systems]\nS1=\n", "system \"S1\" names no partner"},
        SIDE_INFO_CASE{"Twice", "[Systems]\nS1=C:\\X\ns2=C:\\Y\nS1=C:\\Z\n", "system \"S1\" is listed twice"},
        SIDE_INFO_CASE{"LongUser", "[Systems]\nS1=C:\\X\n[System S1]\nUserID=ELEVENCHARS\n",
                       "[System S1] UserID must be at most 10 characters"},
        SIDE_INFO_CASE{"PasswordAlone", "[Systems]\nS1=C:\\X\n[System S1]\nPassword=PW\n", "Password without UserID"},
        SIDE_INFO_CASE{"UnknownKey", "[Systems]\nS1=C:\\X\n[System S1]\nUserName=A\n", "unknown key \"UserName\""},
        SIDE_INFO_CASE{"BadTimeout", "[TQCPIC]\nTimeout=soon\n[Systems]\nS1=C:\\X\n", "Timeout must be 1 to 600000"},
        SIDE_INFO_CASE{"UnlistedDefault", "[TQCPIC]\nDefaultSystem=S9\n[Systems]\nS1=C:\\X\n",
                       "DefaultSystem \"S9\" is not listed"},
        SIDE_INFO_CASE{"TenRouterSystems", "[Router]\nSystems=A B C D E F G H I J\n", "lists more than 9 systems"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tqcpic, ThirtyThreeSystemsAreTooMany) {
  std::string text = "[Systems]\n";
  // S0 to S32 are 33 valid entries, one above the limit. They share one partner path, which is no
  // fault in itself, so the count is the reason for the failure.
  for (int i = 0; i < 33; ++i) text += "S" + std::to_string(i) + "=C:\\X\n";
  WriteSideInfo(text);
  plat::DebugCapture debug;
  LONG rc = -1;
  cpic.tq_startup(&rc);
  EXPECT_EQ(rc, CM_PRODUCT_SPECIFIC_ERROR);
  EXPECT_NE(debug.Text().find("lists more than 32 systems"), std::string::npos);
}

}  // namespace

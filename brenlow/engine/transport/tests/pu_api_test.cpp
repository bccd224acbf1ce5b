#include <cstring>
#include <functional>
#include <sstream>

#include "codes.h"
#include "engine_fixture.h"
#include "plat/debug.h"
#include "plat/sync.h"
#include "transport/pu_api.h"
#include "transport/thread_mgr.h"

namespace brtest {
namespace {

// The CPI-C double's test exports.
struct CPIC_DOUBLE {
  explicit CPIC_DOUBLE(HMODULE m) : module(m) {}
  // Looks the export up by name on each call and casts it to the caller's signature, which must
  // match the library's. The check is an EXPECT because an ASSERT returns without a value and
  // cannot be used in a function that returns one.
  template <class F>
  F Get(const char* name) const {
    FARPROC p = GetProcAddress(module, name);
    EXPECT_NE(p, nullptr) << name;
    return ProcAs<F>(p);
  }
  void Reset() const { Get<void(CDECL*)()>("Double_Reset")(); }
  void SetResult(const char* name, LONG rc) const { Get<void(CDECL*)(const char*, LONG)>("Double_SetResult")(name, rc); }
  std::string Journal() const { return Get<const char*(CDECL*)()>("Double_Journal")(); }
  void SetSystemList(const std::vector<BYTE>& list) const {
    Get<void(CDECL*)(const BYTE*, LONG)>("Double_SetSystemList")(list.data(), static_cast<LONG>(list.size()));
  }
  // The data goes over with its byte count, so a record may contain zero bytes. By default it
  // arrives with no request to send and return code 0.
  void Queue(const std::string& data, LONG status, LONG rts = 0, LONG rc = 0) const {
    Get<void(CDECL*)(const BYTE*, LONG, LONG, LONG, LONG)>("Double_QueueReceive")(
        reinterpret_cast<const BYTE*>(data.data()), static_cast<LONG>(data.size()), status, rts, rc);
  }
  void SetLengthExcess(LONG extra) const { Get<void(CDECL*)(LONG)>("Double_SetLengthExcess")(extra); }
  void SetSendRts(LONG rts) const { Get<void(CDECL*)(LONG)>("Double_SetSendRts")(rts); }
  void SignalRts() const { Get<void(CDECL*)()>("Double_SignalRts")(); }
  HMODULE module;
};

// A system list entry: name, second name, user identifier and password, blank-padded.
void PutEntry(std::vector<BYTE>& list, int index, const char* name, const char* second, const char* user,
              const char* password) {
  // Entries are 44 bytes apart: name at 0, second name at 16, user at 24, password at 34, and 34 +
  // 10 closes the entry at 44. Index 1 therefore starts at byte 44. Bytes 8 to 15 are left as the
  // list had them.
  BYTE* e = list.data() + index * 44;
  // Blanks go in first and the text over them, cut at the field's width. No terminator is written,
  // so a user of ten characters fills its field to the last byte and a reader has to stop by
  // width.
  auto put = [](BYTE* to, const char* text, size_t width) {
    memset(to, ' ', width);
    memcpy(to, text, std::min(strlen(text), width));
  };
  put(e, name, 8);
  if (second) put(e + 16, second, 8);
  put(e + 24, user, 10);
  put(e + 34, password, 10);
}

class PuApiTest : public LanguageTest {
 protected:
  // The base class sets up first, and the library is in the front end's state before a test calls
  // Init. Reset clears what an earlier test left behind.
  void SetUp() override {
    LanguageTest::SetUp();
    m_hCpic = LoadLibraryA("cpic_double.dll");
    ASSERT_NE(m_hCpic, nullptr);
    m_Double.module = m_hCpic;
    m_Double.Reset();
    FeState().hCpic = m_hCpic;
  }
  void TearDown() override {
    // Reset is itself an export of the library, so it has to run before FreeLibrary.
    m_Double.Reset();
    FreeLibrary(m_hCpic);
    LanguageTest::TearDown();
  }
  // Binds the shared conversation and then empties the callback log, so that a test's first look
  // at the statuses shows only what its own calls reported. A failed Init ends this helper before
  // the log is emptied.
  void Bind(BYTE kind) {
    m_Config = MakeConfig(6000, kind);
    ASSERT_EQ(m_Conv.Init(m_hUs, m_Config.data()), 0);
    Log() = CallbackLog{};
  }
  // A conversation object whose Init found no CPI-C library.
  void InitWithoutLibrary(PU_API& conv) {
    // The library is taken away only while Init runs. The object keeps what Init found: its later
    // calls still report a missing library although the state is restored here. Bind must have run
    // before, because the configuration comes from it. Reading the statuses also uses them up, so
    // the caller starts with none.
    FeState().hCpic = nullptr;
    EXPECT_EQ(conv.Init(m_hUs, m_Config.data()), kStsLibraryNotLoaded);
    FeState().hCpic = m_hCpic;
    EXPECT_EQ(Statuses(), std::vector<std::string>{"3:The transport library is not available (code 10)."});
  }
  // Allocates as the display transport does: TP "0005", mode QPCSUPP, the system of 8 characters.
  WORD Allocate(char (&system)[9], CM_RETCODE* rc, const std::string& init = "\x01\x02\x03") {
    // Lengths count characters without the terminator. The system name is passed as a writable
    // array of eight characters plus a zero because the call changes it in place.
    LONG tpLen = 4, modeLen = 7, initLen = static_cast<LONG>(init.size()), sysLen = 8;
    return m_Conv.Allocate("0005", &tpLen, "QPCSUPP", &modeLen, reinterpret_cast<const BYTE*>(init.data()), &initLen,
                           system, &sysLen, rc);
  }

  HMODULE m_hCpic = nullptr;
  CPIC_DOUBLE m_Double{nullptr};
  std::vector<BYTE> m_Config;
  PU_API m_Conv;
};

// The conversation set-up: every call in order with its values.
TEST_F(PuApiTest, AllocateSetsUpTheConversationInOrder) {
  std::vector<BYTE> list(32 * 44, 0);
  PutEntry(list, 0, "OTHER", "OTHERLU", "NOBODY", "NONE");
  // The system sits in the second entry, so a set-up that simply took the first one would send
  // NOBODY and NONE and fail the comparison.
  PutEntry(list, 1, "S400", "S400LU", "QUSER", "SECRET");
  for (BYTE kind : {kKindDisplay, kKindPrinter}) {
    m_Double.Reset();
    m_Double.SetSystemList(list);
    Bind(kind);
    char system[9] = "S400    ";
    CM_RETCODE rc = -1;
    plat::DebugCapture debug;
    EXPECT_EQ(Allocate(system, &rc), 0);
    EXPECT_EQ(rc, 0);
    // The journal is compared as a whole, so an extra, missing or displaced call fails. The list's
    // blank-padded values are expected trimmed, with their trimmed lengths: QUSER goes out with 5,
    // not 10.
    std::string expected =
        "tq_startsystem \"S400    \"\n"
        "cminit \"        \"\n"
        "cmssl 1\n"
        "cmsct 0\n"
        "cmstpn \"0005\" 4\n"
        "tq_getsystemlist\n"
        "cmscst 2\n"
        "cmscsu \"QUSER\" 5\n"
        "cmscsp \"SECRET\" 6\n"
        "cmsmn \"QPCSUPP\" 7\n"
        "tq_setpip 010203 3\n";
    // Only the display conversation makes this call; for a printer, tq_setpip is followed directly
    // by cmspln.
    if (kind == kKindDisplay) expected += "tq_setrtnstatus 1 4\n";
    expected +=
        "cmspln \"S400\" 4\n"
        "cmsrt 1\n"
        "cmsf 0\n"
        "cmsptr 1\n"
        "cmspm 0\n"
        "cmsrc 0\n"
        "cmsst 0\n"
        "cmsdt 3\n"
        "cmallc\n";
    EXPECT_EQ(m_Double.Journal(), expected) << "kind " << int(kind);
    EXPECT_EQ(Statuses(), std::vector<std::string>{"2:Connected to the host system."});
    EXPECT_NE(debug.Text().find("[sess]Allocate OK\n"), std::string::npos);
    // The name ends at its first blank, which became a zero.
    EXPECT_EQ(std::string(system, 8), std::string("S400\0   ", 8));
  }
}

// A set-up call that fails ends the set-up there: result 105 and the step in the message.
TEST_F(PuApiTest, EachSetupStepFailsWithItsNumber) {
  // Rows follow the order of the calls, but the step numbers do not rise throughout: cmscst
  // reports 60, and the later cmscsu and cmscsp report 55 and 56.
  struct {
    const char* entry;
    int step;
  } cases[] = {{"tq_startsystem", 10}, {"cminit", 20}, {"cmssl", 30},  {"cmsct", 40},  {"cmstpn", 50},
               {"cmscst", 60},         {"cmscsu", 55}, {"cmscsp", 56}, {"cmsmn", 70},  {"tq_setpip", 80},
               {"tq_setrtnstatus", 90}, {"cmspln", 100}, {"cmsrt", 110}, {"cmsf", 120}, {"cmsptr", 130},
               {"cmspm", 140},         {"cmsrc", 150}, {"cmsst", 160}, {"cmsdt", 170}};
  std::vector<BYTE> list(32 * 44, 0);
  // The entry needs both a user and a password, or cmscsu and cmscsp would not be called and their
  // failures could not be provoked.
  PutEntry(list, 0, "S400", "S400LU", "QUSER", "SECRET");
  for (const auto& c : cases) {
    m_Double.Reset();
    m_Double.SetSystemList(list);
    m_Double.SetResult(c.entry, 19);
    // The display kind is required here, since tq_setrtnstatus is not called for a printer.
    Bind(kKindDisplay);
    char system[9] = "S400    ";
    CM_RETCODE rc = 0;
    EXPECT_EQ(Allocate(system, &rc), kStsEntryMissing) << c.entry;
    EXPECT_EQ(rc, 19) << c.entry;
    EXPECT_EQ(Statuses(), std::vector<std::string>{"3:" + Text(kMsgConversationSetup, c.step, 19)}) << c.entry;
    // Nothing after the failing call.
    std::string journal = m_Double.Journal();
    // The journal ends with a newline, so the search starts one character before it and finds the
    // end of the line above. When tq_startsystem fails there is just one line: rfind gives npos,
    // adding 1 wraps to 0, and the whole journal is the last line.
    std::string last = journal.substr(journal.rfind('\n', journal.size() - 2) + 1);
    // The separator after the name is compared too, so a longer call name with the same beginning
    // does not pass.
    EXPECT_EQ(last.substr(0, strlen(c.entry) + 1), std::string(c.entry) + (strcmp(c.entry, "cmallc") ? " " : "\n"))
        << journal;
  }
}

TEST_F(PuApiTest, AllocationFailureAndMissingLibrary) {
  Bind(kKindDisplay);
  // A failure of cmallc itself is told apart from a set-up step: it has its own result and its own
  // message, which carries the return code but no step number.
  m_Double.SetResult("cmallc", 2);
  char system[9] = "S400    ";
  CM_RETCODE rc = 0;
  plat::DebugCapture debug;
  EXPECT_EQ(Allocate(system, &rc), kStsAllocateFailed);
  EXPECT_EQ(rc, 2);
  EXPECT_EQ(Statuses(), std::vector<std::string>{"3:" + Text(kMsgAllocateFailed, 2)});
  EXPECT_NE(debug.Text().find("[sess]Allocate FAILURE\n"), std::string::npos);

  PU_API unbound;
  InitWithoutLibrary(unbound);
  // The null lengths can be passed because the missing library ends the call before they are
  // needed. The message shows code 20 here, against 10 from Init.
  EXPECT_EQ(unbound.Allocate("0005", nullptr, "QPCSUPP", nullptr, nullptr, nullptr, system, nullptr, &rc),
            kStsLibraryNotLoaded);
  EXPECT_EQ(Statuses(), std::vector<std::string>{"3:The transport library is not available (code 20)."});
}

// A blank system takes the list's first entry; without one no system is configured (step 45).
TEST_F(PuApiTest, BlankSystemTakesTheDefaultEntry) {
  // No system list has been given to the library since the fixture's Reset, so there is no first
  // entry to fall back on.
  Bind(kKindDisplay);
  char system[9] = "        ";
  CM_RETCODE rc = 0;
  EXPECT_EQ(Allocate(system, &rc), kStsEntryMissing);
  EXPECT_EQ(Statuses(), std::vector<std::string>{"3:" + Text(kMsgConversationSetup, 45, 0)});
  EXPECT_EQ(m_Double.Journal().find("cmscst"), std::string::npos);

  std::vector<BYTE> list(32 * 44, 0);
  PutEntry(list, 0, "DEFSYS", "DEFLU", "AB", "PW");
  m_Double.Reset();
  m_Double.SetSystemList(list);
  // The same conversation object allocates again after the failed attempt, and the system buffer
  // has to be still blank for this case to mean anything.
  EXPECT_EQ(Allocate(system, &rc), 0);
  // The chosen name is written back to the caller: six characters, a zero in place of the first
  // blank, and one blank left, eight in all. The explicit length keeps the comparison from
  // stopping at the zero.
  EXPECT_EQ(std::string(system, 8), std::string("DEFSYS\0 ", 8));
  std::string journal = m_Double.Journal();
  // tq_startsystem gets the name as the caller gave it, still blank, because it runs before the
  // list is read; cmspln gets the resolved name.
  EXPECT_NE(journal.find("tq_startsystem \"        \"\n"), std::string::npos);
  EXPECT_NE(journal.find("cmscsu \"AB\" 2\ncmscsp \"PW\" 2\n"), std::string::npos);
  EXPECT_NE(journal.find("cmspln \"DEFSYS\" 6\n"), std::string::npos);
}

// The sign-on values of the matching entry: what is sent and with which length.
TEST_F(PuApiTest, SignOnValuesOfTheSystemList) {
  // A ten-character value goes out whole with length 10. An empty password only drops cmscsp,
  // while an empty user drops security altogether (cmscst 0), even with a password present. "A B"
  // ends at its first blank and goes out as "A" with length 1.
  struct {
    const char* user;
    const char* password;
    const char* expected;  // the calls between cmscst and cmsmn
  } cases[] = {
      {"ABCDEFGHIJ", "0123456789", "cmscst 2\ncmscsu \"ABCDEFGHIJ\" 10\ncmscsp \"0123456789\" 10\n"},
      {"AB", "", "cmscst 2\ncmscsu \"AB\" 2\n"},
      {"", "SECRET", "cmscst 0\n"},
      {"A B", "X", "cmscst 2\ncmscsu \"A\" 1\ncmscsp \"X\" 1\n"},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> list(32 * 44, 0);
    PutEntry(list, 0, "FIRST", "FIRSTLU", "FIRSTUSER", "FIRSTPW");
    // The entry stands at index 3, byte 132, behind two entries of zeros, so the search must
    // neither stop at an empty entry nor settle for the first one.
    PutEntry(list, 3, "S400", "S400LU", c.user, c.password);
    m_Double.Reset();
    m_Double.SetSystemList(list);
    Bind(kKindPrinter);
    char system[9] = "S400    ";
    CM_RETCODE rc = 0;
    ASSERT_EQ(Allocate(system, &rc), 0) << c.user;
    std::string journal = m_Double.Journal();
    size_t from = journal.find("cmscst");
    size_t to = journal.find("cmsmn");
    // Must hold before the slice below, because substr throws when its start is npos.
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(journal.substr(from, to - from), c.expected) << c.user;
  }
  // A system the list does not know goes without security.
  m_Double.Reset();
  char system[9] = "NOSUCH  ";
  CM_RETCODE rc = 0;
  EXPECT_EQ(Allocate(system, &rc), 0);
  EXPECT_NE(m_Double.Journal().find("cmscst 0\ncmsmn"), std::string::npos);
}

// The single-call verbs: without the library, on success and on failure.
TEST_F(PuApiTest, SingleCallVerbs) {
  // The receive and send rows capture these variables by reference, so they must outlive the
  // table.
  BYTE buffer[16];
  LONG requested = sizeof buffer, data = 0, received = 0, status = 0, rts = 0, length = 4;
  // A row gives the code shown in the missing-library message and the result for that case, then
  // the message and result for a failing call. For cmptr, no library gives 15 with code 40, and
  // return code 27 gives 103 with message 1005.
  struct VERB {
    const char* entry;
    int number;
    WORD noLibrary;
    UINT message;
    WORD failed;
    std::function<WORD(PU_API&, CM_RETCODE*)> call;
  };
  const VERB verbs[] = {
      {"cmdeal", 20, 104, 1011, 16, [](PU_API& p, CM_RETCODE* rc) { return p.Deallocate(rc); }},
      {"cmcfmd", 30, 15, 1006, 16, [](PU_API& p, CM_RETCODE* rc) { return p.Confirmed(rc); }},
      {"cmptr", 40, 15, 1005, 103, [](PU_API& p, CM_RETCODE* rc) { return p.PrepareToReceive(rc); }},
      {"cmrcv", 50, 15, 1003, 16,
       [&](PU_API& p, CM_RETCODE* rc) {
         return p.ReceiveImmediate(buffer, &requested, &data, &received, &status, &rts, rc);
       }},
      {"cmrts", 60, 15, 1016, 16, [](PU_API& p, CM_RETCODE* rc) { return p.RequestToSend(rc); }},
      {"cmsend", 70, 15, 1004, 16,
       [&](PU_API& p, CM_RETCODE* rc) { return p.SendData(buffer, &length, &rts, rc); }},
      {"tq_postrcv", 80, 15, 1017, 16, [](PU_API& p, CM_RETCODE* rc) { return p.PostOnReceive("Session5D1", rc); }},
      {"tq_postrtsrcv", 90, 15, 1009, 16,
       [](PU_API& p, CM_RETCODE* rc) { return p.PostOnRtsReceive("Session5D1", rc); }},
      {"tq_cancelpost", 100, 15, 1018, 16, [](PU_API& p, CM_RETCODE* rc) { return p.CancelPost("Session5D1", rc); }},
      {"tq_getsystemlist", 100, 15, 1012, 16,
       [](PU_API& p, CM_RETCODE* rc) {
         // Ten bytes are enough because the user identifier is written blank-padded and without a
         // terminator.
         char user[10];
         return p.GetUserID(user, "        ", rc);
       }},
  };
  Bind(kKindDisplay);
  for (const VERB& v : verbs) {
    // Each verb gets a new object, because an object's lack of a library is settled by its Init.
    PU_API unbound;
    InitWithoutLibrary(unbound);
    CM_RETCODE rc = 0;
    EXPECT_EQ(v.call(unbound, &rc), v.noLibrary) << v.entry;
    EXPECT_EQ(Statuses(), std::vector<std::string>{"3:" + Text(kMsgLibraryMissing, v.number)}) << v.entry;

    m_Double.Reset();
    EXPECT_EQ(v.call(m_Conv, &rc), 0) << v.entry;
    EXPECT_EQ(Statuses(), std::vector<std::string>{}) << v.entry;
    EXPECT_EQ(m_Double.Journal().substr(0, strlen(v.entry)), v.entry);

    // 27 counts as a failure for each verb in the table, cmrcv included, although a receive
    // accepts some other nonzero codes.
    m_Double.SetResult(v.entry, 27);
    EXPECT_EQ(v.call(m_Conv, &rc), v.failed) << v.entry;
    EXPECT_EQ(rc, 27);
    EXPECT_EQ(Statuses(), std::vector<std::string>{"3:" + Text(v.message, 27)}) << v.entry;
  }
}

TEST_F(PuApiTest, ReceiveReturnCodesThatAreNoFailure) {
  Bind(kKindDisplay);
  BYTE buffer[8];
  // Starting from -1 shows that the call really sets the outputs even when nothing has arrived.
  LONG requested = sizeof buffer, data = -1, received = -1, status = -1, rts = -1;
  CM_RETCODE rc = 0;
  // Nothing waiting: return code 28, no data, no message.
  EXPECT_EQ(m_Conv.ReceiveImmediate(buffer, &requested, &data, &received, &status, &rts, &rc), 0);
  EXPECT_EQ(rc, CM_UNSUCCESSFUL);
  EXPECT_EQ(data, CM_NO_DATA_RECEIVED);
  EXPECT_EQ(received, 0);
  // The partner deallocated normally after its last record.
  m_Double.Queue("END", CM_NO_STATUS_RECEIVED, 0, CM_DEALLOCATED_NORMAL);
  // This receive returns 0 just like the one with nothing waiting, so a caller has to look at the
  // return code to learn that the conversation has ended, and must still take the data that came
  // with it.
  EXPECT_EQ(m_Conv.ReceiveImmediate(buffer, &requested, &data, &received, &status, &rts, &rc), 0);
  EXPECT_EQ(rc, CM_DEALLOCATED_NORMAL);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(received)), "END");
  EXPECT_EQ(Statuses(), std::vector<std::string>{});
}

// A record longer than the buffer comes in pieces, incomplete until the last; the buffer is
// never written past its requested length.
TEST_F(PuApiTest, LongRecordArrivesInPieces) {
  Bind(kKindDisplay);
  m_Double.Queue("0123456789", CM_SEND_RECEIVED, 1);
  // Ten bytes read four at a time come as 4, 4 and 2. The status is held back until the final
  // piece, so a caller does not take the turn in the middle of a record; the request to send shows
  // with each piece.
  struct {
    LONG data;
    const char* piece;
    LONG status;
  } expected[] = {{CM_INCOMPLETE_DATA_RECEIVED, "0123", 0},
                  {CM_INCOMPLETE_DATA_RECEIVED, "4567", 0},
                  {CM_COMPLETE_DATA_RECEIVED, "89", CM_SEND_RECEIVED}};
  for (const auto& e : expected) {
    // Two bytes more than the requested four act as guards: they must still hold 0xEE after each
    // receive.
    BYTE buffer[6];
    memset(buffer, 0xEE, sizeof buffer);
    LONG requested = 4, data = 0, received = 0, status = 0, rts = 0;
    CM_RETCODE rc = -1;
    EXPECT_EQ(m_Conv.ReceiveImmediate(buffer, &requested, &data, &received, &status, &rts, &rc), 0);
    EXPECT_EQ(rc, CM_OK);
    EXPECT_EQ(data, e.data);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(received)), e.piece);
    EXPECT_EQ(status, e.status);
    EXPECT_EQ(rts, 1);
    EXPECT_EQ(buffer[4], 0xEE);
    EXPECT_EQ(buffer[5], 0xEE);
  }
}

// A library that reports more than the buffer holds is answered as a receive failure, and
// the caller is given no length past its buffer.
TEST_F(PuApiTest, ReceivedLengthBeyondTheBufferIsRefused) {
  Bind(kKindDisplay);
  m_Double.Queue("ABCD", CM_NO_STATUS_RECEIVED);
  // Four bytes are delivered but 104 are reported, more than the eight the buffer holds.
  m_Double.SetLengthExcess(100);
  BYTE buffer[8];
  LONG requested = sizeof buffer, data = 0, received = 0, status = 0, rts = 0;
  CM_RETCODE rc = 0;
  EXPECT_EQ(m_Conv.ReceiveImmediate(buffer, &requested, &data, &received, &status, &rts, &rc),
            kStsConversationFailed);
  EXPECT_EQ(received, 0);
  // The message carries code 0 because the library's own call succeeded; it is the length check
  // that turns it into a failure.
  EXPECT_EQ(Statuses(), std::vector<std::string>{"3:" + Text(kMsgReceiveFailed, 0)});
}

TEST_F(PuApiTest, SendReportsTheRequestToSend) {
  Bind(kKindDisplay);
  m_Double.SetSendRts(1);
  const BYTE record[] = {0x00, 0x0A, 0x12, 0xA0};
  LONG length = sizeof record, rts = 0;
  CM_RETCODE rc = -1;
  EXPECT_EQ(m_Conv.SendData(record, &length, &rts, &rc), 0);
  EXPECT_EQ(rts, 1);
  // The leading zero byte appears in the journal, so the record is passed on by its length and not
  // as text.
  EXPECT_EQ(m_Double.Journal(), "cmsend 000A12A0 4\n");
}

// GetUserID: the entry whose second name is the system, the first entry for a blank system,
// and no user identifier (ten zero bytes) when no entry is the system's: one system's user
// identifier never goes to another.
TEST_F(PuApiTest, UserIdOfTheSystem) {
  // Each entry's name differs from its second name, which makes visible which field is searched.
  // "S400" is a name in the list but no second name, so it is refused here, whereas Allocate finds
  // its entry by that name.
  std::vector<BYTE> list(32 * 44, 0);
  PutEntry(list, 0, "FIRST", "FIRSTLU", "USER0", "");
  PutEntry(list, 1, "S400", "S400LU", "USER1", "");
  PutEntry(list, 2, "S401", "S401LU", "ABCDEFGHIJ", "");
  m_Double.SetSystemList(list);
  Bind(kKindDisplay);
  // A system with no entry of its own gets nothing (another system's user must not go to it).
  struct {
    const char* system;
    WORD result;
    std::string user;
  } cases[] = {{"        ", 0, "USER0     "},
               {"S401LU  ", 0, "ABCDEFGHIJ"},
               {"S400LU  ", 0, "USER1     "},
               {"S400    ", kStsConversationFailed, std::string(10, '#')},
               {"NOSUCH  ", kStsConversationFailed, std::string(10, '#')}};
  for (const auto& c : cases) {
    char user[12];
    // The filling shows what was written: a hit replaces exactly ten bytes and leaves the eleventh
    // alone, and a refused lookup is expected to leave the filling as it was.
    memset(user, '#', sizeof user);
    CM_RETCODE rc = -1;
    EXPECT_EQ(m_Conv.GetUserID(user, c.system, &rc), c.result) << c.system;
    // The return code is 0 for refused systems too, since reading the list succeeded; only the
    // method's result tells that no user was found.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(std::string(user, 10), c.user) << c.system;
    EXPECT_EQ(user[10], '#');
  }
}

// A worker waiting on the session event wakes when the library signals the posted event.
TEST_F(PuApiTest, PostedReceiveWakesTheWorker) {
  Bind(kKindDisplay);
  // The worker thread writes these and the test thread polls them, hence the atomics.
  struct WAKES {
    std::atomic<int> calls{0};
    std::atomic<DWORD> last{0};
  } wakes;
  auto callback = [](void* user, DWORD waitResult, int) -> int {
    auto* w = static_cast<WAKES*>(user);
    // The wait result is stored before the count goes up, so a test that sees the new count also
    // reads the result belonging to that wake.
    w->last.store(waitResult);
    ++w->calls;
    return 0;
  };
  THREAD_MGR mgr;
  // The wait result is an index into these names: 0 for the terminal's event, 1 for the session's.
  const char* const names[] = {"Term5D3", "Session5D3"};
  THREAD_REC* rec = mgr.Register(callback, &wakes, 2, names, kThreadNoTimeout);
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(mgr.Start(rec), 0);
  // The worker calls back once after its start without any event. Waiting for that call, for about
  // five seconds at most, makes the counts below start from a known 1.
  for (int i = 0; i < 500 && wakes.calls.load() < 1; ++i) Sleep(10);
  CM_RETCODE rc = -1;
  EXPECT_EQ(m_Conv.PostOnReceive("Session5D3", &rc), 0);
  // Posting alone must not wake the worker; the pause gives a wrong wake time to show.
  Sleep(50);
  EXPECT_EQ(wakes.calls.load(), 1);
  m_Double.Queue("DATA", CM_NO_STATUS_RECEIVED);
  for (int i = 0; i < 500 && wakes.calls.load() < 2; ++i) Sleep(10);
  EXPECT_EQ(wakes.calls.load(), 2);
  EXPECT_EQ(wakes.last.load(), 1u);
  // A withdrawn post is not signalled.
  EXPECT_EQ(m_Conv.PostOnRtsReceive("Session5D3", &rc), 0);
  EXPECT_EQ(m_Conv.CancelPost("Session5D3", &rc), 0);
  m_Double.SignalRts();
  Sleep(100);
  EXPECT_EQ(wakes.calls.load(), 2);
  // Withdrawing a post does not use up the event's name: a new post under it is signalled again,
  // giving the third wake.
  EXPECT_EQ(m_Conv.PostOnRtsReceive("Session5D3", &rc), 0);
  m_Double.SignalRts();
  for (int i = 0; i < 500 && wakes.calls.load() < 3; ++i) Sleep(10);
  EXPECT_EQ(wakes.calls.load(), 3);
  // The worker holds a pointer to the local counters, so it is unregistered before they go out of
  // scope.
  mgr.Unregister(rec);
}

}  // namespace
}  // namespace brtest

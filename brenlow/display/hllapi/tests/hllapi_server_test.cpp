// The shared-memory server: the directory of letters, the request block's protocol, and
// clients in other processes: a whole conversation, two sessions at once, a client killed in
// the middle of a request, and the server stopped with a request in progress.
#include <signal.h>

#include <cstring>
#include <memory>
#include <string>

#include "../../../engine/feapi.h"
#include "../server.h"
#include "child.h"
#include "hllapi_client.h"
#include "hllapi_fixture.h"

namespace hlltest {
namespace {

using plat::testing::Child;

// A view of the directory, made before or after the servers.
class DIRECTORY_VIEW {
 public:
  DIRECTORY_VIEW() {
    m_hMap = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(hllshm::DIRECTORY),
                                hllshm::kDirectoryName);
    m_p = static_cast<hllshm::DIRECTORY*>(MapViewOfFile(m_hMap, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  }
  ~DIRECTORY_VIEW() {
    UnmapViewOfFile(m_p);
    CloseHandle(m_hMap);
  }
  hllshm::DIRECTORY* operator->() { return m_p; }

 private:
  HANDLE m_hMap;
  hllshm::DIRECTORY* m_p;
};

class HllapiServerTest : public HllapiTest {
 protected:
  // A client program, its answer to the first line.
  std::unique_ptr<Child> Client(const std::string& letter) {
    auto c = std::make_unique<Child>(std::vector<std::string>{"hllapi_client"});
    EXPECT_EQ(Ask(*c, "open " + letter), "open ok");
    return c;
  }
  static std::string Ask(Child& c, const std::string& line) {
    std::string answer;
    if (!c.Write(line + "\n") || !c.ReadLine(&answer)) return "(no answer)";
    return answer;
  }
};

TEST_F(HllapiServerTest, LettersAreChosenAndTheDirectoryKept) {
  // The fixture's server took 'a' into a new directory.
  {
    DIRECTORY_VIEW d;
    EXPECT_EQ(d->lCount, 1);
    EXPECT_EQ(d->ucLetters[0], 'a');
    EXPECT_EQ(d->ucLetters[1], 0xFF);
    EXPECT_EQ(d->ucInUse[0], 1);
  }
  EXPECT_EQ(HllapiServerCount(), 1);
  // One server a process: a new configuration keeps it (letter 0 is given its letter); one
  // that names another letter is refused, and the first server still serves.
  char same = 0, other = 'x';
  EXPECT_EQ(HLLAPI::Init(&same, 1, "037"), 0);
  EXPECT_EQ(same, 'a');
  EXPECT_EQ(HLLAPI::Init(&other, 1, "037"), 1);
  EXPECT_EQ(Call(1, "a").rc, 0);
  EXPECT_EQ(HllapiServerCount(), 1);
  HLLAPI::Stop();
  // Servers a and b run elsewhere: a new server with letter 0 takes c.
  {
    DIRECTORY_VIEW d;
    EXPECT_EQ(d->lCount, 0);
    d->lCount = 2;
    d->ucLetters[0] = 'a';
    d->ucLetters[1] = 'b';
    char letter = 0;
    ASSERT_EQ(HLLAPI::Init(&letter, 1, "037"), 0);
    EXPECT_EQ(letter, 'c');
    EXPECT_EQ(d->lCount, 3);
    // Then a goes: b and c move down, the last slot is marked.
    memmove(d->ucLetters, d->ucLetters + 1, 2);
    d->lCount = 2;
    HLLAPI::Stop();
    EXPECT_EQ(d->lCount, 1);
    EXPECT_EQ(d->ucLetters[0], 'b');
    EXPECT_EQ(d->ucLetters[51], 0xAD);
    EXPECT_EQ(d->ucInUse[51], 0);
  }
  // A letter served elsewhere (its client event exists) cannot be started here.
  HANDLE taken = CreateEventA(nullptr, FALSE, FALSE, "WHLLAPIClient-q");
  char q = 'q';
  EXPECT_EQ(HLLAPI::Init(&q, 1, "037"), 1);
  CloseHandle(taken);
}

TEST_F(HllapiServerTest, LetterZeroBecomesAInTheFrontEndsRecord) {
  HLLAPI::Stop();
  FeState().bInitialized = 1;
  std::vector<BYTE> record = brtest::MakeConfig(6000, 1);
  ConfigOf(record.data())->cHllapiName = 0;
  ASSERT_EQ(SetConfig(record.data()), 0);
  EXPECT_EQ(ConfigOf(record.data())->cHllapiName, 'a');
  EXPECT_EQ(HLLAPI::Letter(), 'a');
  FeState().bInitialized = 0;
}

TEST_F(HllapiServerTest, BlockProtocol) {
  HANDLE map = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "WHLLAPISM-a");
  ASSERT_NE(map, nullptr);
  auto* b = static_cast<hllshm::REQUEST_BLOCK*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  HANDLE client = OpenEventA(EVENT_ALL_ACCESS, FALSE, "WHLLAPIClient-a");
  HANDLE server = OpenEventA(EVENT_ALL_ACCESS, FALSE, "WHLLAPIServer-a");
  EXPECT_EQ(b->lStatus, hllshm::kIdle);
  // Status 0: nothing is done, but the server event is signalled.
  b->wFunction = 1;
  b->data[0] = 'a';
  SetEvent(client);
  EXPECT_EQ(WaitForSingleObject(server, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(b->lStatus, hllshm::kIdle);
  // A request: Connect, then Connect again (already connected).
  for (WORD expected : {0, 11}) {
    b->wPosition = 0;
    b->lStatus = hllshm::kRequest;
    SetEvent(client);
    ASSERT_EQ(WaitForSingleObject(server, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(b->lStatus, hllshm::kReply);
    EXPECT_EQ(b->wPosition, expected);
  }
  // After the stop a client that keeps the block sees -1.
  HLLAPI::Stop();
  EXPECT_EQ(b->lStatus, hllshm::kStopped);
  UnmapViewOfFile(b);
  for (HANDLE h : {map, client, server}) CloseHandle(h);
}

TEST_F(HllapiServerTest, AClientProcessConverses) {
  m_Station.Field(1, 1, 0, 30);
  m_Station.Text(1, 2, "SIGN ON");
  m_Station.Field(2, 10, 0x4000, 10);
  m_Station.Text(2, 11, "USER");
  m_Station.Screen().HllapiSetCursor(90);
  m_Station.Keys().SetLocked(0);
  auto c = Client("a");
  EXPECT_EQ(Ask(*c, "letters"), "letters a");
  EXPECT_EQ(Ask(*c, "call 1 0 0 0 0 a"), "rc=0 len=0 extra=0 data=");
  EXPECT_EQ(Ask(*c, "call 5 9 0 0 9"), R"(rc=0 len=9 extra=0 data=\x20SIGN\x20ON\x20)");
  EXPECT_EQ(Ask(*c, "call 6 4 0 0 0 USER"), "rc=0 len=91 extra=0 data=");
  EXPECT_EQ(Ask(*c, "call 7 0 0 0 0"), "rc=0 len=91 extra=0 data=");
  EXPECT_EQ(Ask(*c, "call 34 10 91 0 4"), "rc=0 len=10 extra=0 data=USER");
  EXPECT_EQ(Ask(*c, "call 31 0 95 0 0 T\\x20"), "rc=0 len=91 extra=0 data=");
  EXPECT_EQ(Ask(*c, "call 4 0 0 0 0"), "rc=0 len=0 extra=0 data=");
  std::string oia = Ask(*c, "call 13 103 0 0 1");
  EXPECT_EQ(oia, "rc=0 len=103 extra=0 data=9");
  // Keys typed at the cursor, in the input field.
  EXPECT_EQ(Ask(*c, "call 3 3 0 0 0 abc"), "rc=0 len=3 extra=0 data=");
  EXPECT_EQ(Ask(*c, "call 34 10 91 0 4"), "rc=0 len=10 extra=0 data=ABCR");
  EXPECT_EQ(Ask(*c, "call 2 0 0 0 0"), "rc=0 len=0 extra=0 data=");
  EXPECT_EQ(Ask(*c, "call 7 0 0 0 0"), "rc=1 len=0 extra=0 data=");
  // An asynchronous wait: the result is posted to the client's window.
  std::string window = Ask(*c, "window");
  ASSERT_EQ(window.rfind("window ", 0), 0u);
  EXPECT_EQ(Ask(*c, "call 1 0 0 0 0 a"), "rc=0 len=0 extra=0 data=");
  LONG task = 'a' * 256 + 4;
  EXPECT_EQ(Ask(*c, "call 501 0 0 " + window.substr(7) + " 0"), "rc=0 len=0 extra=" + std::to_string(task) + " data=");
  EXPECT_EQ(Ask(*c, "notices 1 5000"), "notice " + std::to_string(task) + " 4");
  std::string end;
  EXPECT_TRUE(c->ReadLine(&end) && end == "end");
  EXPECT_EQ(Ask(*c, "quit"), "(no answer)");
  EXPECT_EQ(c->Wait(), 0);
}

TEST_F(HllapiServerTest, TwoClientsOnTwoSessions) {
  m_Station.Field(1, 1, 0, 30);
  m_Station.Text(1, 2, "SESSION A");
  Child station({"hllapi_station", "b"});
  std::string ready;
  ASSERT_TRUE(station.ReadLine(&ready));
  ASSERT_EQ(ready, "ready b");
  auto a = Client("a");
  auto b = Client("b");
  EXPECT_EQ(Ask(*a, "call 1 0 0 0 0 a"), "rc=0 len=0 extra=0 data=");
  EXPECT_EQ(Ask(*b, "call 1 0 0 0 0 b"), "rc=0 len=0 extra=0 data=");
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(a->Write("call 5 10 0 0 10\n"));
    ASSERT_TRUE(b->Write("call 5 8 0 0 8\n"));
    std::string fromA, fromB;
    ASSERT_TRUE(a->ReadLine(&fromA));
    ASSERT_TRUE(b->ReadLine(&fromB));
    EXPECT_EQ(fromA, R"(rc=0 len=10 extra=0 data=\x20SESSION\x20A)");
    EXPECT_EQ(fromB, R"(rc=0 len=8 extra=0 data=\x20STATION)");
  }
  station.CloseInput();
  EXPECT_EQ(station.Wait(), 0);
  EXPECT_EQ(Ask(*b, "call 5 8 0 0 8"), "gone");
}

TEST_F(HllapiServerTest, AClientKilledMidRequestLeavesTheServerServing) {
  auto victim = Client("a");
  ASSERT_TRUE(victim->Write("call 18 2 0 0 0\n"));  // a pause of a second
  Sleep(200);
  kill(victim->Pid(), SIGKILL);
  EXPECT_EQ(victim->Wait(), -1);
  auto next = Client("a");
  EXPECT_EQ(Ask(*next, "call 1 0 0 0 0 a"), "rc=0 len=0 extra=0 data=");
  EXPECT_EQ(Ask(*next, "call 7 0 0 0 0"), "rc=0 len=2 extra=0 data=");
}

TEST_F(HllapiServerTest, StoppingWithARequestInProgressEndsCleanly) {
  auto c = Client("a");
  ASSERT_TRUE(c->Write("call 18 100 0 0 0\n"));  // a pause of fifty seconds
  Sleep(300);
  DWORD start = GetTickCount();
  EXPECT_EQ(HLLAPI::Stop(), 0);
  EXPECT_LT(GetTickCount() - start, 5000u);
  std::string answer;
  ASSERT_TRUE(c->ReadLine(&answer, 10000));
  // The pause ended for the stop: its reply, or the stopped status, whichever the client saw.
  EXPECT_TRUE(answer == "gone" || answer.rfind("rc=9 ", 0) == 0) << answer;
  EXPECT_EQ(Ask(*c, "call 7 0 0 0 0"), "gone");
}

}  // namespace
}  // namespace hlltest

// The router-sockets library: systems and kinds from the registry, sign-on, whole messages
// over TCP with the receive semaphore, the ends of a link, and translation.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "doblin_link.h"
#include "fresh_machine.h"
#include "plat/win32.h"

namespace {

// These signatures must match the library's exports by hand: Entry casts whatever GetProcAddress
// returns, and nothing compares the types.
typedef int(WINAPI* CALL0)();
typedef int(WINAPI* DEFAULT_SYSTEM)(char*, LONG*);
typedef int(WINAPI* CONNECT_SYSTEM)(const char*, DWORD*, LONG*);
typedef int(WINAPI* SIGNON)(const char*, HANDLE, BYTE, DWORD*, LONG*);
typedef int(WINAPI* SEND)(DWORD, const BYTE*, DWORD);
typedef int(WINAPI* RECEIVE)(DWORD, BYTE*, DWORD, DWORD*);
typedef int(WINAPI* STATUS)(DWORD, BYTE*);
typedef int(WINAPI* CONNECTION)(DWORD);
typedef int(WINAPI* XLATE)(int, const BYTE*, BYTE*, DWORD);

template <class F>
F Entry(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

void SetText(const std::string& key, const char* name, const std::string& value) {
  HKEY hk;
  // A failed assertion returns from this helper only, so the value is not written through an
  // unopened key, but the calling test goes on.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hk, nullptr),
            ERROR_SUCCESS);
  // The size counts the terminating null, which belongs to REG_SZ data.
  RegSetValueExA(hk, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(hk);
}

void SetDword(const std::string& key, const char* name, DWORD value) {
  HKEY hk;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hk, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(hk, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(hk);
}

// A message of the datastream's shape: its total length first, then filler.
std::vector<BYTE> Message(DWORD total, DWORD flags = 0) {
  // total must be at least 4, since the length is written without a check.
  std::vector<BYTE> m(total, 0x40);
  // Most significant byte first: the shifts are 24, 16, 8 and 0, so a total of 100 gives 00 00 00
  // 64.
  for (int i = 0; i < 4; ++i) m[static_cast<size_t>(i)] = static_cast<BYTE>(total >> (24 - 8 * i));
  // The flags fill bytes 22 to 25, so a message shorter than 26 bytes has no room for them and
  // drops them.
  if (total >= 26)
    for (int i = 0; i < 4; ++i) m[22 + static_cast<size_t>(i)] = static_cast<BYTE>(flags >> (24 - 8 * i));
  return m;
}

// A loopback server that accepts one connection and runs the script on it.
class PEER {
 public:
  explicit PEER(std::function<void(int)> script) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is still 0, so the system picks a free one and getsockname reads it
    // back. Listening starts before the thread does, so a client can connect as soon as the
    // constructor returns.
    bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_listener, 1);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this, script] {
      int fd = accept(m_listener, nullptr, nullptr);
      if (fd >= 0) script(fd);
      if (fd >= 0) close(fd);
    });
  }
  ~PEER() {
    // The thread uses the listener, so it is joined before the close. The join lasts until a
    // client has connected and the script has returned: a test must sign on, and end whatever the
    // script waits for, before the peer goes out of scope.
    m_thread.join();
    close(m_listener);
  }
  int Port() const { return m_port; }

 private:
  int m_listener = -1;
  int m_port = 0;
  std::thread m_thread;
};

// Loads the library by name for each test and reaches its exports through GetProcAddress, with the
// registry values in place before Startup is called.
class DoblinTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    SetText("SOFTWARE\\Doblin", "DefaultSystem", "S1");
    // Half a second instead of the default 30000 ms, so the reply time-out comes well within the
    // 5000 ms that the tests wait for the semaphore.
    SetDword("SOFTWARE\\Doblin", "ReplyTimeout", 500);
    m_hLib = LoadLibraryA("doblin.dll");
    ASSERT_NE(m_hLib, nullptr);
    // Starts at 0, so a wait blocks until the library releases it. The maximum of 1 means it
    // signals that there is something to see, not how many messages are waiting.
    m_hSem = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  }
  void TearDown() override {
    // The library is shut down while its code is still loaded and the semaphore it was given is
    // still open.
    Entry<CALL0>(m_hLib, "Cleanup")();
    FreeLibrary(m_hLib);
    CloseHandle(m_hSem);
    FreshMachine::TearDown();
  }
  void System(const char* name, DWORD kind, const std::string& server) {
    std::string key = std::string("SOFTWARE\\Doblin\\Systems\\") + name;
    SetDword(key, "Kind", kind);
    // Without a server the value is not written at all, which ReadSystem hands on as an empty
    // strServer.
    if (!server.empty()) SetText(key, "PrintServer", server);
  }
  // Signs on to S1 served by the peer; the connection.
  DWORD Signon(const PEER& peer) {
    // The port is known only once the peer listens, so the entry is written here. TheEndsOfALink
    // comes through once per case, so Startup must also return 0 when called again.
    System("S1", 15, "127.0.0.1:" + std::to_string(peer.Port()));
    EXPECT_EQ(Entry<CALL0>(m_hLib, "Startup")(), 0);
    DWORD connection = 0;
    LONG result = -1;
    Entry<SIGNON>(m_hLib, "SignonToServer")("S1", m_hSem, 3, &connection, &result);
    EXPECT_EQ(result, 0);
    return connection;
  }
  // Waits for the semaphore, then receives.
  std::vector<BYTE> Receive(DWORD connection, DWORD capacity) {
    // The wait takes the count back to 0. When several receives follow one burst of data, the
    // library must therefore release the semaphore again while something is left to read.
    EXPECT_EQ(WaitForSingleObject(m_hSem, 5000), WAIT_OBJECT_0);
    std::vector<BYTE> buffer(capacity);
    DWORD received = 0;
    EXPECT_EQ(Entry<RECEIVE>(m_hLib, "Receive")(connection, buffer.data(), capacity, &received), 0);
    buffer.resize(received);
    return buffer;
  }
  HMODULE m_hLib = nullptr;
  HANDLE m_hSem = nullptr;
};

TEST_F(DoblinTest, SystemsAndTheirConnectionKinds) {
  auto connect = Entry<CONNECT_SYSTEM>(m_hLib, "ConnectSystemEx");
  // 99 and -1 are not expected from any call, so an output that was left untouched shows up.
  DWORD kind = 99;
  LONG result = -1;
  connect("S1", &kind, &result);
  EXPECT_EQ(result, doblin::kErrNotStarted);  // before Startup
  System("S1", 15, "127.0.0.1:1");
  System("S2", 16, "");
  System("S3", 2, "");
  ASSERT_EQ(Entry<CALL0>(m_hLib, "Startup")(), 0);
  struct {
    const char* system;
    DWORD kind;
  } cases[] = {{"S1", 15}, {"S2", 16}, {"S3", 2}, {"NOSUCH", 0}};
  // An unknown system is not an error here: NOSUCH gives result 0 and kind 0.
  for (const auto& c : cases) {
    kind = 99;
    result = -1;
    EXPECT_EQ(connect(c.system, &kind, &result), 0) << c.system;
    EXPECT_EQ(result, 0) << c.system;
    EXPECT_EQ(kind, c.kind) << c.system;
  }
  char name[16] = "junk";
  Entry<DEFAULT_SYSTEM>(m_hLib, "GetDefaultSystemEx")(name, &result);
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(name, "S1");
  // Without the library's key it is not ready.
  Entry<CALL0>(m_hLib, "Cleanup")();
  // RegDeleteKeyA refuses a key that still has subkeys, so the deletion goes from the leaves up.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Doblin\\Systems\\S1");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Doblin\\Systems\\S2");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Doblin\\Systems\\S3");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Doblin\\Systems");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Doblin");
  EXPECT_EQ(Entry<CALL0>(m_hLib, "Startup")(), doblin::kErrNotStarted);
}

TEST_F(DoblinTest, SignOnRefusals) {
  System("NOSERVER", 15, "");
  System("CLOSED", 15, "127.0.0.1:1");
  ASSERT_EQ(Entry<CALL0>(m_hLib, "Startup")(), 0);
  // CLOSED is tried twice. With selector 2 it must fail on the selector although its server cannot
  // be reached either, so that check comes before the connect; with selector 3 it gets as far as
  // the connect.
  struct {
    const char* system;
    BYTE selector;
    LONG expected;
  } cases[] = {{"CLOSED", 2, doblin::kErrBadSelector},
               {"NOSUCH", 3, doblin::kErrUnknownSystem},
               {"NOSERVER", 3, doblin::kErrNoServer},
               {"CLOSED", 3, doblin::kErrConnectFailed}};
  for (const auto& c : cases) {
    // The preset 77 must be overwritten with 0 on each refusal.
    DWORD connection = 77;
    LONG result = -1;
    Entry<SIGNON>(m_hLib, "SignonToServer")(c.system, m_hSem, c.selector, &connection, &result);
    EXPECT_EQ(result, c.expected) << c.system;
    EXPECT_EQ(connection, 0u) << c.system;
  }
  BYTE status[44];
  EXPECT_EQ(Entry<STATUS>(m_hLib, "GetStatus")(5, status), doblin::kErrBadConnection);
}

// Whole messages that fit come together; a longer one comes in parts, and no receive mixes
// a part with the start of the next message.
TEST_F(DoblinTest, MessagesAreReceivedWholeOrInParts) {
  PEER peer([](int fd) {
    std::vector<BYTE> all;
    for (DWORD total : {40u, 40u, 100u, 30u}) {
      std::vector<BYTE> m = Message(total);
      all.insert(all.end(), m.begin(), m.end());
    }
    // All 210 bytes go out in one send, so the message boundaries can come only from the length
    // fields.
    send(fd, all.data(), all.size(), 0);
    char c;
    recv(fd, &c, 1, 0);  // until the library hangs up
  });
  DWORD connection = Signon(peer);
  ASSERT_NE(connection, 0u);
  Sleep(200);  // everything has arrived
  EXPECT_EQ(Receive(connection, 90).size(), 80u);  // the two 40-byte messages; the 100 does not fit
  EXPECT_EQ(Receive(connection, 90).size(), 90u);  // the first part of the 100
  // The 30-byte message would fit beside these 10 bytes in a buffer of 90, yet it has to wait for
  // the next receive.
  EXPECT_EQ(Receive(connection, 90).size(), 10u);  // its rest, alone
  std::vector<BYTE> last = Receive(connection, 90);
  EXPECT_EQ(last, Message(30));
  BYTE status[44];
  EXPECT_EQ(Entry<STATUS>(m_hLib, "GetStatus")(connection, status), 0);
  EXPECT_EQ(status[2], 0);
  EXPECT_EQ(Entry<CONNECTION>(m_hLib, "Disconnect")(connection), 0);
  EXPECT_EQ(Entry<CONNECTION>(m_hLib, "Disconnect")(connection), doblin::kErrBadConnection);
}

// A peer that does not answer, hangs up or sends what cannot be a message ends the link, and
// the semaphore wakes the receiver to see it.
TEST_F(DoblinTest, TheEndsOfALink) {
  struct {
    const char* name;
    std::function<void(int)> peer;
    int expected;
  } cases[] = {
      // Reads until the client hangs up, so the reply time-out is all the client can see.
      {"no answer", [](int fd) { char c; while (recv(fd, &c, 1, 0) > 0) {} }, doblin::kErrReplyTimeout},
      {"hung up", [](int) { Sleep(100); }, doblin::kErrLinkLost},
      {"length below a header", [](int fd) {
         std::vector<BYTE> m = Message(40);
         // Only the lowest length byte changes, so the 40 bytes sent announce a message of 8.
         m[3] = 8;
         send(fd, m.data(), m.size(), 0);
         char c;
         // Keeps the connection open, so that the bad length and not a hang-up is what ends the
         // link.
         recv(fd, &c, 1, 0);
       }, doblin::kErrBadMessage},
  };
  for (const auto& c : cases) {
    PEER peer(c.peer);
    DWORD connection = Signon(peer);
    ASSERT_NE(connection, 0u) << c.name;
    BYTE request[32] = {0, 0, 0, 32};
    // Sending must still succeed in every case; the peer that hangs up sleeps 100 ms first to
    // leave time for it.
    EXPECT_EQ(Entry<SEND>(m_hLib, "Send")(connection, request, sizeof request), 0) << c.name;
    EXPECT_EQ(WaitForSingleObject(m_hSem, 5000), WAIT_OBJECT_0) << c.name;
    BYTE status[44];
    EXPECT_EQ(Entry<STATUS>(m_hLib, "GetStatus")(connection, status), c.expected) << c.name;
    EXPECT_EQ(status[2], 0) << c.name;
    // The reason for the end stays with the connection: a later Send returns the same code that
    // GetStatus gave.
    EXPECT_EQ(Entry<SEND>(m_hLib, "Send")(connection, request, sizeof request), c.expected) << c.name;
    // Hangs up before the peer's destructor joins a script that may still be blocked in recv.
    Entry<CONNECTION>(m_hLib, "Disconnect")(connection);
  }
}

TEST_F(DoblinTest, TranslationBothWays) {
  auto xlate = Entry<XLATE>(m_hLib, "Xlate");
  const char text[] = "*READY 01";
  BYTE host[9], back[9];
  ASSERT_EQ(xlate(1, reinterpret_cast<const BYTE*>(text), host, 9), 0);
  // SetUp writes no HostCodePage, so these are the bytes of the default IBM037. The identity
  // tables used when iconv fails would not pass.
  EXPECT_EQ(std::vector<BYTE>(host, host + 9),
            (std::vector<BYTE>{0x5C, 0xD9, 0xC5, 0xC1, 0xC4, 0xE8, 0x40, 0xF0, 0xF1}));
  ASSERT_EQ(xlate(2, host, back, 9), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 9), text);
  EXPECT_NE(xlate(3, host, back, 9), 0);
  // Translate reads its source without a null test, so a null pointer has to be turned down before
  // it gets there.
  EXPECT_NE(xlate(1, nullptr, back, 9), 0);
}

}  // namespace

// The link driver loaded as the engine loads it (LoadLibrary, entries by ordinal), carrying
// frames to sna_host in another process, or to a peer the test plays itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "child.h"
#include "fresh_machine.h"
#include "link_records.h"
#include "link_stream.h"
#include "plat/win32.h"
#include "sna_piu.h"
#include "sna_requests.h"

using namespace snalink;
using namespace snahost;
using plat::testing::FreshMachine;

namespace {

// Entries are bound by number, so these typedefs are the one place that says how each is called.
// The WORD from OPEN_FN holds two results: the low byte is a code, 0 for success, and the high
// byte is the link handle that other entries take.
typedef WORD(WINAPI* OPEN_FN)(void*, void*, void*, DWORD);
typedef void(WINAPI* STATUS_FN)(DWORD, LINK_STATUS*);
// Receive and send share one buffer layout: a WORD length field at offset 4 and the frame from
// offset 8. The field counts the frame plus 2, so a 9-byte frame has 11 there.
typedef WORD(WINAPI* IO_FN)(DWORD, BYTE*);
typedef WORD(WINAPI* HANDLE_FN)(DWORD);
typedef void(WINAPI* VOID_FN)(DWORD);
typedef WORD(WINAPI* SLOT_FN)(DWORD, DWORD);
typedef void(WINAPI* RELEASE_FN)(LINK_RELEASE_BLOCK*);
typedef void(WINAPI* DUMP_FN)(DWORD, LINK_DUMP_BLOCK*);

// The callback is a plain function with no fixture to write to, so its count is global and SetUp
// zeroes it before each test.
int gTextEvents = 0;
// Counts an event of kind 3 only if its length argument agrees with the text and is at most 80. A
// badly formed text therefore shows up as a missing count.
WORD WINAPI Callback(DWORD, WORD event, WORD length, char* text) {
  if (event == 3 && text && strlen(text) == length && length <= 80) ++gTextEvents;
  return 0;
}

// The sum is 2068 bytes. A frame starts at offset 8, which leaves 2060 for it.
constexpr size_t IO_BUFFER_SIZE = 2057 + 11;

// The test parameter is the file name of the driver DLL that Load takes. A test needs its settings
// written before Open, and a handle from Open before it polls, sends or receives; ConnectToHost
// runs the whole sequence.
class LinkDriverTest : public FreshMachine, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    m_sock = Root() + "/host.sock";
    gTextEvents = 0;
  }
  // The link is closed while the module is still loaded, because m_close points into it. A handle
  // of 0 or a null module means that step was never reached, so this also cleans up after a test
  // that stopped halfway.
  void TearDown() override {
    m_host.reset();
    if (m_handle) m_close(m_handle);
    if (m_module) FreeLibrary(m_module);
    FreshMachine::TearDown();
  }

  // The same string goes to the host's --listen and to the driver's HostAddress, which is what
  // makes the two meet.
  std::string Address() const { return m_tcp.empty() ? "unix:" + m_sock : m_tcp; }

  // An empty argument leaves its registry value as it was instead of clearing it, so a second call
  // that passes just an address changes nothing else.
  void WriteSettings(const std::string& address, const std::string& program = "", const std::string& script = "") {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\SnaLink", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              0);
    auto set = [&](const char* name, const std::string& v) {
      // The size includes the terminating zero, as REG_SZ data should.
      if (!v.empty()) RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), v.size() + 1);
    };
    set("HostAddress", address);
    set("HostProgram", program);
    set("HostScript", script);
    RegCloseKey(key);
  }

  // Starts sna_host with the script and waits until it listens.
  void StartHost(const std::string& script) {
    std::string path = Root() + "/script.txt";
    plat::testing::WriteHostFile(path, script);
    std::string host = plat::testing::BinDir() + "/sna_host";
    m_log = Root() + "/host.log";
    m_pcap = Root() + "/host.pcap";
    std::vector<std::string> args{host, "--listen", Address(), "--log", m_log, "--pcap", m_pcap, path};
    std::error_code ec;
    // A socket file left by a killed host would end the wait below before the new host listens.
    // The error code form keeps a missing file from throwing.
    std::filesystem::remove(m_sock, ec);
    m_host = std::make_unique<plat::testing::Child>(args, std::vector<std::string>{}, false);
    ASSERT_GT(m_host->Pid(), 0);
    if (!m_tcp.empty()) return;  // the driver's open waits for it (ConnectTimeout)
    // The socket file appearing is the sign that the host is up; 500 rounds of 10 ms allow it 5 s.
    for (int i = 0; i < 500 && !std::filesystem::exists(m_sock); ++i) usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(m_sock)) << "sna_host does not listen";
  }

  // Ends the host, closes the link and unloads the driver.
  void Disconnect() {
    m_host.reset();
    if (m_handle) m_close(m_handle);
    // Cleared, as is the module below, so that TearDown does not close either a second time and a
    // loop can connect again in the same test.
    m_handle = 0;
    if (m_module) FreeLibrary(m_module);
    m_module = nullptr;
  }

  // sna_host with the script, the driver's settings naming it, the link opened.
  void ConnectToHost(const std::string& script) {
    // A fatal assertion returns only from the function it stands in. The wrapper stops this one
    // too, so that a failed start does not run on into Open.
    ASSERT_NO_FATAL_FAILURE(StartHost(script));
    WriteSettings(Address());
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(Open());
  }

  // The host's exit code; -1 when it did not end in time or was killed.
  int WaitHost() { return m_host->Wait(20000); }

  std::string HostLog() { return plat::testing::ReadHostFile(m_log); }

  void Load() {
    m_module = LoadLibraryA(GetParam());
    ASSERT_NE(m_module, nullptr) << GetParam();
    auto bind = [&](int n) { return GetProcAddress(m_module, MAKEINTRESOURCE(n)); };
    m_open = plat::ProcAs<OPEN_FN>(bind(2));
    m_status = plat::ProcAs<STATUS_FN>(bind(5));
    m_receive = plat::ProcAs<IO_FN>(bind(6));
    m_send = plat::ProcAs<IO_FN>(bind(12));
    m_query = plat::ProcAs<HANDLE_FN>(bind(7));
    m_reset = plat::ProcAs<VOID_FN>(bind(8));
    m_close = plat::ProcAs<VOID_FN>(bind(11));
    // Covers the entries bound above and also those that a test fetches for itself, such as 3, 13,
    // 14 and 15, so a missing one is reported by its number.
    for (int n : {2, 3, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 20}) ASSERT_NE(bind(n), nullptr) << "ordinal " << n;
    ASSERT_NE(GetProcAddress(m_module, "SetLanguage"), nullptr);
  }

  // Opens the link; the result's low byte must be 0.
  void Open() {
    // A result of 0x0300 would be success with handle 3, while 0x0006 is refusal code 6 and no
    // handle.
    WORD r = m_open(m_linkRecord, reinterpret_cast<void*>(&Callback), m_sessRecord, 0);
    ASSERT_EQ(r & 0xFF, 0) << "open failed: " << r;
    m_handle = r >> 8;
    ASSERT_NE(m_handle, 0u);
  }

  // Reading the status also consumes: the driver reports a link error or a new address map once,
  // so a status that is thrown away takes that news with it.
  LINK_STATUS Status() {
    LINK_STATUS s;
    // A field that the driver leaves unwritten reads as 0xCC and not as a believable 0, so the
    // comparisons with 0 or 1 fail on it.
    memset(&s, 0xCC, sizeof s);
    m_status(m_handle, &s);
    return s;
  }

  // Polls the status until it satisfies the condition (or 10 s pass).
  LINK_STATUS PollUntil(const std::function<bool(const LINK_STATUS&)>& done) {
    LINK_STATUS s = Status();
    for (int i = 0; i < 1000 && !done(s); ++i) {
      usleep(10000);
      s = Status();
    }
    // The last status is returned on a timeout as well, so the caller has to test the field it
    // waited for.
    return s;
  }

  // The next frame from the host, as the engine takes it.
  bool Receive(std::vector<uint8_t>& frame) {
    // Polling stops at a frame or at a dropped link. The frame flag decides afterwards, so a frame
    // still reported when the link is down is fetched and not lost.
    LINK_STATUS s = PollUntil([](const LINK_STATUS& st) { return st.ucFrameWaiting || !st.ucLinkUp; });
    if (!s.ucFrameWaiting) return false;
    BYTE io[IO_BUFFER_SIZE];
    memset(io, 0xEE, sizeof io);
    if (m_receive(m_handle, io) != 0) return false;
    WORD field;
    memcpy(&field, io + 4, 2);
    // A field under 2 would make the length negative, and one above 2062 would make the copy below
    // read past the end of io.
    if (field < 2 || field - 2u > IO_BUFFER_SIZE - 8) return false;
    frame.assign(io + 8, io + 8 + (field - 2));
    return true;
  }

  // The next frame, decoded.
  bool ReceivePiu(PIU& piu) {
    std::vector<uint8_t> frame;
    // No frame and a frame that cannot be decoded both give false; a test that must tell them
    // apart calls Receive and DecodePiu itself.
    return Receive(frame) && DecodePiu(frame.data(), frame.size(), piu) == DECODE_RESULT::OK;
  }

  // lengthAdjust changes the length field alone, so a test can announce a length the frame does
  // not have. A 10-byte frame has field 12; with an adjustment of -10 the field says 2, which is
  // an empty frame.
  WORD Send(const std::vector<uint8_t>& frame, int lengthAdjust = 0) {
    BYTE io[IO_BUFFER_SIZE] = {};
    WORD field = static_cast<WORD>(frame.size() + 2 + lengthAdjust);
    memcpy(io + 4, &field, 2);
    // The copy is capped at the 2060 bytes that io has room for, while the field above still
    // states the full length.
    memcpy(io + 8, frame.data(), frame.size() < IO_BUFFER_SIZE - 8 ? frame.size() : IO_BUFFER_SIZE - 8);
    return m_send(m_handle, io);
  }

  std::unique_ptr<plat::testing::Child> m_host;
  std::string m_sock, m_log, m_pcap;
  std::string m_tcp;  // a TCP loopback address in place of the Unix socket
  HMODULE m_module = nullptr;
  OPEN_FN m_open = nullptr;
  STATUS_FN m_status = nullptr;
  IO_FN m_receive = nullptr, m_send = nullptr;
  HANDLE_FN m_query = nullptr;
  VOID_FN m_reset = nullptr, m_close = nullptr;
  // 0 stands for no open link, which is why Open insists on a nonzero handle.
  DWORD m_handle = 0;
  BYTE m_linkRecord[56] = {};
  BYTE m_sessRecord[16] = {};
};

// What the LU side answers: the response an engine would give to each host request.
std::vector<uint8_t> Answer(const PIU& rq, uint32_t sense = 0) {
  // Starts from the positive response, so addresses and sequence number already match the request,
  // and then changes what the case needs.
  PIU r = MakePositiveResponse(rq);
  int code = rq.RequestCode();
  // A nonzero sense makes the response negative: two header bits, the four sense bytes with the
  // highest first, then the request code if there is one. 0x10030000 for an ACTLU gives 10 03 00
  // 00 and the ACTLU code.
  if (sense) {
    r.rh0 |= RH0_SENSE;
    r.rh1 |= RH1_EXCEPTION;
    r.ru = {static_cast<uint8_t>(sense >> 24), static_cast<uint8_t>(sense >> 16), static_cast<uint8_t>(sense >> 8),
            static_cast<uint8_t>(sense)};
    if (code >= 0) r.ru.push_back(static_cast<uint8_t>(code));
  } else if (code == RU_ACTPU) {
    r.ru = {0x11, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  } else if (code == RU_ACTLU) {
    r.ru = {0x0D, 0x01, 0x01};
  } else if (code == RU_DACTPU) {
    r.ru = {0x12, 0x01};
  }
  return EncodePiu(r);
}

// Plays the station through a whole script, one answer for each request. The host's exit code 0
// and its log then show that the answers arrived as they were sent.
TEST_P(LinkDriverTest, FramesTravelToTheHostAndBack) {
  ASSERT_NO_FATAL_FAILURE(ConnectToHost(
      "actpu\n"
      "actlu 2\n"
      "actlu 3 expect=-1003\n"
      "dactlu 2\n"
      "dactpu\n"));
  LINK_STATUS s = PollUntil([](const LINK_STATUS& st) { return st.ucLinkUp && st.ucHostSessionUp; });
  ASSERT_EQ(s.ucLinkUp, 1);
  ASSERT_EQ(s.ucHostSessionUp, 1);
  EXPECT_EQ(s.ucLinkError, 0);
  EXPECT_EQ(s.ucHostError, 0);
  EXPECT_EQ(s.wStatusCode, 0);
  // The script assigns no addresses, so no map may be reported; a positive flag would announce
  // one.
  EXPECT_LE(s.cMapFlags, 0);
  EXPECT_EQ(m_query(m_handle), 1);

  const std::vector<std::pair<int, uint8_t>> expected = {
      {RU_ACTPU, 0}, {RU_ACTLU, 2}, {RU_ACTLU, 3}, {RU_DACTLU, 2}, {RU_DACTPU, 0}};
  for (const auto& [code, daf] : expected) {
    PIU rq;
    ASSERT_TRUE(ReceivePiu(rq)) << "no request " << code;
    EXPECT_EQ(rq.RequestCode(), code);
    EXPECT_EQ(rq.daf, daf);
    EXPECT_EQ(rq.th0, 0x2D);
    // LU 3 is refused with sense 10030000 because its script line asks for a negative response
    // with 1003; the other requests get positive ones.
    ASSERT_EQ(Send(Answer(rq, daf == 3 ? 0x10030000 : 0)), 0);
  }
  EXPECT_EQ(WaitHost(), 0) << HostLog();
  std::string log = HostLog();
  size_t answered = 0;
  // Stepping on by one character keeps find from returning the same hit again. The refused ACTLU
  // counts too, since a refusal was what the script expected.
  for (size_t at = 0; (at = log.find("answered as expected", at)) != std::string::npos; ++at) ++answered;
  EXPECT_EQ(answered, 5u) << log;
  EXPECT_NE(log.find("-RSP SC FI SD BC EC DR1 | sense=10030000 ACTLU"), std::string::npos) << log;
  // The host closed the stream at the end of its script: the link drops.
  s = PollUntil([](const LINK_STATUS& st) { return !st.ucLinkUp; });
  EXPECT_EQ(s.ucLinkUp, 0);
  EXPECT_EQ(s.ucHostSessionUp, 0);
  EXPECT_EQ(m_query(m_handle), 0);
  EXPECT_GE(gTextEvents, 2);

  // The capture is checked where tshark is installed; elsewhere the test ends without this step.
  if (system("command -v tshark >/dev/null 2>&1") == 0) {
    std::string out = Root() + "/tshark.txt";
    std::string cmd = "tshark -r '" + m_pcap + "' -V > '" + out + "' 2>/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::string text = plat::testing::ReadHostFile(out);
    EXPECT_EQ(text.find("Malformed"), std::string::npos) << text;
    size_t frames = 0;
    for (size_t at = 0; (at = text.find("Systems Network Architecture", at)) != std::string::npos; ++at) ++frames;
    // Five requests and their five responses.
    EXPECT_EQ(frames, 10u);
  }
}

TEST_P(LinkDriverTest, TheLinkDropsWhenTheHostDies) {
  ASSERT_NO_FATAL_FAILURE(ConnectToHost("idle 60000\n"));
  ASSERT_EQ(PollUntil([](const LINK_STATUS& st) { return st.ucHostSessionUp != 0; }).ucHostSessionUp, 1);
  // SIGKILL gives the host no chance to take its leave, so the driver has to notice the loss from
  // the closed stream alone.
  kill(m_host->Pid(), SIGKILL);
  EXPECT_EQ(WaitHost(), -1);
  LINK_STATUS s = PollUntil([](const LINK_STATUS& st) { return !st.ucLinkUp; });
  EXPECT_EQ(s.ucLinkUp, 0);
  EXPECT_EQ(s.ucHostSessionUp, 0);
  EXPECT_EQ(s.ucFrameWaiting, 0);
  EXPECT_EQ(m_query(m_handle), 0);
  // With the link down, sending and receiving return their own codes at once and do not wait for a
  // new host.
  EXPECT_EQ(Send(EncodePiu(MakeActlu(2, 1, 1))), SEND_LINK_DOWN);
  BYTE io[IO_BUFFER_SIZE];
  EXPECT_EQ(m_receive(m_handle, io), RECEIVE_NONE);

  // A new host on the same address: nothing before the engine's reset, the link after it.
  StartHost("idle 60000\n");
  // Long enough to catch a driver that reconnects by itself; the link may come back only through
  // m_reset below.
  usleep(300000);
  EXPECT_EQ(Status().ucLinkUp, 0);
  m_reset(m_handle);
  s = PollUntil([](const LINK_STATUS& st) { return st.ucLinkUp && st.ucHostSessionUp; });
  EXPECT_EQ(s.ucLinkUp, 1);
  EXPECT_EQ(s.ucHostSessionUp, 1);
}

TEST_P(LinkDriverTest, TheDriverStartsTheHostProgramOfItsSettings) {
  std::string script = Root() + "/own.txt";
  plat::testing::WriteHostFile(script, "actpu\n");
  // The program is named by a Windows path, Z: before the host's own path, whereas the script is
  // passed as a plain host path. No StartHost runs here, so the driver must start the process.
  WriteSettings(Address(), "Z:" + plat::testing::BinDir() + "/sna_host", script);
  Load();
  Open();
  PIU rq;
  ASSERT_TRUE(ReceivePiu(rq));
  EXPECT_EQ(rq.RequestCode(), RU_ACTPU);
  ASSERT_EQ(Send(Answer(rq)), 0);
  // m_host stays null in this test, so the end of the script is seen by the link dropping and not
  // by WaitHost.
  EXPECT_EQ(PollUntil([](const LINK_STATUS& st) { return !st.ucLinkUp; }).ucLinkUp, 0);
}

TEST_P(LinkDriverTest, OpenRefusesMissingOrForeignSettings) {
  Load();
  // Nothing has written the settings yet, which has a code of its own, 1; an address that is
  // refused gives 6.
  EXPECT_EQ(m_open(m_linkRecord, reinterpret_cast<void*>(&Callback), m_sessRecord, 0), 1);
  // In turn: an address other than loopback, port 0, an unknown scheme and an empty path.
  for (const char* bad : {"tcp:10.1.2.3:5000", "tcp:127.0.0.1:0", "udp:127.0.0.1:7", "unix:"}) {
    WriteSettings(bad);
    EXPECT_EQ(m_open(m_linkRecord, reinterpret_cast<void*>(&Callback), m_sessRecord, 0), 6) << bad;
  }
  // Nobody listens: the link opens down and stays down.
  WriteSettings(Address());
  // Open succeeds although no host is there, so its code does not tell whether the link is up;
  // that has to be read from the status.
  Open();
  EXPECT_EQ(Status().ucLinkUp, 0);
  EXPECT_EQ(m_query(m_handle), 0);
}

TEST_P(LinkDriverTest, ReleaseNamesDumpAndLuEntries) {
  Load();
  // Load checks that this entry exists but keeps no pointer to it, so the test binds it here.
  auto release = plat::ProcAs<RELEASE_FN>(GetProcAddress(m_module, MAKEINTRESOURCE(15)));
  LINK_RELEASE_BLOCK block{1, {0, 0}, {nullptr, nullptr, nullptr}};
  release(&block);
  EXPECT_EQ(block.wCount, 1);
  ASSERT_NE(block.apszText[0], nullptr);
  EXPECT_STREQ(block.apszText[0], "SNALINK 1.0");
  WriteSettings(Address());
  Open();
  auto luOpen = plat::ProcAs<SLOT_FN>(GetProcAddress(m_module, MAKEINTRESOURCE(13)));
  auto luClose = plat::ProcAs<SLOT_FN>(GetProcAddress(m_module, MAKEINTRESOURCE(14)));
  EXPECT_EQ(luOpen(m_handle, 0), 0);
  // Slots run from 0 to 253: the last one opens and 254 is refused. A handle that was never given
  // out is refused as well.
  EXPECT_EQ(luOpen(m_handle, 253), 0);
  EXPECT_EQ(luOpen(m_handle, 254), 1);
  EXPECT_EQ(luClose(m_handle, 0), 0);
  EXPECT_EQ(luOpen(m_handle + 1, 3), 1);
  auto dump = plat::ProcAs<DUMP_FN>(GetProcAddress(m_module, MAKEINTRESOURCE(3)));
  LINK_DUMP_BLOCK d = {};
  dump(m_handle, &d);
  EXPECT_EQ(d.wLevels, 1);
  ASSERT_EQ(d.wDataLength, sizeof(LINK_DUMP_DATA));
  const auto* data = static_cast<const LINK_DUMP_DATA*>(d.pData);
  EXPECT_STREQ(data->szTag, "SNALINK");
  // Slot 0 was opened and closed again, so its bit is clear. The byte also covers slot 3, which
  // was tried with the wrong handle and must have left no mark.
  EXPECT_EQ(data->aucLuOpen[0], 0x00);
  // One bit for each slot: 253 falls in byte 31, bit 5, so the byte reads 0x20.
  EXPECT_EQ(data->aucLuOpen[253 / 8], 1u << (253 % 8));
}

TEST_P(LinkDriverTest, TheHostReassemblesSegmentsAndAnswersTheWhole) {
  ASSERT_NO_FATAL_FAILURE(ConnectToHost("timeout 3000\nawait 2 data\nactpu expect=none\n"));
  // The first segment waits for the host session, so that it goes to a host which is already
  // running the script.
  ASSERT_EQ(PollUntil([](const LINK_STATUS& st) { return st.ucHostSessionUp != 0; }).ucHostSessionUp, 1);
  // One FMD request from LU 2 in three segments: first (TH, RH, 4 bytes), middle, last.
  ASSERT_EQ(Send({0x28, 0, 0x01, 0x02, 0, 7, 0x03, 0x80, 0x00, 1, 2, 3, 4}), 0);
  // Later segments have no RH: RU bytes follow the six-byte TH directly. The segments share
  // sequence number 7, and 4 + 2 + 1 bytes make up the 7 that the host logs.
  ASSERT_EQ(Send({0x20, 0, 0x01, 0x02, 0, 7, 5, 6}), 0);
  ASSERT_EQ(Send({0x24, 0, 0x01, 0x02, 0, 7, 7}), 0);
  std::vector<uint8_t> frame;
  ASSERT_TRUE(Receive(frame));
  // One response for all three segments, with the two address bytes swapped and the sequence
  // number kept.
  EXPECT_EQ(HexLine(frame.data(), frame.size()), "2C 00 02 01 00 07 83 80 00");
  EXPECT_EQ(WaitHost(), 0) << HostLog();
  EXPECT_NE(HostLog().find("reassembled BIU of 7 RU bytes"), std::string::npos) << HostLog();
}

// The idle lines hold each state for a second, so that a poll every 10 ms is sure to see it before
// the script moves on.
TEST_P(LinkDriverTest, TheScriptDrivesHostSessionFlowAndAddressMap) {
  ASSERT_NO_FATAL_FAILURE(ConnectToHost(
      "assign 0=5 3=7\n"
      "session down\n"
      "busy on\n"
      "idle 1000\n"
      "session up\n"
      "idle 1000\n"
      "busy off\n"
      "await 2 lustat\n"));
  // The map is reported once, so the entries below are checked in the very status that announced
  // it and not in a fresh one.
  LINK_STATUS s = PollUntil([](const LINK_STATUS& st) { return st.cMapFlags > 0; });
  ASSERT_EQ(s.cMapFlags, 1);
  EXPECT_EQ(s.aucMap[0], 5);
  EXPECT_EQ(s.aucMap[3], 7);
  // A slot that the script did not assign reads 0xFF.
  EXPECT_EQ(s.aucMap[1], 0xFF);
  EXPECT_EQ(PollUntil([](const LINK_STATUS& st) { return !st.ucHostSessionUp; }).ucHostSessionUp, 0);
  EXPECT_EQ(PollUntil([](const LINK_STATUS& st) { return st.ucHostSessionUp != 0; }).ucHostSessionUp, 1);
  // Busy came before the session: LUSTAT from LU 2 is refused until the host takes frames again.
  std::vector<uint8_t> lustat = {0x2C, 0, 0x01, 0x02, 0, 1, 0x4B, 0x80, 0x00, RU_LUSTAT, 0x00, 0x01, 0x00, 0x00};
  int busy = 0;
  WORD r = SEND_BUSY;
  // A refused frame is not kept by the driver, so the same bytes are offered again until it takes
  // them, for at most 1000 rounds of 10 ms.
  for (int i = 0; i < 1000 && r == SEND_BUSY; ++i) {
    r = Send(lustat);
    if (r == SEND_BUSY) {
      ++busy;
      usleep(10000);
    }
  }
  EXPECT_EQ(r, 0);
  EXPECT_GT(busy, 0) << "the link never refused the frame";
  std::vector<uint8_t> frame;
  ASSERT_TRUE(Receive(frame));
  EXPECT_EQ(HexLine(frame.data(), frame.size()), "2C 00 02 01 00 01 CB 80 00 04");
  EXPECT_EQ(WaitHost(), 0) << HostLog();
  std::string log = HostLog();
  size_t received = 0;
  for (size_t at = 0; (at = log.find("RQ DFC", at)) != std::string::npos; ++at) ++received;
  // Many tries but one arrival: a refusal must not have let the frame through.
  EXPECT_EQ(received, 1u) << "a refused frame reached the host: " << log;
}

// With expect=none the host goes on to ACTLU without waiting. Both requests are taken before
// either is answered, so the UNBIND response reaches the host while ACTLU is still outstanding.
TEST_P(LinkDriverTest, AResponseToARequestSentWithoutExpectationPasses) {
  ASSERT_NO_FATAL_FAILURE(ConnectToHost("unbind 2 expect=none\nactlu 2\n"));
  std::vector<uint8_t> unbind, actlu;
  ASSERT_TRUE(Receive(unbind));
  ASSERT_TRUE(Receive(actlu));
  for (const auto* frame : {&unbind, &actlu}) {
    PIU rq;
    ASSERT_EQ(DecodePiu(frame->data(), frame->size(), rq), DECODE_RESULT::OK);
    ASSERT_EQ(Send(Answer(rq)), 0);
  }
  EXPECT_EQ(WaitHost(), 0) << HostLog();
  EXPECT_NE(HostLog().find("positive response to UNBIND, not awaited"), std::string::npos) << HostLog();
}

TEST_P(LinkDriverTest, TcpLoopbackCarriesFramesToo) {
  // A free loopback port, as the system hands one out.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(probe, 0);
  sockaddr_in in = {};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof in;
  // The port in the address is 0, so the system picks a free one, and getsockname reads back which
  // it was.
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&in), sizeof in), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&in), &len), 0);
  // Closed before the host starts, since the host has to bind the same port.
  close(probe);
  m_tcp = "tcp:127.0.0.1:" + std::to_string(ntohs(in.sin_port));
  ASSERT_NO_FATAL_FAILURE(StartHost("actpu\n"));
  WriteSettings(Address());
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\SnaLink", 0, KEY_ALL_ACCESS, &key), 0);
  // StartHost does not wait for a host on TCP, so the open itself must outlast the host's start.
  DWORD timeout = 5000;
  RegSetValueExA(key, "ConnectTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&timeout), sizeof timeout);
  RegCloseKey(key);
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_NO_FATAL_FAILURE(Open());
  PIU rq;
  ASSERT_TRUE(ReceivePiu(rq));
  EXPECT_EQ(rq.RequestCode(), RU_ACTPU);
  ASSERT_EQ(Send(Answer(rq)), 0);
  EXPECT_EQ(WaitHost(), 0) << HostLog();
}

// What the station sends after the host's first request (none: it sends nothing).
struct HOST_FAILURE {
  // Shown by SCOPED_TRACE, so a failure inside the loop names its case.
  const char* name;
  const char* script;
  // Builds the frames from the request that really arrived, so that they can match it in
  // everything except the point under test.
  std::function<std::vector<std::vector<uint8_t>>(const PIU&)> station;
  const char* log;
};

// Each case gets a host and a driver of its own, because the first unexpected answer ends the host
// with exit code 1.
TEST_P(LinkDriverTest, TheHostFailsOnEveryResponseItDidNotExpect) {
  auto answer = [](uint32_t sense) {
    return [sense](const PIU& rq) { return std::vector<std::vector<uint8_t>>{Answer(rq, sense)}; };
  };
  const std::vector<HOST_FAILURE> cases = {
      {"negative where positive", "actlu 2\n", answer(0x80090000),
       "line 1: FAIL: response to ACTLU: negative response, sense 80090000"},
      {"positive where negative", "actlu 3 expect=-\n", answer(0),
       "FAIL: response to ACTLU: positive response where a negative one was expected"},
      {"another sense", "actlu 3 expect=-1003\n", answer(0x08350003), "sense 08350003, expected 1003"},
      {"no response", "timeout 200\nactpu\n", nullptr, "line 2: FAIL: no response to ACTPU within 200 ms"},
      {"response nobody asked for", "data 2 text=A chain=first\nidle 5000\n", answer(0x20050000),
       "line 2: FAIL: a response that answers nothing outstanding"},
      {"another sequence number", "actlu 2\n",
       [](const PIU& rq) {
         PIU r = MakePositiveResponse(rq);
         // A correct response but for this one field, so nothing else can be the reason for the
         // failure.
         r.snf = static_cast<uint16_t>(rq.snf + 1);
         return std::vector<std::vector<uint8_t>>{EncodePiu(r)};
       },
       "FAIL: response to ACTLU: sequence number not the request's"},
      {"another request code", "actlu 2\n",
       [](const PIU& rq) {
         PIU r = MakePositiveResponse(rq);
         r.ru = {RU_DACTLU};
         return std::vector<std::vector<uint8_t>>{EncodePiu(r)};
       },
       "FAIL: response to ACTLU: request code not the request's"},
      {"frame shorter than a TH", "actlu 2\n",
       [](const PIU&) { return std::vector<std::vector<uint8_t>>{{0x2C, 0x00, 0x00}}; },
       "FAIL: frame shorter than its TH"},
      {"first segment without its RH", "actlu 2\n",
       [](const PIU&) { return std::vector<std::vector<uint8_t>>{{0x2C, 0x00, 0x00, 0x02, 0x00, 0x01, 0xEB}}; },
       "FAIL: first segment shorter than TH and RH"},
      {"later segment alone", "actlu 2\n",
       [](const PIU&) { return std::vector<std::vector<uint8_t>>{{0x24, 0x00, 0x00, 0x02, 0x00, 0x01, 0x0D}}; },
       "FAIL: a later segment without a first one"},
  };
  for (const HOST_FAILURE& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(ConnectToHost(c.script));
    PIU rq;
    ASSERT_TRUE(ReceivePiu(rq));
    if (c.station) {
      for (const auto& frame : c.station(rq)) ASSERT_EQ(Send(frame), 0);
    }
    EXPECT_EQ(WaitHost(), 1);
    EXPECT_NE(HostLog().find(c.log), std::string::npos) << HostLog();
    Disconnect();
  }
}

// The test plays the host's end of the stream itself, byte for byte.
class RawPeerTest : public LinkDriverTest {
 protected:
  // The test's own sockets are closed first; -1 marks one that is not open.
  void TearDown() override {
    if (m_peer >= 0) close(m_peer);
    if (m_listen >= 0) close(m_listen);
    LinkDriverTest::TearDown();
  }
  // The listener has to exist before the driver opens, or the link would open down.
  void Connect() {
    LINK_ADDRESS address;
    std::string error;
    ASSERT_TRUE(ParseAddress(Address(), address, error));
    m_listen = ListenStream(address);
    ASSERT_GE(m_listen, 0);
    WriteSettings(Address());
    Load();
    Open();
    // The system completes a connect from the listen queue, so a single thread can let the driver
    // open first and accept afterwards.
    m_peer = accept(m_listen, nullptr, nullptr);
    ASSERT_GE(m_peer, 0);
  }
  void Write(const std::vector<uint8_t>& bytes) {
    // MSG_NOSIGNAL turns a connection the driver has closed into a failed check instead of a
    // signal that ends the whole test program.
    ASSERT_EQ(send(m_peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // For well-formed records; a test that wants malformed bytes calls Write directly.
  void Record(uint8_t kind, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    ASSERT_TRUE(EncodeRecord(kind, payload.data(), payload.size(), out));
    Write(out);
  }
  // The next record the driver wrote, within a second.
  bool ReadRecord(LINK_RECORD& record) {
    // A hundred rounds of 10 ms. Records already buffered are taken before the socket is read
    // again, because one recv may bring several.
    for (int i = 0; i < 100; ++i) {
      if (m_reader.Next(record)) return true;
      uint8_t buf[4096];
      // Without blocking, so that a record which must not come ends in false and does not hang the
      // test.
      ssize_t n = recv(m_peer, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        m_reader.Feed(buf, static_cast<size_t>(n));
        continue;
      }
      usleep(10000);
    }
    return false;
  }
  int m_listen = -1;
  int m_peer = -1;
  // Keeps the bytes of a half-read record from one ReadRecord call to the next.
  RECORD_READER m_reader;
};

TEST_P(RawPeerTest, HostSessionFlowControlAndAddressMap) {
  Connect();
  LINK_STATUS s = Status();
  EXPECT_EQ(s.ucLinkUp, 1);
  EXPECT_EQ(s.ucHostSessionUp, 0);
  Record(RECORD_HOST_SESSION, {1});
  // A single status without polling: the record is already in the socket, and the status call has
  // to take it in.
  EXPECT_EQ(Status().ucHostSessionUp, 1);

  Record(RECORD_FLOW, {1});
  std::vector<uint8_t> frame = EncodePiu(MakeActlu(2, 1, 1));
  EXPECT_EQ(Send(frame), SEND_BUSY);
  EXPECT_EQ(Send(frame), SEND_BUSY);
  Record(RECORD_FLOW, {0});
  EXPECT_EQ(Send(frame), 0);
  LINK_RECORD r;
  ASSERT_TRUE(ReadRecord(r));
  EXPECT_EQ(r.kind, RECORD_FRAME);
  EXPECT_EQ(r.payload, frame);
  EXPECT_FALSE(ReadRecord(r)) << "a refused frame reached the host";

  std::vector<uint8_t> map(LINK_ADDRESS_MAP_PAYLOAD, 0xFF);
  map[0] = 1;
  // Byte 0 of the payload is the flag and byte 1 + n the entry for slot n, so map[8] comes out as
  // aucMap[7].
  map[1 + 0] = 5;
  map[1 + 7] = 9;
  Record(RECORD_ADDRESS_MAP, map);
  s = Status();
  EXPECT_EQ(s.cMapFlags, 1);
  EXPECT_EQ(s.aucMap[0], 5);
  EXPECT_EQ(s.aucMap[7], 9);
  EXPECT_EQ(s.aucMap[1], 0xFF);
  EXPECT_EQ(s.aucMap[253], 0xFF);
  EXPECT_EQ(Status().cMapFlags, 0) << "a map is reported once";

  Record(RECORD_HOST_SESSION, {0});
  s = Status();
  EXPECT_EQ(s.ucHostSessionUp, 0);
  // The host session and the link are separate states: ending the first leaves the second up.
  EXPECT_EQ(s.ucLinkUp, 1);
}

struct BAD_STREAM {
  const char* name;
  // Raw stream bytes: the kind, a two-byte length with the high byte first, then the payload.
  std::vector<uint8_t> bytes;
  bool closeAfter;
  // True where the record's length still shows where the next one starts, so that the driver can
  // skip it. A length of 0x080A, 2058, or a stream cut inside a record brings the link down.
  bool linkUpAfter;
};

TEST_P(RawPeerTest, BadRecordsFromTheHostAreLinkErrors) {
  const std::vector<BAD_STREAM> cases = {
      {"empty frame", {RECORD_FRAME, 0, 0}, false, true},
      {"unknown kind", {0x7F, 0, 1, 0}, false, true},
      {"host session of two bytes", {RECORD_HOST_SESSION, 0, 2, 1, 1}, false, true},
      {"short address map", {RECORD_ADDRESS_MAP, 0, 2, 1, 5}, false, true},
      {"frame longer than the largest", {RECORD_FRAME, 0x08, 0x0A, 0x2C}, false, false},
      {"stream ends inside a record", {RECORD_FRAME, 0, 9, 0x2C, 0}, true, false},
  };
  for (const BAD_STREAM& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    Write(c.bytes);
    // Closing right after the bytes is what cuts the last case's record short: it announces 9
    // bytes and has sent 2.
    if (c.closeAfter) {
      close(m_peer);
      m_peer = -1;
    }
    LINK_STATUS s = Status();
    EXPECT_EQ(s.ucLinkError, 1);
    EXPECT_EQ(s.ucFrameWaiting, 0);
    EXPECT_EQ(s.cMapFlags, 0);
    EXPECT_EQ(s.ucLinkUp, c.linkUpAfter ? 1 : 0);
    s = Status();
    EXPECT_EQ(s.ucLinkError, 0) << "a link error is reported once";
    BYTE io[IO_BUFFER_SIZE];
    EXPECT_EQ(m_receive(m_handle, io), RECEIVE_NONE);
    // The next case starts on a fresh link.
    Disconnect();
    // A case with closeAfter has closed the peer already and set it to -1.
    if (m_peer >= 0) close(m_peer);
    m_peer = -1;
    close(m_listen);
    m_listen = -1;
  }
}

TEST_P(RawPeerTest, FramesKeepTheirBoundsAndOrder) {
  Connect();
  Record(RECORD_HOST_SESSION, {1});
  // The largest frame arrives whole; a hundred more arrive in order, none lost to read-ahead.
  std::vector<uint8_t> big(LINK_MAX_FRAME);
  // Multiplying by 7 gives 256 different values before the pattern repeats, so a frame that is
  // shifted or cut does not compare equal.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  Record(RECORD_FRAME, big);
  // All are written before the first Receive, so the driver finds many records at once; the last
  // byte numbers each frame.
  for (int i = 0; i < 100; ++i) Record(RECORD_FRAME, {0x2C, 0, 2, 1, 0, static_cast<uint8_t>(i)});
  std::vector<uint8_t> got;
  ASSERT_TRUE(Receive(got));
  EXPECT_EQ(got, big);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(Receive(got)) << i;
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[5], i);
  }
  EXPECT_EQ(Status().ucFrameWaiting, 0);

  // Length fields the driver refuses: none of those frames reaches the host.
  std::vector<uint8_t> frame = {0x2C, 0, 2, 1, 0, 1, 0x03, 0x80, 0x00, 0xC1};
  EXPECT_EQ(Send(frame, -static_cast<int>(frame.size()) - 2), SEND_BAD_FRAME);  // field 0
  EXPECT_EQ(Send(frame, -static_cast<int>(frame.size())), SEND_BAD_FRAME);      // field 2: no frame
  EXPECT_EQ(Send(big, 1), SEND_BAD_FRAME);                                      // one past the largest
  // The same frame with its true length is accepted, so the refusal above was due to the one extra
  // byte.
  EXPECT_EQ(Send(big), 0);
  LINK_RECORD r;
  ASSERT_TRUE(ReadRecord(r));
  EXPECT_EQ(r.payload, big);
  // The big frame was the first record and nothing follows it, so the three refused ones wrote
  // nothing.
  EXPECT_FALSE(ReadRecord(r));
}

// The raw stream tests run on one driver file and the host tests below on both. The name is cut to
// five characters because a test name may not contain the dot.
INSTANTIATE_TEST_SUITE_P(Layouts, RawPeerTest, ::testing::Values("DRVAB.DLL"),
                         [](const auto& info) { return std::string(info.param).substr(0, 5); });

INSTANTIATE_TEST_SUITE_P(Layouts, LinkDriverTest, ::testing::Values("DRVAB.DLL", "DRVAC.DLL"),
                         [](const auto& info) { return std::string(info.param).substr(0, 5); });

}  // namespace

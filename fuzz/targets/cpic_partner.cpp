// What a partner program sends the CPI-C library (tqcpic.dll) over its stream socket, as the
// library decodes it: the target plays the partner of S1, answers the allocation with the
// input (or with an acceptance and then the input), and the application side receives until
// the conversation ends. Every answer fits the caller's buffer and says what it holds; no
// input hangs the library or leaves the conversation behind.
//
// Input: byte 0 picks the conversation's characteristics and the receive size; bit 7 set,
// the rest answers the allocation itself.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "appc/wire.h"
#include "cpic_library.h"
#include "fuzz_machine.h"

namespace {

using cpic::CM_INT32;
using cpic::CM_OK;

constexpr CM_INT32 kRequested[] = {1, 2, 9, 300, cpic::kMaxReceive};
constexpr int kMaxReceives = 64;
// The side information's time limit, and the longest a call may take when nothing more can come.
constexpr int kTimeoutMs = 20000, kPromptMs = 10000;

fuzz::CPIC_LIBRARY gCpic;
int gListener = -1;

// The partner's side of one connection: reads the allocation, sends the stream, then reads
// until the library hangs up.
void Partner(std::vector<uint8_t> stream) {
  int fd = accept(gListener, nullptr, nullptr);
  FUZZ_CHECK(fd >= 0);
  appcwire::FRAME_HEADER header;
  std::vector<uint8_t> body;
  if (appcwire::ReadFrame(fd, header, body, kTimeoutMs) == appcwire::IO_OK) {
    FUZZ_CHECK(header.bType == appcwire::FRAME_ALLOCATE);
    appcwire::WriteAll(fd, stream.data(), stream.size(), appcwire::DeadlineAfter(kTimeoutMs));
  }
  shutdown(fd, SHUT_WR);
  // The library hangs up at the latest when the application cleans up.
  uint8_t sink[4096];
  for (;;) {
    FUZZ_CHECK(appcwire::WaitReady(fd, POLLIN, appcwire::DeadlineAfter(2 * kTimeoutMs)) == appcwire::IO_OK);
    if (recv(fd, sink, sizeof sink, 0) <= 0) break;
  }
  close(fd);
}

// Runs a call of the conversation and checks that it did not wait for the time limit.
template <class F>
void Prompt(F call) {
  auto start = std::chrono::steady_clock::now();
  call();
  FUZZ_CHECK(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kPromptMs));
}

CM_INT32 SetInt(void(WINAPI* set)(const BYTE*, const CM_INT32*, CM_INT32*), const BYTE* id, CM_INT32 value) {
  CM_INT32 rc = -1;
  set(id, &value, &rc);
  return rc;
}

// Sets up a conversation to S1 the way the engine does and allocates it.
CM_INT32 Allocate(BYTE* id, uint8_t choice) {
  CM_INT32 rc = -1;
  gCpic.cminit(id, "        ", &rc);
  FUZZ_CHECK(rc == CM_OK);
  CM_INT32 tpLength = 4, luLength = 2, four = 4, rtnStatus = (choice >> 4) & 1;
  FUZZ_CHECK(SetInt(gCpic.cmssl, id, choice & 1) == CM_OK);
  FUZZ_CHECK(SetInt(gCpic.cmsct, id, (choice >> 1) & 1) == CM_OK);
  gCpic.cmstpn(id, "0005", &tpLength, &rc);
  FUZZ_CHECK(rc == CM_OK);
  gCpic.cmspln(id, "S1", &luLength, &rc);
  FUZZ_CHECK(rc == CM_OK);
  gCpic.tq_setrtnstatus(id, &rtnStatus, &four, &rc);
  FUZZ_CHECK(rc == CM_OK);
  FUZZ_CHECK(SetInt(gCpic.cmsf, id, (choice >> 2) & 1) == CM_OK);
  Prompt([&] { gCpic.cmallc(id, &rc); });
  return rc;
}

// Receives until the conversation ends or the partner stops sending.
void ReceiveAll(const BYTE* id, CM_INT32 requested) {
  for (int i = 0; i < kMaxReceives; ++i) {
    std::vector<BYTE> buffer(static_cast<size_t>(requested));  // exactly what the call is told
    CM_INT32 data = -1, length = -1, status = -1, rts = -1, rc = -1;
    Prompt([&] { gCpic.cmrcv(id, buffer.data(), &requested, &data, &length, &status, &rts, &rc); });
    if (rc != CM_OK) {
      CM_INT32 again = -1;
      gCpic.cmrcv(id, buffer.data(), &requested, &data, &length, &status, &rts, &again);
      FUZZ_CHECK(again != CM_OK);  // an ended conversation takes no more calls
      return;
    }
    FUZZ_CHECK(data >= cpic::CM_NO_DATA_RECEIVED && data <= cpic::CM_INCOMPLETE_DATA_RECEIVED);
    FUZZ_CHECK(status >= cpic::CM_NO_STATUS_RECEIVED && status <= cpic::CM_CONFIRM_DEALLOC_RECEIVED);
    FUZZ_CHECK(length >= 0 && length <= requested);
    FUZZ_CHECK(data != cpic::CM_NO_DATA_RECEIVED || length == 0);
    FUZZ_CHECK(data != cpic::CM_NO_DATA_RECEIVED || status != cpic::CM_NO_STATUS_RECEIVED);
    if (status == cpic::CM_CONFIRM_RECEIVED || status == cpic::CM_CONFIRM_SEND_RECEIVED ||
        status == cpic::CM_CONFIRM_DEALLOC_RECEIVED) {
      Prompt([&] { gCpic.cmcfmd(id, &rc); });
      if (rc != CM_OK) return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  fuzz::WriteHostFile(fuzz::HostOnC("WINDOWS/TQCPIC.INI"),
                      std::string("[TQCPIC]\nTimeout=" + std::to_string(kTimeoutMs) + "\n[Systems]\nS1=C:\\APPC\\S1.SCK\n"));
  std::string path = fuzz::HostOnC("APPC/S1.SCK");
  fuzz::WriteHostFile(path, std::string());
  unlink(path.c_str());
  sockaddr_un address;
  int dirFd = -1;
  FUZZ_CHECK(appcwire::UnixAddress(path, address, dirFd));
  gListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  FUZZ_CHECK(gListener >= 0);
  FUZZ_CHECK(bind(gListener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
  if (dirFd >= 0) close(dirFd);
  FUZZ_CHECK(listen(gListener, 4) == 0);
  gCpic.Load();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  // The acceptance: an allocation reply whose 4-byte body is return code 0.
  std::vector<uint8_t> stream = {appcwire::FRAME_ALLOC_REPLY, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
  if (choice & 0x80) stream.clear();
  stream.resize(stream.size() + (size - 1));
  if (size > 1) memcpy(stream.data() + stream.size() - (size - 1), data + 1, size - 1);
  std::thread partner(Partner, std::move(stream));

  BYTE id[cpic::kConversationIdLength] = {};
  CM_INT32 rc = Allocate(id, choice);
  if (rc == CM_OK) {
    Prompt([&] { gCpic.cmptr(id, &rc); });
    if (rc == CM_OK) ReceiveAll(id, kRequested[((choice >> 3) & 7) % (sizeof kRequested / sizeof *kRequested)]);
  }
  gCpic.tq_cleanup(&rc);
  partner.join();
  return 0;
}

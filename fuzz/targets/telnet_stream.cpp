// A TN5250 host's byte stream into the client side of the telnet protocol (telnet::CLIENT),
// fed in cuts of arbitrary sizes and drained of records between them as the transport does.
// Every record is within the limit and comes back the same through FrameRecord; what the
// client holds and what it answers stay bounded by what came in; a failed stream takes no more.
//
// Input: byte 0 sets the record limit, byte 1 the cuts; the rest is the stream.
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "telnet_protocol.h"

namespace {

using telnet::CLIENT;

const std::vector<uint8_t> kOptions = {telnet::OPT_BINARY, telnet::OPT_EOR, telnet::OPT_TERMINAL_TYPE};
constexpr const char* kTerminalType = "IBM-3179-2";
// The longest answer to one command: the terminal type with every byte doubled.
constexpr size_t kMaxReply = 6 + 2 * telnet::kMaxTerminalType;

// A record the client gave, framed again and fed to a fresh client, comes back unchanged.
void CheckRoundTrip(const std::vector<uint8_t>& record, size_t limit) {
  CLIENT again(kOptions, kTerminalType, limit);
  std::vector<uint8_t> framed, replies;
  telnet::FrameRecord(record.data(), record.size(), framed);
  FUZZ_CHECK(again.Feed(framed.data(), framed.size(), replies));
  FUZZ_CHECK(replies.empty());
  FUZZ_CHECK(again.RecordsWaiting() == 1 && again.TakeRecord() == record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t limit = 1 + size_t(data[0]) * 8;
  fuzz::CUTS cuts(data[1]);
  CLIENT client(kOptions, kTerminalType, limit);

  size_t at = 2, fed = 0, taken = 0, round = 0;
  while (at < size) {
    size_t n = cuts.Cut(97, size - at);
    std::vector<uint8_t> cut(data + at, data + at + n);  // exactly the cut: a read past it is seen
    std::vector<uint8_t> replies;
    const bool failedBefore = client.Fault() != telnet::FAULT::NONE;
    const size_t heldBefore = client.BytesHeld();
    const bool ok = client.Feed(cut.data(), n, replies);
    at += n;
    fed += n;
    FUZZ_CHECK(ok == (client.Fault() == telnet::FAULT::NONE));
    if (failedBefore) {
      FUZZ_CHECK(!ok && replies.empty() && client.BytesHeld() == heldBefore);
      break;
    }
    FUZZ_CHECK(replies.size() <= n * kMaxReply);  // each byte ends at most one command
    FUZZ_CHECK(client.OpenRecord().size() <= limit);
    FUZZ_CHECK(client.BytesHeld() + taken <= fed);
    // The transport stops reading while a limit's worth of records waits, and takes them in turns.
    if (++round % 2 == 0 || client.BytesWaiting() >= limit) {
      while (client.RecordsWaiting() > 0) {
        const size_t waiting = client.BytesWaiting();
        std::vector<uint8_t> record = client.TakeRecord();
        FUZZ_CHECK(!record.empty() && record.size() <= limit);
        FUZZ_CHECK(client.BytesWaiting() == waiting - record.size());
        taken += record.size();
        CheckRoundTrip(record, limit);
      }
      FUZZ_CHECK(client.BytesWaiting() == 0);
    }
  }
  // A record the host cut short comes out whole too, and leaves nothing open.
  const size_t open = client.OpenRecord().size();
  FUZZ_CHECK(client.TakeOpenRecord().size() == open);
  FUZZ_CHECK(client.OpenRecord().empty());
  FUZZ_CHECK(client.BytesHeld() == client.BytesWaiting());
  return 0;
}

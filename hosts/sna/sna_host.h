// The scripted host: an SSCP and a host application that play a script's steps over the
// link, check every response and answer the LU's own requests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "host_link.h"
#include "pcap_writer.h"
#include "sna_piu.h"
#include "sna_script.h"

namespace snahost {

enum HOST_EXIT {
  HOST_EXIT_OK = 0,
  HOST_EXIT_MISMATCH = 1,  // a response (or its absence) other than the script expects
  HOST_EXIT_USAGE = 2,     // bad command line or script
  HOST_EXIT_LINK = 3,      // the link could not be made or was lost
};

// Where the host writes every frame (hex and a decoded line) and its own remarks.
class FRAME_LOG {
 public:
  explicit FRAME_LOG(FILE* text) : m_text(text) {}
  void SetPcap(PCAP_WRITER* pcap) { m_pcap = pcap; }
  void Frame(const std::vector<uint8_t>& frame, bool sent);
  void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  FILE* m_text;
  PCAP_WRITER* m_pcap = nullptr;
};

class SNA_HOST {
 public:
  SNA_HOST(HOST_LINK& link, FRAME_LOG& log) : m_link(link), m_log(log) {}
  // Plays the steps; the exit code of the first failure, or HOST_EXIT_OK.
  int Play(const std::vector<STEP>& steps);

 private:
  int Step(const STEP& step);
  int Request(const STEP& step, PIU request);
  int WaitResponse(const STEP& step, const PIU& request, EXPECT expect, int64_t deadline);
  int CheckResponse(const STEP& step, const PIU& request, const EXPECT& expect, const PIU& response);
  int Await(const STEP& step);
  int Idle(const STEP& step);
  // Receives one frame until the deadline: 0 and a whole BIU (or a response) in piu,
  // -1 on time-out, or an exit code. Requests from the LU are answered and kept.
  int ReceiveOne(int64_t deadline, PIU& piu, bool& gotResponse);
  int Send(const PIU& piu);
  bool Matches(const STEP& step, const PIU& request) const;
  // A response to a request sent with expect=none: logged, not checked, taken off the list.
  bool TakeUnawaited(const PIU& response);
  // True when the response may pass outside a wait: isolated pacing or an unawaited one.
  bool Tolerated(const PIU& response);
  // Counts an isolated pacing response for await pacing; false for any other unit.
  bool TakePacing(const PIU& response);
  uint16_t NextId() { return ++m_wId; }
  // The LU-LU number of a data or DFC step: the one given with seq=, else the next.
  uint16_t NextLuLuSeq(const STEP& s) {
    uint16_t& seq = m_luLuSeq[s.ucLu];
    seq = s.bSeq ? s.wSeq : static_cast<uint16_t>(seq + 1);
    return seq;
  }

  HOST_LINK& m_link;
  FRAME_LOG& m_log;
  int m_nTimeoutMs = 5000;
  uint8_t m_ucPlu = 0x01;
  uint16_t m_wId = 0;
  std::map<uint8_t, uint16_t> m_luLuSeq;      // by LU address
  std::map<uint8_t, PIU> m_segments;          // an unfinished BIU by origin
  std::deque<PIU> m_requests;                 // requests from the LUs, for await
  std::deque<PIU> m_unawaited;                // requests sent with expect=none
  std::map<uint8_t, int> m_pacing;            // isolated pacing responses not yet awaited, by LU
};

}  // namespace snahost

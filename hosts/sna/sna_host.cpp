/*
 * Plays a script one step at a time over one link, blocking, and stops at the first step that
 * fails. A request step sends one frame and, unless no answer is due, judges the first response
 * that cannot be set aside as pacing or as unawaited. Frames come in through ReceiveOne, which
 * joins segments, answers the LU's requests at once and queues them, so a request that arrives
 * during another wait is still there for a later await step. Sequence numbers, pacing counts and
 * both queues outlive a step, so the order of steps matters.
 */
#include "sna_host.h"

#include <chrono>
#include <cstdarg>

#include "sna_requests.h"

namespace snahost {

namespace {

// The steady clock keeps deadlines right when the system time is changed. Its values mean
// something only when compared with each other.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The most RU bytes gathered from segments for one BIU; exactly 65536 still passes.
constexpr size_t MAX_BIU = 65536;
// Limits m_requests and m_unawaited alike. The 257th entry pushes out the oldest, which can then
// no longer be matched.
constexpr size_t MAX_KEPT_REQUESTS = 256;

// FMD units have no request code, so they are told apart by their header. An unknown or absent
// code falls back to "request", so the result is never null and can go straight to %s.
const char* StepName(const PIU& request) {
  if (request.Category() == RH0_FMD) return request.HasNsHeader(NS_NOTIFY) ? "NOTIFY" : "data";
  int code = request.RequestCode();
  const char* name = code < 0 ? nullptr : RuCodeName(request.Category(), static_cast<uint8_t>(code));
  return name ? name : "request";
}

bool IsIsolatedPacing(const PIU& p) {
  // A response to a definite request carries the indicator too, with its DR bits.
  return p.IsResponse() && p.Category() == RH0_FMD && (p.rh1 & RH1_PACING) && !(p.rh1 & (RH1_DR1 | RH1_DR2)) &&
         p.ru.empty();
}

}  // namespace

// The capture does not depend on the text log: with a null m_text frames still reach the pcap
// writer.
void FRAME_LOG::Frame(const std::vector<uint8_t>& frame, bool sent) {
  if (m_pcap) m_pcap->Write(frame, sent);
  if (!m_text) return;
  const char* dir = sent ? ">" : "<";
  fprintf(m_text, "%s %s\n%s   %s\n", dir, HexLine(frame.data(), frame.size()).c_str(), dir,
          DescribeFrame(frame.data(), frame.size()).c_str());
  // Flushed after each frame so that the log is up to date while the host blocks in a wait.
  fflush(m_text);
}

void FRAME_LOG::Note(const char* format, ...) {
  if (!m_text) return;
  va_list ap;
  va_start(ap, format);
  fputs("sna_host: ", m_text);
  vfprintf(m_text, format, ap);
  fputc('\n', m_text);
  va_end(ap);
  fflush(m_text);
}

// The -1 that ReceiveOne gives on a time-out never comes this far: each wait turns it into a
// mismatch or, for idle, into success.
int SNA_HOST::Play(const std::vector<STEP>& steps) {
  for (const STEP& step : steps) {
    int rc = Step(step);
    if (rc != HOST_EXIT_OK) return rc;
  }
  m_log.Note("script done");
  return HOST_EXIT_OK;
}

int SNA_HOST::Send(const PIU& piu) {
  std::vector<uint8_t> frame = EncodePiu(piu);
  // Logged before the send, so a frame that fails to go out still shows, followed by the note
  // about the link.
  m_log.Frame(frame, true);
  if (!m_link.SendFrame(frame)) {
    m_log.Note("link lost while sending");
    return HOST_EXIT_LINK;
  }
  return HOST_EXIT_OK;
}

int SNA_HOST::Step(const STEP& s) {
  switch (s.kind) {
    case STEP_KIND::TIMEOUT:
      // Stays in force for the later steps until another timeout step changes it.
      m_nTimeoutMs = static_cast<int>(s.dwValue);
      return HOST_EXIT_OK;
    case STEP_KIND::PLU:
      // One address for the whole host, not one for each LU. It is the origin of later session
      // requests, so changing it between BIND and data changes who the data comes from.
      m_ucPlu = static_cast<uint8_t>(s.dwValue);
      return HOST_EXIT_OK;
    case STEP_KIND::ACTPU:
      // Session control and expedited DFC requests to all LUs draw on this one counter. It starts
      // at 1 and wraps from 65535 to 0.
      return Request(s, MakeActpu(NextId(), s.ucType));
    case STEP_KIND::DACTPU:
      return Request(s, MakeDactpu(NextId()));
    case STEP_KIND::ACTLU:
      return Request(s, MakeActlu(s.ucLu, NextId(), s.ucType));
    case STEP_KIND::DACTLU:
      return Request(s, MakeDactlu(s.ucLu, NextId()));
    case STEP_KIND::BIND:
      // A raw BIND sends the script's bytes as they are, without the fields MakeBindRu would fill
      // in.
      return Request(s, MakeScRequest(s.ucLu, m_ucPlu, NextId(), s.bRawBind ? s.ru : MakeBindRu(s.bind)));
    case STEP_KIND::SDT:
      return Request(s, MakeScRequest(s.ucLu, m_ucPlu, NextId(), {RU_SDT}));
    case STEP_KIND::CLEAR:
      return Request(s, MakeScRequest(s.ucLu, m_ucPlu, NextId(), {RU_CLEAR}));
    case STEP_KIND::UNBIND:
      return Request(s, MakeScRequest(s.ucLu, m_ucPlu, NextId(), {RU_UNBIND, s.ucType}));
    case STEP_KIND::DATA:
    case STEP_KIND::SCREEN: {
      // Of the script's RH byte 1 only the exception and pacing bits get through; DR1 is set in
      // any case.
      uint8_t rh1 = RH1_DR1 | (s.rh1 & (RH1_EXCEPTION | RH1_PACING));
      // An RU that does not end its chain asks for an exception response only. In a chain of
      // three, the first two go out without a wait and the third can ask for the definite
      // response.
      if (!(s.rh0 & RH0_END_CHAIN)) rh1 |= RH1_EXCEPTION;
      return Request(s, MakeData(s.ucLu, m_ucPlu, NextLuLuSeq(s), s.rh0, rh1, s.rh2, s.ru));
    }
    case STEP_KIND::DFC: {
      uint8_t rh1 = RH1_DR1 | (s.rh1 & RH1_EXCEPTION);
      // An expedited request must not use up a normal-flow number, or the LU would see a gap in
      // the data that follows. Only the chosen counter advances.
      uint16_t snf = s.bExpedited ? NextId() : NextLuLuSeq(s);
      return Request(s, MakeDfc(s.ucLu, m_ucPlu, snf, s.bExpedited, s.rh0, rh1, s.rh2, s.ucCode, s.ru));
    }
    case STEP_KIND::AWAIT:
      return Await(s);
    case STEP_KIND::IDLE:
      return Idle(s);
    case STEP_KIND::SESSION:
    case STEP_KIND::BUSY: {
      // These go out as link records of their own, not as SNA frames, so they bypass the frame log
      // and no response is awaited.
      uint8_t kind = s.kind == STEP_KIND::SESSION ? snalink::RECORD_HOST_SESSION : snalink::RECORD_FLOW;
      m_log.Note("line %d: %s %s", s.nLine, s.kind == STEP_KIND::SESSION ? "host session" : "busy",
                 s.dwValue ? "on" : "off");
      return m_link.SendRecord(kind, {static_cast<uint8_t>(s.dwValue)}) ? HOST_EXIT_OK : HOST_EXIT_LINK;
    }
    case STEP_KIND::ASSIGN: {
      // Slots the script leaves out stay 0xFF. Byte 0 comes before the slots, so slot 2 fills
      // payload[3].
      std::vector<uint8_t> payload(snalink::LINK_ADDRESS_MAP_PAYLOAD, 0xFF);
      payload[0] = s.bReported ? 2 : 1;
      for (const auto& [slot, addr] : s.map) payload[1 + slot] = addr;
      m_log.Note("line %d: address map (%zu entries)", s.nLine, s.map.size());
      return m_link.SendRecord(snalink::RECORD_ADDRESS_MAP, payload) ? HOST_EXIT_OK : HOST_EXIT_LINK;
    }
  }
  return HOST_EXIT_USAGE;
}

int SNA_HOST::Request(const STEP& step, PIU request) {
  int rc = Send(request);
  if (rc != HOST_EXIT_OK) return rc;
  EXPECT expect = step.expect;
  // With nothing stated in the script the request decides: one that asks for a definite response
  // must get a positive one, any other is not waited for.
  if (expect.kind == EXPECT_KIND::DEFAULT) {
    expect.kind = request.WantsDefiniteResponse() ? EXPECT_KIND::POSITIVE : EXPECT_KIND::NONE;
  }
  if (expect.kind == EXPECT_KIND::NONE) {
    // Tests the script's own wording, not the resolved copy. Only an explicit expect=none excuses
    // a late response; one to a request that merely defaulted to no wait counts as a failure in
    // whichever wait meets it.
    if (step.expect.kind == EXPECT_KIND::NONE) {
      if (m_unawaited.size() == MAX_KEPT_REQUESTS) m_unawaited.pop_front();
      m_unawaited.push_back(request);
    }
    return HOST_EXIT_OK;
  }
  // The deadline is fixed once, so requests from the LU that arrive meanwhile do not prolong the
  // wait.
  rc = WaitResponse(step, request, expect, NowMs() + m_nTimeoutMs);
  // A positive answer to SDT or CLEAR restarts the numbering: with 0 stored, the next data request
  // to this LU gets 1 unless seq= says otherwise. A refused one leaves the count alone.
  if (rc == HOST_EXIT_OK && (step.kind == STEP_KIND::SDT || step.kind == STEP_KIND::CLEAR) &&
      expect.kind == EXPECT_KIND::POSITIVE) {
    m_luLuSeq[step.ucLu] = 0;
  }
  return rc;
}

int SNA_HOST::ReceiveOne(int64_t deadline, PIU& piu, bool& gotResponse) {
  gotResponse = false;
  PIU p;
  for (;;) {
  std::vector<uint8_t> frame;
  int64_t left = deadline - NowMs();
  // A deadline already passed becomes a zero wait, not a negative one. The same deadline covers
  // all segments of a BIU.
  if (left < 0) left = 0;
  switch (m_link.ReceiveFrame(frame, static_cast<int>(left))) {
    case LINK_EVENT::TIMEOUT:
      return -1;
    case LINK_EVENT::CLOSED:
      m_log.Note("link closed by the station");
      return HOST_EXIT_LINK;
    case LINK_EVENT::BROKEN:
      m_log.Note("bad record from the station");
      return HOST_EXIT_LINK;
    case LINK_EVENT::FRAME:
      break;
  }
  m_log.Frame(frame, false);
  DECODE_RESULT result = DecodePiu(frame.data(), frame.size(), p);
  if (result != DECODE_RESULT::OK) {
    m_log.Note("FAIL: %s", DecodeResultName(result));
    return HOST_EXIT_MISMATCH;
  }
  // Segments of one BIU come from one origin in order; the whole BIU is handled at its last.
  if ((p.th0 & TH0_WHOLE_BIU) != TH0_WHOLE_BIU) {
    bool first = (p.th0 & TH0_FIRST_SEGMENT) != 0;
    auto it = m_segments.find(p.oaf);
    // A new first segment replaces an unfinished BIU from the same origin.
    if (first) {
      m_segments[p.oaf] = p;
      continue;
    }
    // Only the first segment carries the RH, so a later one alone cannot be told to be a request
    // or a response.
    if (it == m_segments.end()) {
      m_log.Note("FAIL: a later segment without a first one");
      return HOST_EXIT_MISMATCH;
    }
    PIU& whole = it->second;
    if (whole.ru.size() + p.ru.size() > MAX_BIU) {
      m_log.Note("FAIL: segmented BIU longer than %zu bytes", MAX_BIU);
      return HOST_EXIT_MISMATCH;
    }
    whole.ru.insert(whole.ru.end(), p.ru.begin(), p.ru.end());
    if (!(p.th0 & TH0_LAST_SEGMENT)) continue;
    // Moved out before the erase, because whole refers to the map entry. The result has the RH of
    // the first segment and the joined RU.
    p = std::move(whole);
    // The stored header has only the first-segment bit; with both set the unit looks as if it had
    // come unsegmented.
    p.th0 |= TH0_WHOLE_BIU;
    m_segments.erase(it);
    m_log.Note("reassembled BIU of %zu RU bytes", p.ru.size());
  }
  break;
  }
  // Responses are handed over but not kept, so the caller has to deal with each one.
  if (p.IsResponse()) {
    gotResponse = true;
    piu = std::move(p);
    return HOST_EXIT_OK;
  }
  // Answered at once, whether or not the script ever awaits it, so the LU is not held up. If the
  // answer cannot be sent, the request is not queued either.
  if (p.WantsDefiniteResponse()) {
    int rc = Send(MakePositiveResponse(p));
    if (rc != HOST_EXIT_OK) return rc;
  }
  if (m_requests.size() == MAX_KEPT_REQUESTS) m_requests.pop_front();
  m_requests.push_back(p);
  piu = std::move(p);
  return HOST_EXIT_OK;
}

int SNA_HOST::WaitResponse(const STEP& step, const PIU& request, EXPECT expect, int64_t deadline) {
  for (;;) {
    PIU piu;
    bool response = false;
    int rc = ReceiveOne(deadline, piu, response);
    if (rc < 0) {
      m_log.Note("line %d: FAIL: no response to %s within %d ms", step.nLine, StepName(request), m_nTimeoutMs);
      return HOST_EXIT_MISMATCH;
    }
    if (rc != HOST_EXIT_OK) return rc;
    // A request from the LU has been answered and queued by now, so the wait goes on.
    if (!response) continue;
    if (TakePacing(piu)) continue;
    // A response that fits the current request by addresses and number is never given to the
    // unawaited list. With seq= an older request may bear the same number and would otherwise
    // swallow the answer.
    if (!(piu.daf == request.oaf && piu.oaf == request.daf && piu.snf == request.snf) && TakeUnawaited(piu)) continue;
    return CheckResponse(step, request, expect, piu);
  }
}

int SNA_HOST::CheckResponse(const STEP& step, const PIU& request, const EXPECT& expect, const PIU& r) {
  const char* name = StepName(request);
  std::string why;
  // The tests run from identity to content and the first failure is the one reported. FMD is
  // exempt from the code test because it has no request code, and the missing-sense test comes
  // before any comparison of sense values.
  if (r.daf != request.oaf || r.oaf != request.daf) {
    why = "addresses not those of the request";
  } else if (r.snf != request.snf) {
    why = "sequence number not the request's";
  } else if (r.Category() != request.Category()) {
    why = "RU category not the request's";
  } else if (request.Category() != RH0_FMD && r.RequestCode() != request.RequestCode()) {
    why = "request code not the request's";
  } else if (r.IsNegative() && !r.HasSense()) {
    why = "negative response without sense data";
  } else if (expect.kind == EXPECT_KIND::POSITIVE && r.IsNegative()) {
    char b[64];
    snprintf(b, sizeof b, "negative response, sense %08X", r.Sense());
    why = b;
  } else if (expect.kind == EXPECT_KIND::NEGATIVE && !r.IsNegative()) {
    why = "positive response where a negative one was expected";
  } else if (expect.kind == EXPECT_KIND::NEGATIVE && expect.nSenseDigits) {
    // Only the leading digits given are compared. With 4 digits the shift leaves 0000FFFF and the
    // mask is FFFF0000, so 0801 accepts 08010000 and 08010005 alike. Zero digits accept any sense.
    uint32_t mask = expect.nSenseDigits >= 8 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (4 * expect.nSenseDigits));
    if ((r.Sense() & mask) != expect.dwSense) {
      char b[64];
      // dwSense is left-aligned, so it is shifted back for printing: 08010000 with 4 digits shows
      // as 0801.
      snprintf(b, sizeof b, "sense %08X, expected %0*X", r.Sense(), static_cast<int>(expect.nSenseDigits),
               expect.dwSense >> (4 * (8 - expect.nSenseDigits)));
      why = b;
    }
  }
  if (!why.empty()) {
    m_log.Note("line %d: FAIL: response to %s: %s", step.nLine, name, why.c_str());
    return HOST_EXIT_MISMATCH;
  }
  m_log.Note("line %d: %s answered as expected", step.nLine, name);
  return HOST_EXIT_OK;
}

// Searches from the oldest entry and removes just one, so two requests with the same number need
// two responses.
bool SNA_HOST::TakeUnawaited(const PIU& r) {
  for (auto it = m_unawaited.begin(); it != m_unawaited.end(); ++it) {
    if (r.daf == it->oaf && r.oaf == it->daf && r.snf == it->snf && r.Category() == it->Category()) {
      m_log.Note("%s response to %s, not awaited", r.IsNegative() ? "negative" : "positive", StepName(*it));
      m_unawaited.erase(it);
      return true;
    }
  }
  return false;
}

// Both tests use up what they recognise, so call this once for each response.
bool SNA_HOST::Tolerated(const PIU& r) { return TakePacing(r) || TakeUnawaited(r); }

bool SNA_HOST::TakePacing(const PIU& r) {
  if (!IsIsolatedPacing(r)) return false;
  // Counted under the sender, which is the address an await pacing step looks up.
  ++m_pacing[r.oaf];
  m_log.Note("isolated pacing response from %02X", r.oaf);
  return true;
}

bool SNA_HOST::Matches(const STEP& step, const PIU& p) const {
  // Only the origin is compared, so a request counts whether the LU sent it to the SSCP or to the
  // PLU.
  if (p.oaf != step.ucLu) return false;
  int code = p.RequestCode();
  switch (step.await) {
    case AWAIT_KIND::NOTIFY: return p.HasNsHeader(NS_NOTIFY);
    case AWAIT_KIND::UNBIND: return p.Category() == RH0_SC && code == RU_UNBIND;
    case AWAIT_KIND::SHUTC: return p.Category() == RH0_DFC && code == RU_SHUTC;
    case AWAIT_KIND::LUSTAT: return p.Category() == RH0_DFC && code == RU_LUSTAT;
    case AWAIT_KIND::RSHUTD: return p.Category() == RH0_DFC && code == RU_RSHUTD;
    case AWAIT_KIND::SIGNAL: return p.Category() == RH0_DFC && code == RU_SIGNAL;
    // Without the format indicator, which keeps NOTIFY from passing as data.
    case AWAIT_KIND::DATA: return p.Category() == RH0_FMD && !(p.rh0 & RH0_FORMAT);
    case AWAIT_KIND::ANY: return true;
    // Pacing responses are never in the request queue; Await takes them from the counts.
    case AWAIT_KIND::PACING: return false;
  }
  return false;
}

int SNA_HOST::Await(const STEP& step) {
  int64_t deadline = NowMs() + m_nTimeoutMs;
  for (;;) {
    // What has already come is looked at before anything is received, so an earlier arrival ends
    // the step at once. Each await uses up one pacing response.
    if (step.await == AWAIT_KIND::PACING && m_pacing[step.ucLu] > 0) {
      --m_pacing[step.ucLu];
      m_log.Note("line %d: pacing response from %02X came", step.nLine, step.ucLu);
      return HOST_EXIT_OK;
    }
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
      if (Matches(step, *it)) {
        m_log.Note("line %d: %s from %02X came", step.nLine, StepName(*it), step.ucLu);
        const bool same = !step.bCheckRu || it->ru == step.ru;
        if (!same) {
          m_log.Note("line %d: FAIL: its RU is %s, not %s", step.nLine, HexLine(it->ru.data(), it->ru.size()).c_str(),
                     HexLine(step.ru.data(), step.ru.size()).c_str());
        }
        // The request is used up even when its RU differs. The comparison and the logging come
        // first because the erase invalidates the iterator.
        m_requests.erase(it);
        return same ? HOST_EXIT_OK : HOST_EXIT_MISMATCH;
      }
    }
    PIU piu;
    bool response = false;
    int rc = ReceiveOne(deadline, piu, response);
    if (rc < 0) {
      m_log.Note("line %d: FAIL: the awaited request did not come within %d ms", step.nLine, m_nTimeoutMs);
      return HOST_EXIT_MISMATCH;
    }
    if (rc != HOST_EXIT_OK) return rc;
    if (response && !Tolerated(piu)) {
      m_log.Note("line %d: FAIL: a response that answers nothing outstanding", step.nLine);
      return HOST_EXIT_MISMATCH;
    }
  }
}

int SNA_HOST::Idle(const STEP& step) {
  int64_t deadline = NowMs() + step.dwValue;
  for (;;) {
    PIU piu;
    bool response = false;
    int rc = ReceiveOne(deadline, piu, response);
    // Running out of time is the success here. Requests that arrive in the meantime are answered
    // and stay queued for a later await.
    if (rc < 0) return HOST_EXIT_OK;
    if (rc != HOST_EXIT_OK) return rc;
    if (response && !Tolerated(piu)) {
      m_log.Note("line %d: FAIL: a response that answers nothing outstanding", step.nLine);
      return HOST_EXIT_MISMATCH;
    }
  }
}

}  // namespace snahost

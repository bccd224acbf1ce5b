/*
 * Plays a parsed script against one connected library and logs both directions of the traffic.
 * ServeConversation builds a session, which must read the allocation first, because that frame
 * says whether records carry a length prefix, and then runs the steps in order. Steps that send go
 * through one write routine and steps that wait read frames under a deadline, so a silent peer
 * ends in a logged failure instead of a hang. The reply to the allocation is held back until a
 * step needs it, which lets a script refuse, delay or die first.
 */
#include "partner.h"

#include <unistd.h>

#include <cstring>
#include <thread>

#include "appc/wire.h"

namespace appc {

using namespace appcwire;

// Flushes after each line, so the log is complete even when the process ends through _exit, which
// does not write out stdio buffers. With a null file the line is dropped.
void LOG::Line(const std::string& text) {
  if (!m_file) return;
  fputs(text.c_str(), m_file);
  fputc('\n', m_file);
  fflush(m_file);
}

namespace {

// State of one conversation. It borrows the descriptor, the log and the options, so all three must
// outlive it, and it never closes the descriptor.
class SESSION {
 public:
  SESSION(int fd, LOG& log, const RUN_OPTIONS& options) : m_fd(fd), m_log(log), m_options(options) {}

  // Fails on a timeout, a hang-up or any other frame type, and sends no reply then. The body is
  // logged line by line: "a\nb\n" and "a\nb" both give two lines, and an empty body gives none.
  bool Allocation() {
    FRAME_HEADER header;
    std::vector<uint8_t> body;
    IoResult r = ReadFrame(m_fd, header, body, m_options.iTimeoutMs);
    if (r != IO_OK || header.bType != FRAME_ALLOCATE) {
      m_log.Line(r == IO_OK ? std::string("! expected the allocation, got ") + FrameName(header.bType, header.bFlags)
                            : "! no allocation arrived");
      return false;
    }
    m_bMapped = header.bFlags & kAllocMapped;
    std::string journal(body.begin(), body.end());
    size_t pos = 0;
    while (pos < journal.size()) {
      size_t end = journal.find('\n', pos);
      if (end == std::string::npos) end = journal.size();
      m_log.Line(journal.substr(pos, end - pos));
      pos = end + 1;
    }
    return true;
  }

  // Accepts implicitly before the first step that needs an open conversation. Refuse, wait, stall
  // and die are exempt, since they must be able to act while the library still waits for its
  // reply.
  RUN_RESULT Run(const std::vector<STEP>& script) {
    for (const STEP& step : script) {
      if (!m_bAnswered && step.kind != STEP_KIND::Refuse && step.kind != STEP_KIND::Wait &&
          step.kind != STEP_KIND::Stall && step.kind != STEP_KIND::Die && !Answer(0))
        return RUN_MISMATCH;
      RUN_RESULT result = RUN_OK;
      if (!Play(step, result)) return result;
    }
    // An empty script, or one of waits alone, gets here unanswered and still accepts.
    if (!m_bAnswered && !Answer(0)) return RUN_MISMATCH;
    Linger(m_options.iLingerMs);
    return RUN_OK;
  }

 private:
  // Sends the 4-byte return code, where 0 accepts. The flag is set before the write, so the reply
  // is attempted at most once.
  bool Answer(int32_t rc) {
    uint8_t body[4];
    PutBig32(body, uint32_t(rc));
    m_bAnswered = true;
    m_log.Line(rc ? "> refuse " + std::to_string(rc) : "> accept");
    return Write(FRAME_ALLOC_REPLY, 0, body, 4);
  }

  bool Write(uint8_t type, uint8_t flags, const void* body, size_t length) {
    if (WriteFrame(m_fd, type, flags, body, length, m_options.iTimeoutMs) == IO_OK) return true;
    m_log.Line("! the library hung up");
    return false;
  }

  bool Control(uint8_t type, uint8_t flags = 0) {
    m_log.Line(std::string("> ") + FrameName(type, flags));
    return Write(type, flags, nullptr, 0);
  }

  // Adds the length prefix of a basic conversation unless raw is set, which lets a script send a
  // wrong or missing one. The prefix counts itself: 300 bytes give 302, sent as 01 2E.
  bool SendRecord(const std::vector<uint8_t>& bytes, bool raw) {
    std::vector<uint8_t> record;
    if (!raw && !m_bMapped) {
      size_t ll = bytes.size() + 2;
      record = {uint8_t(ll >> 8), uint8_t(ll)};
    }
    record.insert(record.end(), bytes.begin(), bytes.end());
    m_log.Line("> record " + FormatBytes(record.data(), record.size()));
    return Write(FRAME_RECORD, 0, record.data(), record.size());
  }

  // The next frame other than a request to send, which is logged and remembered.
  IoResult Next(FRAME_HEADER& header, std::vector<uint8_t>& body, uint8_t wanted, int64_t deadline) {
    for (;;) {
      // The deadline covers the whole loop, so requests to send that arrive meanwhile do not
      // extend the wait. A time already past becomes 0, because ReadFrame takes a negative timeout
      // as no limit.
      int64_t left = deadline - NowMs();
      IoResult r = ReadFrame(m_fd, header, body, left > 0 ? int(left) : 0);
      if (r != IO_OK) return r;
      LogReceived(header, body);
      if (header.bType != FRAME_REQUEST_TO_SEND || wanted == FRAME_REQUEST_TO_SEND) return IO_OK;
      m_bRtsSeen = true;
    }
  }

  void LogReceived(const FRAME_HEADER& header, const std::vector<uint8_t>& body) {
    std::string line = std::string("< ") + FrameName(header.bType, header.bFlags);
    if (header.bType == FRAME_RECORD) line += " " + FormatBytes(body.data(), body.size());
    m_log.Line(line);
  }

  bool Expect(const STEP& step) {
    // A request to send may have arrived while another frame was awaited. It satisfies one later
    // expect without reading; several that arrived before it count as one, as only a flag is kept.
    if (step.bFrame == FRAME_REQUEST_TO_SEND && m_bRtsSeen) {
      m_bRtsSeen = false;
      return true;
    }
    FRAME_HEADER header;
    std::vector<uint8_t> body;
    IoResult r = Next(header, body, step.bFrame, NowMs() + m_options.iTimeoutMs);
    // The message is built before the outcome is known, as both failure paths use it. Negative
    // flags mean that either kind of deallocation will do, so neither is named.
    std::string wanted = "line " + std::to_string(step.iLine) + ": expected " +
                         (step.bFrame == FRAME_DEALLOCATE && step.iFlags < 0 ? "deallocate"
                                                                             : FrameName(step.bFrame, step.iFlags > 0));
    if (r != IO_OK) {
      m_log.Line("! " + wanted + ", " + (r == IO_TIMEOUT ? "nothing came" : "the library hung up"));
      return false;
    }
    bool ok = header.bType == step.bFrame;
    if (ok && step.iFlags >= 0) ok = header.bFlags == step.iFlags;
    if (ok && step.bCompareBytes) {
      // Script bytes exclude the length prefix, so a basic record is compared from its third byte:
      // 00 05 41 42 43 matches 41 42 43. A body too short for the prefix counts as having 0 bytes,
      // which keeps the subtraction from wrapping.
      size_t skip = m_bMapped ? 0 : 2;
      size_t have = body.size() >= skip ? body.size() - skip : 0;
      ok = have >= step.bytes.size() && (step.bPrefix || have == step.bytes.size()) &&
           memcmp(body.data() + skip, step.bytes.data(), step.bytes.size()) == 0;
      if (!ok) wanted += " " + FormatBytes(step.bytes.data(), step.bytes.size()) + (step.bPrefix ? "..." : "");
    }
    if (!ok) m_log.Line("! " + wanted + ", got " + FrameName(header.bType, header.bFlags));
    return ok;
  }

  // Logs what arrives for up to ms, or until the library hangs up (true then).
  bool Linger(long ms) {
    int64_t deadline = NowMs() + ms;
    for (;;) {
      FRAME_HEADER header;
      std::vector<uint8_t> body;
      int64_t left = deadline - NowMs();
      // Checked on each pass, so a peer that keeps sending cannot prolong the wait, and ReadFrame
      // is given only positive times.
      if (left <= 0) return false;
      IoResult r = ReadFrame(m_fd, header, body, int(left));
      if (r == IO_TIMEOUT) return false;
      if (r != IO_OK) {
        m_log.Line("< hung up");
        return true;
      }
      LogReceived(header, body);
    }
  }

  // Plays one step; false ends the conversation with result.
  bool Play(const STEP& step, RUN_RESULT& result) {
    // A step that simply returns false thus counts as a mismatch; the cases that end the
    // conversation on purpose set their own result.
    result = RUN_MISMATCH;
    switch (step.kind) {
      case STEP_KIND::Accept:
        // Run has already answered before an accept step is played, so the step adds nothing to
        // the wire.
        return m_bAnswered || Answer(0);
      case STEP_KIND::Refuse:
        // After an earlier reply nothing more is sent, but the conversation still ends here as a
        // success.
        if (!m_bAnswered) Answer(int32_t(step.lNumber));
        result = RUN_OK;
        return false;
      case STEP_KIND::Send: return SendRecord(step.bytes, false);
      case STEP_KIND::SendRaw: return SendRecord(step.bytes, true);
      case STEP_KIND::Turn: return Control(FRAME_TURN);
      case STEP_KIND::Confirm: return Control(FRAME_CONFIRM);
      case STEP_KIND::ConfirmSend: return Control(FRAME_CONFIRM_TURN);
      case STEP_KIND::ConfirmDeallocate: return Control(FRAME_CONFIRM_DEALLOC);
      case STEP_KIND::Confirmed: return Control(FRAME_CONFIRMED);
      case STEP_KIND::Rts: return Control(FRAME_REQUEST_TO_SEND);
      case STEP_KIND::Deallocate: return Control(FRAME_DEALLOCATE);
      case STEP_KIND::DeallocateAbend: return Control(FRAME_DEALLOCATE, kDeallocAbend);
      case STEP_KIND::Expect: return Expect(step);
      case STEP_KIND::Wait:
        m_log.Line("- wait " + std::to_string(step.lNumber));
        std::this_thread::sleep_for(std::chrono::milliseconds(step.lNumber));
        return true;
      case STEP_KIND::Stall:
        m_log.Line(step.lNumber < 0 ? std::string("- stall") : "- stall " + std::to_string(step.lNumber));
        // Frames that arrive during a stall are logged but not answered. If the time runs out the
        // script goes on; if the library hangs up first, the conversation ends as a success.
        if (!Linger(step.lNumber < 0 ? m_options.iStallMs : step.lNumber)) return true;
        result = RUN_OK;
        return false;
      case STEP_KIND::Die:
        m_log.Line("- die");
        result = RUN_DIED;
        return false;
    }
    return false;
  }

  int m_fd;
  LOG& m_log;
  const RUN_OPTIONS& m_options;
  bool m_bMapped = false;
  bool m_bAnswered = false;
  bool m_bRtsSeen = false;
};

}  // namespace

// The caller keeps ownership of fd, and must leave it open when the result is RUN_DIED.
RUN_RESULT ServeConversation(int fd, const std::vector<STEP>& script, LOG& log, const RUN_OPTIONS& options) {
  SESSION session(fd, log, options);
  if (!session.Allocation()) return RUN_MISMATCH;
  return session.Run(script);
}

}  // namespace appc

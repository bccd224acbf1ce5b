/*
 * Turns the host's byte stream into records and option answers, one byte at a time. Feed runs a
 * state machine whose state lives in the object, so a command split between two calls is still
 * understood. Data gathers in m_open until IAC EOR moves it to the m_records queue, while
 * negotiation appends replies to the caller's buffer. The first fault is final: later Feed calls
 * return false without reading.
 */
#include "telnet_protocol.h"

#include <algorithm>

namespace telnet {

void FrameRecord(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
  // Leaves room for one doubled byte in sixteen; data with more 0xFF bytes just makes the vector
  // grow.
  out.reserve(out.size() + length + length / 16 + 2);
  for (size_t i = 0; i < length; ++i) {
    out.push_back(data[i]);
    if (data[i] == IAC) out.push_back(IAC);
  }
  out.push_back(IAC);
  out.push_back(EOR);
}

CLIENT::CLIENT(const std::vector<uint8_t>& options, std::string terminalType, size_t recordLimit)
    : m_options(options), m_terminalType(std::move(terminalType)), m_recordLimit(recordLimit) {
  if (m_terminalType.size() > kMaxTerminalType) m_terminalType.resize(kMaxTerminalType);
}

bool CLIENT::Fail(FAULT fault) {
  m_fault = fault;
  return false;
}

bool CLIENT::Accepts(uint8_t option, bool local) const {
  if (std::find(m_options.begin(), m_options.end(), option) == m_options.end()) return false;
  // The host has no terminal type to tell.
  return local || option != OPT_TERMINAL_TYPE;
}

bool CLIENT::Negotiated() const {
  // The terminal type flag is never cleared, but the options can be switched off again, so this
  // can turn false later.
  return m_local[OPT_BINARY] && m_remote[OPT_BINARY] && m_local[OPT_EOR] && m_remote[OPT_EOR] && m_terminalTypeSent;
}

// Answers only a change of state, so two sides that agree never loop (RFC 1143's rule in
// its simple form); a refusal is repeated for every request, which the negotiation count bounds.
void CLIENT::Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& out) {
  auto send = [&](uint8_t answer) {
    out.push_back(IAC);
    out.push_back(answer);
    out.push_back(option);
  };
  switch (verb) {
    case DO:
      if (!Accepts(option, true)) {
        send(WONT);
      } else if (!m_local[option]) {
        // The new state is recorded with the answer, so a repeated DO finds it set and gets no
        // reply.
        m_local[option] = true;
        send(WILL);
      }
      break;
    case DONT:
      if (m_local[option]) {
        m_local[option] = false;
        send(WONT);
      }
      break;
    case WILL:
      if (!Accepts(option, false)) {
        send(DONT);
      } else if (!m_remote[option]) {
        m_remote[option] = true;
        send(DO);
      }
      break;
    case WONT:
      if (m_remote[option]) {
        m_remote[option] = false;
        send(DONT);
      }
      break;
  }
}

void CLIENT::EndSubnegotiation(std::vector<uint8_t>& out) {
  // The request is answered only after the host's DO was accepted; bytes after the SEND code are
  // ignored.
  if (m_subneg.size() >= 2 && m_subneg[0] == OPT_TERMINAL_TYPE && m_subneg[1] == TTYPE_SEND &&
      m_local[OPT_TERMINAL_TYPE]) {
    const uint8_t head[] = {IAC, SB, OPT_TERMINAL_TYPE, TTYPE_IS};
    out.insert(out.end(), head, head + sizeof head);
    for (char c : m_terminalType) {
      out.push_back(static_cast<uint8_t>(c));
      // Inside a subnegotiation a bare 0xFF would be read as a command, so it is doubled here as
      // in records.
      if (static_cast<uint8_t>(c) == IAC) out.push_back(IAC);
    }
    out.push_back(IAC);
    out.push_back(SE);
    m_terminalTypeSent = true;
  }
  // Subnegotiations of options not agreed to are ignored.
  m_subneg.clear();
}

void CLIENT::DataByte(uint8_t byte) {
  // A record of exactly the limit passes, as its IAC EOR is not stored: with a limit of 16 the
  // 17th data byte fails and is not kept.
  if (m_open.size() >= m_recordLimit) {
    Fail(FAULT::RECORD_TOO_LONG);
    return;
  }
  m_open.push_back(byte);
}

void CLIENT::EndRecord() {
  // Even an empty record restarts the count, so only negotiation without any record marks between
  // adds up.
  m_negotiations = 0;
  if (m_open.empty()) return;  // nothing to deliver
  m_held += m_open.size();
  m_records.push_back(std::move(m_open));
  // A moved-from vector has no promised content, so it is emptied before the next record starts.
  m_open.clear();
}

bool CLIENT::Feed(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
  if (m_fault != FAULT::NONE) return false;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t byte = data[i];
    switch (m_state) {
      case STATE::DATA:
        if (byte == IAC) {
          m_state = STATE::IAC_SEEN;
        } else {
          DataByte(byte);
        }
        break;
      case STATE::IAC_SEEN:
        m_state = STATE::DATA;
        if (byte == IAC) {
          DataByte(IAC);
        } else if (byte == EOR) {
          EndRecord();
        } else if (byte == WILL || byte == WONT || byte == DO || byte == DONT) {
          m_verb = byte;
          m_state = STATE::OPTION;
        } else if (byte == SB) {
          m_subneg.clear();
          m_state = STATE::SUBNEG;
        } else if (byte < SE) {
          return Fail(FAULT::BAD_COMMAND);
        }
        // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA and a stray SE change nothing here.
        break;
      case STATE::OPTION:
        m_state = STATE::DATA;
        // The 64th command since the last record is still answered; the 65th fails before any
        // reply.
        if (++m_negotiations > kMaxNegotiations) return Fail(FAULT::NEGOTIATION_LOOP);
        Negotiate(m_verb, byte, out);
        break;
      case STATE::SUBNEG:
        if (byte == IAC) {
          m_state = STATE::SUBNEG_IAC;
        } else if (m_subneg.size() >= kMaxSubnegotiation) {
          return Fail(FAULT::SUBNEG_TOO_LONG);
        } else {
          m_subneg.push_back(byte);
        }
        break;
      case STATE::SUBNEG_IAC:
        if (byte == SE) {
          m_state = STATE::DATA;
          if (++m_negotiations > kMaxNegotiations) return Fail(FAULT::NEGOTIATION_LOOP);
          EndSubnegotiation(out);
        } else if (byte == IAC) {
          // A doubled IAC adds one byte and needs its own length check, since it bypasses the one
          // in SUBNEG.
          if (m_subneg.size() >= kMaxSubnegotiation) return Fail(FAULT::SUBNEG_TOO_LONG);
          m_subneg.push_back(IAC);
          m_state = STATE::SUBNEG;
        } else {
          return Fail(FAULT::SUBNEG_BROKEN);
        }
        break;
    }
    // DataByte returns nothing, so its overflow is noticed here, before the next byte is read.
    if (m_fault != FAULT::NONE) return false;
  }
  return true;
}

std::vector<uint8_t> CLIENT::TakeRecord() {
  if (m_records.empty()) return {};
  std::vector<uint8_t> record = std::move(m_records.front());
  m_records.pop_front();
  // Must take off just what EndRecord added, or BytesWaiting would drift and stall the reader that
  // relies on it.
  m_held -= record.size();
  return record;
}

std::vector<uint8_t> CLIENT::TakeOpenRecord() {
  std::vector<uint8_t> record = std::move(m_open);
  // m_held is untouched, as it counts complete records only.
  m_open.clear();
  return record;
}

}  // namespace telnet

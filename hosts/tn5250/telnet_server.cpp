/*
 * Runs the host's side of telnet for one client: Start asks for the first options, Feed answers
 * negotiation and collects inbound records, and Frame wraps outbound ones. Feed keeps its state
 * between calls, so commands and records may be split across reads at any byte. Replies are
 * appended to the caller's buffer, which the caller has to send. After the first failure Feed
 * refuses all further input.
 */
#include "telnet_server.h"

namespace h5250 {

namespace {

enum : uint8_t {
  T_SE = 240, T_SB = 250, T_WILL = 251, T_WONT = 252, T_DO = 253, T_DONT = 254, T_IAC = 255, T_EOR = 239,
};
enum : uint8_t { O_BINARY = 0, O_TTYPE = 24, O_EOR = 25, O_ENVIRON = 39 };
// NEW-ENVIRON codes (RFC 1572).
enum : uint8_t { ENV_IS = 0, ENV_SEND = 1, ENV_INFO = 2, ENV_VAR = 0, ENV_VALUE = 1, ENV_ESC = 2, ENV_USERVAR = 3 };

void Put(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }

}  // namespace

void SERVER_TELNET::Start(std::vector<uint8_t>& out) {
  // END-OF-RECORD and BINARY are not asked for here; Subnegotiation does that once the terminal
  // type has arrived.
  Put(out, {T_IAC, T_DO, O_ENVIRON, T_IAC, T_DO, O_TTYPE});
}

bool SERVER_TELNET::Stop(const std::string& why) {
  // Keeps the first reason and returns false, so callers can stop with one return statement.
  if (m_why.empty()) m_why = why;
  return false;
}

bool SERVER_TELNET::Negotiated() const {
  // Each direction is agreed separately, so both options need the client's WILL and its DO.
  return !m_terminalType.empty() && m_clientEor && m_clientBinary && m_hostEor && m_hostBinary;
}

bool SERVER_TELNET::Option(uint8_t verb, uint8_t option, std::vector<uint8_t>& out) {
  switch (option) {
    case O_ENVIRON:
      if (verb == T_WILL) {
        Put(out, {T_IAC, T_SB, O_ENVIRON, ENV_SEND, ENV_USERVAR, 'D', 'E', 'V', 'N', 'A', 'M', 'E', T_IAC, T_SE});
      }
      return true;  // a client without it gets a device name of the host's choice
    case O_TTYPE:
      if (verb == T_WILL) {
        // The 1 is SEND: it asks the client to name its type, which comes back in a
        // subnegotiation.
        Put(out, {T_IAC, T_SB, O_TTYPE, 1, T_IAC, T_SE});
        return true;
      }
      if (verb == T_WONT) return Stop("the client refused TERMINAL-TYPE");
      break;
    case O_EOR:
    case O_BINARY: {
      bool eor = option == O_EOR;
      // WILL speaks for what the client sends and DO for what the host sends. Neither is answered
      // here, since Subnegotiation makes the host's own requests.
      if (verb == T_WILL) (eor ? m_clientEor : m_clientBinary) = true;
      if (verb == T_DO) (eor ? m_hostEor : m_hostBinary) = true;
      if (verb == T_WONT || verb == T_DONT) return Stop(eor ? "the client refused END-OF-RECORD" : "the client refused BINARY");
      return true;
    }
  }
  // Every other option is refused.
  if (verb == T_WILL) Put(out, {T_IAC, T_DONT, option});
  // WONT and DONT get no answer, which keeps the two sides from replying to each other forever.
  if (verb == T_DO) Put(out, {T_IAC, T_WONT, option});
  return true;
}

// The variables of NEW-ENVIRON IS: VAR or USERVAR, a name, VALUE and a value; ESC quotes.
void SERVER_TELNET::ReadEnvironment() {
  std::string name, value;
  // Null until the first code, so stray bytes before it are skipped.
  std::string* into = nullptr;
  auto finish = [&] {
    if (name == "DEVNAME") m_deviceName = value;
    name.clear();
    value.clear();
  };
  // Starts after the option and the IS or INFO byte.
  for (size_t i = 2; i < m_sub.size(); ++i) {
    uint8_t b = m_sub[i];
    if (b == ENV_VAR || b == ENV_USERVAR) {
      if (into) finish();
      into = &name;
    } else if (b == ENV_VALUE) {
      into = &value;
    } else if (into) {
      // The quoted byte is taken here, past the tests above, so a value may contain 0, 1 or 3
      // without being split.
      if (b == ENV_ESC && i + 1 < m_sub.size()) b = m_sub[++i];
      if (into->size() < 64) into->push_back(static_cast<char>(b));
    }
  }
  if (into) finish();
}

bool SERVER_TELNET::Subnegotiation(std::vector<uint8_t>& out) {
  if (m_sub.size() >= 2 && m_sub[0] == O_TTYPE && m_sub[1] == 0) {
    std::string type(m_sub.begin() + 2, m_sub.end());
    if (type.empty() || type.size() > 40) return Stop("a terminal type of " + std::to_string(type.size()) + " characters");
    bool first = m_terminalType.empty();
    m_terminalType = type;
    // A client may send its type again; that replaces the name but does not repeat the requests.
    if (first && !m_modesAsked) {
      m_modesAsked = true;
      Put(out, {T_IAC, T_DO, O_EOR, T_IAC, T_WILL, O_EOR, T_IAC, T_DO, O_BINARY, T_IAC, T_WILL, O_BINARY});
    }
  } else if (m_sub.size() >= 2 && m_sub[0] == O_ENVIRON && (m_sub[1] == ENV_IS || m_sub[1] == ENV_INFO)) {
    ReadEnvironment();
  }
  m_sub.clear();
  return true;
}

bool SERVER_TELNET::Feed(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
  if (!m_why.empty()) return false;
  for (size_t i = 0; i < length; ++i) {
    uint8_t b = data[i];
    // States: 0 data, 1 after IAC, 2 waiting for the option of a verb, 3 inside a subnegotiation,
    // 4 after IAC inside one.
    if (m_state == 0) {
      if (b == T_IAC) {
        m_state = 1;
      } else {
        // Tested before the byte is added, so a record of exactly the limit passes.
        if (m_record.size() >= m_recordLimit) return Stop("an inbound record over the limit");
        m_record.push_back(b);
      }
    } else if (m_state == 1) {
      m_state = 0;
      // A doubled IAC stands for one data byte of 255.
      if (b == T_IAC) {
        if (m_record.size() >= m_recordLimit) return Stop("an inbound record over the limit");
        m_record.push_back(b);
      } else if (b == T_EOR) {
        // An end of record with no data before it is dropped, so queued records are never empty.
        if (!m_record.empty()) m_records.push_back(std::move(m_record));
        m_record.clear();
      } else if (b >= T_WILL) {
        m_verb = b;
        m_state = 2;
      } else if (b == T_SB) {
        m_state = 3;
      } else if (b < T_SE) {
        // The other commands from 240 to 249 are passed over in silence; lower values, apart from
        // end of record, end the session's input.
        return Stop("IAC followed by " + std::to_string(b));
      }
    } else if (m_state == 2) {
      m_state = 0;
      if (!Option(m_verb, b, out)) return false;
    } else if (m_state == 3 || m_state == 4) {
      if (m_state == 4 && b == T_SE) {
        m_state = 0;
        if (!Subnegotiation(out)) return false;
        continue;
      }
      if (m_state == 3 && b == T_IAC) {
        m_state = 4;
        continue;
      }
      // Inside a subnegotiation, IAC may be followed only by SE, which ends it, or by IAC, which
      // stands for one byte of 255.
      if (m_state == 4 && b != T_IAC) return Stop("a broken subnegotiation");
      m_state = 3;
      if (m_sub.size() >= 512) return Stop("a subnegotiation over 512 bytes");
      m_sub.push_back(b);
    }
  }
  return true;
}

std::vector<uint8_t> SERVER_TELNET::TakeRecord() {
  // The queue must not be empty, as front() is undefined then.
  std::vector<uint8_t> record = std::move(m_records.front());
  m_records.pop_front();
  return record;
}

void SERVER_TELNET::Frame(const std::vector<uint8_t>& record, std::vector<uint8_t>& out) {
  for (uint8_t b : record) {
    // Doubling keeps data from reading as a command: FF C1 goes out as FF FF C1 FF EF. The
    // record's own length field does not count the added bytes.
    if (b == T_IAC) out.push_back(T_IAC);
    out.push_back(b);
  }
  Put(out, {T_IAC, T_EOR});
}

}  // namespace h5250

/*
 * Accepts clients on a loopback socket and plays the script to them one at a time, so a second
 * client waits until the first session ends. Listen must succeed before Serve is called. Session
 * negotiates, then repeats a cycle: paint the current screen, run its after actions, read a
 * record, and let the first matching rule act. Perform carries out the actions for both and may
 * change the current screen through its reference. The values map carries the terminal, the device
 * and field contents from one screen to the next within a session.
 */
#include "host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "codes5250.h"
#include "connection.h"
#include "inbound.h"
#include "record_builder.h"
#include "screen_render.h"

namespace h5250 {

namespace {

constexpr int kNegotiationMilliseconds = 10000;

std::string Hex(uint8_t b) {
  char text[4];
  snprintf(text, sizeof text, "%02X", b);
  return text;
}

// Both conditions must hold: an aid of -1 accepts any key, and a rule without a field looks at the
// key alone. A field that has no value yet compares as empty text.
bool Matches(const SCRIPT_RULE& rule, const INBOUND& inbound, const VALUES& values) {
  if (rule.aid != -1 && rule.aid != inbound.aid) return false;
  if (rule.field.empty()) return true;
  auto found = values.find(rule.field);
  return (found == values.end() ? std::string() : found->second) == rule.value;
}

}  // namespace

HOST::~HOST() {
  if (m_listener >= 0) ::close(m_listener);
}

void HOST::Log(const std::string& line) {
  if (m_log) {
    m_log(line);
  } else {
    fprintf(stderr, "tn5250_host: %s\n", line.c_str());
  }
}

int HOST::Listen(int port) {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listener < 0) return -1;
  int one = 1;
  // Lets the host be restarted on the same port while connections of the last run are still in
  // TIME_WAIT.
  setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Inbound records are small; a small receive buffer lets a client that sends while the host
  // stalls find its output held back soon, as it would be by a busy host.
  int receiveBuffer = 65536;
  // Set before listen so that accepted sockets inherit it.
  setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 8) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(m_listener);
    // Keeps the destructor from closing the descriptor a second time.
    m_listener = -1;
    return -1;
  }
  return ntohs(address.sin_port);
}

// Sets the flag and nothing more. An idle Serve sees it within about 100 ms, but a session looks
// at it only between screens, so one waiting for input can take up to the idle time to end.
void HOST::Stop() { m_stop = true; }

void HOST::Serve(bool once) {
  for (int number = 1; !m_stop; ++number) {
    pollfd p = {m_listener, POLLIN, 0};
    // The short wait is there to look at m_stop regularly; a round without a client takes back its
    // number.
    if (::poll(&p, 1, 100) <= 0) {
      --number;
      continue;
    }
    int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Blocks until the session is over, and the CONNECTION inside closes the descriptor.
    Session(fd, number);
    if (once) break;
  }
}

// What an action leaves the session to do next.
HOST::NEXT HOST::Perform(CONNECTION& c, const SCRIPT_ACTION& action, const std::vector<uint8_t>& painted,
                         const SCRIPT_SCREEN*& screen, const std::string& who) {
  switch (action.kind) {
    case SCRIPT_ACTION::GOTO:
      // Changes the caller's pointer, so the next pass paints the target.
      screen = m_script.Find(action.target);
      return NEXT::SHOW;
    case SCRIPT_ACTION::STAY:
      return NEXT::SHOW;
    case SCRIPT_ACTION::HANGUP:
      Log(who + "hangs up");
      c.Abort();
      return NEXT::END;
    case SCRIPT_ACTION::TIMEOUT:
      Log(who + "times the session out");
      c.Finish();
      return NEXT::END;
    case SCRIPT_ACTION::STALL:
      Log(who + "stalls for " + std::to_string(action.amount) + " ms");
      std::this_thread::sleep_for(std::chrono::milliseconds(action.amount));
      // GO_ON lets the remaining after actions run, whereas SHOW goes back to painting at once.
      return NEXT::GO_ON;
    case SCRIPT_ACTION::CUT:
      Log(who + "cuts a record short");
      // Sends half of the screen just painted, then closes in order, so the client sees a clean
      // end in mid-record.
      c.SendHalf(painted);
      c.Finish();
      return NEXT::END;
    case SCRIPT_ACTION::FLOOD:
      Log(who + "floods");
      c.Flood();
      c.Abort();
      return NEXT::END;
    case SCRIPT_ACTION::HUGE: {
      // Write to Display of "A"s, padded so the whole record has the length asked for.
      RECORD_BUILDER big(OP_PUT_GET);
      big.WriteToDisplay().SetBufferAddress(1, 1);
      // An amount of 5000 leaves 5000 - 10 - 7 = 4983 bytes of fill. Below 17 the difference is
      // negative, and without max it would wrap to a huge size.
      size_t fill = static_cast<size_t>(std::max(0, action.amount - HEADER_SIZE - 7));
      big.Raw(std::vector<uint8_t>(fill, 0xC1));
      Log(who + "sends a record of " + std::to_string(action.amount) + " bytes");
      return c.Send(big.Finish()) ? NEXT::GO_ON : NEXT::END;
    }
    case SCRIPT_ACTION::GARBAGE:
      Log(who + "sends a broken telnet command");
      // Sent raw because framing is for records; 0xFF is the telnet command byte and must reach
      // the client as such.
      return c.SendRaw({0xFF, 0x17, 0x40}) ? NEXT::GO_ON : NEXT::END;
  }
  return NEXT::END;
}

void HOST::Session(int fd, int number) {
  // Owns the descriptor from here, so each return below closes it unless Abort or Finish already
  // has.
  CONNECTION c(fd);
  const std::string who = "session " + std::to_string(number) + ": ";
  if (!c.Negotiate(kNegotiationMilliseconds)) {
    Log(who + "negotiation failed: " + c.Why());
    return;
  }
  VALUES values;
  values["terminal"] = c.Telnet().TerminalType();
  values["device"] = c.Telnet().DeviceName().empty() ? "QPADEV0001" : c.Telnet().DeviceName();
  Log(who + "terminal " + values["terminal"] + ", device " + values["device"]);

  // The script must have at least one screen; the first one opens the session.
  const SCRIPT_SCREEN* screen = &m_script.screens.front();
  // Kept for the whole session, so the query is sent once even if several screens ask for it.
  bool queried = false;
  std::vector<uint8_t> record;
  while (!m_stop) {
    if (screen->query && !queried) {
      queried = true;
      // Any whole record counts as the reply; its content is not parsed.
      if (!c.Send(QueryRecord()) || c.Read(m_script.idleMilliseconds, record) != CONNECTION::RECORD) {
        Log(who + "no query reply");
        return;
      }
      Log(who + "query reply of " + std::to_string(record.size()) + " bytes");
    }
    const std::vector<uint8_t> painted = RenderScreen(*screen, values);
    if (!c.Send(painted, screen->pieces)) {
      Log(who + c.Why());
      return;
    }
    // Comes after painting because RenderScreen needs the values as they were, and before reading
    // so that the new input is stored on top.
    ResetFieldValues(*screen, values);
    Log(who + "screen " + screen->name + " (" + std::to_string(painted.size()) + " bytes)");

    NEXT next = NEXT::GO_ON;
    for (const SCRIPT_ACTION& action : screen->after) {
      // Remembered to notice a change of screen, after which the remaining actions belong to the
      // old one and are dropped.
      const SCRIPT_SCREEN* before = screen;
      next = Perform(c, action, painted, screen, who);
      if (next == NEXT::END) return;
      if (next == NEXT::SHOW || screen != before) break;
    }
    // Paints again without waiting for input, which lets a screen lead on to another by itself.
    if (next == NEXT::SHOW) continue;

    CONNECTION::RESULT r = c.Read(m_script.idleMilliseconds, record);
    if (r == CONNECTION::TIMED_OUT) {
      Log(who + "idle: the session is timed out");
      c.Finish();
      return;
    }
    if (r != CONNECTION::RECORD) {
      Log(who + c.Why());
      return;
    }
    INBOUND inbound;
    std::string why;
    if (!ParseInbound(record, inbound, why)) {
      Log(who + "bad inbound record: " + why);
      c.Abort();
      return;
    }
    // Stored before the rules are tried, so they match on what was just typed.
    TakeFieldValues(*screen, inbound, values);
    Log(who + "AID " + Hex(inbound.aid) + " at " + std::to_string(inbound.cursorRow) + "," +
        std::to_string(inbound.cursorColumn));
    // The first match wins, so specific rules must stand before general ones.
    auto rule = std::find_if(screen->rules.begin(), screen->rules.end(),
                             [&](const SCRIPT_RULE& x) { return Matches(x, inbound, values); });
    // Without a rule, and after a stall or a misdeed, the screen is shown again.
    if (rule != screen->rules.end() && Perform(c, rule->action, painted, screen, who) == NEXT::END) return;
  }
}

}  // namespace h5250

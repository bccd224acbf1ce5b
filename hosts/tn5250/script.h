// The host's script: screens to show and what to do with each AID the client sends.
//
//   # a comment
//   idle 600000                      # time the session out after this many ms without input
//   screen signon 24x80              # or 27x132; the first screen is shown first
//     query                          # send the 5250 Query before this screen, once a session
//     pieces 40                      # send the screen's record in 40 TCP segments
//     text 1 36 "Sign On" high       # row, column, text [normal|high|reverse|underline]
//     lines 5 2 20 "Line {n}"        # 20 lines from row 5; {n} counts from 1
//     field user 6 53 10             # name, row, column, length [hidden] [output] [value "..."]
//     raw 3 2 FF C1                  # EBCDIC bytes written as they are
//     cursor 6 53
//     on enter if user = "" stay     # AID [if FIELD = "VALUE"] ACTION; the first match wins
//     on enter goto menu
//     on pf3 hangup
//     after stall 2000               # an action once the screen is sent
//   end
//
// AIDs: enter, pf1 to pf24, clear, help, rollup, rolldown, print, any. Actions: goto SCREEN,
// stay, hangup (abort the connection), timeout (end the session in order), stall MS (read
// nothing for a while), cut (send half of the screen's record and end the session), flood
// (data without end of record), huge N (one record of N bytes), garbage (a broken telnet
// command). Texts may name {FIELD} (the value the client last sent for it), {terminal} and
// {device}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace h5250 {

struct SCRIPT_ITEM {
  enum KIND { TEXT, FIELD, RAW } kind = TEXT;
  int row = 0;
  int column = 0;
  std::string text;            // TEXT: the text; FIELD: the initial value
  uint8_t attribute = 0;       // TEXT: 0 for none
  std::string name;            // FIELD
  int length = 0;              // FIELD
  bool hidden = false;         // FIELD
  bool output = false;         // FIELD: shown, not typed into
  std::vector<uint8_t> bytes;  // RAW
};

struct SCRIPT_ACTION {
  enum KIND { GOTO, STAY, HANGUP, TIMEOUT, STALL, CUT, FLOOD, HUGE, GARBAGE } kind = STAY;
  std::string target;  // GOTO
  int amount = 0;      // STALL: milliseconds; HUGE: bytes
};

struct SCRIPT_RULE {
  int aid = -1;  // -1: any
  std::string field;
  std::string value;  // compared when field is not empty
  SCRIPT_ACTION action;
};

struct SCRIPT_SCREEN {
  std::string name;
  bool wide = false;  // 27 x 132
  bool query = false;
  int pieces = 0;
  int cursorRow = 1;
  int cursorColumn = 1;
  std::vector<SCRIPT_ITEM> items;
  std::vector<SCRIPT_RULE> rules;
  std::vector<SCRIPT_ACTION> after;
  int Rows() const { return wide ? 27 : 24; }
  int Columns() const { return wide ? 132 : 80; }
};

struct SCRIPT {
  int idleMilliseconds = 600000;
  std::vector<SCRIPT_SCREEN> screens;
  const SCRIPT_SCREEN* Find(const std::string& name) const;
};

// False with "line N: reason" when the text is not a valid script.
bool ParseScript(const std::string& text, SCRIPT& out, std::string& error);
bool LoadScript(const std::string& path, SCRIPT& out, std::string& error);

// The AID byte of a name ("enter", "pf3"), or -2 when there is none; "any" gives -1.
int AidByName(const std::string& name);

}  // namespace h5250

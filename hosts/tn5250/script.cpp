/*
 * Reads a script into a SCRIPT line by line and stops at the first error. ParseScript feeds the
 * lines to one PARSER, which splits each into tokens and picks a handler by the first word and by
 * whether a screen is open. Handlers check their values against the open screen's size and append
 * to it. Finish then checks what only the whole text can show, such as goto targets defined
 * further down. After a failure the output holds whatever was read before the error.
 */
#include "script.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "codes5250.h"

namespace h5250 {

namespace {

// The quoted flag keeps a text such as "high" apart from the option word high.
struct TOKEN {
  std::string text;
  bool quoted;
};

// Splits a line into words and quoted strings ("\"" and "\\" inside); "#" outside quotes
// starts a comment. False when a quote is left open.
bool Tokenize(const std::string& line, std::vector<TOKEN>& out) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
    } else if (line[i] == '#') {
      break;
    } else if (line[i] == '"') {
      std::string text;
      ++i;
      while (i < line.size() && line[i] != '"') {
        // A backslash makes the next character literal, whichever it is, so \" does not end the
        // string and \n gives a plain n.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        text.push_back(line[i++]);
      }
      if (i >= line.size()) return false;
      ++i;
      out.push_back({text, true});
    } else {
      // A bare word runs to the next blank, so a # or a quote in its middle belongs to it: a#b is
      // one word.
      size_t start = i;
      while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) ++i;
      out.push_back({line.substr(start, i - start), false});
    }
  }
  return true;
}

bool Number(const TOKEN& t, int low, int high, int& value) {
  // Nine digits always fit an int, so stoi cannot throw. Signs are refused with the other
  // characters that are not digits.
  if (t.quoted || t.text.empty() || t.text.size() > 9) return false;
  for (char c : t.text) {
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  }
  value = std::stoi(t.text);
  return value >= low && value <= high;
}

// Takes exactly two digits: FF passes, F and 0xFF do not.
bool Hex(const std::string& text, uint8_t& value) {
  if (text.size() != 2 || !isxdigit(static_cast<unsigned char>(text[0])) ||
      !isxdigit(static_cast<unsigned char>(text[1])))
    return false;
  value = static_cast<uint8_t>(std::stoi(text, nullptr, 16));
  return true;
}

// Keeps references to the caller's script and error text, so both must outlive it. Handlers read
// their values from m_t by index, where 0 is the word that chose the handler. A handler returns
// false as soon as a check fails, which keeps the first message.
class PARSER {
 public:
  PARSER(SCRIPT& out, std::string& error) : m_out(out), m_error(error) {}

  bool Line(int number, const std::string& line) {
    m_line = number;
    if (!Tokenize(line, m_t)) return Fail("a quote is not closed");
    // Blank lines and lines with just a comment give no tokens, and m_t[0] below needs one.
    if (m_t.empty()) return true;
    const std::string& word = m_t[0].text;
    if (!m_screen) {
      if (word == "idle") return Count(2) && Arg(1, 1, 86400000, m_out.idleMilliseconds);
      if (word == "screen") return Screen();
      return Fail("\"" + word + "\" outside a screen");
    }
    if (word == "end") {
      if (!Count(1)) return false;
      m_screen = nullptr;
      return true;
    }
    // The assignment yields true, so it sets the flag and reports success in one expression.
    if (word == "query") return Count(1) && (m_screen->query = true);
    if (word == "pieces") return Count(2) && Arg(1, 1, 4096, m_screen->pieces);
    if (word == "cursor") return Count(3) && Position(1, m_screen->cursorRow, m_screen->cursorColumn);
    if (word == "text") return Text();
    if (word == "lines") return Lines();
    if (word == "field") return Field();
    if (word == "raw") return Raw();
    if (word == "on") return Rule();
    if (word == "after") {
      SCRIPT_ACTION action;
      if (!Action(1, action)) return false;
      m_screen->after.push_back(action);
      return true;
    }
    return Fail("unknown word \"" + word + "\"");
  }

  bool Finish() {
    if (m_screen) return Fail("screen \"" + m_screen->name + "\" has no end");
    if (m_out.screens.empty()) return Fail("no screen");
    // Targets are checked after the last line, so a screen may go to one that is defined later.
    for (const SCRIPT_SCREEN& s : m_out.screens) {
      for (const SCRIPT_RULE& r : s.rules) {
        if (!CheckTarget(s, r.action)) return false;
      }
      for (const SCRIPT_ACTION& a : s.after) {
        if (!CheckTarget(s, a)) return false;
      }
    }
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    m_error = "line " + std::to_string(m_line) + ": " + why;
    return false;
  }

  bool CheckTarget(const SCRIPT_SCREEN& s, const SCRIPT_ACTION& a) {
    if (a.kind == SCRIPT_ACTION::GOTO && !m_out.Find(a.target)) {
      m_line = 0;
      return Fail("screen \"" + s.name + "\" goes to \"" + a.target + "\", which does not exist");
    }
    return true;
  }

  // n includes the word itself: Count(3) for "cursor" asks for two values, and the message says 2.
  bool Count(size_t n) { return m_t.size() == n || Fail("\"" + m_t[0].text + "\" takes " + std::to_string(n - 1) + " values"); }

  bool Arg(size_t i, int low, int high, int& value) {
    // The test for a missing token lets handlers ask for a value without counting tokens first.
    if (i >= m_t.size() || !Number(m_t[i], low, high, value))
      return Fail("value " + std::to_string(i) + " must be a number from " + std::to_string(low) + " to " +
                  std::to_string(high));
    return true;
  }

  bool Position(size_t i, int& row, int& column) {
    // The limits come from the open screen, so its size has to be set before any position is read.
    return Arg(i, 1, m_screen->Rows(), row) && Arg(i + 1, 1, m_screen->Columns(), column);
  }

  bool Fits(int column, size_t length) {
    // The last cell used is column + length - 1: length 10 at column 71 ends at 80 and fits, at
    // column 72 it does not.
    if (column + static_cast<int>(length) - 1 > m_screen->Columns()) return Fail("runs past the end of the row");
    return true;
  }

  bool Screen() {
    if (m_t.size() < 2 || m_t.size() > 3 || m_t[1].quoted) return Fail("screen takes a name and a size");
    if (m_out.Find(m_t[1].text)) return Fail("screen \"" + m_t[1].text + "\" is defined twice");
    SCRIPT_SCREEN screen;
    screen.name = m_t[1].text;
    if (m_t.size() == 3) {
      if (m_t[2].text == "27x132") {
        screen.wide = true;
      } else if (m_t[2].text != "24x80") {
        return Fail("a screen is 24x80 or 27x132");
      }
    }
    m_out.screens.push_back(screen);
    // A later push_back could move the screens, but none happens while this pointer is in use:
    // "screen" is accepted only when no screen is open.
    m_screen = &m_out.screens.back();
    return true;
  }

  bool Attribute(size_t i, uint8_t& attribute) {
    // The attribute is optional; without one the caller's value stays as it was.
    if (i >= m_t.size()) return true;
    static const struct {
      const char* name;
      uint8_t value;
    } kNames[] = {{"normal", ATTR_NORMAL}, {"high", ATTR_HIGH}, {"reverse", ATTR_REVERSE}, {"underline", ATTR_UNDERLINE}};
    for (const auto& n : kNames) {
      if (m_t[i].text == n.name && !m_t[i].quoted) {
        attribute = n.value;
        // The attribute has to be the last value on the line.
        return i + 1 == m_t.size() || Fail("too many values");
      }
    }
    return Fail("unknown attribute \"" + m_t[i].text + "\"");
  }

  bool Text() {
    SCRIPT_ITEM item;
    if (m_t.size() < 4 || !m_t[3].quoted) return Fail("text takes a row, a column and a quoted text");
    if (!Position(1, item.row, item.column)) return false;
    item.text = m_t[3].text;
    if (!Attribute(4, item.attribute)) return false;
    // RenderScreen writes the attribute in the cell before the text, and column 1 has no such
    // cell.
    if (item.attribute && item.column < 2) return Fail("an attribute needs the column before the text");
    m_screen->items.push_back(item);
    return true;
  }

  bool Lines() {
    int row, column, count;
    if (m_t.size() < 5 || !m_t[4].quoted) return Fail("lines takes a row, a column, a count and a quoted text");
    // The count is limited so the last line stays on the screen: from row 5 of 24, at most 20. The
    // row must be read first, as the limit depends on it.
    if (!Position(1, row, column) || !Arg(3, 1, m_screen->Rows() - row + 1, count)) return false;
    uint8_t attribute = 0;
    if (!Attribute(5, attribute)) return false;
    for (int n = 1; n <= count; ++n) {
      SCRIPT_ITEM item;
      item.row = row + n - 1;
      item.column = column;
      item.attribute = attribute;
      item.text = m_t[4].text;
      // {n} is replaced here, before Substitute could take it for a field name. The loop ends
      // because the digits put in never form another {n}.
      for (size_t at; (at = item.text.find("{n}")) != std::string::npos;) item.text.replace(at, 3, std::to_string(n));
      m_screen->items.push_back(item);
    }
    return true;
  }

  bool Field() {
    SCRIPT_ITEM item;
    item.kind = SCRIPT_ITEM::FIELD;
    if (m_t.size() < 5 || m_t[1].quoted) return Fail("field takes a name, a row, a column and a length");
    item.name = m_t[1].text;
    if (!Position(2, item.row, item.column) || !Arg(4, 1, m_screen->Columns(), item.length)) return false;
    if (item.column < 2) return Fail("a field needs the column before it for its attribute");
    if (!Fits(item.column, static_cast<size_t>(item.length))) return false;
    // Options may come in any order; "value" also consumes the quoted token after it.
    for (size_t i = 5; i < m_t.size(); ++i) {
      if (m_t[i].text == "hidden" && !m_t[i].quoted) {
        item.hidden = true;
      } else if (m_t[i].text == "output" && !m_t[i].quoted) {
        item.output = true;
      } else if (m_t[i].text == "value" && !m_t[i].quoted && i + 1 < m_t.size() && m_t[i + 1].quoted) {
        item.text = m_t[++i].text;
      } else {
        return Fail("unknown field option \"" + m_t[i].text + "\"");
      }
    }
    // Values are stored by field name, so two fields of one screen with the same name would
    // overwrite each other. Different screens may reuse a name and then share its value.
    for (const SCRIPT_ITEM& other : m_screen->items) {
      if (other.kind == SCRIPT_ITEM::FIELD && other.name == item.name) return Fail("field \"" + item.name + "\" twice");
    }
    m_screen->items.push_back(item);
    return true;
  }

  bool Raw() {
    SCRIPT_ITEM item;
    item.kind = SCRIPT_ITEM::RAW;
    if (m_t.size() < 4) return Fail("raw takes a row, a column and bytes");
    if (!Position(1, item.row, item.column)) return false;
    for (size_t i = 3; i < m_t.size(); ++i) {
      uint8_t b;
      if (m_t[i].quoted || !Hex(m_t[i].text, b)) return Fail("\"" + m_t[i].text + "\" is not a hexadecimal byte");
      item.bytes.push_back(b);
    }
    // The bytes must stay in their row, one cell counted for each.
    if (!Fits(item.column, item.bytes.size())) return false;
    m_screen->items.push_back(item);
    return true;
  }

  bool Rule() {
    SCRIPT_RULE rule;
    if (m_t.size() < 3) return Fail("on takes an AID and an action");
    rule.aid = AidByName(m_t[1].text);
    // Only -2 means unknown; -1 is the valid result for "any".
    if (rule.aid == -2 || m_t[1].quoted) return Fail("unknown AID \"" + m_t[1].text + "\"");
    size_t at = 2;
    if (m_t[2].text == "if" && !m_t[2].quoted) {
      // In on enter if user = "" stay, the tokens 3, 4 and 5 are the field, the sign and the
      // value, and the action starts at 6. The = must stand between blanks to be a token of its
      // own.
      if (m_t.size() < 7 || m_t[4].text != "=" || !m_t[5].quoted) return Fail("if takes FIELD = \"VALUE\"");
      rule.field = m_t[3].text;
      rule.value = m_t[5].text;
      at = 6;
    }
    if (!Action(at, rule.action)) return false;
    m_screen->rules.push_back(rule);
    return true;
  }

  bool Action(size_t at, SCRIPT_ACTION& action) {
    if (at >= m_t.size()) return Fail("an action is missing");
    const std::string& verb = m_t[at].text;
    // Counts the tokens after the verb, so the same check works with and without an "if" part.
    size_t values = m_t.size() - at - 1;
    static const struct {
      const char* name;
      SCRIPT_ACTION::KIND kind;
    } kPlain[] = {{"stay", SCRIPT_ACTION::STAY},       {"hangup", SCRIPT_ACTION::HANGUP}, {"timeout", SCRIPT_ACTION::TIMEOUT},
                  {"cut", SCRIPT_ACTION::CUT},         {"flood", SCRIPT_ACTION::FLOOD},   {"garbage", SCRIPT_ACTION::GARBAGE}};
    for (const auto& p : kPlain) {
      if (verb == p.name) {
        action.kind = p.kind;
        return values == 0 || Fail("\"" + verb + "\" takes no value");
      }
    }
    if (verb == "goto") {
      action.kind = SCRIPT_ACTION::GOTO;
      if (values != 1) return Fail("goto takes a screen name");
      // The name is just stored here; Finish checks that the screen exists.
      action.target = m_t[at + 1].text;
      return true;
    }
    if (verb == "stall" || verb == "huge") {
      action.kind = verb == "stall" ? SCRIPT_ACTION::STALL : SCRIPT_ACTION::HUGE;
      return (values == 1 || Fail("\"" + verb + "\" takes one number")) && Arg(at + 1, 1, 1 << 24, action.amount);
    }
    return Fail("unknown action \"" + verb + "\"");
  }

  SCRIPT& m_out;
  std::string& m_error;
  int m_line = 0;
  std::vector<TOKEN> m_t;
  // Points into m_out.screens, and is null between "end" and the next "screen".
  SCRIPT_SCREEN* m_screen = nullptr;
};

}  // namespace

// The result points into the vector, so adding a screen may invalidate it.
const SCRIPT_SCREEN* SCRIPT::Find(const std::string& name) const {
  for (const SCRIPT_SCREEN& s : screens) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

int AidByName(const std::string& name) {
  static const struct {
    const char* name;
    int aid;
  } kAids[] = {{"any", -1},           {"enter", AID_ENTER},       {"clear", AID_CLEAR},       {"help", AID_HELP},
               {"rollup", AID_ROLL_UP}, {"rolldown", AID_ROLL_DOWN}, {"print", AID_PRINT}};
  for (const auto& a : kAids) {
    if (name == a.name) return a.aid;
  }
  // Checking for one or two digits first keeps stoi from throwing. A leading zero is accepted, so
  // pf03 equals pf3.
  if (name.size() >= 3 && name.size() <= 4 && name.compare(0, 2, "pf") == 0 && isdigit(static_cast<unsigned char>(name[2])) &&
      (name.size() == 3 || isdigit(static_cast<unsigned char>(name[3])))) {
    int n = std::stoi(name.substr(2));
    // The codes come in two runs with separate bases: pf3 is AID_PF1 + 2 and pf15 is AID_PF13 + 2.
    // Numbers such as 0 or 25 end at -2.
    if (n >= 1 && n <= 12) return AID_PF1 + n - 1;
    if (n >= 13 && n <= 24) return AID_PF13 + n - 13;
  }
  return -2;
}

bool ParseScript(const std::string& text, SCRIPT& out, std::string& error) {
  // Clears what an earlier parse left, so a reused SCRIPT does not report its old screens as
  // defined twice.
  out = SCRIPT{};
  PARSER parser(out, error);
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  // A carriage return before the line feed counts as a blank in Tokenize, so CRLF files parse too.
  while (std::getline(lines, line)) {
    if (!parser.Line(++number, line)) return false;
  }
  return parser.Finish();
}

bool LoadScript(const std::string& path, SCRIPT& out, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    // This message carries no line number, unlike those of the parser.
    error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  return ParseScript(text.str(), out, error);
}

}  // namespace h5250

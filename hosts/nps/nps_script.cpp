/*
 * Turns the text of a print server script into a SCRIPT, one line at a time. ParseScript cuts off
 * the comment, has Words split the rest, and picks the statement by its first word; FileKey,
 * Action and Unsigned then check the single values. The first fault ends the parse with its line
 * number, and what was read until then stays in the result, so use it only after true.
 */
#include "nps_script.h"

#include <cstdlib>
#include <sstream>

namespace nps {

namespace {

// Splits a line into words; a value in double quotes may hold blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // "any" tells an empty word from no word: a pair of quotes with nothing between them still
  // counts as a word.
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      // Quotes are dropped and may open in the middle of a word, so text="a b" becomes the one
      // word text=a b. There is no escape for a quote.
      quoted = !quoted;
      any = true;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
      continue;
    }
    word += c;
    any = true;
  }
  if (any) words.push_back(word);
  return words;
}

bool Unsigned(const std::string& text, unsigned& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 0 accepts 0x1F4 as well as 500, and also reads a leading zero as octal: 010 is 8.
  unsigned long v = strtoul(text.c_str(), &end, 0);
  if (*end != 0 || v > 0xFFFFFFFFul) return false;
  out = static_cast<unsigned>(v);
  return true;
}

bool Action(const std::string& name, uint16_t& out) {
  // Tries each action's name from ActionName, so the script and the codec share one spelling.
  for (uint16_t a : {kList, kAttrib, kOpen, kSeek, kRead, kClose, kHold, kDelete})
    if (name == ActionName(a)) return (out = a), true;
  return false;
}

// The order of the tests matters: keys with text values come first, then one conversion serves all
// the numeric keys below it. "text" and "hex" fill the same data, so the later one on the line
// wins.
bool FileKey(SPOOLED_FILE& f, const std::string& key, const std::string& value) {
  unsigned n = 0;
  if (key == "status") f.strStatus = value;
  else if (key == "type") f.strType = value;
  else if (key == "date") f.strDate = value;
  else if (key == "time") f.strTime = value;
  else if (key == "save") f.strSave = value;
  else if (key == "method") f.strMethod = value;
  else if (key == "unit") f.strUnit = value;
  else if (key == "font") f.strFont = value;
  else if (key == "quality") f.strQuality = value;
  else if (key == "text") f.data = ToEbcdic(value);
  else if (key == "hex") return ParseHex(value, f.data);
  else if (!Unsigned(value, n)) return false;
  else if (key == "cpi") f.uCpi = n;
  else if (key == "lpi") f.uLpi = n;
  else if (key == "width") f.uWidth = n;
  else if (key == "length") f.uLength = n;
  else if (key == "drawer") f.dwDrawer = n;
  else if (key == "rotation") f.dwRotation = n;
  else return false;
  return true;
}

}  // namespace

bool ParseScript(const std::string& text, SCRIPT& script, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Starts from the defaults, so nothing of an earlier parse remains.
  script = SCRIPT{};
  while (std::getline(in, line)) {
    ++number;
    size_t hash = line.find('#');
    // A # starts a comment only when no quote stands before it, which lets text="a#b" keep its #.
    // Without a quote find gives npos, which is greater than any position.
    if (hash != std::string::npos && line.find('"') > hash) line.resize(hash);
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    // The word count is part of each match, so a known statement with too many or too few words
    // ends up as an unknown statement.
    if (w[0] == "device" && w.size() == 2) {
      script.strDevice = w[1];
    } else if (w[0] == "list-per-message" && w.size() == 2) {
      if (!Unsigned(w[1], script.uListPerMessage)) return fail("bad count");
    } else if (w[0] == "read-size" && w.size() == 2) {
      if (!Unsigned(w[1], script.uReadSize) || script.uReadSize == 0) return fail("bad size");
    } else if (w[0] == "eof" && w.size() == 2 && (w[1] == "flag" || w[1] == "rc19")) {
      script.bEofByCode = w[1] == "rc19";
    } else if (w[0] == "file" && w.size() >= 2) {
      SPOOLED_FILE f;
      f.strName = w[1];
      // Numbers follow the order in the script, starting at 1.
      f.uNumber = static_cast<unsigned>(script.files.size() + 1);
      for (size_t i = 2; i < w.size(); ++i) {
        // Splits at the first '=', so a value may contain more of them: text=a=b has the value
        // a=b.
        size_t eq = w[i].find('=');
        if (eq == std::string::npos || !FileKey(f, w[i].substr(0, eq), w[i].substr(eq + 1)))
          return fail("bad file value '" + w[i] + "'");
      }
      script.files.push_back(f);
    } else if (w[0] == "fault" && w.size() >= 3) {
      FAULT f;
      if (!Action(w[1], f.wAction)) return fail("unknown action '" + w[1] + "'");
      std::string kind = w[2];
      size_t eq = kind.find('=');
      // Without '=' eq is npos and substr takes the whole word.
      f.strKind = kind.substr(0, eq);
      std::string arg = eq == std::string::npos ? "" : kind.substr(eq + 1);
      static const char* const kKinds[] = {"stall", "close", "rc", "server", "action", "total-short",
                                           "cp-zero", "value-past", "data-past", "list-error"};
      bool known = false;
      for (const char* k : kKinds) known = known || f.strKind == k;
      if (!known) return fail("unknown fault '" + f.strKind + "'");
      // The argument of list-error is kept as text, uncut. For the other kinds it is a number that
      // may be left out, in which case uArg stays 0.
      if (f.strKind == "list-error") f.strText = arg;
      else if (!arg.empty() && !Unsigned(arg, f.uArg)) return fail("bad fault value");
      for (size_t i = 3; i < w.size(); ++i)
        if (w[i].rfind("nth=", 0) != 0 || !Unsigned(w[i].substr(4), f.uNth)) return fail("bad '" + w[i] + "'");
      script.faults.push_back(f);
    } else {
      return fail("unknown statement '" + w[0] + "'");
    }
  }
  return true;
}

}  // namespace nps

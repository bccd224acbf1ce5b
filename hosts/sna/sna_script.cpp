/*
 * Turns script text into a list of STEP records in one pass over the lines. ParseScript cuts a
 * line into words, gives a report line to ExpandReport, and lets ParseLine handle the others: it
 * finds the keyword, takes the positional words, sets the defaults of the step kind and then runs
 * ApplyOption over the remaining words. The helpers write straight into the STEP, which can be
 * half filled when they fail, so ParseScript appends it only after ParseLine succeeds. Error
 * messages travel up as text, and ParseScript adds the line number.
 */
#include "sna_script.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "sna_report.h"

namespace snahost {

namespace {

// Words of a line; a double-quoted part keeps its blanks; '#' outside quotes ends the line.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
  std::string word;
  // Kept apart from word being empty, so that a quoted empty string "" still counts as a word.
  bool inWord = false;
  bool quoted = false;
  for (char c : line) {
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
      continue;
    }
    if (c == '#') break;
    // A quote may open in the middle of a word and adds no break: text="A B" becomes the single
    // word text=A B.
    if (c == '"') {
      quoted = true;
      inWord = true;
      continue;
    }
    // Carriage return counts as a blank, so scripts with CRLF line ends parse the same; getline
    // removes only the newline.
    if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    word += c;
    inWord = true;
  }
  if (quoted) {
    error = "unclosed quote";
    return false;
  }
  // The last word has no blank after it, or was cut short by '#', so it is stored here.
  if (inWord) words.push_back(word);
  return true;
}

// Decimal, or hex after 0x; value is written only on success. With max 255, "0x10" gives 16, while
// "256", "12a" and "0x" are refused.
bool ParseNumber(const std::string& text, uint32_t max, uint32_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  unsigned long v = strtoul(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
  // strtoul would skip leading blanks and accept a sign, so the first character must itself be a
  // digit. *end catches trailing text, and errno catches a number too large for unsigned long.
  if (errno || *end || !isxdigit(static_cast<unsigned char>(text[hex ? 2 : 0])) || v > max) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// Appends to out rather than replacing it, so repeated options build up one byte string. The
// digits are checked and counted before the first byte is stored, which leaves out unchanged on
// failure. Blanks and colons may stand anywhere; empty text succeeds and adds nothing.
bool ParseHex(const std::string& text, std::vector<uint8_t>& out) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == ':') continue;
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  }
  return true;
}

// Reads the value of expect=. The sense is stored left-aligned beside its digit count, so a reader
// can compare just the leading digits: "-1003" gives dwSense 0x10030000 and nSenseDigits 4.
bool ParseExpect(const std::string& text, EXPECT& expect) {
  if (text == "+") {
    expect.kind = EXPECT_KIND::POSITIVE;
    return true;
  }
  if (text == "none") {
    expect.kind = EXPECT_KIND::NONE;
    return true;
  }
  if (text.empty() || text[0] != '-') return false;
  std::string digits = text.substr(1);
  if (digits.size() > 8) return false;
  for (char c : digits) {
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
  }
  expect.kind = EXPECT_KIND::NEGATIVE;
  expect.nSenseDigits = static_cast<unsigned>(digits.size());
  expect.dwSense = digits.empty() ? 0 : static_cast<uint32_t>(strtoul(digits.c_str(), nullptr, 16));
  // A lone "-" must skip the shift: with no digits it would be by 32 bits, which is undefined for
  // a 32-bit value. Eight digits shift by 0.
  if (!digits.empty()) expect.dwSense <<= 4 * (8 - digits.size());
  return true;
}

struct KEYWORD {
  const char* name;
  STEP_KIND kind;
};

// ParseLine searches this table by exact, case-sensitive name. A new step needs its entry here
// and, if it names an LU or sends a request, a place in TakesLu or IsRequest as well.
constexpr KEYWORD kKeywords[] = {
    {"timeout", STEP_KIND::TIMEOUT}, {"actpu", STEP_KIND::ACTPU},   {"dactpu", STEP_KIND::DACTPU},
    {"actlu", STEP_KIND::ACTLU},     {"dactlu", STEP_KIND::DACTLU}, {"bind", STEP_KIND::BIND},
    {"sdt", STEP_KIND::SDT},         {"clear", STEP_KIND::CLEAR},   {"unbind", STEP_KIND::UNBIND},
    {"data", STEP_KIND::DATA},       {"await", STEP_KIND::AWAIT},   {"idle", STEP_KIND::IDLE},
    {"session", STEP_KIND::SESSION}, {"busy", STEP_KIND::BUSY},     {"assign", STEP_KIND::ASSIGN},
    {"plu", STEP_KIND::PLU},         {"dfc", STEP_KIND::DFC},       {"screen", STEP_KIND::SCREEN},
};

struct DFC_NAME {
  const char* name;
  uint8_t ucCode;
  bool bExpedited;
};

// The last column becomes STEP::bExpedited; only shutd is marked as expedited.
constexpr DFC_NAME kDfcRequests[] = {
    {"lustat", RU_LUSTAT, false}, {"bid", RU_BID, false},    {"cancel", RU_CANCEL, false},
    {"chase", RU_CHASE, false},   {"shutd", RU_SHUTD, true},
};

struct AWAIT_NAME {
  const char* name;
  AWAIT_KIND kind;
};

constexpr AWAIT_NAME kAwaits[] = {
    {"notify", AWAIT_KIND::NOTIFY}, {"unbind", AWAIT_KIND::UNBIND}, {"shutc", AWAIT_KIND::SHUTC},
    {"lustat", AWAIT_KIND::LUSTAT}, {"rshutd", AWAIT_KIND::RSHUTD}, {"signal", AWAIT_KIND::SIGNAL},
    {"data", AWAIT_KIND::DATA},     {"any", AWAIT_KIND::ANY},       {"pacing", AWAIT_KIND::PACING},
};

// For these kinds ParseLine requires an LU address as the second word. ACTPU and DACTPU are absent
// because they go to the PU.
bool TakesLu(STEP_KIND k) {
  return k == STEP_KIND::ACTLU || k == STEP_KIND::DACTLU || k == STEP_KIND::BIND || k == STEP_KIND::SDT ||
         k == STEP_KIND::CLEAR || k == STEP_KIND::UNBIND || k == STEP_KIND::DATA || k == STEP_KIND::DFC ||
         k == STEP_KIND::AWAIT || k == STEP_KIND::SCREEN;
}

// Decides which steps accept expect=. AWAIT takes an LU but sends no request, so expect= on it
// ends as an unknown option.
bool IsRequest(STEP_KIND k) {
  return k == STEP_KIND::ACTPU || k == STEP_KIND::DACTPU || k == STEP_KIND::ACTLU || k == STEP_KIND::DACTLU ||
         k == STEP_KIND::BIND || k == STEP_KIND::SDT || k == STEP_KIND::CLEAR || k == STEP_KIND::UNBIND ||
         k == STEP_KIND::DATA || k == STEP_KIND::DFC || k == STEP_KIND::SCREEN;
}

// One option word of a step; false with a message for one the step does not take.
bool ApplyOption(STEP& step, const std::string& word, std::string& error) {
  // Splits at the first '=' only, so the value may contain more of them: text=A=B has the value
  // A=B.
  size_t eq = word.find('=');
  std::string key = eq == std::string::npos ? word : word.substr(0, eq);
  std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
  bool hasValue = eq != std::string::npos;
  uint32_t n = 0;
  // Stores into a byte field, so callers must keep max at 255 or below; otherwise the cast would
  // drop high bits.
  auto number = [&](uint32_t max, uint8_t& out) {
    if (!hasValue || !ParseNumber(value, max, n)) return false;
    out = static_cast<uint8_t>(n);
    return true;
  };
  // Handled before the switch because the request kinds share it. A bad value gets its own message
  // instead of "unknown option".
  if (key == "expect" && IsRequest(step.kind)) {
    if (ParseExpect(value, step.expect)) return true;
    error = "bad expect=" + value;
    return false;
  }
  // A case returns true once it has used the word. A break, for a foreign key or a bad value
  // alike, leads to the common error at the end.
  switch (step.kind) {
    case STEP_KIND::ACTPU:
    case STEP_KIND::ACTLU:
    case STEP_KIND::UNBIND:
      if (key == "type" && number(255, step.ucType)) return true;
      break;
    case STEP_KIND::BIND:
      if (key == "lutype" && number(255, step.bind.ucLuType)) return true;
      if (key == "fm" && number(255, step.bind.ucFmProfile)) return true;
      if (key == "ts" && number(255, step.bind.ucTsProfile)) return true;
      if (key == "pacing" && number(255, step.bind.ucPacing)) return true;
      if (key == "rusize" && hasValue) {
        std::vector<uint8_t> b;
        if (ParseHex(value, b) && b.size() == 1) {
          // One hex byte sets both directions: rusize=85 stores 0x85 as the secondary and the
          // primary maximum.
          step.bind.ucMaxRuSecondary = step.bind.ucMaxRuPrimary = b[0];
          return true;
        }
      }
      if (key == "plu" && hasValue && value.size() <= 8) {
        step.bind.strPluName = value;
        return true;
      }
      // ParseHex accepts an empty value, so the extra check refuses raw= without bytes.
      if (key == "raw" && hasValue && ParseHex(value, step.ru) && !step.ru.empty()) {
        step.bRawBind = true;
        return true;
      }
      break;
    case STEP_KIND::AWAIT:
      // An empty ru= is accepted and means that the awaited RU must be empty. A wait for pacing
      // does not take the option.
      if (key == "ru" && hasValue && step.await != AWAIT_KIND::PACING && ParseHex(value, step.ru)) {
        step.bCheckRu = true;
        return true;
      }
      break;
    case STEP_KIND::SCREEN:
      // These two are kept in their own fields and put before the data by ParseLine, so they may
      // stand before or after text= and hex=. Other keys fall through to the data options.
      if ((key == "cmd" || key == "wcc") && hasValue) {
        std::vector<uint8_t> b;
        if (ParseHex(value, b) && b.size() == 1) {
          (key == "cmd" ? step.ucCommand : step.ucWcc) = b[0];
          return true;
        }
      }
      [[fallthrough]];
    case STEP_KIND::DATA:
    case STEP_KIND::DFC:
      if (key == "seq" && hasValue && ParseNumber(value, 0xFFFF, n)) {
        step.bSeq = true;
        step.wSeq = static_cast<uint16_t>(n);
        return true;
      }
      // text= and hex= append to the same buffer in the order written: text=A hex=40 gives C1 40.
      if (key == "text" && hasValue && step.kind != STEP_KIND::DFC) {
        std::vector<uint8_t> e = ToEbcdic(value);
        step.ru.insert(step.ru.end(), e.begin(), e.end());
        return true;
      }
      if (key == "hex" && hasValue && ParseHex(value, step.ru)) return true;
      if (key == "chain" && hasValue) {
        // Clears the chain bits that ParseLine set as the default, so that "middle" is what
        // remains when neither bit is put back.
        step.rh0 &= static_cast<uint8_t>(~(RH0_BEGIN_CHAIN | RH0_END_CHAIN));
        if (value == "only") step.rh0 |= RH0_BEGIN_CHAIN | RH0_END_CHAIN;
        else if (value == "first") step.rh0 |= RH0_BEGIN_CHAIN;
        else if (value == "last") step.rh0 |= RH0_END_CHAIN;
        else if (value != "middle") break;
        return true;
      }
      // The remaining options are bare flags; written with a value, as in bb=1, they are refused.
      if (hasValue) break;
      if (key == "bb") { step.rh2 |= RH2_BEGIN_BRACKET; return true; }
      if (key == "eb") { step.rh2 |= RH2_END_BRACKET; return true; }
      if (key == "cd") { step.rh2 |= RH2_CHANGE_DIRECTION; return true; }
      if (key == "er") { step.rh1 |= RH1_EXCEPTION; return true; }
      if (key == "pacing" && step.kind != STEP_KIND::DFC) { step.rh1 |= RH1_PACING; return true; }
      break;
    case STEP_KIND::ASSIGN: {
      if (word == "reported") {
        step.bReported = true;
        return true;
      }
      uint32_t slot = 0, addr = 0;
      // The key itself is the slot number: 2=5 stores slot 2 with address 5. Pairs stay in the
      // order given, and a repeated slot is kept twice.
      if (hasValue && ParseNumber(key, 253, slot) && ParseNumber(value, 255, addr)) {
        step.map.emplace_back(static_cast<uint8_t>(slot), static_cast<uint8_t>(addr));
        return true;
      }
      break;
    }
    default:
      break;
  }
  error = "unknown option " + word;
  return false;
}

// Needs at least one word. Defaults are set in the switch before the options run, because options
// change or add to them; the work after the loop depends on the finished options.
bool ParseLine(const std::vector<std::string>& words, STEP& step, std::string& error) {
  const KEYWORD* kw = nullptr;
  for (const KEYWORD& k : kKeywords) {
    if (words[0] == k.name) kw = &k;
  }
  if (!kw) {
    error = "unknown step " + words[0];
    return false;
  }
  step.kind = kw->kind;
  size_t next = 1;
  // Checks that a positional word is present before words[next] is read; next is the index of the
  // first word not used yet.
  auto need = [&](const char* what) {
    if (next < words.size()) return true;
    error = std::string(kw->name) + " needs " + what;
    return false;
  };
  uint32_t n = 0;
  if (TakesLu(step.kind)) {
    if (!need("an LU address")) return false;
    if (!ParseNumber(words[next], 255, n)) {
      error = "bad LU address " + words[next];
      return false;
    }
    step.ucLu = static_cast<uint8_t>(n);
    ++next;
  }
  switch (step.kind) {
    case STEP_KIND::TIMEOUT:
    case STEP_KIND::IDLE:
    case STEP_KIND::PLU:
      if (!need("a number")) return false;
      // Times go up to 3600000 ms, which is one hour; the PLU address must fit a byte.
      if (!ParseNumber(words[next], step.kind == STEP_KIND::PLU ? 255 : 3600000, step.dwValue)) {
        error = "bad number " + words[next];
        return false;
      }
      ++next;
      break;
    case STEP_KIND::SESSION:
    case STEP_KIND::BUSY: {
      if (!need("a state")) return false;
      const std::string& w = words[next];
      bool session = step.kind == STEP_KIND::SESSION;
      // Only up and on write a value; down and off rely on dwValue being 0 in a fresh STEP.
      if (w == (session ? "up" : "on")) {
        step.dwValue = 1;
      } else if (w != (session ? "down" : "off")) {
        error = "bad state " + w;
        return false;
      }
      ++next;
      break;
    }
    case STEP_KIND::AWAIT: {
      if (!need("a request kind")) return false;
      bool found = false;
      for (const AWAIT_NAME& a : kAwaits) {
        if (words[next] == a.name) {
          step.await = a.kind;
          found = true;
        }
      }
      if (!found) {
        error = "bad request kind " + words[next];
        return false;
      }
      ++next;
      break;
    }
    case STEP_KIND::DATA:
      step.rh0 = RH0_BEGIN_CHAIN | RH0_END_CHAIN;
      break;
    case STEP_KIND::SCREEN:
      // A screen starts as a whole chain with change direction. chain= can replace the chain bits,
      // but no option removes change direction.
      step.rh0 = RH0_BEGIN_CHAIN | RH0_END_CHAIN;
      step.rh2 = RH2_CHANGE_DIRECTION;
      break;
    case STEP_KIND::DFC: {
      if (!need("a request")) return false;
      const DFC_NAME* d = nullptr;
      for (const DFC_NAME& k : kDfcRequests) {
        if (words[next] == k.name) d = &k;
      }
      if (!d) {
        error = "bad request " + words[next];
        return false;
      }
      step.ucCode = d->ucCode;
      step.bExpedited = d->bExpedited;
      step.rh0 = RH0_BEGIN_CHAIN | RH0_END_CHAIN;
      ++next;
      break;
    }
    default:
      break;
  }
  for (; next < words.size(); ++next) {
    if (!ApplyOption(step, words[next], error)) return false;
  }
  // Done after the options, when cmd= and wcc= are final and the data is complete: screen 2 cmd=F1
  // text=A gives the RU F1 C3 C1.
  if (step.kind == STEP_KIND::SCREEN) {
    const uint8_t head[2] = {step.ucCommand, step.ucWcc};
    step.ru.insert(step.ru.begin(), head, head + 2);
  }
  // "reported" alone does not make a map, so at least one pair is required.
  if (step.kind == STEP_KIND::ASSIGN && step.map.empty()) {
    error = "assign needs SLOT=ADDR";
    return false;
  }
  return true;
}

}  // namespace

// Appends to steps without clearing it, so a caller that reuses the vector must empty it first.
// Lines count from 1, and blank or comment lines count too, which keeps error numbers in step with
// the text.
bool ParseScript(const std::string& text, std::vector<STEP>& steps, SCRIPT_ERROR& error, const std::string& folder) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::vector<std::string> words;
    std::string message;
    if (!SplitWords(line, words, message)) {
      error = {number, message};
      return false;
    }
    if (words.empty()) continue;
    // A report line is taken out before ParseLine because it can expand to several steps, which
    // ExpandReport adds to the list itself.
    if (words[0] == "report") {
      if (!ExpandReport(words, number, folder, steps, message)) {
        error = {number, message};
        return false;
      }
      continue;
    }
    STEP step;
    step.nLine = number;
    if (!ParseLine(words, step, message)) {
      error = {number, message};
      return false;
    }
    steps.push_back(std::move(step));
  }
  return true;
}

}  // namespace snahost

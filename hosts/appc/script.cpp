/*
 * Turns the text of a partner script into a flat list of steps, stopping at the first error with
 * its line number. Each line is split into tokens, its first word picks the kind of step, and the
 * remaining tokens become numbers, flags or record bytes. A line gives at most one step, except
 * send-file, which expands into one send for each piece of a file. Sizes are checked here against
 * the longest logical record, so an oversized record is reported before any conversation starts.
 */
#include "script.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "appc/wire.h"

namespace appc {

namespace {

// Even an item of a single byte would outgrow a record if repeated more often.
constexpr size_t kMaxRepeat = appcwire::kMaxRecord;

// Splits a line into tokens at blanks outside quotes; a '#' outside quotes ends the line.
bool Tokenize(const std::string& line, std::vector<std::string>& tokens, std::string& error) {
  tokens.clear();
  std::string token;
  bool quoted = false, any = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // The backslash is dropped and the next character kept as it is, so an escaped quote does
      // not end the text. A backslash at the end of the line stands for itself.
      if (c == '\\' && i + 1 < line.size()) {
        token += line[++i];
        continue;
      }
      if (c == '"') quoted = false;
      // The quotes stay in the token, because ParseItem needs them to tell text from hex digits.
      token += c;
      continue;
    }
    if (c == '#') break;
    // Treating a carriage return as a blank lets scripts with CRLF line ends parse alike.
    if (c == ' ' || c == '\t' || c == '\r') {
      if (any) tokens.push_back(token);
      token.clear();
      any = false;
      continue;
    }
    if (c == '"') quoted = true;
    token += c;
    any = true;
  }
  if (quoted) {
    error = "unterminated text";
    return false;
  }
  if (any) tokens.push_back(token);
  return true;
}

// Appends the code page 37 form of UTF-8 text, so "A" becomes C1. Invalid UTF-8 also ends in the
// error about a missing character.
bool ToEbcdic(const std::string& text, std::vector<uint8_t>& out, std::string& error) {
  iconv_t cd = iconv_open("IBM037", "UTF-8");
  if (cd == iconv_t(-1)) {
    error = "code page 37 is not available";
    return false;
  }
  std::vector<char> in(text.begin(), text.end());
  // Code page 37 uses one byte a character, so the output never outgrows this; the extra 4 keep
  // the buffer from being empty for empty text.
  std::vector<char> converted(text.size() * 4 + 4);
  char* src = in.data();
  char* dst = converted.data();
  size_t inLeft = in.size(), outLeft = converted.size();
  size_t r = iconv(cd, &src, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (r == size_t(-1)) {
    error = "text \"" + text + "\" has a character code page 37 lacks";
    return false;
  }
  out.insert(out.end(), converted.data(), dst);
  return true;
}

// Returns -1 for anything but a hex digit, in either case.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(toupper(static_cast<unsigned char>(c)));
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Takes plain digits only, so signs and blanks fail. The limit of nine digits keeps std::stol from
// overflowing even a 32-bit long, as 999999999 still fits.
bool ParseNumber(const std::string& text, long max, long& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  value = std::stol(text);
  return value <= max;
}

// Appends the bytes of one item: "AB" gives 41 42, 0D0A gives 0D 0A, and e"A" gives C1. A suffix
// such as *3 repeats the item. On failure bytes is left as it was.
bool ParseItem(const std::string& token, std::vector<uint8_t>& bytes, std::string& error) {
  std::string body = token;
  long repeat = 1;
  size_t star = token.rfind('*');
  // A star counts as a repeat only with no quote after it, so "a*3" in quotes is three characters
  // of text while "a"*3 is aaa.
  if (star != std::string::npos && token.find('"', star) == std::string::npos) {
    if (!ParseNumber(token.substr(star + 1), long(kMaxRepeat), repeat) || repeat < 1) {
      error = "repeat count in \"" + token + "\" must be 1 to 32767";
      return false;
    }
    body = token.substr(0, star);
  }
  std::vector<uint8_t> one;
  if (body.size() >= 2 && body.front() == '"' && body.back() == '"') {
    one.assign(body.begin() + 1, body.end() - 1);
  } else if (body.size() >= 3 && (body[0] == 'e' || body[0] == 'E') && body[1] == '"' && body.back() == '"') {
    if (!ToEbcdic(body.substr(2, body.size() - 3), one, error)) return false;
  } else {
    if (body.empty() || body.size() % 2) {
      error = "\"" + token + "\" is neither text nor an even number of hex digits";
      return false;
    }
    for (size_t i = 0; i < body.size(); i += 2) {
      int hi = HexValue(body[i]), lo = HexValue(body[i + 1]);
      if (hi < 0 || lo < 0) {
        error = "\"" + token + "\" is neither text nor an even number of hex digits";
        return false;
      }
      one.push_back(uint8_t(hi * 16 + lo));
    }
  }
  // Checked before anything is appended, and with the bytes of earlier items included, so that a
  // large repeat is refused without building it.
  if (one.size() * size_t(repeat) + bytes.size() > appcwire::kMaxRecord) {
    error = "the record would be longer than 32767 bytes";
    return false;
  }
  for (long i = 0; i < repeat; ++i) bytes.insert(bytes.end(), one.begin(), one.end());
  return true;
}

struct KEYWORD {
  const char* name;
  STEP_KIND kind;
  uint8_t frame;  // for expect
};

// Steps that are complete in one word. The frame field has no use here and stays 0.
constexpr KEYWORD kSimpleSteps[] = {
    {"accept", STEP_KIND::Accept, 0},
    {"turn", STEP_KIND::Turn, 0},
    {"confirm", STEP_KIND::Confirm, 0},
    {"confirm-send", STEP_KIND::ConfirmSend, 0},
    {"confirm-deallocate", STEP_KIND::ConfirmDeallocate, 0},
    {"confirmed", STEP_KIND::Confirmed, 0},
    {"rts", STEP_KIND::Rts, 0},
    {"die", STEP_KIND::Die, 0},
};

constexpr KEYWORD kExpectKinds[] = {
    {"record", STEP_KIND::Expect, appcwire::FRAME_RECORD},
    {"turn", STEP_KIND::Expect, appcwire::FRAME_TURN},
    {"confirm", STEP_KIND::Expect, appcwire::FRAME_CONFIRM},
    {"confirm-send", STEP_KIND::Expect, appcwire::FRAME_CONFIRM_TURN},
    {"confirm-deallocate", STEP_KIND::Expect, appcwire::FRAME_CONFIRM_DEALLOC},
    {"confirmed", STEP_KIND::Expect, appcwire::FRAME_CONFIRMED},
    {"rts", STEP_KIND::Expect, appcwire::FRAME_REQUEST_TO_SEND},
    {"deallocate", STEP_KIND::Expect, appcwire::FRAME_DEALLOCATE},
};

// Fills in what the partner compares: the frame type, then for a record its bytes, or for a
// deallocation its flags.
bool ParseExpect(const std::vector<std::string>& t, STEP& step, std::string& error) {
  if (t.size() < 2) {
    error = "expect needs what to wait for";
    return false;
  }
  for (const KEYWORD& k : kExpectKinds)
    if (t[1] == k.name) step.bFrame = k.frame;
  // Frame types start at 1, which leaves 0 free to mean that no keyword matched.
  if (!step.bFrame) {
    error = "cannot expect \"" + t[1] + "\"";
    return false;
  }
  if (step.bFrame == appcwire::FRAME_RECORD) {
    std::vector<std::string> items(t.begin() + 2, t.end());
    // A closing ... asks for a match of the leading bytes only and must be removed before the
    // items are parsed, since it is no valid item. With no items left, any record is accepted.
    if (!items.empty() && items.back() == "...") {
      step.bPrefix = true;
      items.pop_back();
    }
    step.bCompareBytes = !items.empty();
    return ParseItems(items, 0, step.bytes, error);
  }
  // Without "normal" or "abend" the flags are left untouched, and the size check below lets the
  // step pass.
  if (step.bFrame == appcwire::FRAME_DEALLOCATE && t.size() == 3 && (t[2] == "normal" || t[2] == "abend")) {
    step.iFlags = t[2] == "abend" ? appcwire::kDeallocAbend : 0;
    return true;
  }
  if (t.size() > 2) {
    error = "unexpected \"" + t[2] + "\"";
    return false;
  }
  return true;
}

// Needs at least one token. It may change step before it finds an error, so the caller must
// discard the step on failure.
bool ParseStep(const std::vector<std::string>& t, STEP& step, std::string& error) {
  const std::string& word = t[0];
  for (const KEYWORD& k : kSimpleSteps)
    if (word == k.name) {
      step.kind = k.kind;
      if (t.size() > 1) {
        error = word + " takes nothing more";
        return false;
      }
      return true;
    }
  if (word == "send" || word == "send-raw") {
    step.kind = word == "send" ? STEP_KIND::Send : STEP_KIND::SendRaw;
    // A send without items is allowed: in a basic conversation it is a record of just its prefix,
    // 00 02. A raw one would have no bytes at all.
    if (t.size() < 2 && word == "send-raw") {
      error = "send-raw needs bytes";
      return false;
    }
    if (!ParseItems(t, 1, step.bytes, error)) return false;
    // Leaves room for the 2-byte prefix, so the most a send can carry is 32765 bytes. Whether the
    // conversation is mapped, and so has no prefix, is not known until the script runs.
    if (word == "send" && step.bytes.size() + 2 > appcwire::kMaxRecord) {
      error = "the record would be longer than 32767 bytes";
      return false;
    }
    return true;
  }
  if (word == "deallocate") {
    step.kind = t.size() == 2 && t[1] == "abend" ? STEP_KIND::DeallocateAbend : STEP_KIND::Deallocate;
    if (t.size() > 2 || (t.size() == 2 && t[1] != "abend" && t[1] != "normal")) {
      error = "deallocate takes \"normal\" or \"abend\"";
      return false;
    }
    return true;
  }
  if (word == "expect") {
    step.kind = STEP_KIND::Expect;
    return ParseExpect(t, step, error);
  }
  if (word == "refuse" || word == "wait" || word == "stall") {
    step.kind = word == "refuse" ? STEP_KIND::Refuse : word == "wait" ? STEP_KIND::Wait : STEP_KIND::Stall;
    bool optional = word == "stall";
    // Only stall may stand alone; its number then keeps its initial value, and the partner takes a
    // negative one as its own stall limit. Times and return codes share the maximum of 3600000.
    if (t.size() > 2 || (t.size() == 1 && !optional) ||
        (t.size() == 2 && !ParseNumber(t[1], 3600000, step.lNumber))) {
      error = word + (optional ? " takes an optional number" : " needs a number");
      return false;
    }
    return true;
  }
  error = "unknown step \"" + word + "\"";
  return false;
}

// send-file FILE PIECE ITEMS: the file's bytes, PIECE at most a record, each after ITEMS.
bool ExpandSendFile(const std::vector<std::string>& t, const std::string& folder, const STEP& base,
                    std::vector<STEP>& steps, std::string& error) {
  long piece = 0;
  std::vector<uint8_t> header;
  if (t.size() < 3 || !ParseNumber(t[2], long(appcwire::kMaxRecord), piece) || piece < 1) {
    error = "send-file needs a file and a piece size of 1 to 32767";
    return false;
  }
  if (!ParseItems(t, 3, header, error)) return false;
  // Tests the full piece size even if the file turns out shorter, so every step built below fits
  // with its items and prefix.
  if (header.size() + size_t(piece) + 2 > appcwire::kMaxRecord) {
    error = "the record would be longer than 32767 bytes";
    return false;
  }
  // A relative path is taken from the given folder, not from the working directory, unless that
  // folder is empty.
  std::string path = t[1].empty() || t[1][0] == '/' || folder.empty() ? t[1] : folder + "/" + t[1];
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    error = "\"" + path + "\" cannot be read";
    return false;
  }
  // An empty file would otherwise expand to no steps, and the script would run without the data it
  // names.
  if (data.empty()) {
    error = "\"" + path + "\" is missing or empty";
    return false;
  }
  // Ten bytes with a piece of 4 give sends of 4, 4 and 2 bytes, each with the items in front.
  // Copying base gives them all the script line they came from.
  for (size_t at = 0; at < data.size(); at += size_t(piece)) {
    STEP step = base;
    step.kind = STEP_KIND::Send;
    step.bytes = header;
    size_t n = std::min(size_t(piece), data.size() - at);
    step.bytes.insert(step.bytes.end(), data.begin() + long(at), data.begin() + long(at + n));
    steps.push_back(std::move(step));
  }
  return true;
}

}  // namespace

// Appends to bytes in token order, starting at index first to pass over the keyword. With no
// tokens left it succeeds and adds nothing; on failure the items before the bad one remain in
// bytes.
bool ParseItems(const std::vector<std::string>& tokens, size_t first, std::vector<uint8_t>& bytes,
                std::string& error) {
  for (size_t i = first; i < tokens.size(); ++i)
    if (!ParseItem(tokens[i], bytes, error)) return false;
  return true;
}

// Replaces the content of steps. After a failure steps may still hold the lines before the bad
// one, so it should be used only when the result is true.
bool ParseScript(const std::string& text, std::vector<STEP>& steps, std::string& error, const std::string& folder) {
  steps.clear();
  size_t pos = 0;
  int number = 0;
  // The comparison includes the end, so text that closes with a newline yields one more, empty
  // line; having no tokens, it adds no step.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    std::vector<std::string> tokens;
    STEP step;
    step.kind = STEP_KIND::Accept;
    step.iLine = number;
    std::string why;
    // Handled apart from ParseStep because it appends several steps itself. When Tokenize fails,
    // why is set and the check below reports it.
    if (Tokenize(line, tokens, why) && !tokens.empty() && tokens[0] == "send-file") {
      if (ExpandSendFile(tokens, folder, step, steps, why)) continue;
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    // Testing why first keeps ParseStep from seeing the partial tokens of a line with an
    // unterminated text. Blank and comment lines pass with no tokens.
    if (!why.empty() || (!tokens.empty() && !ParseStep(tokens, step, why))) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    if (!tokens.empty()) steps.push_back(std::move(step));
  }
  return true;
}

}  // namespace appc

/*
 * Turns a report line of a script into ready DATA steps, so that the host plays a print job like
 * data written by hand. The options are checked first, then the whole file is read and converted
 * to SCS, and only then is the stream cut into RUs. Each RU becomes one step whose chain and
 * bracket flags follow from its position. Steps are appended only after all checks have passed, so
 * a failure leaves the list as it was.
 */
#include "sna_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sna_codes.h"

namespace snahost {

namespace {
constexpr uint8_t kScsNewLine = 0x15, kScsFormFeed = 0x0C;
constexpr unsigned long kMaxRu = 4096;

bool Number(const std::string& text, unsigned long max, unsigned long& value) {
  // strtoul would accept leading blanks and a sign, so the first character must be a digit.
  // Trailing text such as "12x" fails at the end test.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  value = strtoul(text.c_str(), &end, 10);
  return errno == 0 && *end == 0 && value <= max;
}
}  // namespace

std::vector<uint8_t> TextToScs(const std::string& text) {
  std::vector<uint8_t> out;
  std::string run;
  // Characters are gathered in runs so that the control codes are added as they are, without
  // passing through the EBCDIC conversion.
  auto flush = [&] {
    std::vector<uint8_t> e = ToEbcdic(run);
    out.insert(out.end(), e.begin(), e.end());
    run.clear();
  };
  for (char c : text) {
    if (c == '\n' || c == '\f') {
      flush();
      out.push_back(c == '\n' ? kScsNewLine : kScsFormFeed);
    } else if (c != '\r') {
      run += c;
    }
  }
  // Text after the last line end has not been converted yet.
  flush();
  return out;
}

bool ExpandReport(const std::vector<std::string>& words, int nLine, const std::string& folder,
                  std::vector<STEP>& steps, std::string& error) {
  unsigned long lu = 0, ru = 256, chain = 0;
  if (words.size() < 2 || !Number(words[1], 255, lu)) {
    error = "report needs an LU address";
    return false;
  }
  std::string path;
  // Numeric options are stored by the condition itself, hence the empty branches. An unknown key
  // and a value out of range end in the same error.
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i];
    size_t eq = w.find('=');
    std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
    if (key == "file" && !value.empty()) {
      path = value;
    } else if (key == "ru" && Number(value, kMaxRu, ru) && ru > 0) {
    } else if (key == "chain" && Number(value, 1000000, chain)) {
    } else {
      error = "bad report option " + w;
      return false;
    }
  }
  if (!path.empty() && path[0] != '/' && !folder.empty()) path = folder + "/" + path;
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) {
    error = "report cannot read file=" + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::vector<uint8_t> scs = TextToScs(text.str());
  if (scs.empty()) {
    error = "report file " + path + " is empty";
    return false;
  }
  // Rounds up: 600 bytes at 256 an RU make 3 RUs of 256, 256 and 88 bytes.
  const size_t count = (scs.size() + ru - 1) / ru;
  for (size_t i = 0; i < count; ++i) {
    STEP s;
    s.nLine = nLine;
    s.kind = STEP_KIND::DATA;
    s.ucLu = static_cast<uint8_t>(lu);
    s.ru.assign(scs.begin() + i * ru, scs.begin() + std::min<size_t>(scs.size(), (i + 1) * ru));
    // With 3 RUs and chain=2, RU 0 begins a chain, RU 1 ends it, and RU 2 is a chain by itself.
    // The last RU ends its chain even when that chain is short.
    const bool first = chain == 0 ? i == 0 : i % chain == 0;
    const bool last = chain == 0 ? i + 1 == count : (i + 1) % chain == 0 || i + 1 == count;
    if (first) s.rh0 |= RH0_BEGIN_CHAIN;
    if (last) s.rh0 |= RH0_END_CHAIN;
    if (i == 0) s.rh2 |= RH2_BEGIN_BRACKET;
    // The last chain of the bracket carries EB on its first RU.
    const size_t lastChainStart = chain == 0 ? 0 : (count - 1) / chain * chain;
    // For the same 3 RUs the last chain starts at (3 - 1) / 2 * 2 = 2. With chain=0 it starts at
    // 0, so one RU carries both bracket flags.
    if (i == lastChainStart) s.rh2 |= RH2_END_BRACKET;
    steps.push_back(std::move(s));
  }
  return true;
}

}  // namespace snahost

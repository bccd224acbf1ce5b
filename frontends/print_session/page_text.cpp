#include "page_text.h"

namespace {

constexpr unsigned kTwipsPerInch = 1440;
constexpr unsigned kMaxColumn = 1000;  // text placed further right is cut off

}  // namespace

void PAGE_TEXT::Put(unsigned x, unsigned y, unsigned leftMargin, const char* text, unsigned count) {
  if (text == nullptr) return;
  unsigned column = x > leftMargin ? (x - leftMargin + m_uCharDistance / 2) / m_uCharDistance : 0;
  LINE& line = m_Lines[y];
  if (line.strText.empty()) line.uLineDistance = m_uLineDistance;
  for (unsigned i = 0; i < count && column + i < kMaxColumn; ++i) {
    size_t at = column + i;
    if (line.strText.size() <= at) line.strText.resize(at + 1, ' ');
    // Text printed over a line keeps what the blanks of the new text do not cover.
    if (text[i] != ' ') line.strText[at] = text[i];
  }
}

unsigned PAGE_TEXT::SetCpi(unsigned cpi) {
  if (cpi == 0 || cpi > kTwipsPerInch) return 0;
  m_uCharDistance = kTwipsPerInch / cpi;
  return m_uCharDistance;
}

unsigned PAGE_TEXT::SetLpi(unsigned lpi) {
  if (lpi == 0 || lpi > kTwipsPerInch) return 0;
  m_uLineDistance = kTwipsPerInch / lpi;
  return m_uLineDistance;
}

bool PAGE_TEXT::Write(FILE* out) {
  bool ok = true;
  unsigned y = 0, distance = 0;
  for (const auto& [lineY, line] : m_Lines) {
    // Rows down from the row above, in the line distance that row was printed with; the
    // first row counts from the top of the page in its own.
    bool first = distance == 0;
    if (first) distance = line.uLineDistance;
    unsigned rows = (lineY - y + distance / 2) / distance;
    for (unsigned i = first ? 0 : 1; i < rows; ++i) ok = fputc('\n', out) != EOF && ok;
    size_t end = line.strText.find_last_not_of(' ');
    if (end != std::string::npos) ok = fwrite(line.strText.data(), 1, end + 1, out) == end + 1 && ok;
    ok = fputc('\n', out) != EOF && ok;
    y = lineY;
    distance = line.uLineDistance;
  }
  m_Lines.clear();
  return ok;
}

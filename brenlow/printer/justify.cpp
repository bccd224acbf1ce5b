// Justification: a whole line spread to the right edge under justify mode, and justified
// text fields spread to a position the host gives. Blanks are inserted at the word gaps.
#include <cstring>

#include "../engine/trace.h"
#include "printer.h"

namespace {
constexpr BYTE kSpace = 0x20;

// Only two strengths exist: 1 to 75 gives 50, 76 and above gives 100, and 0 keeps the current one.
BYTE PercentOf(BYTE given, BYTE current) {
  if (given == 0) return current;
  return given <= 75 ? 50 : 100;
}

// Cells from one position to another at a character distance, a part cell counted whole.
unsigned CellsBetween(WORD from, WORD to, WORD cd) { return static_cast<unsigned>((to - from) / double(cd) + 0.99); }
}  // namespace

WORD PRINTER::SetJustifyMode(BYTE mode, BYTE percent) {
  TRACE_DEBUG("PRINTER::SetJustifyMode ENTER ucMode %d ucPercent %d\r\n", mode, percent);
  m_ucJustifyOn = mode;
  m_ucJustifyPercent = PercentOf(percent, m_ucJustifyPercent);
  return kPrtOk;
}

// Looks at the character alone, so tab filler and underscored blanks go too. The current position
// is not moved back.
void PRINTER::DropTrailingBlanks() {
  while (m_wLineLen > 0 && m_ucLineText[m_wLineLen - 1] == kSpace) --m_wLineLen;
}

// Spreads the line from index start to its end by extra blanks: into the word gaps, the
// rightmost first, or (with fewer than two words) in front of the part. The line never grows
// past its arrays.
void PRINTER::Spread(WORD start, unsigned extra) {
  // The clip comes before the copy, so the rightmost write below stays within the arrays.
  if (extra > kLineMax - m_wLineLen) extra = kLineMax - m_wLineLen;
  if (extra == 0 || start > m_wLineLen) return;
  unsigned total = extra;
  WORD n = static_cast<WORD>(m_wLineLen - start);
  // The part is copied out first because its new place overlaps the old one. It is then written
  // back from right to left.
  BYTE text[kLineMax], attr[kLineMax], cls[kLineMax];
  memcpy(text, m_ucLineText + start, n);
  memcpy(attr, m_ucLineAttr + start, n);
  memcpy(cls, m_ucLineClass + start, n);
  int out = start + n + static_cast<int>(extra) - 1;
  auto place = [&](BYTE t, BYTE a, BYTE c) {
    m_ucLineText[out] = t;
    m_ucLineAttr[out] = a;
    m_ucLineClass[out] = c;
    --out;
  };
  if (m_wJustifyWordCount >= 2) {
    // With 3 words and 5 extra blanks there are 2 gaps: per is 2 and rem is 1, so the rightmost
    // gap gains 3 and the other 2, besides the blank already there.
    unsigned per = extra / (m_wJustifyWordCount - 1u);
    unsigned rem = extra % (m_wJustifyWordCount - 1u);
    for (int i = n - 1; i >= 0; --i) {
      // A run of blanks counts as one gap, at its last blank, and only if that blank is marked
      // justifiable.
      bool gap = text[i] == kSpace && (cls[i] & kClassJustifiable) && i + 1 < n && text[i + 1] != kSpace;
      if (gap && extra > 0) {
        unsigned copies = per;
        if (rem > 0) {
          ++copies;
          --rem;
        }
        if (copies > extra) copies = extra;
        for (unsigned k = 0; k < copies; ++k) place(text[i], attr[i], cls[i]);
        extra -= copies;
      }
      place(text[i], attr[i], cls[i]);
    }
  } else {
    for (int i = n - 1; i >= 0; --i) place(text[i], attr[i], cls[i]);
  }
  while (out >= static_cast<int>(start)) place(kSpace, 0, kClassInserted);
  // Uses the saved total because extra has been counted down. Blanks the gaps did not take were
  // put in front of the part, so the length holds either way.
  m_wLineLen = static_cast<WORD>(m_wLineLen + total);
}

WORD PRINTER::FlushBuf() {
  TRACE_DEBUG("PRINTER::FlushBuf( void )\r\n");
  if (m_wLineLen == 0) return kPrtOk;
  DropTrailingBlanks();
  if (m_wLineLen == 0) return kPrtOk;
  // A line that Backspace has already partly printed is not spread, or the remaining text would no
  // longer line up with the struck character.
  if (m_ucJustifyOn && !m_bLinePrinted && m_wCD != 0) {
    WORD right = m_wRM < m_wMPP ? m_wRM : m_wMPP;
    if (m_wBegX < right) {
      unsigned cols = CellsBetween(m_wBegX, right, m_wCD);
      if (m_wLineLen < cols) {
        unsigned slack = cols - m_wLineLen;
        // Rounds up: a slack of 7 cells at 50 percent gives 4.49, so 4 blanks. The text field
        // below rounds down instead.
        unsigned extra = static_cast<unsigned>(m_ucJustifyPercent * slack / 100.0 + 0.99);
        if (extra > 0) Spread(0, extra);
      }
    }
  }
  return FlushBufNoJustify();
}

// Works as a pair of calls: a nonzero position opens a field ending there, and 0 closes it and
// spreads the text. A nonzero m_wJustifyX marks the open field, so a second opening is ignored.
// Under line justify mode both calls do nothing.
WORD PRINTER::JustifyTextField(WORD horPos, BYTE percent) {
  TRACE_DEBUG("PRINTER::JustifyTextField( WORD wHorPos=%d, BYTE ucPercent=%d )\r\n", horPos, percent);
  if (m_ucJustifyOn) return kPrtOk;
  if (m_wJustifyX == 0) {
    if (horPos == 0) return kPrtOk;
    m_wJustifyX = horPos;
    m_wJustifyBegX = m_wCurX;
    m_ucJustifyPercent = PercentOf(percent, m_ucJustifyPercent);
    m_wJustifyWordCount = 0;
    m_bInWord = 0;
    m_wJustifyStart = m_wLineLen;
    TRACE_DEBUG("PRINTER::JTF - m_wLM=%d\r\n", m_wLM);
    TRACE_DEBUG("PRINTER::JTF - m_wJustifyX=%d, m_wJustifyBegX=%d\r\n", m_wJustifyX, m_wJustifyBegX);
    TRACE_DEBUG("PRINTER::JTF - m_ucJustifyPercent=%d, m_wJustifyStart=%d\r\n", m_ucJustifyPercent,
                m_wJustifyStart);
    return kPrtOk;
  }
  if (horPos != 0) {
    TRACE_DEBUG("PRINTER::JTF - wHorPos=%d - return\r\n", horPos);
    return kPrtOk;
  }
  // The last word has no blank after it to count it, so it is counted here.
  CountWord();
  TRACE_DEBUG("PRINTER::JTF - m_ucJustifyPercent=%d\r\n", m_ucJustifyPercent);
  TRACE_DEBUG("PRINTER::JTF - m_wJustifyWordCount=%d\r\n", m_wJustifyWordCount);
  WORD endX = m_wJustifyX;
  // Cleared before the early returns below, so the field is closed even when nothing is spread.
  m_wJustifyX = 0;
  if (m_wJustifyBegX >= endX || m_wCD == 0) {
    TRACE_DEBUG("PRINTER::JTF - m_wJustifyX=%d <= m_wJustifyBegX=%d - return\r\n", endX, m_wJustifyBegX);
    return kPrtOk;
  }
  unsigned cols = CellsBetween(m_wJustifyBegX, endX, m_wCD);
  DropTrailingBlanks();
  // Dropping blanks can reach back past the field's start, which leaves no field text to spread.
  if (m_wLineLen == 0 || m_wLineLen <= m_wJustifyStart) return kPrtOk;
  unsigned n = m_wLineLen - m_wJustifyStart;
  if (cols <= n) return kPrtOk;
  unsigned slack = cols - n;
  // For a field of 20 cells holding 13, the slack is 7; at 50 percent 3 blanks go into the gaps
  // and 4 follow the text, filling all 20.
  unsigned extra = m_ucJustifyPercent * slack / 100;
  unsigned pad = slack - extra;
  unsigned room = kLineMax - m_wLineLen;
  if (extra > room) extra = room;
  // When the line is nearly full, the gaps get the remaining room first and the padding what is
  // left.
  if (pad > room - extra) pad = room - extra;
  Spread(m_wJustifyStart, extra);
  for (unsigned i = 0; i < pad; ++i) {
    m_ucLineText[m_wLineLen] = kSpace;
    m_ucLineAttr[m_wLineLen] = 0;
    m_ucLineClass[m_wLineLen] = kClassInserted;
    ++m_wLineLen;
  }
  // Later text continues at the position the host gave, even if part cells or clipping made the
  // blanks fall short of it.
  m_wCurX = endX;
  MarkWord();
  return kPrtOk;
}

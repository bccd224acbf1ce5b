// Line composition: putting characters and blanks, moving within and between lines, tabs,
// overstrike backspacing, attributes, and sending the line to the front end.
#include <cstring>

#include "../engine/callback.h"
#include "../engine/trace.h"
#include "printer.h"

namespace {
constexpr BYTE kSpace = 0x20;
}

BYTE PRINTER::CurrentAttr() const {
  BYTE attr = 0;
  if (m_bOverstrike) attr |= kAttrOverstrike;
  if (m_bUnderscore) attr |= kAttrUnderscore;
  if (m_bEmphasis) attr |= kAttrEmphasis;
  if (m_ucSuperLevel > 0) attr |= kAttrSuperscript;
  if (m_ucSubLevel > 0) attr |= kAttrSubscript;
  return attr;
}

// Stores one character at the end of the line and advances the position. A full line is
// sent first and composition goes on where it stands, so no character is lost and none is
// written past the line's arrays. The result is that of sending the full line: when the front
// end refused it, the job's output is dropped from then on (the print latch) and the refusal
// is passed up to be reported.
WORD PRINTER::Append(BYTE ch, BYTE attr, BYTE cls) {
  WORD rc = kPrtOk;
  if (m_wLineLen >= kLineMax) {
    WORD begX = m_wCurX;
    rc = FlushBufNoJustify();
    // Emptied even when the flush was refused, since a refusal leaves the length at kLineMax and
    // the store below would run past the arrays.
    m_wLineLen = 0;
    m_wBegX = begX;
    // Both indexes pointed into the line just sent and restart with the empty one.
    m_wWordIndex = 0;
    m_wJustifyStart = 0;
  }
  m_ucLineText[m_wLineLen] = ch;
  m_ucLineAttr[m_wLineLen] = attr;
  m_ucLineClass[m_wLineLen] = cls;
  ++m_wLineLen;
  m_wCurX = static_cast<WORD>(m_wCurX + m_wCD);
  return rc;
}

WORD PRINTER::AppendFiller(BYTE attr) { return Append(kSpace, attr, kClassFiller); }

void PRINTER::MarkWord() {
  m_wWordX = m_wCurX;
  m_wWordIndex = m_wLineLen;
}

// A word is counted by the blank that ends it, so a run of blanks counts it once.
void PRINTER::CountWord() {
  if (!m_bInWord) return;
  ++m_wJustifyWordCount;
  m_bInWord = 0;
}

WORD PRINTER::PutChar(BYTE ch) {
  // A blank arriving as an ordinary character ends a word but is not given the justifiable class
  // that Spread looks for.
  WORD rc = Append(ch, CurrentAttr(), ch == kSpace ? kClassBlank : kClassPrintable);
  if (ch == kSpace)
    CountWord();
  else
    m_bInWord = 1;
  return rc;
}

WORD PRINTER::PutJustifiableSpace() {
  BYTE attr = CurrentAttr();
  // A nonzero bypass keeps the mark off the blanks between words while the words themselves still
  // carry it.
  if (m_ucOverstrikeBypass) attr &= static_cast<BYTE>(~kAttrOverstrike);
  if (m_ucUnderscoreBypass) attr &= static_cast<BYTE>(~kAttrUnderscore);
  WORD rc = Append(kSpace, attr, kClassJustifiable);
  CountWord();
  MarkWord();
  return rc;
}

// Neither ends the word nor moves its start, so the text on both sides counts as one word and
// WordUnderscore can cover both.
WORD PRINTER::PutRequiredSpace() { return Append(kSpace, CurrentAttr(), kClassBlank); }

// The front end's answer to a line or transparent data: 0 done; -1 cancels the job (25);
// anything else leaves the job open with its output dropped (4).
WORD PRINTER::PrintAnswer(LRESULT answer) {
  if (answer == 0) return kPrtOk;
  FE_NotePrintAnswer(answer);
  if (answer == -1) {
    PrintCancel();
    return kPrtCancelled;
  }
  return kPrtFrontEndError;
}

WORD PRINTER::FlushBufNoJustify() {
  TRACE_DEBUG("PRINTER::FlushBufNoJustify( void )\r\n");
  if (m_wLineLen == 0) return kPrtOk;
  bool attributed = false;
  for (WORD i = 0; i < m_wLineLen; ++i) attributed = attributed || m_ucLineAttr[i] != 0;
  DWORD x = m_wBegX;
  DWORD margin = m_wLM;
  // A second line at the same start is how the host strikes text twice for bold. It is moved right
  // by an eleventh of the character distance, 12 for an m_wCD of 132, so that the strokes thicken.
  bool samePlace = m_wBegX == m_dwLastX && m_wBegY == m_dwLastY;
  if (samePlace && m_dwBoldCount == 0) {
    DWORD shift = m_wCD / 11;
    if (attributed) {
      x += shift;
      TRACE_DEBUG("PRINTER::FlushBufNoJustify -  Attr - shift for bold\r\n");
    } else if (memcmp(m_ucLineText, m_ucLastLine, m_wLineLen) == 0) {
      x += shift;
      margin += shift;
      TRACE_DEBUG("PRINTER::FlushBufNoJustify -  Original PrintLine.uX %d PrintLine.uX adjusted for bold %d\r\n",
                  static_cast<int>(x), static_cast<int>(m_wBegX));
    }
    // Counts the repeat whether or not it was shifted, so a third line at this place is sent
    // unshifted.
    ++m_dwBoldCount;
  } else if (!samePlace) {
    m_dwBoldCount = 0;
  }
  LRESULT answer;
  if (attributed) {
    PrintLineAttr record = {x, m_wBegY, m_wLineLen, m_ucLineText, m_ucLineAttr, m_wLD, m_ucOsChar};
    answer = FE_PrintTextNoJustify(&record);
  } else {
    memcpy(m_ucLastLine, m_ucLineText, sizeof m_ucLastLine);
    PrintLineMargin marginRecord = {m_ucHorPos, margin};
    PrintLine line = {x, m_wBegY, m_wLineLen, m_ucLineText};
    answer = FE_PrintText(&line, &marginRecord);
  }
  // Keeps the unshifted start, so a further repeat still compares equal.
  m_dwLastX = m_wBegX;
  m_dwLastY = m_wBegY;
  WORD rc = PrintAnswer(answer);
  // A refused line stays in the buffer; Append and PrintCancel discard it themselves.
  if (rc == kPrtOk) {
    m_wLineLen = 0;
    m_wJustifyWordCount = 0;
    m_bLinePrinted = 0;
    // What follows on this line (after a line feed, a vertical move or a change of pitch)
    // begins where the sent text ended, not where it began.
    m_wBegX = m_wCurX;
  }
  return rc;
}

// Moves positions only and sends nothing. Pending text must be flushed first, because its start is
// overwritten here.
void PRINTER::ReturnCarriage() {
  m_wBegX = m_wLM;
  m_wCurX = m_wLM;
  m_ucHorPos = 0;
  m_ucTabIndex = 0;
  m_wWordX = m_wLM;
  m_wWordIndex = m_wLineLen;
  m_bReleaseLM = 0;
}

void PRINTER::AdvanceLine() {
  // Line spacing counts half lines: 2 advances one full m_wLD, and 3 with an m_wLD of 240 advances
  // 360.
  m_wBegY = static_cast<WORD>(m_wBegY + m_ucLineSpacing * m_wLD / 2);
  m_wCurY = m_wBegY;
}

WORD PRINTER::CarriageReturn() {
  TRACE_DEBUG("PRINTER::CarriageReturn( void )\r\n");
  ReturnCarriage();
  // The indent level is a number of tab stops, so the new line is tabbed once for each, starting
  // from the left margin.
  for (BYTE i = 0; i < m_ucIndentLevel; ++i) HorizontalTab();
  DrawVertGridLine(nullptr, m_wCurY);
  return kPrtOk;
}

WORD PRINTER::NewLine() {
  TRACE_DEBUG("PRINTER::NewLine( void )\r\n");
  ReturnCarriage();
  AdvanceLine();
  for (BYTE i = 0; i < m_ucIndentLevel; ++i) HorizontalTab();
  DrawVertGridLine(nullptr, m_wCurY);
  return kPrtOk;
}

// Unlike NewLine, it ends the indent, so the next line starts at the left margin itself.
WORD PRINTER::ReqNewLine() {
  TRACE_DEBUG("PRINTER::ReqNewLine( void )\r\n");
  ReturnCarriage();
  AdvanceLine();
  m_ucIndentLevel = 0;
  m_bInWord = 0;
  m_wJustifyWordCount = 0;
  return kPrtOk;
}

// The horizontal position is kept, so text continues one line down from where it stood.
WORD PRINTER::LineFeed() {
  TRACE_DEBUG("PRINTER::LineFeed( void )\r\n");
  AdvanceLine();
  MarkWord();
  return kPrtOk;
}

void PRINTER::ResetBold() {
  m_dwBoldCount = 0;
  m_dwLastX = kNoLastPosition;
  m_dwLastY = kNoLastPosition;
}

WORD PRINTER::FormFeed() {
  TRACE_DEBUG("PRINTER::FormFeed( void )\r\n");
  FE_FormFeed();
  // Without this, a line at the same coordinates on the new page would pass for a bold repeat.
  ResetBold();
  ReturnCarriage();
  m_wBegY = m_wTM;
  m_wCurY = m_wTM;
  for (BYTE i = 0; i < m_ucIndentLevel; ++i) HorizontalTab();
  return kPrtOk;
}

WORD PRINTER::Backspace() {
  TRACE_DEBUG("PRINTER::Backspace( void )\r\n");
  WORD limit = m_bReleaseLM ? 0 : m_wLM;
  if (limit >= m_wCurX) return kPrtOk;
  // Compares by adding, since the subtraction could wrap: with a limit of 0, position 100 and
  // distance 144 the result is 0.
  m_wCurX = static_cast<DWORD>(m_wCD) + limit < m_wCurX ? static_cast<WORD>(m_wCurX - m_wCD) : limit;
  if (m_wLineLen > 0) {
    // Takes the last character off the line and prints it alone, behind blanks that hold its
    // column. For "abc" the front end gets two blanks and "c", the line keeps "ab", and the next
    // character overprints the "c".
    --m_wLineLen;
    BYTE text[kLineMax];
    memset(text, kSpace, m_wLineLen);
    text[m_wLineLen] = m_ucLineText[m_wLineLen];
    memcpy(m_ucLastLine, m_ucLineText, sizeof m_ucLastLine);
    PrintLine line = {m_wBegX, m_wBegY, static_cast<DWORD>(m_wLineLen + 1), text};
    PrintLineMargin margin = {m_ucHorPos, m_wLM};
    WORD rc = PrintAnswer(FE_PrintText(&line, &margin));
    if (rc != kPrtOk) return rc;
  }
  // Tells FlushBuf not to spread this line any more.
  m_bLinePrinted = 1;
  if (m_wCurX < m_wBegX) m_wBegX = m_wCurX;
  MarkWord();
  return kPrtOk;
}

// The position stays put; only the start of the word moves, so a later WordUnderscore begins here.
WORD PRINTER::UnitBackspace() {
  TRACE_DEBUG("PRINTER::UnitBackspace( void )\r\n");
  MarkWord();
  return kPrtOk;
}

WORD PRINTER::WordUnderscore() {
  TRACE_DEBUG("PRINTER::WordUnderscore( void )\r\n");
  // Covers what was added since the last MarkWord. After a flush the index may lie past the
  // emptied line, and then nothing is marked.
  for (WORD i = m_wWordIndex; i < m_wLineLen; ++i) m_ucLineAttr[i] |= kAttrUnderscore;
  MarkWord();
  return kPrtOk;
}

WORD PRINTER::HorizontalTab() {
  TRACE_DEBUG("PRINTER::HorizontalTab( void )\r\n");
  for (BYTE i = 0; i < m_ucTabCount; ++i) {
    // Stops are measured from the left margin, and the first one in table order beyond the
    // position is taken, so the table has to be ascending.
    DWORD stop = static_cast<DWORD>(m_wTabs[i]) + m_wLM;
    if (m_wCurX >= stop) continue;
    m_ucTabIndex = static_cast<BYTE>(i + 1);
    // A distance of 0 or a stop past the last position could never be reached.
    WORD rc = kPrtOk;
    // Blanks are whole cells and may overshoot: from 900 to a stop at 1000 with a distance of 144
    // the position becomes 1044.
    while (rc == kPrtOk && m_wCurX < stop && m_wCD != 0 && static_cast<DWORD>(m_wCurX) + m_wCD <= 0xFFFF)
      rc = AppendFiller(0);
    MarkWord();
    return rc;
  }
  // Beyond the last stop a tab still gives one blank, and the caller is told there was no stop.
  WORD rc = AppendFiller(0);
  MarkWord();
  return rc != kPrtOk ? rc : kPrtNoTabStop;
}

WORD PRINTER::IndentTab() {
  TRACE_DEBUG("PRINTER::IndentTab( void )\r\n");
  WORD rc = HorizontalTab();
  if (rc != kPrtOk) return rc;
  // The tab index counts from 1, so it equals the number of tabs a new line needs to come back
  // here. With no stop left, the early return keeps the old level.
  m_ucIndentLevel = m_ucTabIndex;
  return kPrtOk;
}

WORD PRINTER::SetCurrentX(WORD x, BYTE col) {
  TRACE_DEBUG("PRINTER::SetCurrentX ENTER wX %d  HoriziontalPosition %d\r\n", x, col);
  // Underscore and overstrike are left out so that the skipped distance is not marked.
  BYTE attr = CurrentAttr() & (kAttrEmphasis | kAttrSuperscript | kAttrSubscript);
  WORD rc = kPrtOk;
  // Only a forward move with text pending is filled with blanks; an empty line simply starts at x.
  while (rc == kPrtOk && m_wCurX < x && m_wLineLen > 0 && m_wCD != 0 &&
         static_cast<DWORD>(m_wCurX) + m_wCD <= 0xFFFF) {
    rc = AppendFiller(attr);
    MarkWord();
  }
  if (rc != kPrtOk) return rc;
  // The last blank may have passed x, so the position is set exactly.
  m_wCurX = x;
  m_ucHorPos = static_cast<BYTE>(col - 1);
  m_wBegX = x;
  return kPrtOk;
}

WORD PRINTER::SetCurrentY(WORD y) {
  TRACE_DEBUG("PRINTER::SetCurrentY - ENTER wY %d\r\n", y);
  m_wBegY = y;
  m_wCurY = y;
  MarkWord();
  return kPrtOk;
}

// Each shift first undoes the opposite one: after one Subscript, a Superscript returns to the base
// line and a second one raises the text. The levels stop at 255 and do not wrap to 0.
WORD PRINTER::Superscript() {
  TRACE_DEBUG("PRINTER::Superscript( void )\r\n");
  if (m_ucSubLevel > 0)
    --m_ucSubLevel;
  else if (m_ucSuperLevel < 0xFF)
    ++m_ucSuperLevel;
  return kPrtOk;
}

WORD PRINTER::Subscript() {
  TRACE_DEBUG("PRINTER::Subscript( void )\r\n");
  if (m_ucSuperLevel > 0)
    --m_ucSuperLevel;
  else if (m_ucSubLevel < 0xFF)
    ++m_ucSubLevel;
  return kPrtOk;
}

namespace {
// The bypass of underscore and overstrike: 0 or 128 as given, 1 as 0, others refused.
bool TakeBypass(BYTE bypass, BYTE& into) {
  if (bypass == 0 || bypass == 128) {
    into = bypass;
    return true;
  }
  if (bypass == 1) {
    into = 0;
    return true;
  }
  return false;
}
}  // namespace

WORD PRINTER::BeginUnderscore(BYTE bypass) {
  TRACE_DEBUG("PRINTER::BeginUnderscore ENTER ucBypass %d\r\n", bypass);
  m_bUnderscore = 1;
  // A refused bypass leaves the previous one in force, and underscoring is on all the same.
  return TakeBypass(bypass, m_ucUnderscoreBypass) ? kPrtOk : kPrtBadParameter;
}

WORD PRINTER::EndUnderscore() {
  TRACE_DEBUG("PRINTER::EndUnderscore( void )\r\n");
  m_bUnderscore = 0;
  return kPrtOk;
}

WORD PRINTER::BeginOverstrike(BYTE ch, BYTE bypass) {
  TRACE_DEBUG("PRINTER::BeginOverstrike ENTER ucOsChar %d ucBypass %d\r\n", ch, bypass);
  m_bOverstrike = 1;
  // Read when the line is sent, not kept with each cell, so one character serves all overstruck
  // cells of a line.
  m_ucOsChar = ch;
  return TakeBypass(bypass, m_ucOverstrikeBypass) ? kPrtOk : kPrtBadParameter;
}

WORD PRINTER::EndOverstrike() {
  TRACE_DEBUG("PRINTER::EndOverstrike( void )\r\n");
  m_bOverstrike = 0;
  return kPrtOk;
}

WORD PRINTER::BeginEmphasis() {
  m_bEmphasis = 1;
  return kPrtOk;
}

WORD PRINTER::EndEmphasis() {
  m_bEmphasis = 0;
  return kPrtOk;
}

// Lets Backspace go left of the margin, down to 0, until the next carriage return restores the
// limit.
WORD PRINTER::ReleaseLeftMargin() {
  m_bReleaseLM = 1;
  return kPrtOk;
}

WORD PRINTER::PutTransparent(const BYTE* record) {
  TRACE_DEBUG("PRINTER::PutTransparent( LPSTR lpBuffer )\r\n");
  if (record == nullptr) return kPrtNoRecord;
  // Pending line text is not sent here, so a caller must flush it first to keep it ahead of this
  // data. An answer of -1 cancels the job just as it does for a line.
  return PrintAnswer(FE_PutTransparent(record));
}

WORD PRINTER::Bell() {
  TRACE_DEBUG("PRINTER::Bell( void )\r\n");
  FE_Bell();
  return kPrtOk;
}

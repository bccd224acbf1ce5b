/*
 * Keeps the status record behind a session's indicator line and renders it for callers. The
 * setters write a group, raise the changed flag and end in Post, which hands the front end a
 * pointer to the live record. The two Copy methods only read that record and lay it out in the
 * caller's buffer, so they can run at any time without disturbing the flag. Until Init supplies a
 * session, posts go out with target 0.
 */
#include "oia.h"

#include <cstring>

#include "../engine/frontend.h"
#include "../print/lu_services.h"

namespace {

// Shared by the constructor and Reset. It leaves readiness and the printer group alone, so a reset
// keeps the last printer status.
void SetFresh(OIA_STATUS* s) {
  s->dwGroup90 = oia::kGroup90Fresh;
  s->dwOwner = oia::kOwnerInitial;
  memset(s->acText, ' ', sizeof s->acText);
  s->dwInputInhibit = oia::kInputAllowed;
  s->wInhibitCode = 0;
  s->dwCommCheck = oia::kCommNone;
  s->wCommCode = 0;
  s->dwShift = oia::kShiftOff;
  s->dwShiftLock = oia::kShiftLockOff;
  s->dwInsert = oia::kInsertOff;
}

// Copies exactly n bytes without a terminator, so n must match the literal.
void Put(BYTE* p, DWORD dwPos, const char* bytes, DWORD n) { memcpy(p + dwPos, bytes, n); }

}  // namespace

OIA::OIA() {
  memset(&m_status, 0, sizeof m_status);
  m_status.dwReadiness = oia::kNotReady;
  SetFresh(&m_status);
  m_status.dwPrinter = oia::kPrinterInitial;
}

// Sets readiness directly, so neither the changed flag nor a post results from it.
void OIA::Init(LU_SERVICES* pSession) {
  m_pSession = pSession;
  m_status.dwReadiness = oia::kReady;
}

void OIA::Reset() {
  m_status.dwReadiness = oia::kNotReady;
  SetFresh(&m_status);
  // Must follow SetFresh, which has just written kGroup90Fresh. Both copy formats show this group
  // only while it is fresh.
  m_status.dwGroup90 = oia::kGroup90Reset;
  m_dwChanged = 1;
  Post();
}

// Posts even when the code is the one already stored, unlike SetInputInhibit.
void OIA::Store(DWORD* pGroup, DWORD dwCode) {
  *pGroup = dwCode;
  m_dwChanged = 1;
  Post();
}

void OIA::SetInputInhibit(DWORD dwCode, WORD wNumber) {
  // A repeated code returns before the number is stored, so the first number stays.
  if (dwCode == m_status.dwInputInhibit) return;
  m_status.dwInputInhibit = dwCode;
  m_status.wInhibitCode = wNumber;
  m_dwChanged = 1;
  Post();
}

// A communication check takes over the inhibit group only if input is allowed or already inhibited
// by such a check. With kInputWait in place, the wait stays while dwCommCheck changes. Clearing
// releases only kInputCommCheck, so that wait also survives the end of the check.
void OIA::SetCommCheck(DWORD dwCode, WORD wNumber) {
  m_status.dwCommCheck = dwCode;
  m_status.wCommCode = wNumber;
  if (dwCode == oia::kCommCheck &&
      (m_status.dwInputInhibit == oia::kInputAllowed || m_status.dwInputInhibit == oia::kInputCommCheck)) {
    m_status.dwInputInhibit = oia::kInputCommCheck;
    m_status.wInhibitCode = wNumber;
  } else if (dwCode == oia::kCommNone && m_status.dwInputInhibit == oia::kInputCommCheck) {
    m_status.dwInputInhibit = oia::kInputAllowed;
    m_status.wInhibitCode = 0;
  }
  m_dwChanged = 1;
  Post();
}

void OIA::Post() {
  // The target is asked for on every post, so a change of target in the session takes effect at
  // once.
  DWORD h = m_pSession ? m_pSession->GetNotifyTarget() : 0;
  FeOiaChanged(h, &m_status);
}

// The number's hex digits right to left, the last one two places after the position; a
// fourth digit lands one place before it.
void OIA::FormatHex(BYTE* p, DWORD dwNumber, DWORD dwPos) {
  static const char kDigits[] = "0123456789ABCDEF";
  DWORD at = dwPos + 2;
  // Stops when no digits are left: 0x1F5 at position 16 puts 5 at 18, F at 17 and 1 at 16, while
  // 0x5 writes only place 18. Zero writes nothing and leaves the fill.
  for (int i = 0; i < 4 && dwNumber != 0; ++i, --at) {
    p[at] = static_cast<BYTE>(kDigits[dwNumber & 0xF]);
    dwNumber >>= 4;
  }
}

// The buffer must hold kOldFormatLength bytes: one leading byte, 80 image bytes at 1 to 80 and 22
// indicator bytes at 81 to 102.
DWORD OIA::CopyOldFormat(BYTE* p) const {
  const OIA_STATUS& s = m_status;
  p[0] = 0x31;
  memset(p + 1, 0xF6, 80);
  // The indicator bytes must start at zero because groups OR their bits in: a ready LU-LU session
  // leaves 0x04 | 0x10 = 0x14 in byte 81.
  memset(p + 81, 0, 22);
  if (s.dwReadiness == oia::kReady) {
    p[1] = 0x22;
    p[81] |= 0x04;
  }
  if (s.dwGroup90 == oia::kGroup90Fresh) p[2] = 0xCD;
  switch (s.dwOwner) {
    case oia::kOwnerSscp: p[3] = 0xF0; p[81] |= 0x20; break;
    case oia::kOwnerLuLu: p[3] = 0xCF; p[81] |= 0x10; break;
    case oia::kOwnerNone: p[3] = 0xF1; p[81] |= 0x08; break;
    default: break;
  }
  if (s.dwCommCheck == oia::kCommCheck) {
    Put(p, 21, "\xC1\xC0\xC2\xC3", 4);
    FormatHex(p, s.wInhibitCode, 25);
  }
  switch (s.dwInputInhibit) {
    case oia::kInputWait: Put(p, 9, "\xC6\xF6\xC4\xC5", 4); p[89] |= 0x40; break;
    case oia::kInputOpError1: Put(p, 9, "\xC6\xF6\xE4\x08", 4); p[89] |= 0x04; break;
    case oia::kInputOpError2: Put(p, 9, "\xC6\xF6\xC8\xE4\xE2", 5); p[89] |= 0x08; break;
    case oia::kInputNotAllowed: Put(p, 9, "\xC6\xF6\x31\x85", 4); break;
    case oia::kInputCommCheck:
      Put(p, 9, "\xC6\xF6\xC0\xC2\xF6", 5);
      FormatHex(p, s.wCommCode, 14);
      p[88] |= 0x10;
      break;
    case oia::kInputProgCheck:
      Put(p, 9, "\xC6\xF6\xAF\xB1\xAE\xA6\xF6", 7);
      FormatHex(p, s.wInhibitCode, 16);
      break;
    default: break;
  }
  if (s.dwShift == oia::kShiftOn) {
    p[43] = 0xE3;
    p[83] |= 0x80;
  }
  // Shift lock shares its indicator bit with shift; only the image code at 43 shows that shift
  // itself is on.
  if (s.dwShiftLock == oia::kShiftLockOn) p[83] |= 0x80;
  if (s.dwInsert == oia::kInsertOn) {
    p[52] = 0xD0;
    p[87] |= 0x80;
  }
  return 0;
}

// Fills 80 characters with no terminator. There is no leading byte, so readiness, group 90, owner
// and input inhibit start one place earlier than in the old format.
DWORD OIA::CopyNewFormat(BYTE* p) const {
  const OIA_STATUS& s = m_status;
  memset(p, ' ', oia::kNewFormatLength);
  if (s.dwReadiness == oia::kReady) p[0] = '2';
  if (s.dwGroup90 == oia::kGroup90Fresh) p[1] = 'B';
  switch (s.dwOwner) {
    case oia::kOwnerSscp: p[2] = 's'; break;
    case oia::kOwnerLuLu: p[2] = 'l'; break;
    case oia::kOwnerNone: p[2] = '?'; break;
    default: break;
  }
  if (s.dwCommCheck == oia::kCommCheck) {
    Put(p, 18, "COMM", 4);
    FormatHex(p, s.wCommCode, 22);
  }
  // The operator-error symbols: a cross, then a short mark of each error's own length.
  switch (s.dwInputInhibit) {
    case oia::kInputWait: Put(p, 8, "X []", 4); break;
    case oia::kInputOpError1: Put(p, 8, "X <>", 4); break;
    case oia::kInputOpError2: Put(p, 8, "X ?+?", 5); break;
    case oia::kInputNotAllowed: Put(p, 8, "X -f<>", 6); break;
    case oia::kInputCommCheck:
      Put(p, 8, "COMM", 4);
      FormatHex(p, s.wInhibitCode, 12);
      break;
    case oia::kInputProgCheck:
      Put(p, 8, "PROG", 4);
      FormatHex(p, s.wInhibitCode, 12);
      break;
    default: break;
  }
  // Shift and shift lock have separate cells here, so both can show at once.
  if (s.dwShift == oia::kShiftOn) p[41] = 0x18;
  if (s.dwShiftLock == oia::kShiftLockOn) p[42] = 'A';
  if (s.dwInsert == oia::kInsertOn) p[51] = '^';
  return 0;
}

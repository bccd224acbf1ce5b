/*
 * Holds a presentation space as parallel planes indexed by buffer position, with video words
 * derived from the field and extended attributes. Init allocates the planes and lends the
 * character and video planes to the front end through the view. Size changes go through ApplySize,
 * which ends in Clear. After other changes EndUpdate rebuilds the video words and then notifies
 * the front end, unless the characters are held in host code. ToHost and ToPC translate the
 * character plane in place, with marks in the field attribute plane keeping nulls apart from real
 * blanks.
 */
#include "screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "../engine/dump_file.h"
#include "../engine/frontend.h"

using namespace scr;

namespace {
// Elements of each plane: characters, field locations, field attributes, extended
// attributes, video words (each with room for the end marker where it has one).
constexpr DWORD kPlaneBytes[kPlanes] = {kMaxPositions + 1, kMaxPositions, kMaxPositions, kMaxPositions,
                                        (kMaxPositions + 1) * 2};

bool IsTabled(DWORD dwSize) {
  return dwSize == kSize24x80 || dwSize == kSize32x80 || dwSize == kSize43x80 || dwSize == kSize27x132;
}
}  // namespace

// Returns 1 if a plane can't be allocated or locked. The plane pointers are then still null and
// the view is not filled in; handles obtained so far stay in m_ahMem for the next FreeBuffers.
DWORD SCREEN::Init(LU_COMPONENTS c, BYTE ucModel, DWORD dwKind, BYTE ucOption, SCREEN_VIEW* pView) {
  m_pSession = c.pSession;
  m_pOia = c.pOia;
  m_pKeyboard = c.pKeyboard;
  m_pPrinter = c.pPrinter;
  m_pHalfSession = c.pHalfSession;
  m_dwKind = dwKind;
  m_ucOption = ucOption;
  m_dwNotifyTarget = m_pSession ? m_pSession->GetNotifyTarget() : 0;
  m_dwPsChanged = m_dwCursorMoved = 0;
  m_ucHostCode = m_ucPassThrough = 0;
  m_wUpdate = kUpdateIdle;

  // A repeated Init frees the old planes here, so pointers given out through an earlier view are
  // dead from this point.
  FreeBuffers();
  void* apPlane[kPlanes] = {};
  for (DWORD i = 0; i < kPlanes; ++i) {
    m_ahMem[i] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kPlaneBytes[i]);
    if (m_ahMem[i] == nullptr) return 1;
    // The blocks are movable, so they stay locked until FreeBuffers; the stored pointers depend on
    // that lock.
    apPlane[i] = GlobalLock(m_ahMem[i]);
    if (apPlane[i] == nullptr) return 1;
  }
  m_pChars = static_cast<BYTE*>(apPlane[0]);
  m_pFieldLoc = static_cast<BYTE*>(apPlane[1]);
  m_pFieldAttr = static_cast<BYTE*>(apPlane[2]);
  m_pExtAttr = static_cast<BYTE*>(apPlane[3]);
  m_pVideo = static_cast<WORD*>(apPlane[4]);
  memset(m_pChars, kBlank, kMaxPositions);
  m_pChars[kMaxPositions] = 0;
  memset(m_pExtAttr, XA_DEFAULT, kMaxPositions);
  std::fill_n(m_pVideo, kMaxPositions, WORD{VIDEO_PLAIN});
  m_pVideo[kMaxPositions] = VIDEO_END;
  m_reply.assign(kReplyCapacity, 0);
  m_dwReplyLength = 0;
  MakeCellTables();

  m_dwModelSize = m_dwDefaultSize = SizeOfModel(ucModel);
  m_dwAlternateSize = m_dwCurrentSize = kSize24x80;
  // Ends in Clear, so the planes and the current size must be set by now.
  ApplySize();
  if (pView) {
    pView->pChars = m_pChars;
    pView->pVideo = m_pVideo;
    pView->pUpdate = &m_wUpdate;
  }
  return 0;
}

namespace {
// n video words of one value, two at a store where the address allows.
void FillWords(WORD* p, DWORD n, WORD w) {
  // Brings p to a four-byte boundary: 4 words from an address ending in 2 become one single word,
  // one pair and one last word.
  if (n && reinterpret_cast<uintptr_t>(p) % 4 != 0) {
    *p++ = w;
    --n;
  }
  // Both halves are equal, so the byte order of the store doesn't matter.
  const DWORD pair = static_cast<DWORD>(w) << 16 | w;
  for (; n >= 2; n -= 2, p += 2) memcpy(p, &pair, sizeof pair);
  if (n) *p = w;
}
}  // namespace

void SCREEN::FillPlain(DWORD n) { FillWords(m_pVideo, n, VIDEO_PLAIN); }

// Fills two tables indexed by the incoming byte: the character to show and the mark to keep beside
// it. Every byte maps to itself except the null and, on a display, the codes below.
void SCREEN::MakeCellTables() {
  for (int i = 0; i < 256; ++i) {
    m_aucCellChar[i] = static_cast<BYTE>(i);
    m_aucCellMark[i] = MARK_CHAR;
  }
  m_aucCellChar[0x00] = kBlank;
  m_aucCellMark[0x00] = MARK_NULL;
  if (!IsDisplay()) return;
  // A display keeps the host's controls and blanks as marks beside what it shows.
  for (BYTE c : {BYTE{0x15}, BYTE{0x0D}, BYTE{0x1C}, BYTE{0x1E}, BYTE{0x18}, kBlank}) {
    m_aucCellChar[c] = c == 0x1E ? kFieldMarkChar : c == 0x1C ? kDupChar : kBlank;
    // The mark is the code itself, so 0x0D and 0x15 stay distinguishable although both show as
    // blanks.
    m_aucCellMark[c] = c;
  }
}

// Handles are nulled as they go, so a second call frees nothing twice.
void SCREEN::FreeBuffers() {
  for (HGLOBAL& h : m_ahMem) {
    if (h == nullptr) continue;
    GlobalUnlock(h);
    GlobalFree(h);
    h = nullptr;
  }
  m_pChars = m_pFieldLoc = m_pFieldAttr = m_pExtAttr = nullptr;
  m_pVideo = nullptr;
}

// ---- Sizes ----

DWORD SCREEN::SizeOfModel(BYTE ucModel) {
  switch (ucModel) {
    case 3: return kSize32x80;
    case 4: return kSize43x80;
    case 5: return kSize27x132;
    default: return kSize24x80;
  }
}

// Gives the model number for a size, with 2 for 24x80 and for sizes not listed. Callers of Clear
// use 0 when the size doesn't change.
DWORD SCREEN::SizeCode(DWORD dwSize) {
  switch (dwSize) {
    case kSize32x80: return 3;
    case kSize43x80: return 4;
    case kSize27x132: return 5;
    default: return 2;
  }
}

void SCREEN::GetRowsColumns(DWORD dwSize, DWORD* pdwRows, DWORD* pdwColumns) {
  switch (dwSize) {
    case kSize32x80: *pdwRows = 32, *pdwColumns = 80; break;
    case kSize43x80: *pdwRows = 43, *pdwColumns = 80; break;
    case kSize27x132: *pdwRows = 27, *pdwColumns = 132; break;
    default: *pdwRows = 24, *pdwColumns = 80; break;
  }
}

// Resets only the positions of the current size. The size code doesn't affect the clearing; it is
// just passed to the front end.
void SCREEN::Clear(DWORD dwSizeCode) {
  const DWORD n = m_dwCurrentSize;
  // An empty position is 0x00 in host code, but a blank with MARK_NULL in PC code.
  memset(m_pChars, m_ucHostCode ? 0x00 : kBlank, n);
  memset(m_pFieldAttr, MARK_NULL, n);
  memset(m_pFieldLoc, 0, n);
  memset(m_pExtAttr, XA_DEFAULT, n);
  FillPlain(n);
  m_dwBA = m_dwCursor = 0;
  m_ucCharAttr = XA_DEFAULT;
  m_dwExtUsed = 0;
  if (Reports()) {
    m_wUpdate = kUpdateIdle;
    FeScreenCleared(m_dwNotifyTarget, dwSizeCode);
    FeCursorMoved(m_dwNotifyTarget, 0);
  }
}

void SCREEN::ApplySize() {
  // A size outside the four known ones falls back to the model's, and the default size is replaced
  // with it.
  if (!IsTabled(m_dwCurrentSize)) m_dwCurrentSize = m_dwDefaultSize = m_dwModelSize;
  const DWORD s = m_dwCurrentSize;
  // The end marker sits one past the last position. When the screen grows, the old marker lies
  // inside the new area and the Clear below overwrites it.
  m_pVideo[s] = VIDEO_END;
  m_dwRowWidth = s == kSize27x132 ? 132 : 80;
  Clear(SizeCode(s));
}

// The screen is cleared on both paths; only a real change of size goes through ApplySize and
// reports a size code.
void SCREEN::SetDefaultSize() {
  if (m_dwCurrentSize == m_dwDefaultSize) return Clear(0);
  m_dwCurrentSize = m_dwDefaultSize;
  ApplySize();
}

void SCREEN::SetAlternateSize() {
  if (m_dwCurrentSize == m_dwAlternateSize) return Clear(0);
  m_dwCurrentSize = m_dwAlternateSize;
  ApplySize();
}

// ---- Fields, cursor and buffer address ----

DWORD SCREEN::FindFieldAttribute(DWORD dwPos) const {
  const DWORD n = m_dwCurrentSize;
  if (dwPos >= n) return kNoField;
  // Searches back from dwPos, itself included, then wraps to the end of the screen. With
  // attributes at 100 and 500, position 300 gives 100, position 100 gives itself and position 50
  // gives 500.
  for (DWORD p = dwPos + 1; p-- > 0;)
    if (m_pFieldLoc[p] == kFieldHere) return p;
  for (DWORD p = n - 1; p > dwPos; --p)
    if (m_pFieldLoc[p] == kFieldHere) return p;
  return kNoField;
}

bool SCREEN::IsFormatted() const { return memchr(m_pFieldLoc, kFieldHere, m_dwCurrentSize) != nullptr; }

void SCREEN::SetCursorAddress(DWORD dwPos) {
  m_dwCursor = dwPos & 0xFFFF;
  if (IsDisplay()) FeCursorMoved(m_dwNotifyTarget, m_dwCursor);
}

DWORD SCREEN::SetBufferAddress(DWORD dwPos) {
  // An address off the screen returns 1 and leaves the old buffer address in place.
  if (dwPos >= m_dwCurrentSize) return 1;
  m_dwBA = dwPos;
  return 0;
}

void SCREEN::SetFieldModified(DWORD dwPos) {
  DWORD f = FindFieldAttribute(dwPos);
  // On an unformatted screen there is no attribute to hold the bit, so nothing is recorded.
  if (f != kNoField) m_pFieldAttr[f] |= FA_MDT;
}

// ---- Updates and video ----

void SCREEN::EndUpdate() {
  // While the plane holds host code nothing is reported, not even the changed flag.
  if (m_ucHostCode) return;
  m_dwPsChanged = 1;
  if (!IsDisplay()) return;
  // Must precede the notification, since the front end has a direct pointer to the video plane.
  RefreshVideoAttributes();
  m_wUpdate = kUpdateIdle;
  FeScreenChangedDirect(m_dwNotifyTarget, 0, m_dwCurrentSize);
  // A pending cursor move is reported once, after the new contents.
  if (m_dwCursorMoved) {
    FeCursorMoved(m_dwNotifyTarget, m_dwCursor);
    m_dwCursorMoved = 0;
  }
}

namespace {
// The video bits of a highlighting pattern; other patterns give `dwOther`.
WORD HighlightVideo(BYTE ucXa, WORD wOther) {
  switch (ucXa & XA_HIGHLIGHT_MASK) {
    case 0x00: return 0;
    case 0x20: return 0x1000;
    case 0x40: return 0x2000;
    case 0x60: return 0x3000;
    default: return wOther;
  }
}
}  // namespace

// Besides returning the word, it leaves it in m_wFieldVideo, which AttrToVideo uses for the
// field's cells. It must therefore run for a field before any of that field's cells are computed.
WORD SCREEN::ComputeFieldVideo(DWORD dwField) {
  const BYTE f = m_pFieldAttr[dwField];
  const BYTE e = m_pExtAttr[dwField];
  if ((f & FA_DISPLAY) == FA_NONDISPLAY) return m_wFieldVideo = VIDEO_NONDISPLAY;
  WORD w = HighlightVideo(e, 0);
  const bool bIntensified = (f & FA_DISPLAY) == FA_INTENSIFIED;
  const bool bProtected = (f & FA_PROTECTED) != 0;
  if (bIntensified) w |= VIDEO_INTENSIFIED;
  const BYTE colour = e & XA_COLOR_MASK;
  if (colour >= 1 && colour <= 7) {
    // Colours 1 to 7 go into the bits from 0x0100 up: colour 4 gives 0x0400.
    w |= static_cast<WORD>(colour << 8);
  } else if (colour == XA_COLOR_OPERATOR) {
    w |= bIntensified ? 0x0700 : !bProtected ? 0x0400 : 0x0100;
  } else if (colour >= 8) {
    if (!bProtected) {
      // The actual colour is kept aside while the word gets a default code. An unprotected, normal
      // field stores 0x0400 and adds 0x0800; a protected, intensified one stores 0x0700 and adds
      // 0x0980.
      m_wFieldDefaultColor = bIntensified ? 0x0700 : 0x0400;
      w |= bIntensified ? 0x0880 : 0x0800;
    } else {
      m_wFieldDefaultColor = bIntensified ? 0x0700 : 0x0100;
      w |= bIntensified ? 0x0980 : 0x0900;
    }
  }
  if (e & XA_RESERVED) w |= VIDEO_RESERVED;
  return m_wFieldVideo = w;
}

// Combines a cell's extended attribute with its field's word. A nondisplay field overrides
// everything in the cell, and intensity always comes from the field. In a plain field of word
// 0x0400, a cell with highlight 0x20 and colour 2 gets 0x1200.
WORD SCREEN::AttrToVideo(BYTE e) const {
  const WORD w = m_wFieldVideo;
  if ((w & VIDEO_NONDISPLAY) == VIDEO_NONDISPLAY) return VIDEO_NONDISPLAY;
  // Pattern 0x00 turns highlighting off for the cell; only an unlisted pattern inherits the
  // field's.
  WORD v = HighlightVideo(e, w & VIDEO_HIGHLIGHT);
  const BYTE colour = e & XA_COLOR_MASK;
  if (colour >= 1 && colour <= 7) {
    v |= static_cast<WORD>(colour << 8);
  } else if (colour == XA_COLOR_OPERATOR) {
    v |= m_wFieldDefaultColor;
  } else if (colour >= 8) {
    v |= w & VIDEO_COLOR;
  }
  if (e & XA_RESERVED) v |= VIDEO_RESERVED;
  return v | (w & VIDEO_INTENSIFIED);
}

// Recomputes one cell without a full refresh. The field word is set first because AttrToVideo
// reads it; with no field, VIDEO_PLAIN stands in.
void SCREEN::UpdateCellVideo(DWORD dwPos, DWORD dwField) {
  if (dwField == kNoField) {
    m_wFieldVideo = VIDEO_PLAIN;
  } else {
    ComputeFieldVideo(dwField);
  }
  m_pVideo[dwPos] = AttrToVideo(m_pExtAttr[dwPos]);
}

// The words of the data positions [dwFrom, dwTo) of the field whose word was computed last;
// a run of one extended attribute shares its word.
void SCREEN::FieldCellsVideo(DWORD dwFrom, DWORD dwTo) {
  const BYTE* const pXa = m_pExtAttr;
  for (DWORD r = dwFrom; r < dwTo;) {
    const BYTE e = pXa[r];
    DWORD end = r + 1;
    while (end < dwTo && pXa[end] == e) ++end;
    FillWords(m_pVideo + r, end - r, AttrToVideo(e));
    r = end;
  }
}

void SCREEN::RefreshVideoAttributes() {
  const DWORD n = m_dwCurrentSize;
  const BYTE* pFirst = static_cast<const BYTE*>(memchr(m_pFieldLoc, kFieldHere, n));
  if (pFirst == nullptr) {
    // Without fields every word becomes plain, whatever the extended attributes hold.
    FillPlain(n);
  } else {
    const DWORD first = static_cast<DWORD>(pFirst - m_pFieldLoc);
    DWORD p = first;
    while (p < n) {
      // The attribute's own position never displays. The added bits go only into the plane, so
      // m_wFieldVideo stays clean for the cells that follow.
      m_pVideo[p] = ComputeFieldVideo(p) | VIDEO_NONDISPLAY | VIDEO_FIELD;
      const BYTE* pNext = static_cast<const BYTE*>(memchr(m_pFieldLoc + p + 1, kFieldHere, n - p - 1));
      const DWORD q = pNext ? static_cast<DWORD>(pNext - m_pFieldLoc) : n;
      FieldCellsVideo(p + 1, q);
      // The last field wraps to the top, and this must happen while its word is still current.
      // With the first attribute at 100 and the last at 1800 on 24x80, it covers 1801 to 1919 and
      // then 0 to 99.
      if (q >= n) FieldCellsVideo(0, first);
      p = q;
    }
  }
  m_ucCharAttr = (m_ucCharAttr & XA_COLOR_MASK) == XA_COLOR_DEFAULT ? XA_DEFAULT : XA_OPERATOR;
}

// ---- Translation ----

BYTE SCREEN::HostToPc(BYTE b) const { return m_pSession ? m_pSession->ToPC(b) : b; }
BYTE SCREEN::PcToHost(BYTE b) const { return m_pSession ? m_pSession->ToHost(b) : b; }

// Translates in place without checking which code the plane holds, so a second run would translate
// twice. The same goes for ToHost.
void SCREEN::ToPC() {
  for (DWORD p = 0; p < m_dwCurrentSize; ++p) {
    BYTE c = HostToPc(m_pChars[p]);
    if (c == 0) {
      m_pChars[p] = kBlank;
      // The mark lets ToHost turn this blank back into 0x00. At a field attribute the byte is the
      // attribute itself and must survive.
      if (!IsFieldAttribute(p)) m_pFieldAttr[p] = MARK_NULL;
    } else {
      m_pChars[p] = c;
    }
  }
  EndUpdate();
}

void SCREEN::ToHost() {
  for (DWORD p = 0; p < m_dwCurrentSize; ++p)
    m_pChars[p] = (m_pChars[p] == kBlank && IsNull(p)) ? 0x00 : PcToHost(m_pChars[p]);
}

// ---- Print accessors ----

bool SCREEN::IsPrintSuppressed(DWORD p) const {
  // An attribute position has no room for a mark, so its display bits decide.
  if (IsFieldAttribute(p)) return (m_pFieldAttr[p] & FA_DISPLAY) == FA_NONDISPLAY;
  return m_pFieldAttr[p] == MARK_SUPPRESSED;
}

BYTE SCREEN::GetPrintChar(DWORD p) const {
  if (m_pChars[p] == kBlank && IsNull(p)) return 0x00;
  return m_pChars[p];
}

// Runs to the end of the screen, across field boundaries, and the blanked characters are not kept.
void SCREEN::SuppressFrom(DWORD dwPos) {
  for (DWORD p = dwPos; p < m_dwCurrentSize; ++p) {
    if (IsFieldAttribute(p)) continue;
    m_pChars[p] = kBlank;
    m_pFieldAttr[p] = MARK_SUPPRESSED;
  }
}

// Writes whole planes, not just the current size, with lengths in bytes. Planes not allocated are
// skipped and don't count as failures.
bool SCREEN::Dump(DUMP_FILE* pFile) const {
  struct RECORD {
    const void* p;
    DWORD n;
    const char* pszLabel;
  };
  const RECORD records[] = {
      {m_pChars, kMaxPositions, "***SCREEN BUFFER"},
      {m_pFieldAttr, kMaxPositions, "***FIELD ATT BUF"},
      {m_pFieldLoc, kMaxPositions, "***FIELD LOC BUF"},
      {m_pExtAttr, kMaxPositions, "**EX CHR ATT BUF"},
      {m_pVideo, (kMaxPositions + 1) * 2, "***VIDEO ATT BUF"},
  };
  bool ok = true;
  // One failed write makes the result false, but the remaining planes are still written.
  for (const RECORD& r : records)
    if (r.p && pFile->Write(r.p, r.n, r.pszLabel) != 0) ok = false;
  return ok;
}

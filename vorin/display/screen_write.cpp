// The outbound operations: what the data stream's orders and commands do to the planes.
#include <cstring>

#include "../print/printer.h"
#include "screen.h"

using namespace scr;

// Leaves m_pFieldLoc alone, so it is meant for data cells. On an attribute position the field
// would remain, with the null mark as its attribute.
void SCREEN::MakeNull(DWORD p) {
  m_pChars[p] = m_ucHostCode ? 0x00 : kBlank;
  m_pFieldAttr[p] = MARK_NULL;
  m_pExtAttr[p] = XA_DEFAULT;
}

// Takes a PC character. Clearing m_pFieldLoc matters because data written over an attribute ends
// that field.
void SCREEN::PutDataChar(BYTE c) {
  const DWORD p = m_dwBA;
  if (m_ucHostCode) {
    m_pFieldLoc[p] = 0;
    m_pChars[p] = PcToHost(c);
    m_pExtAttr[p] = m_ucCharAttr;
  } else {
    StoreChar(p, c);
  }
  m_dwBA = Next(p);
}

// Stores characters up to the first byte below 0x40, which is left for the caller to handle as an
// order or control, and returns how many were taken. It should leave the planes as repeated
// PutDataChar calls would.
DWORD SCREEN::PutDataRun(const BYTE* pHost, DWORD n, const BYTE* pToPc) {
  DWORD taken = 0;
  if (m_ucHostCode) {
    for (; taken < n && pHost[taken] >= 0x40; ++taken) PutDataChar(pToPc[pHost[taken]]);
    return taken;
  }
  DWORD p = m_dwBA;
  while (taken < n) {
    // Up to the end of the space, then on from position 0: characters and marks, then the
    // planes beside them.
    const DWORD room = m_dwCurrentSize - p;
    // With 1920 cells, p at 1918 and five characters, the first pass takes 2 and the second takes
    // the other 3 from position 0.
    const DWORD limit = n - taken < room ? n - taken : room;
    const BYTE* const pFrom = pHost + taken;
    BYTE* const pDest = m_pChars + p;
    BYTE* const pMark = m_pFieldAttr + p;
    DWORD span = 0;
    for (; span < limit && pFrom[span] >= 0x40; ++span) {
      const BYTE c = pToPc[pFrom[span]];
      pDest[span] = m_aucCellChar[c];
      pMark[span] = m_aucCellMark[c];
    }
    memset(m_pFieldLoc + p, 0, span);
    memset(m_pExtAttr + p, m_ucCharAttr, span);
    taken += span;
    p += span;
    if (p >= m_dwCurrentSize) p = 0;
    // A span shorter than its limit was stopped by a byte below 0x40, not by the end of the space
    // or of the input.
    if (span < limit) break;
  }
  m_dwBA = p;
  return taken;
}

// Leaves the buffer address on the attribute, so that SetExtendedAttribute can still fill in this
// position. The caller moves on afterwards.
void SCREEN::StartFieldNoAttr() {
  const DWORD p = m_dwBA;
  m_pChars[p] = m_ucHostCode ? kHostBlank : kBlank;
  m_pFieldAttr[p] = 0x00;
  m_pFieldLoc[p] = kFieldHere;
  m_pExtAttr[p] = XA_DEFAULT;
}

void SCREEN::StartField(BYTE ucAttr) {
  StartFieldNoAttr();
  m_pFieldAttr[m_dwBA] = ucAttr;
  // Must come last, since the attribute is stored at the current buffer address.
  NextBufferAddress();
}

// Applies one type and value pair to the cell at the buffer address. Returns 0 when the pair is
// accepted, including the types that are accepted without effect, and 1 when the type or value is
// unknown.
DWORD SCREEN::SetExtendedAttribute(BYTE ucType, BYTE v) {
  BYTE& x = m_pExtAttr[m_dwBA];
  switch (ucType) {
    case 0x00: return 0;
    case 0x41: {
      m_dwExtUsed = 1;
      x &= static_cast<BYTE>(~XA_HIGHLIGHT_MASK);
      switch (v) {
        case 0x00: x |= XA_HIGHLIGHT_DEFAULT; return 0;
        case 0xF0: return 0;
        case 0xF1: x |= 0x20; return 0;
        case 0xF2: x |= 0x40; return 0;
        case 0xF4: x |= 0x60; return 0;
        default: return 1;
      }
    }
    case 0x42:
      m_dwExtUsed = 1;
      x &= static_cast<BYTE>(~XA_COLOR_MASK);
      if (v == 0x00) {
        // The default colour is settled here from the last field attribute given: 1 for a
        // protected field, 4 for an unprotected one. It therefore reads back as 0xF1 or 0xF4 and
        // not as the default.
        x |= (m_ucLastC0 & FA_PROTECTED) ? 1 : 4;
        return 0;
      }
      if (v >= 0xF0 && v <= 0xF7) {
        x |= v & 0x07;
        return 0;
      }
      return 1;
    case 0xC0:
      m_pFieldAttr[m_dwBA] = v;
      m_ucLastC0 = v;
      return 0;
    case 0x43: case 0x45: case 0x46: case 0xC1: case 0xC2: case 0xFE: return 0;
    default: return 1;
  }
}

// Changes the attribute given to characters stored from now on, not any cell already there. Unlike
// SetExtendedAttribute it refuses nothing: an unknown highlight or colour value becomes zero bits,
// and an unknown type changes nothing.
void SCREEN::SetCharAttribute(BYTE ucType, BYTE v) {
  m_dwExtUsed = 1;
  BYTE& x = m_ucCharAttr;
  if (ucType == 0x00) {
    if (v == 0x00) x = XA_DEFAULT;
  } else if (ucType == 0x41) {
    BYTE h = v == 0x00 ? 0x80 : v == 0xF1 ? 0x20 : v == 0xF2 ? 0x40 : v == 0xF4 ? 0x60 : 0x00;
    x = static_cast<BYTE>((x & ~XA_HIGHLIGHT_MASK) | h);
  } else if (ucType == 0x42) {
    BYTE c = v == 0x00 ? XA_COLOR_DEFAULT : (v >= 0xF1 && v <= 0xF7) ? (v & 0x07) : 0;
    x = static_cast<BYTE>((x & ~XA_COLOR_MASK) | c);
  }
}

void SCREEN::InsertCursor() {
  m_dwCursor = m_dwBA;
  m_dwCursorMoved = 1;
}

// Does not wrap and leaves the buffer address where it was. If that address is itself an
// attribute, nothing is cleared.
void SCREEN::ClearToNextField() {
  for (DWORD p = m_dwBA; p < m_dwCurrentSize && !IsFieldAttribute(p); ++p) MakeNull(p);
}

// The search starts at the buffer address itself, so an unprotected attribute there counts. It
// does not wrap; when none is found the address becomes 0.
void SCREEN::SkipToUnprotected() {
  for (DWORD p = m_dwBA; p < m_dwCurrentSize; ++p) {
    if (IsFieldAttribute(p) && !(m_pFieldAttr[p] & FA_PROTECTED)) {
      m_dwBA = Next(p);
      return;
    }
  }
  m_dwBA = 0;
}

DWORD SCREEN::RepeatToAddress(BYTE c, DWORD dwStop) {
  if (dwStop >= m_dwCurrentSize) return 1;
  DWORD p = m_dwBA;
  // The test comes after the store, so a stop address equal to the buffer address fills the whole
  // space. From 1918 to stop 2 on a 1920-cell screen it fills 1918, 1919, 0 and 1.
  do {
    m_pFieldLoc[p] = 0;
    if (c == 0x00) {
      m_pChars[p] = m_ucHostCode ? 0x00 : kBlank;
      m_pFieldAttr[p] = MARK_NULL;
    } else if (m_ucHostCode) {
      m_pChars[p] = PcToHost(c);
    } else {
      m_pChars[p] = c;
      m_pFieldAttr[p] = MARK_CHAR;
    }
    m_pExtAttr[p] = m_ucCharAttr;
    p = Next(p);
  } while (p != dwStop);
  m_dwBA = dwStop;
  return 0;
}

void SCREEN::EraseUnprotectedSpan(DWORD dwFrom, DWORD dwEnd) {
  if (dwFrom >= dwEnd) return;
  // The span may begin in the middle of a field, so protection is first taken from the attribute
  // governing dwFrom and then from each attribute passed.
  DWORD f = FindFieldAttribute(dwFrom);
  for (DWORD p = dwFrom; p < dwEnd; ++p) {
    if (IsFieldAttribute(p)) {
      f = p;
    } else if (!Protected(f)) {
      MakeNull(p);
    }
  }
}

// A stop at or before the buffer address wraps: from 1900 to 10 erases 1900 to the end and then 0
// to 9. An unformatted screen loses nothing, but the address still moves.
DWORD SCREEN::EraseUnprotectedTo(DWORD dwStop) {
  if (dwStop >= m_dwCurrentSize) return 1;
  if (IsFormatted()) {
    if (dwStop > m_dwBA) {
      EraseUnprotectedSpan(m_dwBA, dwStop);
    } else {
      EraseUnprotectedSpan(m_dwBA, m_dwCurrentSize);
      EraseUnprotectedSpan(0, dwStop);
    }
  }
  m_dwBA = dwStop;
  return 0;
}

// Returns the attribute's position and stores the following data position. When there is none,
// *pdwPos is left as it was, and EraseInput relies on that to fall back to 0.
DWORD SCREEN::FirstUnprotected(DWORD dwFrom, DWORD dwEnd, DWORD* pdwPos) const {
  for (DWORD p = dwFrom; p < dwEnd; ++p) {
    if (IsFieldAttribute(p) && !(m_pFieldAttr[p] & FA_PROTECTED)) {
      *pdwPos = Next(p);
      return p;
    }
  }
  return kNoField;
}

void SCREEN::EraseInput() {
  const DWORD n = m_dwCurrentSize;
  const BYTE* pFirst = static_cast<const BYTE*>(memchr(m_pFieldLoc, kFieldHere, n));
  if (pFirst == nullptr) return Clear(0);
  const DWORD first = static_cast<DWORD>(pFirst - m_pFieldLoc);
  // Each field's data from after its attribute to the next attribute; the last field's
  // continues from position 0.
  for (DWORD f = first; f < n;) {
    DWORD q = f + 1;
    while (q < n && !IsFieldAttribute(q)) ++q;
    if (!Protected(f)) {
      // Without this the erased field would still be sent by the next ReadModified.
      m_pFieldAttr[f] &= static_cast<BYTE>(~FA_MDT);
      auto erase = [&](DWORD a, DWORD b) {
        for (DWORD p = a; p < b; ++p) {
          m_pChars[p] = m_ucHostCode ? 0x00 : kBlank;
          m_pFieldAttr[p] = MARK_NULL;
          TouchCell(p);
          UpdateCellVideo(p, f);
        }
        // Two attributes side by side leave an empty run, which is not reported.
        if (b > a) ReportRun(a, b - a);
      };
      erase(f + 1, q);
      if (q >= n) erase(0, first);
    }
    f = q;
  }
  DWORD cursor = 0;
  FirstUnprotected(0, n, &cursor);
  m_dwCursor = cursor;
  ReportCursor();
}

void SCREEN::ResetMDT() {
  // The check is needed because the same plane holds character marks at the other positions, and
  // clearing a bit there would change them.
  for (DWORD p = 0; p < m_dwCurrentSize; ++p)
    if (IsFieldAttribute(p)) m_pFieldAttr[p] &= static_cast<BYTE>(~FA_MDT);
}

void SCREEN::FillToLineEnd() {
  // With rows of 80 and the address at 85, cells 85 to 159 become null and the address moves to
  // 160. At the end of the last row it goes back to 0.
  const DWORD rowEnd = (m_dwBA / m_dwRowWidth + 1) * m_dwRowWidth;
  const DWORD end = rowEnd < m_dwCurrentSize ? rowEnd : m_dwCurrentSize;
  for (DWORD p = m_dwBA; p < end; ++p) {
    m_pFieldLoc[p] = 0;
    m_pChars[p] = m_ucHostCode ? 0x00 : kBlank;
    m_pFieldAttr[p] = MARK_NULL;
  }
  m_dwBA = rowEnd >= m_dwCurrentSize ? 0 : rowEnd;
}

void SCREEN::BlankNondisplayFields() {
  const DWORD n = m_dwCurrentSize;
  const BYTE* pFirst = static_cast<const BYTE*>(memchr(m_pFieldLoc, kFieldHere, n));
  if (pFirst == nullptr) return;
  const DWORD first = static_cast<DWORD>(pFirst - m_pFieldLoc);
  auto blank = [&](DWORD a, DWORD b) {
    for (DWORD p = a; p < b; ++p) {
      m_pChars[p] = kBlank;
      m_pFieldAttr[p] = MARK_SUPPRESSED;
    }
  };
  for (DWORD f = first; f < n;) {
    DWORD q = f + 1;
    while (q < n && !IsFieldAttribute(q)) ++q;
    // The whole display group is compared, because nondisplay is one value of those bits and not a
    // single flag.
    if ((m_pFieldAttr[f] & FA_DISPLAY) == FA_NONDISPLAY) {
      blank(f + 1, q);
      if (q >= n) blank(0, first);
    }
    f = q;
  }
}

void SCREEN::Print() {
  if (m_pPrinter == nullptr) return;
  // A display keeps what its nondisplay fields hold: the blanking is for the printout only.
  const bool bKeep = IsDisplay();
  const DWORD n = m_dwCurrentSize;
  if (bKeep) {
    // The reply buffer serves as the save area, so it must hold two bytes for every cell, and a
    // reply still in it is overwritten.
    memcpy(m_reply.data(), m_pChars, n);
    memcpy(m_reply.data() + n, m_pFieldAttr, n);
  }
  BlankNondisplayFields();
  // The planes are put back as soon as this returns, so the printer has to take what it needs
  // during the call.
  m_pPrinter->PrintScreen(*this);
  if (bKeep) {
    memcpy(m_pChars, m_reply.data(), n);
    memcpy(m_pFieldAttr, m_reply.data() + n, n);
  }
}

// SCREEN's services for the HLLAPI server and the emulator API: search, field positions and
// lengths, copies to and from a caller's string, the field attribute and host notification.
#include <cstring>

#include "../engine/frontend.h"
#include "keyboard.h"
#include "oia.h"
#include "screen.h"
#include "screen_handler.h"

using namespace scr;

namespace {
constexpr DWORD kSearchField = 0x01, kSearchBackward = 0x02;
// These bits combine, with two exceptions: kCopyRaw bypasses the others except kCopyField, and
// kCopyColour has an effect just together with kCopyExtended.
constexpr DWORD kCopyRaw = 0x0001, kCopyAttributes = 0x0002, kCopyExtended = 0x0004, kCopyColour = 0x0008,
                kCopyNondisplayNull = 0x0010, kCopyField = 0x8000;
constexpr DWORD kChangedOia = 21, kChangedSpace = 22, kChangedBoth = 23;
constexpr DWORD kNotifyLParam = 23;
}  // namespace

// Wait status does not count as inhibited, so Search and CopyFromString still work while the
// keyboard waits. Without a keyboard nothing is inhibited.
bool SCREEN::InputInhibited() const {
  if (m_pKeyboard == nullptr) return false;
  const DWORD dwStatus = m_pKeyboard->GetStatus();
  return dwStatus != kbd::kInputAllowed && dwStatus != kbd::kInputWait;
}

// The flag outlives the message: it stays for HostNotify to report until request 1 or 2 clears it,
// or until a call here passes 0. PostMessageA queues and returns, so the caller does not wait for
// the window to handle it.
void SCREEN::SetPsChanged(DWORD dwFlag) {
  m_dwPsChanged = dwFlag;
  if (dwFlag == 1 && m_dwNotifyKind != 0 && m_dwNotifyWindow != 0)
    PostMessageA(reinterpret_cast<HWND>(m_dwNotifyWindow), m_dwNotifyMessage, m_dwNotifyParam, kNotifyLParam);
}

DWORD SCREEN::Search(const BYTE* pString, DWORD dwLength, DWORD dwStart, DWORD dwEnd, DWORD dwFlags,
                     DWORD* pdwPos) const {
  const DWORD n = m_dwCurrentSize;
  if (InputInhibited() || (m_pHandler && !m_pHandler->AtEndOfData()) || pString == nullptr || dwLength == 0 || dwLength > n) return 24;
  // Both ends are clamped to the last position, so a caller may pass a large dwEnd to mean the end
  // of the space.
  if (dwStart >= n) dwStart = n - 1;
  if (dwEnd >= n) dwEnd = n - 1;
  const bool bBackward = (dwFlags & kSearchBackward) != 0;
  if (dwFlags & kSearchField) {
    // The search stays within the field that holds the start.
    if (!bBackward) {
      // Starting one past dwStart lets a search begin on a field attribute and cover the field
      // which that attribute opens. The scan does not wrap, so a field continuing at position 0 is
      // cut at dwEnd.
      for (DWORD p = dwStart + 1; p <= dwEnd; ++p)
        if (m_pFieldLoc[p] == kFieldHere) {
          dwEnd = p - 1;
          break;
        }
    } else {
      for (DWORD p = dwStart; p > dwEnd; --p)
        if (m_pFieldLoc[p] == kFieldHere) {
          dwEnd = p;
          break;
        }
    }
  }
  // The first test keeps memcmp inside the current size. The search range limits where a match
  // begins; its tail may lie beyond dwEnd.
  auto matches = [&](DWORD p) { return p + dwLength <= n && memcmp(m_pChars + p, pString, dwLength) == 0; };
  if (!bBackward) {
    for (DWORD p = dwStart; p <= dwEnd; ++p)
      if (matches(p)) return *pdwPos = p, 0;
    return 24;
  }
  // Backward: a match ends at the start at the latest.
  if (dwStart + 1 < dwLength) return 24;
  // The decrement sits in the condition, so the first position tried is dwStart + 1 - dwLength.
  // With start 10 and length 3 that is 8, a match covering 8 to 10. The form also ends properly at
  // dwEnd 0, where an unsigned p >= dwEnd test would not. The check above keeps the subtraction
  // from going below zero.
  for (DWORD p = dwStart + 1 - dwLength + 1; p-- > dwEnd;)
    if (matches(p)) return *pdwPos = p, 0;
  return 24;
}

// Turns an attribute position into the 1-based position of the data after it: an attribute at 79
// gives 81, and one at 1919 of 1920 wraps to give 1. The value is stored even when the result is
// 28.
DWORD SCREEN::FieldResult(DWORD dwField, DWORD* pdwValue) const {
  const DWORD s = Next(dwField);
  *pdwValue = s + 1;
  return IsFieldAttribute(s) ? 28 : 0;
}

// Walks backward from dwPos, itself included, wrapping at 0 and stopping after one full round. A
// mask and value of 0 match any attribute.
DWORD SCREEN::FindFieldThis(DWORD dwPos, BYTE ucMask, BYTE ucValue, DWORD* pdwField) const {
  DWORD p = dwPos;
  for (DWORD i = 0; i < m_dwCurrentSize; ++i, p = Prev(p))
    if (IsFieldAttribute(p) && (m_pFieldAttr[p] & ucMask) == ucValue) return *pdwField = p, 0;
  return 24;
}

DWORD SCREEN::FindFieldNext(DWORD dwPos, BYTE ucMask, BYTE ucValue, DWORD* pdwField) const {
  const DWORD n = m_dwCurrentSize;
  // An attribute at dwPos is stepped over here so that a field is not reported as its own
  // successor straight away. The second loop includes dwPos, so a lone field is still found after
  // the wrap.
  DWORD p = IsFieldAttribute(dwPos) ? dwPos + 1 : dwPos;
  for (; p < n; ++p)
    if (IsFieldAttribute(p) && (m_pFieldAttr[p] & ucMask) == ucValue) return *pdwField = p, 0;
  for (p = 0; p <= dwPos; ++p)
    if (IsFieldAttribute(p) && (m_pFieldAttr[p] & ucMask) == ucValue) return *pdwField = p, 0;
  return 24;
}

DWORD SCREEN::FindFieldPrevious(DWORD dwPos, BYTE ucMask, BYTE ucValue, DWORD* pdwField) const {
  const DWORD dwOwn = FindFieldAttribute(dwPos);
  // FindFieldThis starts just before the governing attribute. Without this step a position inside
  // a field would find its own field instead of the previous one.
  if (dwOwn == kNoField) return 24;
  return FindFieldThis(Prev(dwOwn), ucMask, ucValue, pdwField);
}

// dwWhat 1 asks for the position, other values for the length. dwDirection 1 is previous, 2 next,
// anything else the field at dwPos. dwSelector 1 wants protected fields, 3 takes either kind,
// others want unprotected ones; it is ignored for the length of the field at dwPos.
DWORD SCREEN::FindField(DWORD dwWhat, DWORD dwPos, DWORD dwDirection, DWORD dwSelector, DWORD* pdwValue) const {
  if (dwPos >= m_dwCurrentSize) return 24;
  const BYTE ucMask = dwSelector == 3 ? 0x00 : FA_PROTECTED;
  const BYTE ucValue = dwSelector == 1 ? FA_PROTECTED : 0x00;
  DWORD dwField = kNoField, rc = 24;
  if (dwDirection == 1) rc = FindFieldPrevious(dwPos, ucMask, ucValue, &dwField);
  else if (dwDirection == 2) rc = FindFieldNext(dwPos, ucMask, ucValue, &dwField);
  else rc = FindFieldThis(dwPos, dwWhat == 1 ? ucMask : 0, dwWhat == 1 ? ucValue : 0, &dwField);
  if (rc != 0) return rc;
  if (dwWhat == 1) return FieldResult(dwField, pdwValue);
  // The length: from the first data position up to the next field attribute, wrapping.
  const DWORD s = Next(dwField);
  if (IsFieldAttribute(s)) return *pdwValue = 0, 28;
  DWORD dwCount = 0;
  // The walk ends at the latest on dwField itself, so a lone field in a space of 1920 has length
  // 1919.
  for (DWORD p = s; !IsFieldAttribute(p) && dwCount < m_dwCurrentSize; p = Next(p)) ++dwCount;
  *pdwValue = dwCount;
  return 0;
}

BYTE SCREEN::ExtendedByte(DWORD p, DWORD dwFlags) const {
  const BYTE x = m_pExtAttr[p];
  if (m_dwExtUsed) {
    // Packs highlighting bits 6-5 into bits 7-6 and the low three colour bits into bits 5-3: 0x42
    // becomes 0x80 | 0x10 = 0x90.
    if (!(dwFlags & kCopyColour)) return static_cast<BYTE>(((x & 0x60) << 1) | ((x & 0x07) << 3));
    BYTE c = x & 0x07;
    if (c == 0) c = 4;
    // Highlighting 0x40 moves the colour to the high nibble, so 0x42 gives 0x20, while other
    // highlighting leaves it in the low nibble.
    return (x & XA_HIGHLIGHT_MASK) == 0x40 ? static_cast<BYTE>(c << 4) : c;
  }
  // With no extended attributes in use, the colour is derived from the field: 7 or 1 for a
  // protected field whose video word has the base colour bit, else 4 or 2, the first of each pair
  // when intensified.
  if (!(dwFlags & kCopyColour)) return 0;
  const WORD v = m_pVideo[p];
  const DWORD f = FindFieldAttribute(p);
  const bool bProtected = f != kNoField && (m_pFieldAttr[f] & FA_PROTECTED);
  const bool bIntense = (v & VIDEO_INTENSIFIED) != 0;
  if (bProtected && (v & VIDEO_BASE_COLOR)) return bIntense ? 7 : 1;
  return bIntense ? 4 : 2;
}

// The length counts positions, not bytes. With kCopyExtended two bytes go out per position unless
// kCopyRaw is set, so the buffer must hold twice the length passed in.
DWORD SCREEN::CopyToString(BYTE* pBuffer, DWORD dwStart, DWORD* pdwLength, DWORD dwFlags) const {
  const DWORD n = m_dwCurrentSize;
  if (dwStart >= n) {
    *pdwLength = 0;
    return 0;
  }
  DWORD dwCount = *pdwLength, rc = 0;
  if (dwFlags & kCopyField) {
    const DWORD f = FindFieldAttribute(dwStart);
    dwStart = f == kNoField ? 0 : f + 1;
    // An attribute in the last position would put the start outside the space. The clamp lands on
    // that attribute, the scan below stops at once and the copy has length 0.
    if (dwStart >= n) dwStart = n - 1;
    DWORD e = dwStart;
    while (e < n && !IsFieldAttribute(e)) ++e;
    // A field that reaches the end of the space is not followed round to position 0; the limit on
    // dwCount below cuts it there.
    if (e < n) {
      const DWORD dwField = e - dwStart;
      if (*pdwLength < dwField) rc = 6;
      else dwCount = dwField;
    }
  }
  if (dwCount > n - dwStart) dwCount = n - dwStart;
  *pdwLength = dwCount;
  if (dwFlags & kCopyRaw) {
    memcpy(pBuffer, m_pChars + dwStart, dwCount);
    return rc;
  }
  BYTE* out = pBuffer;
  for (DWORD p = dwStart; p < dwStart + dwCount; ++p) {
    BYTE c;
    if (IsFieldAttribute(p)) {
      // The two high bits are set in the caller's copy, not in the plane: a protected attribute
      // 0x20 is delivered as 0xE0.
      c = (dwFlags & kCopyAttributes) ? static_cast<BYTE>(m_pFieldAttr[p] | 0xC0) : kBlank;
    } else {
      const BYTE m = m_pFieldAttr[p];
      c = m_pChars[p];
      if (m != MARK_NULL && m != MARK_CHAR) c = (m & 0x01) ? 0x00 : m;
      else if (m == MARK_CHAR && c == kBlank) c = 0x00;
      // Both bits have to be set, because 0x4000 alone is VIDEO_RESERVED and does not mean
      // nondisplay.
      if ((dwFlags & kCopyNondisplayNull) && (m_pVideo[p] & VIDEO_NONDISPLAY) == VIDEO_NONDISPLAY) c = 0x00;
    }
    *out++ = c;
    if (dwFlags & kCopyExtended) *out++ = ExtendedByte(p, dwFlags);
  }
  return rc;
}

DWORD SCREEN::CopyFromString(const BYTE* pString, DWORD dwStart, DWORD* pdwLength, DWORD dwMode) {
  const DWORD n = m_dwCurrentSize;
  if (InputInhibited() || dwStart >= n) {
    *pdwLength = 0;
    return 5;
  }
  DWORD dwLength = *pdwLength, rc = 0;
  const bool bFormatted = IsFormatted();
  // Mode 1 moves the write to the first data position of the field holding dwStart and cuts the
  // string at the next attribute, with result 6. Other modes start at dwStart and may run across
  // several fields.
  if (dwMode == 1 && bFormatted) {
    DWORD f = kNoField;
    for (DWORD p = dwStart + 1; p-- > 0;)
      if (IsFieldAttribute(p)) {
        f = p;
        break;
      }
    if (f == n - 1) {
      *pdwLength = 0;
      return 5;
    }
    // No attribute at or before dwStart means the field began near the end of the space and
    // wrapped, so its part here starts at 0.
    dwStart = f == kNoField ? 0 : f + 1;
    for (DWORD p = dwStart; p < dwStart + dwLength && p < n; ++p)
      if (IsFieldAttribute(p)) {
        dwLength = p - dwStart;
        rc = 6;
        break;
      }
  }
  if (dwLength > n - dwStart) {
    dwLength = n - dwStart;
    rc = 6;
  }
  DWORD dwWritten = 0;
  // The field is looked up once and then followed as the loop meets attributes, which avoids a
  // backward search for every character.
  DWORD dwField = bFormatted ? FindFieldAttribute(dwStart) : kNoField;
  // String and space advance together, so bytes that fall on attributes or protected cells are
  // dropped, not shifted. Five bytes written at 10 with an attribute at 12 lose the third; the
  // last two go to 13 and 14 if that field is unprotected, and the length returned is 4.
  for (DWORD i = 0; i < dwLength; ++i) {
    const DWORD p = dwStart + i;
    if (bFormatted) {
      if (IsFieldAttribute(p)) {
        dwField = p;
        continue;
      }
      if (Protected(dwField)) continue;
      m_pFieldAttr[dwField] |= FA_MDT;
    }
    m_pFieldLoc[p] = 0;
    if (pString[i] == 0x00) {
      m_pChars[p] = kBlank;
      m_pFieldAttr[p] = MARK_NULL;
    } else {
      m_pChars[p] = pString[i];
      m_pFieldAttr[p] = MARK_CHAR;
    }
    ++dwWritten;
  }
  *pdwLength = dwWritten;
  if (dwWritten == 0) return 5;
  SetPsChanged(1);
  // The reported run includes the skipped positions, since the written ones need not be adjacent.
  if (Reports()) FeScreenChanged(m_dwNotifyTarget, dwStart, dwLength);
  return rc;
}

bool SCREEN::GetFieldAttribute(BYTE* pucAttr, DWORD dwPos) const {
  const DWORD f = FindFieldAttribute(dwPos);
  if (f == kNoField) return true;
  *pucAttr = static_cast<BYTE>(m_pFieldAttr[f] | 0xC0);
  return false;
}

// Requests: 1 starts, 2 returns and clears the changes, 3 stops, 4 returns them without clearing.
// Starting twice, or using 2 to 4 before a start, gives 8.
DWORD SCREEN::HostNotify(DWORD dwRequest, DWORD dwKind, DWORD dwWindow, DWORD dwMessage, DWORD dwParam) {
  const bool bStarted = m_dwNotifyKind != 0;
  auto changes = [&]() -> DWORD {
    const bool bOia = m_pOia && m_pOia->IsChanged(), bSpace = m_dwPsChanged != 0;
    switch (m_dwNotifyKind) {
      case 1: return bOia ? kChangedOia : 0;
      case 2: return bSpace ? kChangedSpace : 0;
      default: return bOia && bSpace ? kChangedBoth : bSpace ? kChangedSpace : bOia ? kChangedOia : 0;
    }
  };
  switch (dwRequest) {
    case 1:
      if (bStarted) return 8;
      m_dwNotifyKind = (dwKind >= 1 && dwKind <= 3) ? dwKind : 3;
      m_dwNotifyWindow = dwWindow;
      // With no window nothing is posted, and the caller has to poll with request 2 or 4.
      m_dwNotifyMessage = dwWindow ? dwMessage : 0;
      m_dwNotifyParam = dwWindow ? dwParam : 0;
      // Changes from before the start are discarded, so the first query reports just what came
      // later.
      m_dwPsChanged = 0;
      if (m_pOia) m_pOia->ClearChanged();
      return 0;
    case 2: {
      if (!bStarted) return 8;
      // The result has to be taken before the flags are cleared. Both flags are cleared even when
      // the kind watches one of them.
      const DWORD rc = changes();
      m_dwPsChanged = 0;
      if (m_pOia) m_pOia->ClearChanged();
      return rc;
    }
    case 3:
      if (!bStarted) return 8;
      m_dwNotifyKind = 0;
      m_dwNotifyWindow = m_dwNotifyMessage = m_dwNotifyParam = 0;
      return 0;
    case 4: return bStarted ? changes() : 8;
    default: return 0;
  }
}

// Double-byte input on the presentation space: the input method kept in step with the field
// under the cursor, the SO/SI key, and the SO/SI, attribute and translation display switches.
#include "../engine/callback.h"
#include "../engine/code_pages.h"
#include "../protocol/field_codes.h"
#include "keyboard.h"
#include "plat/user.h"
#include "screen.h"

namespace {

constexpr DWORD kNativeFullShape = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE;
constexpr BYTE kImeNative = 1;
constexpr BYTE kFillerHalf = 0xA1;  // each half of the filler pair of a new double-byte field
constexpr BYTE kKindConfigured = 0;
constexpr BYTE kKindOther = 10;
constexpr DWORD kOpenRoom = 4;      // cells the SO/SI key needs after the cursor in an open field

}  // namespace

// Follows m_bDbcsData, which DbcsKey therefore settles first. m_ucImeMode remembers the mode put
// in; a closed input method counts as 0, so once it is open again over double-byte data, native
// full shape is set anew.
void SCREEN::UpdateImeState() {
  HWND window = m_hImeWindow;
  if (window == nullptr || !InPlanes()) return;
  WORD n = m_Fields.FieldAt(m_dwCursor);
  HIMC context = ImmGetContext(window);
  DWORD conversion = 0, sentence = 0;
  ImmGetConversionStatus(context, &conversion, &sentence);
  if (!ImmGetOpenStatus(context)) {
    m_ucImeMode = 0;
  } else {
    bool openField = n != 0 && (m_Fields.wFcw[n] & scr::kFcwDbcsOpen) != 0;
    if (!m_bDbcsData && openField && m_ucImeMode == kImeNative) {
      ImmSetConversionStatus(context, conversion & ~kNativeFullShape, sentence);
      m_ucImeMode = 0;
    } else if (m_bDbcsData && m_ucImeMode == 0) {
      ImmSetConversionStatus(context, conversion | kNativeFullShape, sentence);
      m_ucImeMode = kImeNative;
    }
  }
  // With a null buffer the call returns the text's length in bytes, or a negative error code, so
  // only a real composition counts. The context is released before DiscardComposition, which
  // destroys it.
  bool pending = m_ucImeMode == 0 && ImmGetCompositionStringA(context, GCS_COMPSTR, nullptr, 0) > 0;
  ImmReleaseContext(window, context);
  if (pending) DiscardComposition();
}

// Drops an unfinished composition by giving the window a new input context; the text goes with the
// old one.
void SCREEN::DiscardComposition() {
  HWND window = m_hImeWindow;
  if (window == nullptr) return;
  HIMC old = ImmGetContext(window);
  HIMC fresh = ImmCreateContext();
  ImmDestroyContext(old);
  ImmAssociateContext(window, fresh);
}

void SCREEN::DropQueuedImeChars() {
  HWND window = m_hImeWindow;
  if (window == nullptr) return;
  // Only a window of this thread has its queue here; for any other the peek fails at once.
  MSG message;
  while (PeekMessage(&message, window, WM_IME_CHAR, WM_IME_CHAR, PM_REMOVE)) {
  }
}

// Redraws a cell from its host byte, which callers must store first: SO is shown as SO, anything
// else as SI. The host plane is not changed.
void SCREEN::ShowShiftCell(DWORD address) {
  bool shown = m_bSosiDisplay != 0;
  BYTE host = m_pHost[address];
  m_pDisplay[address] = !shown ? scr::kShowBlank : host == c5250::kSo ? scr::kShowSo : scr::kShowSi;
  m_pExt[address] = static_cast<WORD>(shown ? m_pExt[address] | scr::kExtGlyph : m_pExt[address] & ~scr::kExtGlyph);
}

// The outcome shows in m_bDbcsData: TypeDoubleByte compares it before and after the call and types
// its character only if it changed, so a refused key must leave it alone.
void SCREEN::DbcsKey() {
  if (!InPlanes() || m_dwCursor >= m_uCells) return;
  DWORD cursor = m_dwCursor;
  WORD n = m_Fields.FieldAt(cursor);
  DWORD first, count;
  bool inField = n != 0 && FieldCells(n, &first, &count);
  WORD fcw = inField ? m_Fields.wFcw[n] : 0;
  // In an open field the cell under the cursor says whether it is in a segment.
  if ((fcw & scr::kFcwDbcsOpen) && m_wPendingDbcs == 0) NoteDbcsData(cursor);
  // The segment already ends here, so leaving it takes only a step to the right and writes
  // nothing.
  if (m_pHost[cursor] == c5250::kSi && m_bDbcsData) {
    m_bDbcsData = 0;
    m_wPendingDbcs = 0;
    if (cursor + 1 < m_uCells) SetCursor(cursor + 1, 1);
  } else if (fcw & scr::kFcwDbcsEither) {
    if (cursor == first && count >= 2) {
      OpenDbcsOnlyField(n, first, count);
    } else {
      // Away from its first cell, or with a single cell, the field is settled as single-byte:
      // without the either bit it can no longer become a double-byte field.
      m_Fields.wFcw[n] = static_cast<WORD>(fcw & ~scr::kFcwDbcsEither);
      Refuse(kbd::kErrInvalidKey);
    }
  } else if ((fcw & scr::kFcwDbcsOpen) && cursor + kOpenRoom <= first + count - 1) {
    DWORD last = first + count - 1;
    bool onShift = m_pHost[cursor] == c5250::kSo || m_pHost[cursor] == c5250::kSi;
    Keyboard* keyboard = m_pObjs ? m_pObjs->pKeyboard : nullptr;
    bool insert = keyboard != nullptr && keyboard->GetInsertMode();
    // Overtyping, a pair put before a segment's SO takes the cursor cell only; inserting, the
    // pair always takes two new cells, so nothing typed is lost.
    UINT shift = insert ? 2 : m_pHost[cursor + 1] == c5250::kSo ? 1 : onShift ? 2 : 0;
    if (shift != 0) {
      // Both end cells must be free, even for a shift of one.
      if (!LastTwoCellsFree(last)) {
        Refuse(scr::kErrNoRoom);
        return;
      }
      for (UINT i = 0; i < shift; ++i) ShiftRight(cursor, last);
      if (shift == 2) m_bInsert2 = 1;
    }
    // In single-byte data the pair is SO SI, an empty segment; in double-byte data it is SI SO,
    // which splits the segment in two. With the cursor at 100, the pair takes cells 100 and 101
    // and the cursor goes to 101.
    bool opening = !m_bDbcsData;
    m_pHost[cursor] = opening ? c5250::kSo : c5250::kSi;
    m_pHost[cursor + 1] = opening ? c5250::kSi : c5250::kSo;
    for (DWORD a : {cursor, cursor + 1}) {
      m_pExt[a] = static_cast<WORD>(m_pExt[a] & ~scr::kExtHalves);
      ShowShiftCell(a);
    }
    m_bDbcsData = opening ? 1 : 0;
    FE_UpdateRegion(first, count);
    SetCursor(cursor + 1, 1);
  }
  UpdateImeState();
}

// A hidden SI shows as a blank, so the host plane is checked as well. last must be at least 1.
bool SCREEN::LastTwoCellsFree(DWORD last) const {
  for (DWORD a : {last - 1, last})
    if (m_pDisplay[a] != scr::kShowBlank || m_pHost[a] == c5250::kSi) return false;
  return true;
}

// Frames the field with SO and SI. With first 100 and count 10, filler pairs are shown from 101 to
// 108 and SI goes to 109; with an odd count the cell before SI is left as it was. count must be at
// least 2.
void SCREEN::OpenDbcsOnlyField(WORD n, DWORD first, DWORD count) {
  m_Fields.wFcw[n] = static_cast<WORD>((m_Fields.wFcw[n] & ~scr::kFcwDbcsEither) | scr::kFcwDbcsOnly);
  DWORD last = first + count - 1;
  m_pHost[first] = c5250::kSo;
  m_pHost[last] = c5250::kSi;
  for (DWORD a = first + 1; a + 1 < last; a += 2) {
    m_pDisplay[a] = m_pDisplay[a + 1] = kFillerHalf;
    m_pExt[a] = static_cast<WORD>((m_pExt[a] & ~scr::kExtHalves) | scr::kExtFirstCell);
    m_pExt[a + 1] = static_cast<WORD>((m_pExt[a + 1] & ~scr::kExtHalves) | scr::kExtSecondCell);
  }
  for (DWORD a : {first, last}) {
    m_pExt[a] = static_cast<WORD>(m_pExt[a] & ~scr::kExtHalves);
    ShowShiftCell(a);
  }
  m_bDbcsData = 1;
  FE_UpdateRegion(first, count);
  SetCursor(first + 1, 1);
}

void SCREEN::ToggleSosiDisplay() {
  if (!InPlanes()) return;
  m_bSosiDisplay = !m_bSosiDisplay;
  SetSOSIDisplayMode(static_cast<BYTE>(m_bSosiDisplay));
  // A byte of a double-byte character may happen to equal SO or SI, so cells marked kExtDbcs are
  // passed over.
  for (DWORD a = 0; a < m_uCells; ++a)
    if ((m_pHost[a] == c5250::kSo || m_pHost[a] == c5250::kSi) && !(m_pExt[a] & scr::kExtDbcs)) ShowShiftCell(a);
  FE_UpdateRegion(0, m_uCells);
}

void SCREEN::ToggleAttributeDisplay() {
  if (!InPlanes()) return;
  m_bAttrDisplay = !m_bAttrDisplay;
  for (DWORD a = 0; a < m_uCells; ++a) {
    if (!(m_pAttr[a] & scr::kAttrPosition) || !c5250::IsAttributeByte(m_pHost[a])) continue;
    if (m_bAttrDisplay) {
      m_pDisplay[a] = static_cast<BYTE>(m_pHost[a] + scr::kColourOffset);
      m_pExt[a] = static_cast<WORD>(m_pExt[a] | scr::kExtGlyph);
    } else {
      m_pDisplay[a] = scr::kShowBlank;
      m_pExt[a] = static_cast<WORD>(m_pExt[a] & ~scr::kExtGlyph);
    }
  }
  FE_UpdateRegion(0, m_uCells);
}

void SCREEN::ToggleTranslation() {
  if (!InPlanes()) return;
  m_ucTranslation = m_ucTranslation ? 0 : 1;
  SESSION* session = m_pObjs ? m_pObjs->pSession : nullptr;
  // The page is loaded before the loop because Translate works from it. Double-byte cells and host
  // codes up to kAttrLast keep their display bytes.
  LoadDisplayCodePage(session, m_ucTranslation ? kKindConfigured : kKindOther);
  for (DWORD a = 0; a < m_uCells; ++a)
    if (!(m_pExt[a] & scr::kExtDbcs) && m_pHost[a] > c5250::kAttrLast) m_pDisplay[a] = Translate(m_pHost[a]);
  FE_ScreenSize(0, m_uCells);
}

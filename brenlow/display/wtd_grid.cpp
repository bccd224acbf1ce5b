// The grid lines a host defines after a Set Buffer Address to row 1: the grid-line map of
// the screen, the grid bits of the extended-attribute plane and the grid colour.
#include "../engine/trace.h"
#include "../protocol/codes5250.h"
#include "coh.h"
#include "plane_words.h"
#include "screen.h"

namespace {

// The high and low grid bits of one extended-plane word; DrawGridLines rewrites these two and
// keeps the word's other bits.
constexpr WORD kExtGridBits = 0x0050;
constexpr WORD kExtGridHigh = 0x0040;
constexpr WORD kExtGridLow = 0x0010;
// A map byte holds two independent definitions of a cell: bits 0 and 1 for kind C6, bits 2 and 3
// for any other kind.
constexpr BYTE kMapC6High = 0x02, kMapC6Low = 0x01, kMapC6 = 0x03;
constexpr BYTE kMapOtherHigh = 0x08, kMapOtherLow = 0x04, kMapOther = 0x0C;
constexpr UINT kDefaultEntry = 7;

constexpr DWORD kGridColours[16] = {0x000000, 0x800000, 0x008000, 0xFF0080, 0x0000FF, 0x800080, 0x00FFFF, 0xFFFFFF,
                                    0x808080, 0xFF0000, 0x00FF00, 0xFF0080, 0x0000FF, 0xFF0080, 0x00FFFF, 0xFFFFFF};

}  // namespace

// Turns a host colour byte into an index of kGridColours: 0xF0 to 0xFF give 0 to 15, 0xC0 to 0xC6
// give 9 to 15, so 0xC2 gives 11. Bytes below 0xC0 give the default entry, and 0xC7 to 0xEF give
// -1, on which DrawGridLines leaves the screen's colour as it is.
int COH::GridColourEntry(BYTE colour) {
  if (colour >= 0xF0) return colour - 0xF0;
  if (colour >= 0xC0 && colour <= 0xC6) return colour - 0xC0 + 9;
  if (colour < 0xC0) return static_cast<int>(kDefaultEntry);
  return -1;
}

DWORD COH::GridColour(UINT entry) { return entry < 16 ? kGridColours[entry] : 0; }

void COH::DefineGridLines(BYTE kind) {
  // The 0x27 and the first grid byte; the whole definition and its closing byte must be in the record.
  if (Remaining() < 2) return;
  BYTE first = Ahead(1);
  // A low first byte means no grid data follows: both bytes are skipped and the old map stays.
  if (first < c5250::kGridFirstByte) {
    Consume(2);
    return;
  }
  // Nothing is consumed yet, so a definition cut short changes neither the record position nor the
  // map.
  if (Remaining() < 1 + c5250::kGridBytes + 1) {
    TRACE_DEBUG("COH: grid definition past the record\r\n");
    return;
  }
  Consume(1);
  ClearGridLines(kind);
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  BYTE* map = screen ? screen->GridMap() : nullptr;
  bool c6 = kind == c5250::kGridKindC6;
  BYTE high = c6 ? kMapC6High : kMapOtherHigh, low = c6 ? kMapC6Low : kMapOtherLow;
  // Without a map the loop is skipped, but the bytes are still consumed below so that parsing
  // stays in step.
  for (size_t i = 0; i < c5250::kGridBytes && map != nullptr; ++i) {
    BYTE b = Ahead(i);
    // Each byte covers three cells, two bits apiece from bit 5 down; bits 7 and 6 are ignored.
    // With 0x24 the first cell gets its high bit, the second its low bit and the third nothing.
    for (UINT k = 0; k < 3; ++k) {
      UINT shift = 4 - 2 * k;
      BYTE& cell = map[3 * i + k];
      if (b & (0x02 << shift)) cell = static_cast<BYTE>(cell | high);
      if (b & (0x01 << shift)) cell = static_cast<BYTE>(cell | low);
    }
  }
  Consume(c5250::kGridBytes);
  BYTE closing = 0;
  Rec().U8(closing);
  if (closing == c5250::kGridColourIntro && Remaining() >= 2) {
    (c6 ? m_ucGridColourC6 : m_ucGridColourOther) = Ahead(0);
    Consume(2);
  }
}

void COH::ClearGridLines(BYTE kind) {
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  BYTE* map = screen ? screen->GridMap() : nullptr;
  if (map == nullptr) return;
  // Only the pair of this kind is cleared; the lines of the other kind survive.
  BYTE keep = static_cast<BYTE>(~(kind == c5250::kGridKindC6 ? kMapC6 : kMapOther));
  for (size_t i = 0; i < c5250::kGridCells; ++i) map[i] &= keep;
}

void COH::DrawGridLines() {
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  BYTE* map = screen ? screen->GridMap() : nullptr;
  WORD* ext = screen ? screen->ExtData() : nullptr;
  if (map == nullptr || ext == nullptr) return;
  bool c6 = m_ucGridDrawKind == 1;
  BYTE high = c6 ? kMapC6High : kMapOtherHigh, low = c6 ? kMapC6Low : kMapOtherLow;
  for (size_t i = 0; i < c5250::kGridCells; ++i) {
    // The old grid bits go first, so lines no longer in the map vanish from the plane too.
    WORD w = static_cast<WORD>(ext[i] & ~kExtGridBits);
    if (map[i] & high) w |= kExtGridHigh;
    if (map[i] & low) w |= kExtGridLow;
    ext[i] = w;
  }
  int entry = GridColourEntry(c6 ? m_ucGridColourC6 : m_ucGridColourOther);
  if (entry >= 0) screen->SetGridColour(GridColour(static_cast<UINT>(entry)));
}

// Takes the lines out of the extended plane but not out of the map, so a later DrawGridLines
// brings them back.
void COH::ResetGridAttributes() {
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  WORD* ext = screen ? screen->ExtData() : nullptr;
  if (ext == nullptr) return;
  planes::MaskWords(ext, c5250::kGridCells, static_cast<WORD>(~kExtGridBits), 0);
}

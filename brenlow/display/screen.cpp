#include "screen.h"

#include <cstring>

#include "../engine/trace.h"
#include "plat/memory.h"

SCREEN::SCREEN() { TRACE_DEBUG("SCREEN::SCREEN( void )\r\n"); }

SCREEN::~SCREEN() {
  TRACE_DEBUG("SCREEN::~SCREEN( void )\r\n");
  FreeBuffers();
}

bool SCREEN::Allocate(Plane& plane, SIZE_T bytes) {
  plane.handle = GlobalAlloc(GHND, bytes);
  if (plane.handle == nullptr) return false;
  plane.data = static_cast<BYTE*>(GlobalLock(plane.handle));
  return plane.data != nullptr;
}

bool SCREEN::Free(Plane& plane) {
  if (plane.handle == nullptr) return true;
  if (plane.data != nullptr) GlobalUnlock(plane.handle);
  if (GlobalFree(plane.handle) != nullptr) return false;
  plane.handle = nullptr;
  plane.data = nullptr;
  return true;
}

WORD SCREEN::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("SCREEN::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  m_pObjs = objs;
  m_pConfig = params ? params->pConfig : nullptr;
  bool model24 = m_pConfig != nullptr && ConfigOf(m_pConfig)->ucModel == 6;
  m_uRows = model24 ? 25 : 28;
  m_uColumns = model24 ? 80 : 132;
  m_uCells = model24 ? 2000 : 3696;
  if (!Allocate(m_Host, m_uCells) || !Allocate(m_Display, m_uCells + 1) || !Allocate(m_Attr, m_uCells * 2 + 1) ||
      !Allocate(m_ExtAttr, m_uCells * 2 + 1) || !Allocate(m_GridMap, 1921))
    return 1;
  m_pHost = m_Host.data;
  memset(m_Display.data, 0x20, m_uCells + 1);
  WORD* attr = reinterpret_cast<WORD*>(m_Attr.data);
  for (UINT i = 0; i < m_uCells; ++i) attr[i] = 0x8000;
  m_wGridColour = 0;
  if (params != nullptr && params->pView != nullptr) {
    params->pView->pDisplay = m_Display.data;
    params->pView->pAttr = attr;
    params->pView->pExtAttr = reinterpret_cast<WORD*>(m_ExtAttr.data);
    params->pView->pGridColour = &m_wGridColour;
  }
  return 0;
}

WORD SCREEN::FreeBuffers() {
  Plane* planes[] = {&m_Host, &m_Display, &m_Attr, &m_ExtAttr, &m_GridMap};
  for (Plane* plane : planes)
    if (!Free(*plane)) return 1;
  m_pHost = nullptr;
  return 0;
}

void SCREEN::AddressToRowCol(UINT address, UINT* row, UINT* column) const {
  UINT columns = m_uColumns ? m_uColumns : 80;
  if (row) *row = address / columns + 1;
  if (column) *column = address % columns + 1;
}

void SCREEN::SetCellAttributes(const BYTE* attributes, UINT first, UINT count) {
  if (attributes == nullptr || m_Attr.data == nullptr || first >= m_uCells) return;
  if (count > m_uCells - first) count = m_uCells - first;
  WORD* attr = reinterpret_cast<WORD*>(m_Attr.data);
  for (UINT i = 0; i < count; ++i) attr[first + i] = static_cast<WORD>((attr[first + i] & 0xFF00) | attributes[i]);
}

// The rulers themselves come with the presentation space's marks; the request is kept.
void SCREEN::CycleRuler(BYTE key) { m_ucRuler = key; }

// The presentation space's planes and the screen geometry.
#pragma once

#include "../engine/records.h"

class SCREEN {
 public:
  SCREEN();
  virtual ~SCREEN();
  // 0, or 1 when a plane cannot be allocated or locked.
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  // 0, or 1 at the first plane that cannot be freed.
  WORD FreeBuffers();
  UINT Rows() const { return m_uRows; }
  UINT Columns() const { return m_uColumns; }
  UINT Cells() const { return m_uCells; }
  const BYTE* HostPlane() const { return m_pHost; }
  const WORD* AttrPlane() const { return reinterpret_cast<const WORD*>(m_Attr.data); }
  // The planes Text Assist works on (the session hands them over once they exist).
  BYTE* HostData() const { return m_Host.data; }
  BYTE* DisplayData() const { return m_Display.data; }
  WORD* AttrData() const { return reinterpret_cast<WORD*>(m_Attr.data); }
  void AddressToRowCol(UINT address, UINT* row, UINT* column) const;
  // Takes the display attribute of count cells from first on (the low byte of each word).
  void SetCellAttributes(const BYTE* attributes, UINT first, UINT count);
  void CycleRuler(BYTE key);
  BYTE LastRulerKey() const { return m_ucRuler; }

 private:
  struct Plane {
    HGLOBAL handle = nullptr;
    BYTE* data = nullptr;
  };
  bool Allocate(Plane& plane, SIZE_T bytes);
  bool Free(Plane& plane);

  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  UINT m_uRows = 0;
  UINT m_uColumns = 0;
  UINT m_uCells = 0;
  Plane m_Host, m_Display, m_Attr, m_ExtAttr, m_GridMap;
  BYTE* m_pHost = nullptr;
  WORD m_wGridColour = 0;
  BYTE m_ucRuler = 0;
};

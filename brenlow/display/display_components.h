// The display station's components as far as the display sessions hold, start and stop them:
// the presentation space's planes, the operator information block, the keyboard, the data
// stream interpreter and the HLLAPI server's attachment.
#pragma once

#include "../engine/records.h"

#pragma pack(push, 1)
// The operator information block the front end reads in place.
struct OIA_INDICATORS {
  BYTE ucIndicator[10];  // 0 system available ... 9 keys waiting
  BYTE ucRow;            // 10: cursor row, 1-based
  BYTE ucColumn;         // 11: cursor column, 1-based
  char szDevice[10];     // 12: blank-padded, no terminator
  char szSystem[8];      // 22
};
#pragma pack(pop)
static_assert(sizeof(OIA_INDICATORS) == 30);
static_assert(offsetof(OIA_INDICATORS, szDevice) == 12);
static_assert(offsetof(OIA_INDICATORS, szSystem) == 22);

class OIA {
 public:
  OIA();
  ~OIA();
  void Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  void SetSystemAvailable(BYTE on);
  void SetNames(const char* device10, const char* system8);
  void SetInsertMode(BYTE on);
  OIA_INDICATORS* Indicators() { return &m_Ind; }

 private:
  void Changed();
  SESSION_OBJS* m_pObjs = nullptr;
  OIA_INDICATORS m_Ind;
  int m_bChanged = 0;
  int m_bTransportBusy = 0;
  HWND m_hNotifyWnd = nullptr;
  UINT m_uNotifyMsg = 0;
  WORD m_wNotifyWParam = 0;
  int m_bNotifyStarted = 0;
  WORD m_wNotifyType = 0;
};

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

class TNSCREEN : public SCREEN {
 public:
  TNSCREEN();
  ~TNSCREEN() override;
};

class Keyboard {
 public:
  Keyboard();
  ~Keyboard();
  void Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  // Locks the keyboard and keeps the operator error code for the error row.
  void ErrorKey(WORD code);
  void SetLocked(int locked);
  WORD LastError() const { return m_wError; }
  int Locked() const { return m_bLocked; }

 private:
  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  WORD m_wError = 0;
  int m_bLocked = 0;
};

class COH {
 public:
  COH();
  virtual ~COH();
  void Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  BYTE GetScreenSizeCode() const { return m_ucSizeCode; }
  void SetAid(BYTE key) { m_ucAid = key; }
  BYTE GetAid() const { return m_ucAid; }

 protected:
  void ResetCursorOrders();
  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  WORD m_wInsertCursor = 0xFFFF;
  WORD m_wMoveCursor = 0xFFFF;
  int m_bWriteCursor = 0;
  BYTE m_ucSizeCode = 6;
  int m_bGridArmed = 0;
  BYTE m_ucGridKind = 0;
  BYTE m_ucAid = 0xFE;
};

class TNCOH : public COH {
 public:
  TNCOH();
  ~TNCOH() override;
};

// The HLLAPI function processor's hold on the session.
namespace HLLAPI {
// SetConfig of a display session: takes the short-name letter (by address, so that the
// server can choose it) and the host code page. 0 when the session is served.
WORD Init(char* letter, BYTE kind, const char* hostCodePage);
void Stop();
void Attach(const SESSION_OBJS& objs);
void Detach();
// The component block HLLAPI holds (empty while detached).
const SESSION_OBJS& Attached();
bool IsAttached();
// The short-name letter and the host code page digits (and their NUL) of the last Init.
char Letter();
const char* HostCodePage();
}  // namespace HLLAPI

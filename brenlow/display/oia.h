// The operator information area: the indicator block the front end reads in place.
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

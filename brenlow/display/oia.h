// The operator information area: the indicator block the front end reads in place, the
// setters the session's components call, the HLLAPI image and host notification.
#pragma once

#include "../engine/records.h"
#include "host_notify.h"

// Indicators by number.
enum OIA_INDICATOR : BYTE {
  kOiaSystemAvailable = 0,
  kOiaMessageWaiting = 1,
  kOiaOptionB = 2,
  kOiaInsertMode = 3,
  kOiaDm = 4,
  kOiaInputInhibited = 5,
  kOiaReserved6 = 6,
  kOiaOptionA = 7,
  kOiaReserved8 = 8,
  kOiaKeysWaiting = 9,
  kOiaIndicators = 10
};

#pragma pack(push, 1)
// The operator information block the front end reads in place.
struct OIA_INDICATORS {
  BYTE ucIndicator[kOiaIndicators];  // 0 system available ... 9 keys waiting
  BYTE ucRow;                        // 10: cursor row, 1-based
  BYTE ucColumn;                     // 11: cursor column, 1-based
  char szDevice[10];                 // 12: blank-padded, no terminator
  char szSystem[8];                  // 22
};
#pragma pack(pop)
static_assert(sizeof(OIA_INDICATORS) == 30);
static_assert(offsetof(OIA_INDICATORS, ucRow) == 10);
static_assert(offsetof(OIA_INDICATORS, ucColumn) == 11);
static_assert(offsetof(OIA_INDICATORS, szDevice) == 12);
static_assert(offsetof(OIA_INDICATORS, szSystem) == 22);

// The HLLAPI operator-information image.
constexpr size_t kOiaImageSize = 103;
constexpr BYTE kOiaKeepPosition = 0xFF;  // SetIndicators: leave the row or column

class OIA {
 public:
  OIA();
  ~OIA();
  void Init(SESSION_OBJS* objs, SESSION_PARAMS* params);

  void SetSystemAvailable(int value);
  void SetMessageWaiting(int value);
  void SetOptionB(int value);
  void SetInsertMode(int value);
  void SetDmIndicator(int value);
  void SetInputInhibited(int value);
  void SetReservedIndicator(int value);
  void SetOptionA(int value);
  void SetKeysWaiting(int value);
  void SetCursorRow(BYTE row);
  void SetCursorColumn(BYTE column);
  // Copy exactly 10 or 8 bytes; the caller supplies at least that many.
  void SetDeviceName(const char* name);
  void SetSystemName(const char* name);

  int IsInputInhibited() const { return m_Ind.ucIndicator[kOiaInputInhibited]; }
  int GetKeysWaiting() const { return m_Ind.ucIndicator[kOiaKeysWaiting]; }
  int IsTransportBusy() const { return m_bTransportBusy; }
  void SetTransportBusy() { m_bTransportBusy = 1; }
  void ClearTransportBusy() { m_bTransportBusy = 0; }
  int IsChanged() const { return m_Notify.IsChanged(); }
  void ClearChanged() { m_Notify.ClearChanged(); }

  // Bit i set when indicator i is on; the row and column through the pointers.
  WORD GetIndicators(BYTE* row, BYTE* column);
  void SetIndicators(WORD mask, BYTE row, BYTE column);
  void Reset();
  // Fills the kOiaImageSize bytes of the HLLAPI image; returns 0.
  WORD CopyOia(BYTE* out) const;

  void PostChange();
  WORD HostNotify(WORD request, WORD type, HWND window, UINT message, WORD wParam) {
    return m_Notify.Request(request, type, window, message, wParam);
  }

  OIA_INDICATORS* Indicators() { return &m_Ind; }
  const OIA_INDICATORS* Indicators() const { return &m_Ind; }

 private:
  void SetByte(BYTE* slot, int value);
  void Told();

  SESSION_OBJS* m_pObjs = nullptr;
  OIA_INDICATORS m_Ind;
  int m_bTransportBusy = 0;
  HOST_NOTIFY m_Notify{hn::kOiaChanged, hn::kNotStarted, hn::kTypeOia};
};

// OIA: the operator information area of an LU session, one status code per group. Every
// change is posted to the front end (message 0x504), which reads OIA_STATUS in place.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

class LU_SERVICES;

#pragma pack(push, 1)
struct OIA_STATUS {
  DWORD dwReadiness;     // 0x80 not ready, 0x83 ready
  DWORD dwGroup90;       // 0x91 fresh, 0x90 after a reset
  DWORD dwOwner;         // 0x100 initial, 0x101 SSCP-LU, 0x102 LU-LU, 0x103 no session
  char acText[8];
  DWORD dwInputInhibit;  // 0x110 ... 0x118
  WORD wInhibitCode;
  BYTE aucRes26[2];
  DWORD dwCommCheck;     // 0x120 none, 0x121 communication check
  WORD wCommCode;
  BYTE aucRes34[2];
  DWORD dwShift;         // 0x130 / 0x131
  DWORD dwShiftLock;     // 0x140 / 0x141
  DWORD dwInsert;        // 0x150 / 0x151
  DWORD dwPrinter;       // 0x160 initial, 0x161 ready, 0x162 printing
};
#pragma pack(pop)
static_assert(sizeof(OIA_STATUS) == 52);
static_assert(offsetof(OIA_STATUS, dwInputInhibit) == 20);
static_assert(offsetof(OIA_STATUS, wInhibitCode) == 24);
static_assert(offsetof(OIA_STATUS, dwCommCheck) == 28);
static_assert(offsetof(OIA_STATUS, wCommCode) == 32);
static_assert(offsetof(OIA_STATUS, dwPrinter) == 48);

namespace oia {
constexpr DWORD kNotReady = 0x80, kReady = 0x83;
constexpr DWORD kGroup90Reset = 0x90, kGroup90Fresh = 0x91;
constexpr DWORD kOwnerInitial = 0x100, kOwnerSscp = 0x101, kOwnerLuLu = 0x102, kOwnerNone = 0x103;
constexpr DWORD kInputAllowed = 0x110, kInputWait = 0x111, kInputOpError1 = 0x113, kInputOpError2 = 0x114,
                kInputNotAllowed = 0x115, kInputCommCheck = 0x117, kInputProgCheck = 0x118;
constexpr DWORD kCommNone = 0x120, kCommCheck = 0x121;
constexpr DWORD kShiftOff = 0x130, kShiftOn = 0x131;
constexpr DWORD kShiftLockOff = 0x140, kShiftLockOn = 0x141;
constexpr DWORD kInsertOff = 0x150, kInsertOn = 0x151;
constexpr DWORD kPrinterInitial = 0x160, kPrinterReady = 0x161, kPrinterPrinting = 0x162;
constexpr DWORD kOldFormatLength = 103, kNewFormatLength = 80;
}  // namespace oia

class OIA {
 public:
  OIA();
  ~OIA() = default;
  OIA(const OIA&) = delete;
  OIA& operator=(const OIA&) = delete;

  void Init(LU_SERVICES* pSession);
  void Reset();

  void SetReadiness(DWORD dwCode) { Store(&m_status.dwReadiness, dwCode); }
  void SetOwner(DWORD dwCode) { Store(&m_status.dwOwner, dwCode); }
  void SetShift(DWORD dwCode) { Store(&m_status.dwShift, dwCode); }
  void SetShiftLock(DWORD dwCode) { Store(&m_status.dwShiftLock, dwCode); }
  void SetInsert(DWORD dwCode) { Store(&m_status.dwInsert, dwCode); }
  void SetPrinterStatus(DWORD dwCode) { Store(&m_status.dwPrinter, dwCode); }
  // Only a change of group is stored (with its number) and posted.
  void SetInputInhibit(DWORD dwCode, WORD wNumber);
  void SetCommCheck(DWORD dwCode, WORD wNumber);

  DWORD IsChanged() const { return m_dwChanged; }
  void ClearChanged() { m_dwChanged = 0; }

  // The two copy formats: 103 bytes (image in OIA codes and group indicators) and 80 bytes
  // of text. Both return 0.
  DWORD CopyOldFormat(BYTE* pBuffer) const;
  DWORD CopyNewFormat(BYTE* pBuffer) const;

  const OIA_STATUS& Status() const { return m_status; }

 private:
  void Store(DWORD* pGroup, DWORD dwCode);
  void Post();
  static void FormatHex(BYTE* pBuffer, DWORD dwNumber, DWORD dwPos);

  LU_SERVICES* m_pSession = nullptr;
  OIA_STATUS m_status;
  DWORD m_dwChanged = 0;
};

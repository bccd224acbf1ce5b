// KEYBOARD: the keyboard state of a display session. This holds the status word that the
// data stream and the key handling set, which the OIA shows as its input-inhibit group.
#pragma once

#include "../print/lu_services.h"

namespace kbd {
constexpr DWORD kInputAllowed = 0x110, kInputWait = 0x111, kFunctionRefused = 0x115, kProgramCheck = 0x118;
}  // namespace kbd

class KEYBOARD {
 public:
  KEYBOARD() = default;
  ~KEYBOARD() = default;
  KEYBOARD(const KEYBOARD&) = delete;
  KEYBOARD& operator=(const KEYBOARD&) = delete;

  void Init(LU_COMPONENTS components);
  // Stores the status and hands it to the OIA, which posts only a change of group.
  void SetStatus(DWORD dwStatus, WORD wNumber);
  void Unlock() { SetStatus(kbd::kInputAllowed, 0); }
  DWORD GetStatus() const { return m_dwStatus; }

 private:
  OIA* m_pOia = nullptr;
  DWORD m_dwStatus = kbd::kInputAllowed;
};

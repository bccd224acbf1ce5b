#include "keyboard.h"

#include "oia.h"

void KEYBOARD::Init(LU_COMPONENTS c) {
  m_pOia = c.pOia;
  m_dwStatus = kbd::kInputAllowed;
}

void KEYBOARD::SetStatus(DWORD dwStatus, WORD wNumber) {
  m_dwStatus = dwStatus;
  if (m_pOia) m_pOia->SetInputInhibit(dwStatus, wNumber);
}

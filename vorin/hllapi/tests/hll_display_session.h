// A display session for the HLLAPI server with no host behind it: LU type 2, its screen and
// keyboard bound to its own indicators, the presentation space filled directly by its user.
#pragma once

#include <cstring>

#include "../../display/keyboard.h"
#include "../../display/screen.h"
#include "../../lu/lu_session.h"

class HLL_DISPLAY_SESSION : public LU_SESSION {
 public:
  // pszName: 8 characters; pszCodePage: the descriptor's code page, or none.
  HLL_DISPLAY_SESSION(BYTE ucId, BYTE ucModel, const char* pszName, const char* pszCodePage = nullptr) {
    m_descriptor.ucLuNumber = ucId;
    m_descriptor.ucLuType = 2;
    memcpy(m_descriptor.szSessName, pszName, 8);
    if (pszCodePage != nullptr)
      memcpy(m_descriptor.szCodePage, pszCodePage, strnlen(pszCodePage, sizeof m_descriptor.szCodePage - 1));
    m_components.pSession = this;
    m_components.pOia = &m_oia;
    m_components.pScreen = &screen;
    m_components.pKeyboard = &keyboard;
    keyboard.Init(m_components);
    dwScreenInit = screen.Init(m_components, ucModel, scr::kKindDisplay, 0, nullptr);
  }
  WORD Open(LU_OPEN_BLOCK) override { return 0; }
  void Receive(SNA_PIU*) override {}
  DWORD PrintDone() override { return 0; }
  DWORD OpenPrintReady() override { return 0; }
  void EndPrintTimeout() override {}

  SCREEN screen;
  KEYBOARD keyboard;
  DWORD dwScreenInit = 0;  // what the screen's Init answered
};

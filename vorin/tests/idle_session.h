// An LU session double that opens, closes and polls without doing anything; a test or
// benchmark derives from it and says what it does with the PIUs it is handed.
#pragma once

#include "lu/node_session.h"

class IDLE_SESSION : public NODE_LU_SESSION {
 public:
  WORD Open(LU_OPEN_BLOCK) override { return 0; }
  void Close() override {}
  void Poll(DWORD) override {}
  DWORD PrintDone() override { return 0; }
  DWORD OpenPrintReady() override { return 0; }
  void SetCommStatus(WORD) override {}
  void ResetToInactive() override {}
  DWORD GetState() const override { return m_dwState; }
  bool CanClose() const override { return true; }
  void SignalCloseRequest() override {}
  void ReportLuAddress(BYTE) override {}

 protected:
  explicit IDLE_SESSION(DWORD dwState) : m_dwState(dwState) {}

 private:
  DWORD m_dwState;
};

// An LU session test double: records what the node hands it and answers as a test sets.
#pragma once

#include <vector>

#include "lu/node_session.h"
#include "sna/sna_piu.h"

namespace vorintest {

class RECORDING_SESSION : public NODE_LU_SESSION {
 public:
  explicit RECORDING_SESSION(BYTE ucLuType) : ucLuType(ucLuType) { All().push_back(this); }
  ~RECORDING_SESSION() override;

  WORD Open(LU_OPEN_BLOCK block) override {
    open = block;
    return wOpenResult;
  }
  void Receive(SNA_PIU* pPiu) override;
  void Close() override { ++nCloses; }
  void Poll(DWORD dwEvent) override { polls.push_back(dwEvent); }
  DWORD PrintDone() override { return dwPrintDone; }
  DWORD OpenPrintReady() override { return dwPrintReady; }
  void SetCommStatus(WORD wCode) override { commStatus.push_back(wCode); }
  void ResetToInactive() override {
    ++nResets;
    dwState = LU_STATE_INACTIVE;
  }
  DWORD GetState() const override { return dwState; }
  bool CanClose() const override { return bCanClose; }
  void SignalCloseRequest() override { ++nCloseSignals; }
  void ReportLuAddress(BYTE ucAddress) override { addresses.push_back(ucAddress); }
  // Writes dumpBytes under the label kDumpLabel.
  void Dump(DUMP_FILE* pFile) override;

  // Every double alive, oldest first; and the open result the next one gets.
  static std::vector<RECORDING_SESSION*>& All();
  static WORD& NextOpenResult();
  static NODE_LU_SESSION* Make(BYTE ucLuType);

  BYTE ucLuType;
  WORD wOpenResult = 0;
  LU_OPEN_BLOCK open = {};
  std::vector<std::vector<BYTE>> received;
  std::vector<DWORD> polls;
  std::vector<WORD> commStatus;
  std::vector<BYTE> addresses;
  int nCloses = 0, nResets = 0, nCloseSignals = 0;
  DWORD dwState = LU_STATE_INACTIVE;
  DWORD dwPrintDone = 0, dwPrintReady = 0;
  bool bCanClose = true;
  std::vector<BYTE> dumpBytes;
  static constexpr const char* kDumpLabel = "***TEST SESSION ";
};

}  // namespace vorintest

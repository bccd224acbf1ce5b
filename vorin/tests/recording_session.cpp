/*
 * Keeps one process-wide list of live doubles, joined in the constructor and left in the
 * destructor, so a test can inspect a session it did not construct itself.
 */
#include "recording_session.h"

#include <algorithm>

#include "dump_file.h"

namespace vorintest {

RECORDING_SESSION::~RECORDING_SESSION() {
  auto& all = All();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Takes ownership: the bytes are copied out, cut to the length GetImage returns, before the PIU is
// deleted.
void RECORDING_SESSION::Receive(SNA_PIU* pPiu) {
  std::vector<BYTE> image(pPiu->GetLength());
  image.resize(pPiu->GetImage(image.data(), static_cast<DWORD>(image.size())));
  received.push_back(image);
  delete pPiu;
}

void RECORDING_SESSION::Dump(DUMP_FILE* pFile) {
  pFile->Write(dumpBytes.data(), static_cast<DWORD>(dumpBytes.size()), kDumpLabel);
}

std::vector<RECORDING_SESSION*>& RECORDING_SESSION::All() {
  static std::vector<RECORDING_SESSION*> all;
  return all;
}

WORD& RECORDING_SESSION::NextOpenResult() {
  static WORD result = 0;
  return result;
}

NODE_LU_SESSION* RECORDING_SESSION::Make(BYTE ucLuType) {
  auto* p = new RECORDING_SESSION(ucLuType);
  p->wOpenResult = NextOpenResult();
  return p;
}

}  // namespace vorintest

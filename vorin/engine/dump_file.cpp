/*
 * Runs one dump through a single handle, where HFILE_ERROR alone means closed.
 */
#include "dump_file.h"

#include <cstring>

int DUMP_FILE::Open(OFSTRUCT* pRecord) {
  Close();
  m_bFailed = false;
  if (pRecord == nullptr) return 1;
  m_hFile = OpenFile("", pRecord, OF_REOPEN | OF_WRITE);
  return IsOpen() ? 0 : 1;
}

bool DUMP_FILE::Put(const void* p, DWORD n) {
  if (n == 0) return true;
  if (p == nullptr) return false;
  return _lwrite(m_hFile, static_cast<LPCSTR>(p), n) == n;
}

int DUMP_FILE::Write(const void* pData, DWORD dwLength, const char* pszLabel) {
  if (!IsOpen()) return -1;
  if ((pszLabel && !Put(pszLabel, static_cast<DWORD>(strlen(pszLabel)))) || !Put(pData, dwLength)) {
    // Once the file is closed, later writes return -1 at once; Close leaves the failure flag
    // alone, so Failed still reports it until the next Open.
    Close();
    m_bFailed = true;
    return -1;
  }
  return 0;
}

void DUMP_FILE::Close() {
  if (IsOpen()) _lclose(m_hFile);
  m_hFile = HFILE_ERROR;
}

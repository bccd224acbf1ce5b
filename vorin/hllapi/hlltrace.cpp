/*
 * Writes a trace file in two stages. Open creates the file and builds each header line in
 * m_szLine, then closes it and reopens it at its end, so that later calls to Write append. A
 * failed write closes the handle, and the closed handle is the error state that WriteLine reports
 * and further writes respect.
 */
#include "hlltrace.h"

#include <cstring>

namespace {

// Fills exactly 12 bytes and adds no terminator to a full text, so the result must be copied by
// length, not as a string. A null source gives 12 zeros.
void CopyFixed(char* pDest, const char* pszSource) {
  const size_t n = pszSource ? strnlen(pszSource, hlt::kTextLength) : 0;
  memcpy(pDest, pszSource ? pszSource : "", n);
  memset(pDest + n, 0, hlt::kTextLength - n);
}

}  // namespace

HLLTRACE::HLLTRACE(const char* pszRelease, const char* pszIdent) {
  CopyFixed(m_szRelease, pszRelease);
  CopyFixed(m_szIdent, pszIdent);
}

bool HLLTRACE::WriteLine(UINT cb) {
  Write(m_szLine, cb);
  return IsOpen();
}

DWORD HLLTRACE::Open(const OFSTRUCT* pRecord) {
  Close();
  if (pRecord == nullptr) return 1;
  m_record = *pRecord;
  // The path name may come without its terminator; it never reads past the record.
  m_record.szPathName[sizeof(m_record.szPathName) - 1] = '\0';
  // OpenFile writes into the structure it is given; the copy leaves m_record unchanged for the
  // reopen.
  OFSTRUCT created = m_record;
  m_hFile = OpenFile(m_record.szPathName, &created, OF_CREATE | OF_WRITE);
  if (m_hFile == HFILE_ERROR) return 1;

  SYSTEMTIME now;
  GetLocalTime(&now);
  static const char kTitle[] = "                          Tarvex HLLAPI Trace V1.10\r\n";
  memcpy(m_szLine, kTitle, sizeof(kTitle) - 1);
  bool bOk = WriteLine(sizeof(kTitle) - 1);
  // The remainders keep every number at two digits, so the line is always 6 + 8 + 2 = 16 bytes.
  wsprintfA(m_szLine, "Date: %02d/%02d/%02d\r\n", now.wMonth % 100, now.wDay % 100, now.wYear % 100);
  bOk = bOk && WriteLine(16);
  wsprintfA(m_szLine, "Time: %02d:%02d:%02d\r\n", now.wHour % 100, now.wMinute % 100, now.wSecond % 100);
  bOk = bOk && WriteLine(16);
  static const char kRelease[] = "Emulator Release Name: ";
  memcpy(m_szLine, kRelease, sizeof(kRelease) - 1);
  memcpy(m_szLine + sizeof(kRelease) - 1, m_szRelease, hlt::kTextLength);
  memcpy(m_szLine + sizeof(kRelease) - 1 + hlt::kTextLength, "\r\n", 2);
  // 23 bytes of label, 12 of text and 2 of line end.
  bOk = bOk && WriteLine(37);
  static const char kSerial[] = "Emulator Serial No: ";
  memcpy(m_szLine, kSerial, sizeof(kSerial) - 1);
  memcpy(m_szLine + sizeof(kSerial) - 1, m_szIdent, hlt::kTextLength);
  memcpy(m_szLine + sizeof(kSerial) - 1 + hlt::kTextLength, "\r\n", 2);
  bOk = bOk && WriteLine(34);
  static const char kColumns[] = "\r\nCOUNT  HANDLE  FUNC    LEN     RC   STRING\r\n";
  static_assert(sizeof(kColumns) - 1 == 46);
  memcpy(m_szLine, kColumns, sizeof(kColumns) - 1);
  bOk = bOk && WriteLine(46);
  if (!bOk) return 1;

  const HFILE hCreated = m_hFile;
  // Cleared before the close, so a failed _lclose can't lead to a second close of the same handle.
  m_hFile = HFILE_ERROR;
  if (_lclose(hCreated) == HFILE_ERROR) return 1;
  m_hFile = OpenFile("", &m_record, OF_REOPEN | OF_WRITE);
  if (m_hFile == HFILE_ERROR) return 1;
  // A reopened file starts at offset 0, where the first write would overwrite the header.
  if (_llseek(m_hFile, 0, FILE_END) == HFILE_ERROR) {
    Close();
    return 1;
  }
  return 0;
}

void HLLTRACE::Close() {
  if (m_hFile != HFILE_ERROR) _lclose(m_hFile);
  m_hFile = HFILE_ERROR;
}

void HLLTRACE::Write(const void* pData, UINT cb) {
  if (m_hFile == HFILE_ERROR) return;
  // A short count, as on a full disk, is a failure too.
  if (_lwrite(m_hFile, static_cast<LPCSTR>(pData), cb) != cb) Close();
}

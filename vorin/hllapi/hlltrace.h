// HLLTRACE: the HLLAPI trace file. Opening it writes the six header lines; the file is then
// held open for appending until the trace stops.
#pragma once

#include "plat/win32.h"

namespace hlt {
constexpr DWORD kTextLength = 12;
constexpr DWORD kLineBuffer = 82;
}  // namespace hlt

class HLLTRACE {
 public:
  // Both texts are kept at 12 characters: shorter ones padded with zeros, longer ones cut.
  HLLTRACE(const char* pszRelease, const char* pszIdent);
  ~HLLTRACE() { Close(); }
  HLLTRACE(const HLLTRACE&) = delete;
  HLLTRACE& operator=(const HLLTRACE&) = delete;

  // Creates the file named by the record, writes the header and reopens it at its end:
  // 0, or 1 when any step failed.
  DWORD Open(const OFSTRUCT* pRecord);
  void Close();
  // Appends the bytes; a failed write closes the file and later writes do nothing.
  void Write(const void* pData, UINT cb);
  bool IsOpen() const { return m_hFile != HFILE_ERROR; }

 private:
  bool WriteLine(UINT cb);

  HFILE m_hFile = HFILE_ERROR;
  char m_szRelease[hlt::kTextLength] = {};
  char m_szIdent[hlt::kTextLength] = {};
  OFSTRUCT m_record = {};
  char m_szLine[hlt::kLineBuffer] = {};
};

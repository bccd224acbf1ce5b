// DUMP_FILE: the file of one diagnostic dump, reopened from the front end's open-file record.
// The dump is a plain run of labelled blocks; the first failed write closes the file, and
// every later write of the dump does nothing.
#pragma once

#include "plat/win32.h"

class DUMP_FILE {
 public:
  DUMP_FILE() = default;
  ~DUMP_FILE() { Close(); }
  DUMP_FILE(const DUMP_FILE&) = delete;
  DUMP_FILE& operator=(const DUMP_FILE&) = delete;

  // 0 open; 1 the file did not open (no record, or the file cannot be written).
  int Open(OFSTRUCT* pRecord);
  // The label (when given, without its terminating zero), then the data; 0 written, -1 no
  // open file or the write failed.
  int Write(const void* pData, DWORD dwLength, const char* pszLabel);
  void Close();

  bool IsOpen() const { return m_hFile != HFILE_ERROR; }
  // A write failed after the file opened: the dump is incomplete.
  bool Failed() const { return m_bFailed; }

 private:
  bool Put(const void* p, DWORD n);

  HFILE m_hFile = HFILE_ERROR;
  bool m_bFailed = false;
};

// TRACE_WRITER: the link trace file. Each frame the engine hands over becomes one packet of
// a pcapng capture, written at once; the file never grows past TRACE_LIMIT bytes: frames that
// would take it further are counted, and the count closes the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plat/win32.h"

namespace fennix {

constexpr uint32_t TRACE_LIMIT = 8u * 1024 * 1024;

// The engine's direction bytes.
constexpr BYTE DIR_SENT = 0xFE;
constexpr BYTE DIR_RECEIVED = 0xFF;

// The engine's I/O buffer: the frame's length plus 2 at offset 4, the frame from offset 8.
constexpr size_t IO_LENGTH_OFFSET = 4;
constexpr size_t IO_FRAME_OFFSET = 8;

class TRACE_WRITER {
 public:
  ~TRACE_WRITER() { Close(); }

  // Creates the file the record names (emptied) and writes the section header; false when
  // there is no record or the file cannot be written.
  bool Open(OFSTRUCT* pRecord, const char* pszRelease, const char* pszIdent);
  void Frame(BYTE ucDirection, const BYTE* pIoBuffer, const char* pszLink);
  // Writes the count of frames left out, when there are any, and closes the file.
  void Close();

  bool IsOpen() const { return m_hFile != HFILE_ERROR; }
  uint32_t Written() const { return m_dwWritten; }
  uint64_t Dropped() const { return m_qwDropped; }

 private:
  bool Put(const std::vector<uint8_t>& block);

  HFILE m_hFile = HFILE_ERROR;
  uint32_t m_dwWritten = 0;
  uint64_t m_qwDropped = 0;
  bool m_bInterface = false;
};

}  // namespace fennix

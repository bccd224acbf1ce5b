// Bounded big-endian reading and writing of the engine's wire data (5250 records, SCS
// controls). Every read and write checks the length left first; one that does not fit
// changes nothing, and the reader or writer stays failed from then on, so a parser may read
// a whole structure and test Failed() once.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

class WIRE_READER {
 public:
  WIRE_READER(const BYTE* data, size_t length) : m_pData(data), m_uLength(data ? length : 0) {}

  // Each gives 0 (nothing for Bytes) and false when the data is short or the reader failed.
  bool U8(BYTE& out);
  bool U16(WORD& out);
  bool U32(DWORD& out);
  bool Bytes(BYTE* out, size_t count);
  bool Skip(size_t count);
  // The next byte without consuming it.
  bool Peek(BYTE& out) const;
  // The byte index places after the next one (0: the next), without consuming anything.
  bool PeekAt(size_t index, BYTE& out) const {
    bool ok = !m_bFailed && index < Remaining();
    out = ok ? m_pData[m_uOffset + index] : 0;
    return ok;
  }
  // A reader over the next count bytes, which this one consumes; an empty, failed one when
  // fewer are left.
  WIRE_READER Take(size_t count);

  size_t Offset() const { return m_uOffset; }
  size_t Remaining() const { return m_uLength - m_uOffset; }
  bool AtEnd() const { return Remaining() == 0; }
  bool Failed() const { return m_bFailed; }
  // The bytes not read yet (null when none are left).
  const BYTE* Rest() const { return Remaining() ? m_pData + m_uOffset : nullptr; }

 private:
  bool Need(size_t count);

  const BYTE* m_pData;
  size_t m_uLength;
  size_t m_uOffset = 0;
  bool m_bFailed = false;
};

class WIRE_WRITER {
 public:
  WIRE_WRITER(BYTE* data, size_t capacity) : m_pData(data), m_uCapacity(data ? capacity : 0) {}

  // Each returns false, writing nothing, when the bytes do not fit or the writer failed.
  bool U8(BYTE value);
  bool U16(WORD value);
  bool U32(DWORD value);
  bool Bytes(const BYTE* data, size_t count);
  bool Fill(BYTE value, size_t count);
  // Overwrites a 16-bit field already written (a length known only at the end).
  bool PatchU16(size_t offset, WORD value);

  size_t Length() const { return m_uLength; }
  size_t Remaining() const { return m_uCapacity - m_uLength; }
  bool Failed() const { return m_bFailed; }

 private:
  bool Room(size_t count);

  BYTE* m_pData;
  size_t m_uCapacity;
  size_t m_uLength = 0;
  bool m_bFailed = false;
};

// The 10-byte header of a 5250 record: length (the header included), record type 0x12A0, two
// reserved bytes, variable-header length 4, the two flag bytes and the operation code.
bool WriteRecordHeader(WIRE_WRITER& w, WORD length, BYTE flags, BYTE flags2, BYTE opcode);

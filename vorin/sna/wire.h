// Bounded big-endian reading and writing of wire data. Every read checks the length left
// before it takes a byte; a read or write that does not fit fails, takes or writes nothing,
// and leaves the reader or writer failed, so that every later call fails too and one test of
// Failed() after a run of calls tells whether all of them were whole.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

class WIRE_READER {
 public:
  WIRE_READER(const BYTE* pData, size_t nLength) : m_pData(pData), m_nLength(pData ? nLength : 0) {}

  bool U8(BYTE* pValue);
  bool U16(WORD* pValue);
  bool U32(DWORD* pValue);
  bool Bytes(void* pDest, size_t n);
  bool Skip(size_t n);
  // The next byte without taking it.
  bool Peek(BYTE* pValue) const;

  size_t Offset() const { return m_nOffset; }
  size_t Remaining() const { return m_nLength - m_nOffset; }
  bool AtEnd() const { return m_nOffset == m_nLength; }
  bool Failed() const { return m_bFailed; }

 private:
  const BYTE* Take(size_t n);

  const BYTE* m_pData;
  size_t m_nLength;
  size_t m_nOffset = 0;
  bool m_bFailed = false;
};

class WIRE_WRITER {
 public:
  WIRE_WRITER(BYTE* pDest, size_t nCapacity) : m_pDest(pDest), m_nCapacity(pDest ? nCapacity : 0) {}

  bool U8(BYTE value);
  bool U16(WORD value);
  bool U32(DWORD value);
  bool Bytes(const void* pSource, size_t n);

  size_t Length() const { return m_nLength; }
  size_t Remaining() const { return m_nCapacity - m_nLength; }
  bool Failed() const { return m_bFailed; }

 private:
  BYTE* Place(size_t n);

  BYTE* m_pDest;
  size_t m_nCapacity;
  size_t m_nLength = 0;
  bool m_bFailed = false;
};

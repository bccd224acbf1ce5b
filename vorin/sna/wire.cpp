/*
 * Reader and writer each pass through one gate, Take or Place, which checks the room, moves the
 * position and hands out a pointer to the bytes. The typed calls only convert between those bytes
 * and values, high byte first, so they need no bounds checks of their own.
 */
#include "wire.h"

#include <cstring>

const BYTE* WIRE_READER::Take(size_t n) {
  // The offset never exceeds the length, so the subtraction cannot wrap, whereas offset + n could
  // for a huge n.
  if (m_bFailed || n > m_nLength - m_nOffset) {
    m_bFailed = true;
    return nullptr;
  }
  const BYTE* p = m_pData + m_nOffset;
  m_nOffset += n;
  return p;
}

bool WIRE_READER::U8(BYTE* pValue) {
  const BYTE* p = Take(1);
  if (p == nullptr) return false;
  *pValue = p[0];
  return true;
}

bool WIRE_READER::U16(WORD* pValue) {
  const BYTE* p = Take(2);
  if (p == nullptr) return false;
  *pValue = static_cast<WORD>(p[0] << 8 | p[1]);
  return true;
}

// Bytes are widened to DWORD before the shift, since an int shifted by 24 could reach its sign
// bit.
bool WIRE_READER::U32(DWORD* pValue) {
  const BYTE* p = Take(4);
  if (p == nullptr) return false;
  *pValue = static_cast<DWORD>(p[0]) << 24 | static_cast<DWORD>(p[1]) << 16 | static_cast<DWORD>(p[2]) << 8 | p[3];
  return true;
}

bool WIRE_READER::Bytes(void* pDest, size_t n) {
  const BYTE* p = Take(n);
  if (p == nullptr) return false;
  // With n of 0 the caller may pass a null pointer, which memcpy does not allow.
  if (n) memcpy(pDest, p, n);
  return true;
}

bool WIRE_READER::Skip(size_t n) { return Take(n) != nullptr; }

bool WIRE_READER::Peek(BYTE* pValue) const {
  if (m_bFailed || m_nOffset == m_nLength) return false;
  *pValue = m_pData[m_nOffset];
  return true;
}

BYTE* WIRE_WRITER::Place(size_t n) {
  if (m_bFailed || n > m_nCapacity - m_nLength) {
    m_bFailed = true;
    return nullptr;
  }
  BYTE* p = m_pDest + m_nLength;
  m_nLength += n;
  return p;
}

bool WIRE_WRITER::U8(BYTE value) {
  BYTE* p = Place(1);
  if (p == nullptr) return false;
  p[0] = value;
  return true;
}

bool WIRE_WRITER::U16(WORD value) {
  BYTE* p = Place(2);
  if (p == nullptr) return false;
  p[0] = static_cast<BYTE>(value >> 8);
  p[1] = static_cast<BYTE>(value);
  return true;
}

bool WIRE_WRITER::U32(DWORD value) {
  BYTE* p = Place(4);
  if (p == nullptr) return false;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(value >> (24 - 8 * i));
  return true;
}

bool WIRE_WRITER::Bytes(const void* pSource, size_t n) {
  BYTE* p = Place(n);
  if (p == nullptr) return false;
  if (n) memcpy(p, pSource, n);
  return true;
}

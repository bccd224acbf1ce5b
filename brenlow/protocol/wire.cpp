/*
 * Reads and writes big-endian fields over a caller's buffer by moving one offset. Need and Room
 * are the gates: they accept or refuse the whole count before a byte is touched, and a refusal
 * sets a flag that makes later calls fail as well. That lets a caller chain calls and look only at
 * the last result, as WriteRecordHeader does. Take splits off a bounded sub-reader, so a nested
 * structure cannot read past its own length.
 */
#include "wire.h"

#include <cstring>

#include "codes5250.h"

bool WIRE_READER::Need(size_t count) {
  // The count is compared with what is left, not added to the offset, so a huge count cannot wrap
  // round and pass.
  if (!m_bFailed && count <= Remaining()) return true;
  m_bFailed = true;
  return false;
}

bool WIRE_READER::U8(BYTE& out) {
  out = 0;
  if (!Need(1)) return false;
  out = m_pData[m_uOffset++];
  return true;
}

bool WIRE_READER::U16(WORD& out) {
  out = 0;
  if (!Need(2)) return false;
  out = static_cast<WORD>((m_pData[m_uOffset] << 8) | m_pData[m_uOffset + 1]);
  m_uOffset += 2;
  return true;
}

bool WIRE_READER::U32(DWORD& out) {
  out = 0;
  if (!Need(4)) return false;
  const BYTE* p = m_pData + m_uOffset;
  // Widened before the shift: a byte of 0x80 or more shifted left by 24 as an int would reach the
  // sign bit.
  out = (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) | (static_cast<DWORD>(p[2]) << 8) | p[3];
  m_uOffset += 4;
  return true;
}

bool WIRE_READER::Bytes(BYTE* out, size_t count) {
  if (out == nullptr && count != 0) m_bFailed = true;
  if (!Need(count)) return false;
  // A null destination is accepted for a count of 0, and memcpy must not be given a null pointer
  // even then.
  if (count != 0) memcpy(out, m_pData + m_uOffset, count);
  m_uOffset += count;
  return true;
}

bool WIRE_READER::Skip(size_t count) {
  if (!Need(count)) return false;
  m_uOffset += count;
  return true;
}

bool WIRE_READER::Peek(BYTE& out) const {
  out = 0;
  if (m_bFailed || Remaining() == 0) return false;
  out = m_pData[m_uOffset];
  return true;
}

WIRE_READER WIRE_READER::Take(size_t count) {
  if (!Need(count)) {
    WIRE_READER failed(nullptr, 0);
    // A new reader over no data is merely at its end, so the failure has to be set by hand.
    failed.m_bFailed = true;
    return failed;
  }
  // The part points into the same buffer and counts its offsets from 0. A later failure in it does
  // not reach this reader, so the caller must test both.
  WIRE_READER part(m_pData + m_uOffset, count);
  m_uOffset += count;
  return part;
}

bool WIRE_WRITER::Room(size_t count) {
  if (!m_bFailed && count <= Remaining()) return true;
  m_bFailed = true;
  return false;
}

bool WIRE_WRITER::U8(BYTE value) {
  if (!Room(1)) return false;
  m_pData[m_uLength++] = value;
  return true;
}

bool WIRE_WRITER::U16(WORD value) {
  if (!Room(2)) return false;
  m_pData[m_uLength] = static_cast<BYTE>(value >> 8);
  m_pData[m_uLength + 1] = static_cast<BYTE>(value);
  m_uLength += 2;
  return true;
}

bool WIRE_WRITER::U32(DWORD value) {
  if (!Room(4)) return false;
  // The shifts are 24, 16, 8 and 0, so 0x01020304 goes out as 01 02 03 04.
  for (int i = 0; i < 4; ++i) m_pData[m_uLength + i] = static_cast<BYTE>(value >> (24 - 8 * i));
  m_uLength += 4;
  return true;
}

bool WIRE_WRITER::Bytes(const BYTE* data, size_t count) {
  if (data == nullptr && count != 0) m_bFailed = true;
  if (!Room(count)) return false;
  if (count != 0) memcpy(m_pData + m_uLength, data, count);
  m_uLength += count;
  return true;
}

bool WIRE_WRITER::Fill(BYTE value, size_t count) {
  if (!Room(count)) return false;
  if (count != 0) memset(m_pData + m_uLength, value, count);
  m_uLength += count;
  return true;
}

bool WIRE_WRITER::PatchU16(size_t offset, WORD value) {
  // The offset is tested first so that the subtraction cannot wrap. With 10 bytes written, offset
  // 8 is accepted and 9 fails.
  if (m_bFailed || offset > m_uLength || m_uLength - offset < 2) {
    m_bFailed = true;
    return false;
  }
  m_pData[offset] = static_cast<BYTE>(value >> 8);
  m_pData[offset + 1] = static_cast<BYTE>(value);
  return true;
}

// The last result stands for all the calls, because a failed writer stays failed. Fields that
// fitted before the failure remain in the buffer.
bool WriteRecordHeader(WIRE_WRITER& w, WORD length, BYTE flags, BYTE flags2, BYTE opcode) {
  w.U16(length);
  w.U16(c5250::kRecordType);
  w.U16(0);
  w.U8(c5250::kVarHeaderLength);
  w.U8(flags);
  w.U8(flags2);
  return w.U8(opcode);
}

/*
 * Holds a PIU as a chain of pool buffers and reads, writes, grows and cuts it as though the bytes
 * were contiguous. Locate turns a chained position into a buffer and offset, and Append and Write
 * call Grow when they need room beyond the last buffer. The read position, m_pRead with
 * m_lReadOff, names the last byte taken rather than the next one, so a fresh unit stands on index
 * 8, just before RU byte 0. A unit for which the pool had no buffer is empty, which IsEmpty tells.
 */
#include "sna_piu.h"

#include <cstring>

#include "sna_codes.h"
#include "wire.h"

namespace {
constexpr DWORD HDR = sna::PIU_HEADER_LENGTH;
}

SNA_PIU::SNA_PIU() {
  m_pFirst = AllocPoolBufs(1);
  if (m_pFirst) m_pFirst->wLength = HDR;
  m_pLast = m_pRead = m_pFirst;
}

SNA_PIU::SNA_PIU(const BYTE* pBytes, DWORD dwLength) { SetPIU(pBytes, dwLength); }

// The buffers are taken in one request, so the copy is either whole or empty. Its read position is
// its own and starts at RU byte 0.
SNA_PIU::SNA_PIU(const SNA_PIU& other) {
  DWORD n = other.CountBufs();
  if (n == 0) return;
  m_pFirst = AllocPoolBufs(n);
  if (m_pFirst == nullptr) return;
  FRAME_BUF* d = m_pFirst;
  for (const FRAME_BUF* s = other.m_pFirst; s; s = s->pNext) {
    d->wLength = s->wLength;
    memcpy(d->Data(), s->Data(), s->wLength);
    m_pLast = d;
    d = d->pNext;
  }
  m_lRuLength = other.m_lRuLength;
  Rewind();
}

SNA_PIU::~SNA_PIU() {
  if (m_pFirst) FreePoolBufs(m_pFirst);
}

void SNA_PIU::MakeEmpty() {
  FreePoolBufs(m_pFirst);
  m_pFirst = m_pLast = m_pRead = nullptr;
  m_lRuLength = 0;
  m_lReadOff = 8;
}

void SNA_PIU::SetPIU(const BYTE* pBytes, DWORD dwLength) {
  if (m_pFirst) FreePoolBufs(m_pFirst);
  m_pFirst = m_pLast = m_pRead = AllocPoolBufs(1);
  m_lRuLength = 0;
  m_lReadOff = 8;
  WIRE_READER r(pBytes, dwLength);
  BYTE th[sna::TH_LENGTH];
  if (m_pFirst == nullptr || !r.Bytes(th, sizeof th)) return MakeEmpty();
  memcpy(m_pFirst->Data(), th, sizeof th);
  // The length is 9 even without an RH, so RU byte 0 sits at index 9 in either case; AllocateBuf
  // has zeroed the three unused bytes.
  m_pFirst->wLength = HDR;
  if (th[0] & sna::TH0_FIRST_SEGMENT) {
    BYTE rh[sna::RH_LENGTH];
    if (!r.Bytes(rh, sizeof rh)) return MakeEmpty();
    memcpy(m_pFirst->Data() + sna::TH_LENGTH, rh, sizeof rh);
  }
  DWORD rest = static_cast<DWORD>(r.Remaining());
  // A partly stored RU is dropped along with its headers rather than kept short.
  if (Append(pBytes + r.Offset(), rest) != rest) MakeEmpty();
}

DWORD SNA_PIU::GetLength() const {
  if (m_pFirst == nullptr) return 0;
  return static_cast<DWORD>(m_lRuLength) + (HasRH() ? HDR : sna::TH_LENGTH);
}

DWORD SNA_PIU::CountBufs() const {
  DWORD n = 0;
  for (const FRAME_BUF* b = m_pFirst; b; b = b->pNext) ++n;
  return n;
}

DWORD SNA_PIU::GetImage(BYTE* pDest, DWORD n) const {
  if (m_pFirst == nullptr || pDest == nullptr) return 0;
  WIRE_WRITER w(pDest, n);
  DWORD th = n < sna::TH_LENGTH ? n : sna::TH_LENGTH;
  w.Bytes(m_pFirst->Data(), th);
  DWORD skip = HasRH() ? sna::TH_LENGTH : HDR;  // without an RH its reserved bytes stay behind
  DWORD off = skip;
  for (const FRAME_BUF* b = m_pFirst; b && w.Remaining() > 0; b = b->pNext, off = 0) {
    if (off >= b->wLength) continue;
    DWORD take = b->wLength - off;
    if (take > w.Remaining()) take = static_cast<DWORD>(w.Remaining());
    w.Bytes(b->Data() + off, take);
  }
  return static_cast<DWORD>(w.Length());
}

bool SNA_PIU::Locate(DWORD t, FRAME_BUF** ppBuf, DWORD* pdwOff) const {
  DWORD sum = 0;
  for (FRAME_BUF* b = m_pFirst; b; b = b->pNext) {
    // The >= lets a position on a buffer boundary resolve to the end of the earlier buffer. With
    // 521-byte buffers, position 521 gives the first buffer and offset 521, not the second at 0.
    // Truncate and Write rely on this to reach the end of the data, and CopyFrom skips the spent
    // buffer.
    if (sum + b->wLength >= t) {
      *ppBuf = b;
      *pdwOff = t - sum;
      return true;
    }
    sum += b->wLength;
  }
  return false;
}

void SNA_PIU::Truncate(DWORD dwWireLength) {
  if (m_pFirst == nullptr) return;
  // Buffer positions count the three reserved RH bytes, so a wire length of 106 without an RH
  // becomes 109 here. A length below the headers is raised to 9, which leaves no RU.
  DWORD t = HasRH() ? dwWireLength : dwWireLength + 3;
  if (t < HDR) t = HDR;
  if (static_cast<DWORD>(m_lRuLength) <= t - HDR) return;
  FRAME_BUF* b;
  DWORD off;
  if (!Locate(t, &b, &off)) return;
  b->wLength = static_cast<WORD>(off);
  bool bReadCut = false;
  for (FRAME_BUF* c = b->pNext; c; c = c->pNext) bReadCut |= (c == m_pRead);
  if (b->pNext) FreePoolBufs(b->pNext);
  b->pNext = nullptr;
  m_pLast = b;
  m_lRuLength = static_cast<LONG>(t - HDR);
  // A read position in a returned buffer, or past the new end, moves to the last byte kept.
  if (bReadCut || (m_pRead == b && m_lReadOff >= static_cast<LONG>(b->wLength))) {
    m_pRead = b;
    m_lReadOff = static_cast<LONG>(b->wLength) - 1;
  }
}

FRAME_BUF* SNA_PIU::Grow() {
  FRAME_BUF* b = AllocPoolBufs(1);
  if (b == nullptr) return nullptr;
  m_pLast->pNext = b;
  m_pLast = b;
  return b;
}

DWORD SNA_PIU::Append(const BYTE* pBytes, DWORD n) {
  if (m_pFirst == nullptr || (pBytes == nullptr && n > 0)) return 0;
  const DWORD D = FrameDataSize();
  DWORD done = 0;
  while (done < n) {
    DWORD space = D - m_pLast->wLength;
    // A new buffer is added only while bytes remain, so data that ends exactly at a buffer's end
    // leaves no empty buffer behind it.
    if (space == 0) {
      if (Grow() == nullptr) break;
      continue;
    }
    DWORD take = n - done < space ? n - done : space;
    memcpy(m_pLast->Data() + m_pLast->wLength, pBytes + done, take);
    m_pLast->wLength = static_cast<WORD>(m_pLast->wLength + take);
    done += take;
  }
  m_lRuLength += static_cast<LONG>(done);
  return done;
}

void SNA_PIU::PutByte(BYTE b) { Append(&b, 1); }

DWORD SNA_PIU::Write(const BYTE* pBytes, DWORD n, DWORD dwPos) {
  // A position equal to the RU length is allowed and extends the RU; one beyond it would leave a
  // gap, so nothing is written.
  if (m_pFirst == nullptr || dwPos > static_cast<DWORD>(m_lRuLength)) return 0;
  const DWORD D = FrameDataSize();
  FRAME_BUF* b;
  DWORD off;
  if (!Locate(dwPos + HDR, &b, &off)) return 0;
  DWORD done = 0;
  while (done < n) {
    DWORD take = D - off < n - done ? D - off : n - done;
    memcpy(b->Data() + off, pBytes + done, take);
    if (off + take > b->wLength) b->wLength = static_cast<WORD>(off + take);
    done += take;
    if (done == n) break;
    if (b->pNext == nullptr && Grow() == nullptr) break;
    b = b->pNext;
    off = 0;
  }
  // Overwriting leaves the length alone; writing 10 bytes at position 95 of a 100-byte RU makes it
  // 105.
  if (dwPos + done > static_cast<DWORD>(m_lRuLength)) m_lRuLength = static_cast<LONG>(dwPos + done);
  return done;
}

DWORD SNA_PIU::CopyFrom(FRAME_BUF* b, DWORD off, BYTE* pDest, DWORD n, bool bMoveRead) {
  DWORD done = 0;
  for (; b && done < n; b = b->pNext, off = 0) {
    if (off >= b->wLength) continue;
    DWORD take = b->wLength - off < n - done ? b->wLength - off : n - done;
    memcpy(pDest + done, b->Data() + off, take);
    done += take;
    if (bMoveRead) {
      m_pRead = b;
      m_lReadOff = static_cast<LONG>(off + take - 1);
    }
  }
  return done;
}

DWORD SNA_PIU::Read(BYTE* pDest, DWORD n, DWORD dwPos) {
  if (m_pFirst == nullptr || pDest == nullptr || dwPos >= static_cast<DWORD>(m_lRuLength)) return 0;
  FRAME_BUF* b;
  DWORD off;
  if (!Locate(dwPos + HDR, &b, &off)) return 0;
  return CopyFrom(b, off, pDest, n, true);
}

bool SNA_PIU::GetRU(BYTE* pDest, DWORD i) {
  if (m_pFirst == nullptr || i >= static_cast<DWORD>(m_lRuLength)) return false;
  // A byte in the first buffer is fetched directly and leaves the read position alone; one further
  // on goes through Read, which moves it.
  if (i + HDR < m_pFirst->wLength) {
    *pDest = m_pFirst->Data()[i + HDR];
    return true;
  }
  return Read(pDest, 1, i) == 1;
}

bool SNA_PIU::Advance() {
  if (m_pRead == nullptr) return false;
  if (m_lReadOff + 1 < static_cast<LONG>(m_pRead->wLength)) {
    ++m_lReadOff;
    return true;
  }
  for (FRAME_BUF* b = m_pRead->pNext; b; b = b->pNext) {
    if (b->wLength > 0) {
      m_pRead = b;
      m_lReadOff = 0;
      return true;
    }
  }
  return false;
}

bool SNA_PIU::GetNextByte(BYTE* pDest) {
  if (!Advance()) return false;
  *pDest = m_pRead->Data()[m_lReadOff];
  return true;
}

DWORD SNA_PIU::PeekRun(const BYTE** ppData) {
  if (m_pRead == nullptr) return 0;
  if (m_lReadOff + 1 >= static_cast<LONG>(m_pRead->wLength)) {
    FRAME_BUF* b = m_pRead->pNext;
    while (b && b->wLength == 0) b = b->pNext;
    if (b == nullptr) return 0;
    m_pRead = b;
    // -1 stands before the buffer's first byte, so the run starts at index 0 and SkipRun can add
    // its count unchanged.
    m_lReadOff = -1;
  }
  *ppData = m_pRead->Data() + m_lReadOff + 1;
  return static_cast<DWORD>(m_pRead->wLength - (m_lReadOff + 1));
}

bool SNA_PIU::PeekNextByte(BYTE* pDest) {
  FRAME_BUF* pRead = m_pRead;
  LONG lOff = m_lReadOff;
  bool ok = GetNextByte(pDest);
  m_pRead = pRead;
  m_lReadOff = lOff;
  return ok;
}

DWORD SNA_PIU::ReadNext(BYTE* pDest, DWORD n) {
  if (n == 0 || pDest == nullptr || !Advance()) return 0;
  return CopyFrom(m_pRead, static_cast<DWORD>(m_lReadOff), pDest, n, true);
}

void SNA_PIU::Seek(DWORD dwPos) {
  if (m_pFirst == nullptr) return;
  // The position has to stand on the byte before dwPos. Seek(0) gives index 8, the last header
  // byte, so it works without an RU.
  if (dwPos + HDR - 1 < m_pFirst->wLength) {
    m_pRead = m_pFirst;
    m_lReadOff = static_cast<LONG>(dwPos + HDR - 1);
    return;
  }
  // Beyond the first buffer, reading the byte at dwPos - 1 moves the position there; if the RU has
  // no such byte, the position stays.
  BYTE b;
  Read(&b, 1, dwPos - 1);
}

DWORD SNA_PIU::GetReadPos() const {
  if (m_pRead == nullptr) return 0;
  DWORD sum = 0;
  for (const FRAME_BUF* b = m_pFirst; b && b != m_pRead; b = b->pNext) sum += b->wLength;
  // Index 8 of the first buffer gives 0. With 521-byte buffers, index 0 of the second gives 521 +
  // 0 - 8 = 513, because RU byte 512 has just been taken.
  return sum + static_cast<DWORD>(m_lReadOff) - (HDR - 1);
}

void SNA_PIU::Rewind() {
  m_pRead = m_pFirst;
  m_lReadOff = HDR - 1;
}

void SNA_PIU::SetTHBlock(const BYTE* p) {
  if (m_pFirst) memcpy(m_pFirst->Data(), p, sna::TH_LENGTH);
}
void SNA_PIU::GetTHBlock(BYTE* p) const {
  for (int i = 0; i < static_cast<int>(sna::TH_LENGTH); ++i) p[i] = Header(i);
}
void SNA_PIU::SetRHBlock(const BYTE* p) {
  if (m_pFirst) memcpy(m_pFirst->Data() + sna::TH_LENGTH, p, sna::RH_LENGTH);
}
void SNA_PIU::GetRHBlock(BYTE* p) const {
  for (int i = 0; i < static_cast<int>(sna::RH_LENGTH); ++i) p[i] = Header(6 + i);
}

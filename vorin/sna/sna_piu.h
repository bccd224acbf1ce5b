// SNA_PIU: one path information unit (TH, RH, RU) held in a chain of pool buffers. The
// first buffer holds the 6 TH bytes, the 3 RH bytes and the RU from index 9 on; RU byte i is
// at position i + 9 of the chained data areas.
#pragma once

#include "sna_frame.h"

class SNA_PIU {
 public:
  SNA_PIU();
  SNA_PIU(const BYTE* pBytes, DWORD dwLength);
  SNA_PIU(const SNA_PIU& other);
  ~SNA_PIU();
  SNA_PIU& operator=(const SNA_PIU&) = delete;

  // Refills the PIU from a wire image; an image shorter than its headers, or one the pool
  // cannot hold whole, leaves the PIU empty (no buffer).
  void SetPIU(const BYTE* pBytes, DWORD dwLength);
  DWORD GetImage(BYTE* pDest, DWORD n) const;
  DWORD GetLength() const;
  LONG GetRULength() const { return m_lRuLength; }
  DWORD CountBufs() const;
  void Truncate(DWORD dwWireLength);
  bool IsEmpty() const { return m_pFirst == nullptr; }
  bool HasRH() const { return m_pFirst && (m_pFirst->Data()[0] & 0x08); }

  DWORD Append(const BYTE* pBytes, DWORD n);
  void PutByte(BYTE b);
  DWORD Write(const BYTE* pBytes, DWORD n, DWORD dwPos);
  DWORD Read(BYTE* pDest, DWORD n, DWORD dwPos);
  bool GetRU(BYTE* pDest, DWORD i);

  bool Advance();
  bool GetNextByte(BYTE* pDest);
  // The next RU byte without moving on; false at the end of the RU.
  bool PeekNextByte(BYTE* pDest);
  DWORD ReadNext(BYTE* pDest, DWORD n);
  // The unread RU bytes of the current buffer, in place, without taking them (0 at the end
  // of the RU); SkipRun then takes n of them (n at most what PeekRun gave).
  DWORD PeekRun(const BYTE** ppData);
  void SkipRun(DWORD n) { m_lReadOff += static_cast<LONG>(n); }
  void Seek(DWORD dwPos);
  DWORD GetReadPos() const;
  // Back to the state of a fresh PIU: the next byte read is RU byte 0.
  void Rewind();

  BYTE GetTH(int i) const { return Header(i); }
  void SetTH(BYTE v, int i) { SetHeader(v, i); }
  BYTE TestTH(BYTE mask, int i) const { return Header(i) & mask; }
  void SetTHBits(BYTE mask, int i) { SetHeader(Header(i) | mask, i); }
  void ClearTHBits(BYTE mask, int i) { SetHeader(Header(i) & ~mask, i); }
  void SetTHBlock(const BYTE* p);
  void GetTHBlock(BYTE* p) const;
  BYTE GetRH(int i) const { return Header(6 + i); }
  void SetRH(BYTE v, int i) { SetHeader(v, 6 + i); }
  BYTE TestRH(BYTE mask, int i) const { return Header(6 + i) & mask; }
  void SetRHBits(BYTE mask, int i) { SetHeader(Header(6 + i) | mask, 6 + i); }
  void ClearRHBits(BYTE mask, int i) { SetHeader(Header(6 + i) & ~mask, 6 + i); }
  void SetRHBlock(const BYTE* p);
  void GetRHBlock(BYTE* p) const;

 private:
  // The buffer and offset of chained position t; false past the data.
  bool Locate(DWORD t, FRAME_BUF** ppBuf, DWORD* pdwOff) const;
  DWORD CopyFrom(FRAME_BUF* b, DWORD off, BYTE* pDest, DWORD n, bool bMoveRead);
  FRAME_BUF* Grow();
  void MakeEmpty();
  // Header bytes of a PIU that holds no buffer read as 0 and take no writes.
  BYTE Header(int i) const { return (m_pFirst && i >= 0 && i < 9) ? m_pFirst->Data()[i] : 0; }
  void SetHeader(BYTE v, int i) {
    if (m_pFirst && i >= 0 && i < 9) m_pFirst->Data()[i] = v;
  }

  FRAME_BUF* m_pFirst = nullptr;
  FRAME_BUF* m_pLast = nullptr;
  LONG m_lRuLength = 0;
  FRAME_BUF* m_pRead = nullptr;
  LONG m_lReadOff = 8;
};

// What the half-session needs of a PIU and of the engine around it: the header fields, the RU
// and its wire image, and the services that make, send and trace PIUs.
#pragma once

#include "plat/wintypes.h"

// A PIU as the half-session reads and writes it (the accessors of the engine's PIU).
class HS_UNIT {
 public:
  virtual ~HS_UNIT() = default;
  virtual BYTE GetTH(int i) const = 0;
  virtual void SetTH(BYTE v, int i) = 0;
  virtual BYTE GetRH(int i) const = 0;
  virtual void SetRH(BYTE v, int i) = 0;
  virtual LONG GetRULength() const = 0;
  // Wire length: 9 header bytes and the RU.
  virtual DWORD GetLength() const = 0;
  // The first n bytes of the wire image, or fewer when it is shorter; returns the count.
  virtual DWORD GetImage(BYTE* pDest, DWORD n) const = 0;
  // RU byte i; false when the RU is shorter.
  virtual bool GetRU(BYTE* pDest, DWORD i) = 0;
  // Cuts the unit to the wire length given.
  virtual void Truncate(DWORD dwWireLength) = 0;
  // Appends RU bytes; returns the count appended.
  virtual DWORD Append(const BYTE* pBytes, DWORD n) = 0;
};

// The link, the buffer pool and the front end, as the half-session reaches them.
class HS_SERVICES {
 public:
  virtual ~HS_SERVICES() = default;
  // A new unit holding the wire image; null when no buffer is free.
  virtual HS_UNIT* NewUnit(const BYTE* pImage, DWORD dwLength) = 0;
  // Sends the unit, which passes to the link from then on; the link's result.
  virtual WORD Send(HS_UNIT* pUnit) = 0;
  // The link's frame size and whether it sends a large RU as a chain of frames.
  virtual void GetFrameLimits(DWORD* pdwSize, DWORD* pdwChaining) const = 0;
  // Text of the engine's language library; false when it has none.
  virtual bool LoadText(UINT uId, char* pszDest, int cchDest) = 0;
  // One text line to the front end.
  virtual void TextLine(DWORD hFrontEnd, const char* pszLine) = 0;
};

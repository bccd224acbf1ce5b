// What the half-session needs of the engine around it: the link that sends its PIUs and the
// front end that shows its trace lines.
#pragma once

#include "plat/wintypes.h"

class SNA_PIU;

class HS_SERVICES {
 public:
  virtual ~HS_SERVICES() = default;
  // Sends the PIU, which passes to the link from then on; the link's result.
  virtual WORD Send(SNA_PIU* pPiu) = 0;
  // The link's frame size and whether it sends a large RU as a chain of frames.
  virtual void GetFrameLimits(DWORD* pdwSize, DWORD* pdwChaining) const = 0;
  // Text of the engine's language library; false when it has none.
  virtual bool LoadText(UINT uId, char* pszDest, int cchDest) = 0;
  // One text line to the front end.
  virtual void TextLine(DWORD hFrontEnd, const char* pszLine) = 0;
};

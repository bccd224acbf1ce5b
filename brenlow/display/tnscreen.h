// The screen of a TN5250 session: the presentation space with the records an AID key sends
// built whole and without the APPC reply prefix.
#pragma once

#include "screen.h"

class TNSCREEN : public SCREEN {
 public:
  TNSCREEN();
  ~TNSCREEN() override;

  // The input reply at offset: cursor row and column, the AID byte, then the modified fields.
  // 1 when a field check stopped it, else 0. Nothing is built while the interpreter holds a
  // reply of its own.
  virtual WORD BuildInputReply(int mode, size_t offset);
  // The record for the pending AID key or the system-request line, in the reply buffer:
  // 1 when an operator error stopped it, 0 for an input reply, the record's length for a
  // system-request record.
  virtual DWORD ProcessAid();
};

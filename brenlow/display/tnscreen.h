// The screen of a TN5250 session: the presentation space with its three reply operations in
// their TN5250 form, which carries no APPC reply prefix and leaves the AID record complete
// when the key is pressed.
#pragma once

#include "screen.h"

class TNSCREEN : public SCREEN {
 public:
  TNSCREEN();
  ~TNSCREEN() override;

  // The input reply at offset: cursor row and column, the AID byte, then the modified fields.
  // 1 when a self-check field failed, else 0. The transport's read command stays.
  WORD BuildInputReply(int mode, UINT offset);
  // The saved image directly after the header.
  void BuildSaveScreenReply();
  // The record for the pending AID key, or the system-request line: 1 when an operator error
  // stopped it, 0 for an input reply, the record's length for the system-request line.
  WORD ProcessAid();

  WORD BuildReadReply(int mode, UINT offset) override { return BuildInputReply(mode, offset); }
  void SaveScreen() override { BuildSaveScreenReply(); }
  WORD BuildAidReply() override { return ProcessAid(); }
};

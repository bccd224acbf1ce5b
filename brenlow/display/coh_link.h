// What the data stream interpreter hands to operations that other components own: the
// screen's save, restore, read and roll operations and its write marks, the structured
// fields and Text Assist. The session binds them as it starts. A command whose operation is
// not bound does nothing; Roll and Write Structured Field are then refused (result 1).
#pragma once

#include "../engine/records.h"

struct COH_LINK {
  // Builds the saved image in the reply buffer.
  void (*SaveScreen)(SESSION_OBJS* objs);
  // The whole record. 0 when it was the image; 1 (a Text Assist image) when the record's
  // commands go on after the Restore Screen command; 2 when it was refused (nothing changed,
  // and the rest of the record is dropped with it).
  WORD (*RestoreScreen)(SESSION_OBJS* objs, const BYTE* data, WORD length);
  void (*ReadImmediate)(SESSION_OBJS* objs);
  void (*ReadScreen)(SESSION_OBJS* objs);
  void (*ReadScreenExtended)(SESSION_OBJS* objs);
  void (*ReadInputFields)(SESSION_OBJS* objs);
  // 0 when the rows were rolled.
  WORD (*Roll)(SESSION_OBJS* objs, int down, BYTE count, BYTE top, BYTE bottom);
  // bytes: the record after the command; *consumed: how many of them it took. Returns the
  // command's result (0 goes on with the chain).
  WORD (*WriteStructuredField)(SESSION_OBJS* objs, const BYTE* bytes, UINT length, UINT* consumed);
  void (*ClearWritePending)(SESSION_OBJS* objs);
  void (*ClearInputMarks)(SESSION_OBJS* objs);
  int (*TaIsActive)(TEXT_ASSIST* ta);
  void (*TaSaveScreen)(TEXT_ASSIST* ta);
  void (*TaSaveHeader)(TEXT_ASSIST* ta, const BYTE* header);
  void (*TaSetActive)(TEXT_ASSIST* ta, int on);
  // Text Assist's structured fields: the bytes after the command to the end of the record.
  WORD (*TaProcessWsf)(TEXT_ASSIST* ta, const BYTE* data, UINT length);
  // The screen's reply-form mark (no repeated cursor and AID, no Set Buffer Address orders).
  void (*MarkWritePending)(SESSION_OBJS* objs);
};

// Kept for the process (one table serves every session); null unbinds.
void SetCohLink(const COH_LINK* link);
const COH_LINK* CohLink();

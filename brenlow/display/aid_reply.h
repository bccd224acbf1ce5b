// The pieces of the record an AID key sends, shared by the APPC and the TN5250 screen: the
// AID byte of a key, the system-request line record, the field checks before an AID goes
// out, and the modified fields of an input reply.
#pragma once

#include "../engine/records.h"
#include "../protocol/wire.h"

class SCREEN;

namespace aid {

// The AID byte of the read reply for an internal key code.
BYTE AidByte(BYTE key);
// Whether a reply for this AID byte carries field data, by the command-key mask (a set bit
// for F1-F24 means none).
bool SendsFieldData(BYTE aidByte, DWORD commandKeyMask);

// The system-request line as a record in reply (at least the header and one row): header
// byte 7 0x04, opcode 0, the last row's host bytes with trailing nulls dropped and the other
// nulls sent as blanks. Returns its length.
DWORD BuildSysReqRecord(const SCREEN& screen, BYTE* reply, size_t size);

// The first field check that fails for an AID key (mandatory enter, mandatory fill, right
// adjust), over the input fields 1 to lastField.
struct FIELD_CHECK {
  WORD wError = 0;           // 0 when every field passes
  bool bCursorToStart = false;
  DWORD dwFieldStart = 0;
};
FIELD_CHECK CheckFields(const SCREEN& screen, UINT lastField);

// The modified fields after the cursor and AID of an input reply: a Set Buffer Address order
// before each (unless the screen's reply form is set), transparency fields raw, trailing nulls
// dropped (unless the reply form is set), and in mode 0 the other nulls as blanks. False when
// the writer ran out of room.
bool AppendModifiedFields(const SCREEN& screen, WIRE_WRITER& w, BYTE aidByte, int mode, DWORD commandKeyMask);

}  // namespace aid

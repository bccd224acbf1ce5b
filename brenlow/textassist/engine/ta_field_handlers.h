// One handler per text structured field; each gets a reader over the whole field (its length
// checked against the data) and returns 0 or its error.
#pragma once

#include "../../protocol/wire.h"

namespace tasf {

// The byte at index of a field whose length covers it (0 past the end).
inline BYTE At(const WIRE_READER& field, size_t index) {
  BYTE b = 0;
  field.PeekAt(index, b);
  return b;
}
inline WORD WordAt(const WIRE_READER& field, size_t index) {
  return static_cast<WORD>(At(field, index) << 8 | At(field, index + 1));
}

WORD DefineAuditWindowTable(WIRE_READER field);
WORD DefineCommandKeyFunction(WIRE_READER field);
WORD DefineOperatorErrorMessages(WIRE_READER field);
WORD DefinePitchTable(WIRE_READER field);
WORD DefineTextScreenFormat(WIRE_READER field);
WORD DefineScaleLine(WIRE_READER field);
WORD WriteTextScreen(WIRE_READER field);

}  // namespace tasf

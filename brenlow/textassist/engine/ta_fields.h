// The host's text structured fields: each checked whole before it changes the state.
#pragma once

#include "plat/wintypes.h"

// Walks the fields in [start, end); the first error ends the walk, and the fields before it
// keep their effect. Returns 0 or the error (6 length, 7 type, 8 parameter, 10 not now).
WORD ProcessStructuredFields(const BYTE* start, const BYTE* end);

// The diagnostics behind the Diagnostic export: the link trace, the HLLAPI trace and the
// dump file with the configuration records, the link driver's buffers and the sessions' state.
#pragma once

#include "plat/win32.h"

// Diagnostic(kind, action, file record): the export's result.
DWORD RunDiagnostic(DWORD dwKind, DWORD dwAction, OFSTRUCT* pRecord);
// Stops the link trace as action 1 of kind 0 does.
void StopLinkTrace();

// The HLLAPI function processor's hold on the session.
#pragma once

#include "../../engine/records.h"

namespace HLLAPI {
// SetConfig of a display session: takes the short-name letter (by address, so that the
// server can choose it) and the host code page. 0 when the session is served.
WORD Init(char* letter, BYTE kind, const char* hostCodePage);
void Stop();
void Attach(const SESSION_OBJS& objs);
void Detach();
// The component block HLLAPI holds (empty while detached).
const SESSION_OBJS& Attached();
bool IsAttached();
// The short-name letter and the host code page digits (and their NUL) of the last Init.
char Letter();
const char* HostCodePage();
}  // namespace HLLAPI

// The replies to the host: Read Text Screen with the changed lines and the Pending Data
// field, and the header-only record of SysReq.
#pragma once

#include "plat/wintypes.h"

// Built at once when the host has asked; otherwise kept for the host's Read Text Screen.
void TaBuildReadTextScreen(DWORD cursor, BYTE aid);
// The kept header alone, with the flag bits in its first flag byte.
void TaSendHeaderOnly(BYTE flags);

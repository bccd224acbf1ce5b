// The session parameters a BIND must carry for the LU types the engine serves.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

namespace sna {

// 0 when the BIND RU is acceptable, else the 4-byte sense 08 35 00 nn naming the first bad
// byte nn. Bytes past the end of a short RU read as 0.
DWORD CheckBind(const BYTE* pRu, size_t nLength);

}  // namespace sna

// The factory the node makes its sessions with: a display for LU type 2, a printer for
// every other type.
#pragma once

#include "node_session.h"

NODE_LU_SESSION* MakeLuSession(BYTE ucLuType);

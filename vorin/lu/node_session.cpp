/*
 * Keeps one process-wide factory pointer; until it is set, new sessions are null.
 */
#include "node_session.h"

namespace {
LU_SESSION_FACTORY gpfnFactory = nullptr;
}

void SetLuSessionFactory(LU_SESSION_FACTORY pfn) { gpfnFactory = pfn; }

NODE_LU_SESSION* NewLuSession(BYTE ucLuType) { return gpfnFactory ? gpfnFactory(ucLuType) : nullptr; }

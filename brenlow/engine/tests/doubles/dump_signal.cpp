// Signals the engine's named trace-dump event from a process of its own.
#include "plat/win32.h"
#include "plat/sync.h"

int main() {
  HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, "TARVEX - TRACE TREAD DUMP");
  if (event == nullptr) return 1;
  BOOL ok = SetEvent(event);
  CloseHandle(event);
  return ok ? 0 : 2;
}

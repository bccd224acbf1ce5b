// A second process for the kernel-object tests. Usage: kobj_helper <command> <args...>;
// the exit status is the result (see each command).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat/win32.h"

namespace {

// wait-event <event> <ready semaphore> <ms>: 0 when woken, 1 on time-out, 2 on failure.
int WaitEvent(char** argv) {
  HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, argv[0]);
  HANDLE ready = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, argv[1]);
  if (!event || !ready) return 2;
  ReleaseSemaphore(ready, 1, nullptr);
  DWORD r = WaitForSingleObject(event, static_cast<DWORD>(atoi(argv[2])));
  return r == WAIT_OBJECT_0 ? 0 : r == WAIT_TIMEOUT ? 1 : 2;
}

// hold-mutex <mutex> <ready event> <kill|exit>: takes the mutex, signals, then waits to be
// killed or ends without releasing it.
int HoldMutex(char** argv) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, argv[0]);
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
  if (!mutex || !ready) return 2;
  if (WaitForSingleObject(mutex, 5000) != WAIT_OBJECT_0) return 3;
  SetEvent(ready);
  if (strcmp(argv[2], "exit") == 0) return 0;
  Sleep(INFINITE);
  return 4;
}

// create-semaphore <name>: 10 when the name existed, 11 when new, 12 on failure.
int CreateSemaphoreCmd(char** argv) {
  HANDLE h = CreateSemaphoreA(nullptr, 0, 1, argv[0]);
  if (!h) return 12;
  return GetLastError() == ERROR_ALREADY_EXISTS ? 10 : 11;
}

// read-mapping <name> <text>: 0 when the mapping starts with text, 1 if not, 2 on failure.
int ReadMapping(char** argv) {
  HANDLE h = OpenFileMappingA(FILE_MAP_READ, FALSE, argv[0]);
  if (!h) return 2;
  const char* view = static_cast<const char*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0));
  if (!view) return 2;
  int r = strncmp(view, argv[1], strlen(argv[1]) + 1) == 0 ? 0 : 1;
  UnmapViewOfFile(view);
  CloseHandle(h);
  return r;
}

// write-mapping <name> <text> <done event>: writes text into an existing mapping, signals.
int WriteMapping(char** argv) {
  HANDLE h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, argv[0]);
  HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  if (!h || !done) return 2;
  char* view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0));
  if (!view) return 2;
  strcpy(view, argv[1]);
  UnmapViewOfFile(view);
  CloseHandle(h);
  SetEvent(done);
  return 0;
}

// set-event <name>: 0 when set.
int SetEventCmd(char** argv) {
  HANDLE h = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[0]);
  return h && SetEvent(h) ? 0 : 2;
}

struct Command {
  const char* name;
  int args;
  int (*run)(char**);
};

const Command kCommands[] = {
    {"wait-event", 3, WaitEvent},     {"hold-mutex", 3, HoldMutex},       {"create-semaphore", 1, CreateSemaphoreCmd},
    {"read-mapping", 2, ReadMapping}, {"write-mapping", 3, WriteMapping}, {"set-event", 1, SetEventCmd},
};

}  // namespace

int main(int argc, char** argv) {
  for (const Command& c : kCommands) {
    if (argc == c.args + 2 && strcmp(argv[1], c.name) == 0) return c.run(argv + 2);
  }
  fprintf(stderr, "kobj_helper: bad command\n");
  return 64;
}

// A second process for the kernel-object tests. Usage: kobj_helper <command> <args...>;
// the exit status is the result (see each command).
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mutex_hammer.h"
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

// open-event <name>: 0 when opened, 8 when the open failed with error 8, 2 on another failure.
int OpenEventCmd(char** argv) {
  HANDLE h = OpenEventA(SYNCHRONIZE, FALSE, argv[0]);
  if (h) return 0;
  return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? 8 : 2;
}

struct Waiter {
  HANDLE ready;
  HANDLE go;
  DWORD result;
};

void* WaitForGo(void* arg) {
  Waiter* w = static_cast<Waiter*>(arg);
  ReleaseSemaphore(w->ready, 1, nullptr);
  // The test probes whether the table is full: a wait it crowds out tries again.
  while ((w->result = WaitForSingleObject(w->go, 60000)) == WAIT_FAILED && GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
    Sleep(1);
  return nullptr;
}

// hold-many <processes> <threads> <event> <ready semaphore> <go event>: the processes (this one
// and forks of it) each open the event, then each of their threads releases the semaphore once
// and waits for go. 0 when every open and wait succeeded, 3 when an open failed, 2 when a wait did.
int HoldMany(char** argv) {
  int processes = atoi(argv[0]), threads = atoi(argv[1]);
  std::vector<pid_t> children;
  for (int i = 1; i < processes; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      children.clear();
      break;
    }
    if (pid > 0) children.push_back(pid);
  }
  int result = 0;
  HANDLE held = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
  HANDLE ready = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, argv[3]);
  HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, argv[4]);
  if (!held || !ready || !go) {
    result = 3;
  } else {
    std::vector<Waiter> waiters(static_cast<size_t>(threads), Waiter{ready, go, WAIT_FAILED});
    std::vector<pthread_t> ids;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    for (Waiter& w : waiters) {
      pthread_t id;
      if (pthread_create(&id, &attr, WaitForGo, &w) == 0) ids.push_back(id);
    }
    for (pthread_t id : ids) pthread_join(id, nullptr);
    for (const Waiter& w : waiters)
      if (w.result != WAIT_OBJECT_0) result = 2;
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    if (code > result) result = code;
  }
  return result;
}

// hammer <mutex> <event> <mapping> <rounds> <threads>: each thread adds rounds to the counter
// at the start of the mapping under the mutex; 0 when every wait and release worked, 1 if
// not, 2 on failure to open.
int Hammer(char** argv) {
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, argv[0]);
  HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, argv[1]);
  HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, argv[2]);
  if (!mutex || !event || !mapping) return 2;
  auto* counter = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  if (!counter) return 2;
  struct Run {
    HANDLE mutex, event;
    volatile LONG* counter;
    int rounds;
    int failures;
  };
  std::vector<Run> runs(static_cast<size_t>(atoi(argv[4])), Run{mutex, event, counter, atoi(argv[3]), 0});
  std::vector<pthread_t> ids;
  for (Run& run : runs) {
    pthread_t id;
    auto body = [](void* arg) -> void* {
      Run* r = static_cast<Run*>(arg);
      r->failures = HammerMutex(r->mutex, r->event, r->counter, r->rounds);
      return nullptr;
    };
    if (pthread_create(&id, nullptr, body, &run) == 0) ids.push_back(id);
  }
  for (pthread_t id : ids) pthread_join(id, nullptr);
  int failures = 0;
  for (const Run& run : runs) failures += run.failures;
  UnmapViewOfFile(const_cast<LONG*>(counter));
  return ids.size() == runs.size() && failures == 0 ? 0 : 1;
}

struct Command {
  const char* name;
  int args;
  int (*run)(char**);
};

const Command kCommands[] = {
    {"wait-event", 3, WaitEvent},     {"hold-mutex", 3, HoldMutex},       {"create-semaphore", 1, CreateSemaphoreCmd},
    {"read-mapping", 2, ReadMapping}, {"write-mapping", 3, WriteMapping}, {"set-event", 1, SetEventCmd},
    {"open-event", 1, OpenEventCmd},  {"hold-many", 5, HoldMany},         {"hammer", 5, Hammer},
};

}  // namespace

int main(int argc, char** argv) {
  for (const Command& c : kCommands) {
    if (argc == c.args + 2 && strcmp(argv[1], c.name) == 0) return c.run(argv + 2);
  }
  fprintf(stderr, "kobj_helper: bad command\n");
  return 64;
}

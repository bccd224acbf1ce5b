// The process's handle table: every kernel object the layer hands out (files, events,
// mutexes, semaphores, mappings, threads, pipes, find handles) sits behind one HANDLE.
#pragma once

#include <memory>

#include "plat/winerror.h"

namespace plat {

enum class ObjectKind {
  File,
  Event,
  Mutex,
  Semaphore,
  FileMapping,
  Thread,
  Process,
  Pipe,
  Find,
  Other,
};

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  virtual ObjectKind Kind() const = 0;
};

// Enters an object into the table and returns its new handle (never null, never
// INVALID_HANDLE_VALUE). The table holds one reference until CloseHandle.
DLLEXPORT HANDLE NewHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null with ERROR_INVALID_HANDLE set.
DLLEXPORT std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

// The object behind a handle when it is of the given kind, else null with ERROR_INVALID_HANDLE.
template <class T>
std::shared_ptr<T> LookupAs(HANDLE handle, ObjectKind kind) {
  std::shared_ptr<KernelObject> object = LookupHandle(handle);
  if (!object) return nullptr;
  if (object->Kind() != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(std::move(object));
}

}  // namespace plat

EXTERN_C DLLEXPORT BOOL WINAPI CloseHandle(HANDLE hObject);

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002
EXTERN_C DLLEXPORT HANDLE WINAPI GetCurrentProcess(void);
EXTERN_C DLLEXPORT BOOL WINAPI DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource, HANDLE hTargetProcess,
                                               LPHANDLE lpTarget, DWORD dwDesiredAccess, BOOL bInheritHandle,
                                               DWORD dwOptions);

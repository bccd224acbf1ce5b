// Events, mutexes, semaphores and waits. Named objects are shared by every process of the
// machine (same root); unnamed ones belong to the process that made them.
//
// Limits of one machine, shared by events, mutexes, semaphores, file mappings and thread
// objects: 4,096 objects at once; 256 processes holding handles to one object (the next open or
// create of it fails with ERROR_NOT_ENOUGH_MEMORY); 8,192 threads waiting at once (the next wait
// fails with WAIT_FAILED, last error ERROR_NOT_ENOUGH_MEMORY); 64 handles in one wait
// (MAXIMUM_WAIT_OBJECTS); names of up to MAX_PATH characters.
#pragma once

#include "plat/wintypes.h"
#include "plat/winerror.h"

// Shared with other headers of the layer, hence guarded.
#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000u
#endif
#ifndef WAIT_ABANDONED
#define WAIT_ABANDONED 0x00000080u
#endif
#ifndef WAIT_ABANDONED_0
#define WAIT_ABANDONED_0 0x00000080u
#endif
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 258u
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFFu
#endif
#ifndef MAXIMUM_WAIT_OBJECTS
#define MAXIMUM_WAIT_OBJECTS 64
#endif

#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#endif
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u

EXTERN_C DLLEXPORT HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                              BOOL bInitialState, LPCSTR lpName);
EXTERN_C DLLEXPORT HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
EXTERN_C DLLEXPORT BOOL WINAPI SetEvent(HANDLE hEvent);
EXTERN_C DLLEXPORT BOOL WINAPI ResetEvent(HANDLE hEvent);
EXTERN_C DLLEXPORT BOOL WINAPI PulseEvent(HANDLE hEvent);
#define CreateEvent CreateEventA
#define OpenEvent OpenEventA

EXTERN_C DLLEXPORT HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                                              LPCSTR lpName);
EXTERN_C DLLEXPORT HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
EXTERN_C DLLEXPORT BOOL WINAPI ReleaseMutex(HANDLE hMutex);
#define CreateMutex CreateMutexA
#define OpenMutex OpenMutexA

EXTERN_C DLLEXPORT HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                                  LONG lMaximumCount, LPCSTR lpName);
EXTERN_C DLLEXPORT HANDLE WINAPI OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
EXTERN_C DLLEXPORT BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);
#define CreateSemaphore CreateSemaphoreA
#define OpenSemaphore OpenSemaphoreA

// Waits on events, mutexes, semaphores and threads. An abandoned mutex is acquired and
// reported as WAIT_ABANDONED_0 + its index.
EXTERN_C DLLEXPORT DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
EXTERN_C DLLEXPORT DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                                       DWORD dwMilliseconds);

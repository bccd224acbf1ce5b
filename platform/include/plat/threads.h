// Threads, critical sections and interlocked operations.
#pragma once

#include "plat/wintypes.h"
#include "plat/winerror.h"

#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259u
#endif

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

EXTERN_C DLLEXPORT HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                              LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                              DWORD dwCreationFlags, LPDWORD lpThreadId);
// The previous suspend count, or (DWORD)-1 on failure.
EXTERN_C DLLEXPORT DWORD WINAPI ResumeThread(HANDLE hThread);
EXTERN_C DLLEXPORT __attribute__((noreturn)) void WINAPI ExitThread(DWORD dwExitCode);
EXTERN_C DLLEXPORT BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
// A pseudo handle that stands for the calling thread wherever a thread handle is taken.
EXTERN_C DLLEXPORT HANDLE WINAPI GetCurrentThread(void);
EXTERN_C DLLEXPORT DWORD WINAPI GetCurrentThreadId(void);
EXTERN_C DLLEXPORT DWORD WINAPI GetCurrentProcessId(void);

// The Win32 layout (24 bytes); the fields hold the lock itself, no memory is allocated.
typedef struct _RTL_CRITICAL_SECTION {
  PVOID DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;
static_assert(sizeof(CRITICAL_SECTION) == 24);

EXTERN_C DLLEXPORT void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C DLLEXPORT void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C DLLEXPORT BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C DLLEXPORT void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C DLLEXPORT void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Sequentially consistent; Increment/Decrement return the new value, the others the old one.
EXTERN_C DLLEXPORT LONG WINAPI InterlockedIncrement(LONG volatile* lpAddend);
EXTERN_C DLLEXPORT LONG WINAPI InterlockedDecrement(LONG volatile* lpAddend);
EXTERN_C DLLEXPORT LONG WINAPI InterlockedExchange(LONG volatile* Target, LONG Value);
EXTERN_C DLLEXPORT LONG WINAPI InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange,
                                                          LONG Comperand);
EXTERN_C DLLEXPORT LONG WINAPI InterlockedExchangeAdd(LONG volatile* Addend, LONG Value);

// The idle dispatcher: callbacks that every IdleProcess call runs once, newest first.
#pragma once

#include "plat/wintypes.h"

typedef void (*IDLE_CALLBACK)(DWORD dwArg1, DWORD dwArg2);

struct IDLE_ENTRY;

void DispatcherInit(HMODULE hModule);
// The new entry, at the head of the list; null when the dispatcher was never started.
IDLE_ENTRY* DispatcherAddIdle(IDLE_CALLBACK pfn, DWORD dwArg1, DWORD dwArg2);
// The entry's first argument after removing it; 0 when it is not in the list.
DWORD DispatcherRemove(IDLE_ENTRY* pEntry);
void DispatcherIdle();
void DispatcherTerm();

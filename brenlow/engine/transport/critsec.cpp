/*
 * Wraps one Win32 critical section, which its owning thread may enter again.
 */
#include "critsec.h"

CRITSEC::CRITSEC() { InitializeCriticalSection(&m_cs); }
CRITSEC::~CRITSEC() { DeleteCriticalSection(&m_cs); }
void CRITSEC::Enter() { EnterCriticalSection(&m_cs); }
void CRITSEC::Leave() { LeaveCriticalSection(&m_cs); }

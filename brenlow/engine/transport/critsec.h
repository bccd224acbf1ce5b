// One critical section, the transports' session lock.
#pragma once

#include "plat/threads.h"
#include "plat/win32.h"

class CRITSEC {
 public:
  CRITSEC();
  ~CRITSEC();
  CRITSEC(const CRITSEC&) = delete;
  CRITSEC& operator=(const CRITSEC&) = delete;
  void Enter();
  void Leave();

 private:
  CRITICAL_SECTION m_cs;
};

/*
 * Turns an LU type byte into a session object, or null when allocation fails.
 */
#include "lu_session_factory.h"

#include <new>

#include "dsp_lu_session.h"
#include "prt_lu_session.h"

NODE_LU_SESSION* MakeLuSession(BYTE ucLuType) {
  if (ucLuType == dsplu::kLuTypeDisplay) return new (std::nothrow) DSP_LU_SESSION;
  return new (std::nothrow) PRT_LU_SESSION;
}

// Test double of the CPI-C library: exports the entry points the engine binds (stdcall, the
// return code last), records which were called and answers with settable return codes. It
// holds no conversation.
#include <cstring>

#include "call_record.h"

namespace {
LONG g_cleanupStatus = 0;

void Record(const char* name, LONG* rc) {
  doubles::Record(name);
  if (rc) *rc = strcmp(name, "tq_cleanup") == 0 ? g_cleanupStatus : 0;
}
}  // namespace

DOUBLE_COMMON_EXPORTS
EXTERN_C DLLEXPORT void CDECL Double_SetCleanupStatus(LONG status) { g_cleanupStatus = status; }

#define CPIC_ENTRY(name, ...) \
  EXTERN_C DLLEXPORT void WINAPI name(__VA_ARGS__ LONG* rc) { Record(#name, rc); }

CPIC_ENTRY(cminit, BYTE*, const char*, )
CPIC_ENTRY(cmssl, const BYTE*, LONG*, )
CPIC_ENTRY(cmsct, const BYTE*, LONG*, )
CPIC_ENTRY(cmstpn, const BYTE*, const char*, LONG*, )
CPIC_ENTRY(cmsmn, const BYTE*, const char*, LONG*, )
CPIC_ENTRY(cmspln, const BYTE*, const char*, LONG*, )
CPIC_ENTRY(cmsrt, const BYTE*, LONG*, )
CPIC_ENTRY(cmsf, const BYTE*, LONG*, )
CPIC_ENTRY(cmsptr, const BYTE*, LONG*, )
CPIC_ENTRY(cmspm, const BYTE*, LONG*, )
CPIC_ENTRY(cmsrc, const BYTE*, LONG*, )
CPIC_ENTRY(cmsst, const BYTE*, LONG*, )
CPIC_ENTRY(cmscst, const BYTE*, LONG*, )
CPIC_ENTRY(cmscsu, const BYTE*, const char*, LONG*, )
CPIC_ENTRY(cmscsp, const BYTE*, const char*, LONG*, )
CPIC_ENTRY(cmsdt, const BYTE*, LONG*, )
CPIC_ENTRY(cmallc, const BYTE*, )
CPIC_ENTRY(cmptr, const BYTE*, )
CPIC_ENTRY(cmrcv, const BYTE*, BYTE*, LONG*, LONG*, LONG*, LONG*, LONG*, )
CPIC_ENTRY(cmsend, const BYTE*, const BYTE*, LONG*, LONG*, )
CPIC_ENTRY(cmcfmd, const BYTE*, )
CPIC_ENTRY(cmrts, const BYTE*, )
CPIC_ENTRY(cmdeal, const BYTE*, )
CPIC_ENTRY(tq_startsystem, const char*, )
CPIC_ENTRY(tq_getsystemlist, BYTE*, )
CPIC_ENTRY(tq_setpip, const BYTE*, const BYTE*, LONG*, )
CPIC_ENTRY(tq_setrtnstatus, const BYTE*, LONG*, LONG*, )
CPIC_ENTRY(tq_postrcv, const BYTE*, const char*, )
CPIC_ENTRY(tq_postrtsrcv, const BYTE*, const char*, )
CPIC_ENTRY(tq_cancelpost, const BYTE*, const char*, )
CPIC_ENTRY(tq_setlocluname, const BYTE*, )
CPIC_ENTRY(tq_setlink, const BYTE*, )
CPIC_ENTRY(tq_setaddr, const BYTE*, )
#ifndef CPIC_DOUBLE_WITHOUT_SETENGINE
CPIC_ENTRY(tq_setengine, const BYTE*, )
#endif
CPIC_ENTRY(tq_startup, )
CPIC_ENTRY(tq_cleanup, )
CPIC_ENTRY(tq_getdefaultsystemex, char*, )
CPIC_ENTRY(tq_getsystemlistex, BYTE*, LONG*, )
CPIC_ENTRY(tq_startsystemviainstance, const char*, const char*, )


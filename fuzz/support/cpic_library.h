// The CPI-C library (tqcpic.dll) as an application binds it: loaded from this program's
// folder, its entries looked up by name. Stops the harness when one is missing.
#pragma once

#include "cpic_defs.h"
#include "plat/win32.h"

namespace fuzz {

struct CPIC_LIBRARY {
  typedef cpic::CM_INT32 INT;
  void(WINAPI* tq_startup)(INT* rc);
  void(WINAPI* tq_cleanup)(INT* rc);
  void(WINAPI* tq_getsystemlist)(BYTE* list, INT* rc);
  void(WINAPI* tq_getsystemlistex)(BYTE* buffer, INT* count, INT* rc);
  void(WINAPI* tq_getdefaultsystemex)(char* name, INT* rc);
  void(WINAPI* tq_startsystem)(const char* name, INT* rc);
  void(WINAPI* tq_startsystemviainstance)(const char* name, const char* instance, INT* rc);
  void(WINAPI* cminit)(BYTE* id, const char* destination, INT* rc);
  void(WINAPI* cmssl)(const BYTE* id, const INT* value, INT* rc);
  void(WINAPI* cmsct)(const BYTE* id, const INT* value, INT* rc);
  void(WINAPI* cmsrt)(const BYTE* id, const INT* value, INT* rc);
  void(WINAPI* cmsf)(const BYTE* id, const INT* value, INT* rc);
  void(WINAPI* cmstpn)(const BYTE* id, const char* name, const INT* length, INT* rc);
  void(WINAPI* cmspln)(const BYTE* id, const char* name, const INT* length, INT* rc);
  void(WINAPI* tq_setrtnstatus)(const BYTE* id, const INT* value, const INT* length, INT* rc);
  void(WINAPI* cmallc)(const BYTE* id, INT* rc);
  void(WINAPI* cmptr)(const BYTE* id, INT* rc);
  void(WINAPI* cmcfmd)(const BYTE* id, INT* rc);
  void(WINAPI* cmrcv)(const BYTE* id, BYTE* buffer, const INT* requested, INT* dataReceived, INT* receivedLength,
                      INT* statusReceived, INT* rts, INT* rc);

  // Loads the library and binds every entry above.
  void Load();
};

}  // namespace fuzz

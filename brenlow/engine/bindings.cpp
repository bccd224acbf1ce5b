/*
 * Holds the export names of the transport libraries and resolves them into tables of function
 * pointers. A table is filled in the order of its names, so the enums in the header serve as
 * indexes into it.
 */
#include "bindings.h"

// Must keep the order of CpicEntry: a swapped pair would still bind, but calls would reach the
// wrong function.
const char* const kCpicEntryNames[CPIC_ENTRY_COUNT] = {
    "cminit", "cmssl", "cmsct", "cmstpn", "cmsmn", "cmspln", "cmsrt", "cmsf", "cmsptr",
    "cmspm", "cmsrc", "cmsst", "cmscst", "cmscsu", "cmscsp", "cmsdt", "cmallc", "cmptr",
    "cmrcv", "cmsend", "cmcfmd", "cmrts", "cmdeal",
    "tq_startsystem", "tq_getsystemlist", "tq_setpip", "tq_setrtnstatus", "tq_postrcv",
    "tq_postrtsrcv", "tq_cancelpost",
    "tq_setlocluname", "tq_setlink", "tq_setaddr", "tq_setengine",
};

const char* const kCpicSessionEntryNames[] = {
    "tq_startup", "tq_cleanup", "tq_getdefaultsystemex", "tq_getsystemlistex", "tq_startsystemviainstance",
    "tq_getsystemlist", nullptr,
};

// Runs parallel to TelnetEntry in the same way.
const char* const kTelnetEntryNames[TL_ENTRY_COUNT] = {
    "TL_InitSession", "TL_OpenLink", "TL_StatusCheck", "TL_Receive", "TL_Send", "TL_CloseLink", "TL_GetLastError",
    "TL_SendTelnetBreak", "TL_GetDeviceTypeName", "TL_SendTelnetAbortOutput", "TL_SendTelnetIP",
    "TL_GetFunctionList", "TL_StatusDump",
};

bool TlIsOpenFailure11(int error) {
  switch (error) {
    case -101: case -105: case -113: case -114: case -115: case -116: case -119: case -120:
      return true;
    default:
      return false;
  }
}

// All or nothing: if the third name is missing, the two already found are cleared as well. The
// module stays loaded in either case.
bool BindEntries(HMODULE module, const char* const* names, int count, FARPROC* table) {
  for (int i = 0; i < count; ++i) table[i] = nullptr;
  if (module == nullptr) return false;
  for (int i = 0; i < count; ++i) {
    table[i] = GetProcAddress(module, names[i]);
    if (table[i] == nullptr) {
      for (int k = 0; k < count; ++k) table[k] = nullptr;
      return false;
    }
  }
  return true;
}

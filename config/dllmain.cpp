// config.dll: the print server's configuration library.
#include "config_exports.h"
#include "plat/win32.h"

// Callers that import by ordinal depend on these numbers, so an existing function must keep its
// own.
PLAT_EXPORT_ORDINALS(PLAT_ORDINAL(1, DeleteRegistry), PLAT_ORDINAL(2, SelectSess), PLAT_ORDINAL(3, Copy),
                     PLAT_ORDINAL(4, GetConfigSize), PLAT_ORDINAL(5, GetIniString), PLAT_ORDINAL(6, GetOrgIniString),
                     PLAT_ORDINAL(7, IsSettingsChanged), PLAT_ORDINAL(8, LoadSettings), PLAT_ORDINAL(9, ReadConfig),
                     PLAT_ORDINAL(10, SaveSettings), PLAT_ORDINAL(11, WriteIniString));

// Nothing needs setting up on load: the shared state starts zeroed.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

/* A driver's setup library: ODBC_ADD_DSN writes the data source "DSN=<name>" names. */
#include <odbcinst.h>
#include <string.h>

BOOL ConfigDSN(HWND window, WORD request, LPCSTR driver, LPCSTR attributes) {
  (void)window;
  if (request != ODBC_ADD_DSN || !attributes) return 0;
  for (const char* at = attributes; *at; at += strlen(at) + 1) {
    if (!strncmp(at, "DSN=", 4)) return SQLWriteDSNToIni(at + 4, driver);
  }
  return 0;
}

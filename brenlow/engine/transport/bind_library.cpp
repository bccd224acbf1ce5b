/*
 * Fills a table of entry points through BindEntries and, for a null library or a missing entry,
 * reports to the front end before returning the status.
 */
#include "bind_library.h"

#include "../callback.h"
#include "../codes.h"

WORD BindLibrary(HMODULE language, HMODULE library, const char* const* names, int count, FARPROC* table) {
  if (library == nullptr) {
    ReportNumberedMessage(language, kMsgLibraryMissing, kLibraryNotLoaded);
    return kStsLibraryNotLoaded;
  }
  if (!BindEntries(library, names, count, table)) {
    ReportNumberedMessage(language, kMsgLibraryMissing, kLibraryEntryMissing);
    return kStsEntryMissing;
  }
  return 0;
}

// Binding a table of entry points from a transport library the process loaded, with the
// front end told of a library that is missing or incomplete.
#pragma once

#include "../bindings.h"

// 0; kStsLibraryNotLoaded when library is null, kStsEntryMissing when an entry point is
// missing (the table is then empty). Each failure is reported as message kMsgLibraryMissing.
WORD BindLibrary(HMODULE language, HMODULE library, const char* const* names, int count, FARPROC* table);

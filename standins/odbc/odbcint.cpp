// ODBCINT.DLL carries only the installer's string table (odbcint.rc).

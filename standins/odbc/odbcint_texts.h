// Numbers of the ODBC installer's texts in ODBCINT.DLL's string table (odbcint.rc).
// "%1", "%2" and "%3" stand for the arguments of a text.
#pragma once

#define IDS_CAPTION 1
#define IDS_INF_MISSING 2
#define IDS_INF_UNREADABLE 3
#define IDS_NO_DRIVERS 4
#define IDS_UNKNOWN_DRIVER 5
#define IDS_NO_SECTION 6
#define IDS_NO_DRIVER_FILE 7
#define IDS_BAD_FILE_NAME 8
#define IDS_FILE_MISSING 9
#define IDS_COPY_FAILED 10
#define IDS_REGISTER_FAILED 11
#define IDS_ADMIN_TITLE 20
#define IDS_ADMIN_DRIVERS 21
#define IDS_ADMIN_SOURCES 22
#define IDS_ADMIN_NONE 23
#define IDS_ADMIN_CLOSE 24

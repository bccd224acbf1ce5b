// The cabinet decompression interface (FDI): a context made by FDICreate with the caller's
// memory and file callbacks, FDICopy that walks a cabinet set and reports every file through
// a notification callback, and FDIDestroy. Every byte of a cabinet is read, and every byte of
// an extracted file written, through the caller's callbacks.
//
// FDICopy opens the named cabinet and then each successor that the set's headers name, before
// any file is reported: fdintCABINET_INFO once per cabinet opened, fdintNEXT_CABINET before
// each successor is opened (again, with fdie set, when it cannot be opened or is not of the
// set), then fdintCOPY_FILE and, for a file the caller took, fdintCLOSE_FILE_INFO per file
// of the whole set in cabinet order. The caller closes the handle it gets with CLOSE_FILE_INFO;
// on a failure in between, FDI closes it.
#pragma once

#include "plat/wintypes.h"

#define DIAMONDAPI __attribute__((cdecl))

typedef void* HFDI;

typedef enum {
  FDIERROR_NONE,
  FDIERROR_CABINET_NOT_FOUND,
  FDIERROR_NOT_A_CABINET,
  FDIERROR_UNKNOWN_CABINET_VERSION,
  FDIERROR_CORRUPT_CABINET,
  FDIERROR_ALLOC_FAIL,
  FDIERROR_BAD_COMPR_TYPE,
  FDIERROR_MDI_FAIL,
  FDIERROR_TARGET_FILE,
  FDIERROR_RESERVE_MISMATCH,
  FDIERROR_WRONG_CABINET,
  FDIERROR_USER_ABORT,
} FDIERROR;

typedef struct {
  int erfOper;  // an FDIERROR
  int erfType;  // the decompressor's own error number, when it gave one
  BOOL fError;
} ERF, *PERF;

typedef enum {
  fdintCABINET_INFO,
  fdintPARTIAL_FILE,
  fdintCOPY_FILE,
  fdintCLOSE_FILE_INFO,
  fdintNEXT_CABINET,
  fdintENUMERATE,
} FDINOTIFICATIONTYPE;

typedef struct {
  LONG cb;      // COPY_FILE: the file's size
  char* psz1;   // COPY_FILE, CLOSE_FILE_INFO: file name; CABINET_INFO, NEXT_CABINET: next cabinet's name
  char* psz2;   // CABINET_INFO, NEXT_CABINET: next disk's label
  char* psz3;   // CABINET_INFO, NEXT_CABINET: cabinet path (NEXT_CABINET: 256 bytes the callee may change)
  void* pv;     // the user value given to FDICopy
  INT_PTR hf;   // CLOSE_FILE_INFO: the handle COPY_FILE returned
  USHORT date;
  USHORT time;
  USHORT attribs;
  USHORT setID;
  USHORT iCabinet;
  USHORT iFolder;
  FDIERROR fdie;  // NEXT_CABINET: why it is asked again
} FDINOTIFICATION, *PFDINOTIFICATION;

typedef void*(DIAMONDAPI* PFNALLOC)(ULONG cb);
typedef void(DIAMONDAPI* PFNFREE)(void* pv);
typedef INT_PTR(DIAMONDAPI* PFNOPEN)(char* pszFile, int oflag, int pmode);
typedef UINT(DIAMONDAPI* PFNREAD)(INT_PTR hf, void* pv, UINT cb);
typedef UINT(DIAMONDAPI* PFNWRITE)(INT_PTR hf, void* pv, UINT cb);
typedef int(DIAMONDAPI* PFNCLOSE)(INT_PTR hf);
typedef LONG(DIAMONDAPI* PFNSEEK)(INT_PTR hf, LONG dist, int seektype);
typedef INT_PTR(DIAMONDAPI* PFNFDINOTIFY)(FDINOTIFICATIONTYPE fdint, PFDINOTIFICATION pfdin);
typedef int(DIAMONDAPI* PFNFDIDECRYPT)(void* pfdid);

// Open flags handed to the open callback (the C runtime's values).
#ifndef _O_RDONLY
#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
#define _O_RDWR 0x0002
#define _O_APPEND 0x0008
#define _O_CREAT 0x0100
#define _O_TRUNC 0x0200
#define _O_EXCL 0x0400
#define _O_BINARY 0x8000
#endif
#ifndef _S_IREAD
#define _S_IREAD 0x0100
#define _S_IWRITE 0x0080
#endif

#define cpuUNKNOWN (-1)
#define cpu80286 0
#define cpu80386 1

#define CB_MAX_CABINET_NAME 256
#define CB_MAX_CAB_PATH 256

EXTERN_C HFDI DIAMONDAPI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread,
                                   PFNWRITE pfnwrite, PFNCLOSE pfnclose, PFNSEEK pfnseek, int cpuType, PERF perf);
EXTERN_C BOOL DIAMONDAPI FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int flags,
                                 PFNFDINOTIFY pfnfdin, PFNFDIDECRYPT pfnfdid, void* pvUser);
EXTERN_C BOOL DIAMONDAPI FDIDestroy(HFDI hfdi);

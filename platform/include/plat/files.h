// Files and directories on the simulated machine: CreateFile and its handles (with the
// target's sharing rules, enforced between every process of the machine), the 16-bit
// compatible OpenFile/_l* family, copying, moving, deleting, attributes and directory search.
// Names are Win32 paths (plat/paths.h), found without regard to case.
#pragma once

#include "plat/winerror.h"
#include "plat/wintypes.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#ifndef PLAT_OVERLAPPED_DECLARED
#define PLAT_OVERLAPPED_DECLARED
typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;
static_assert(sizeof(OVERLAPPED) == 20);
#endif

EXTERN_C DLLEXPORT HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                             LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                             DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// A non-null lpOverlapped names the file offset of this one transfer; the call is synchronous.
EXTERN_C DLLEXPORT BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                        LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
EXTERN_C DLLEXPORT BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                         LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
EXTERN_C DLLEXPORT DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                               DWORD dwMoveMethod);
EXTERN_C DLLEXPORT DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
EXTERN_C DLLEXPORT BOOL WINAPI SetEndOfFile(HANDLE hFile);
EXTERN_C DLLEXPORT BOOL WINAPI FlushFileBuffers(HANDLE hFile);

EXTERN_C DLLEXPORT BOOL WINAPI DeleteFileA(LPCSTR lpFileName);
EXTERN_C DLLEXPORT BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
// MOVEFILE_DELAY_UNTIL_REBOOT is refused (ERROR_INVALID_PARAMETER).
EXTERN_C DLLEXPORT BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
EXTERN_C DLLEXPORT BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
EXTERN_C DLLEXPORT DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName);
EXTERN_C DLLEXPORT BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);
EXTERN_C DLLEXPORT BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
EXTERN_C DLLEXPORT BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName);
// uUnique 0: a new file "<path>\<prefix(3)><hex>.TMP" is created; else the name is only formed.
EXTERN_C DLLEXPORT UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                                                LPSTR lpTempFileName);

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;
static_assert(sizeof(WIN32_FIND_DATAA) == 320);
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == 44);

EXTERN_C DLLEXPORT HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
EXTERN_C DLLEXPORT BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
EXTERN_C DLLEXPORT BOOL WINAPI FindClose(HANDLE hFindFile);

// The 16-bit compatible file functions. An HFILE is the file's HANDLE.
#define OFS_MAXPATHNAME 128
typedef struct _OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;
  WORD Reserved1;
  WORD Reserved2;
  CHAR szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *LPOFSTRUCT, *POFSTRUCT;
static_assert(sizeof(OFSTRUCT) == 136);
static_assert(offsetof(OFSTRUCT, szPathName) == 8);

#define OF_READ 0x00000000u
#define OF_WRITE 0x00000001u
#define OF_READWRITE 0x00000002u
#define OF_SHARE_COMPAT 0x00000000u
#define OF_SHARE_EXCLUSIVE 0x00000010u
#define OF_SHARE_DENY_WRITE 0x00000020u
#define OF_SHARE_DENY_READ 0x00000030u
#define OF_SHARE_DENY_NONE 0x00000040u
#define OF_PARSE 0x00000100u
#define OF_DELETE 0x00000200u
#define OF_VERIFY 0x00000400u
#define OF_CANCEL 0x00000800u
#define OF_CREATE 0x00001000u
#define OF_PROMPT 0x00002000u
#define OF_EXIST 0x00004000u
#define OF_REOPEN 0x00008000u

EXTERN_C DLLEXPORT HFILE WINAPI OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle);
EXTERN_C DLLEXPORT HFILE WINAPI _lopen(LPCSTR lpPathName, int iReadWrite);
EXTERN_C DLLEXPORT HFILE WINAPI _lcreat(LPCSTR lpPathName, int iAttribute);
EXTERN_C DLLEXPORT UINT WINAPI _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes);
// Writing 0 bytes cuts the file at the current position.
EXTERN_C DLLEXPORT UINT WINAPI _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes);
EXTERN_C DLLEXPORT LONG WINAPI _llseek(HFILE hFile, LONG lOffset, int iOrigin);
EXTERN_C DLLEXPORT HFILE WINAPI _lclose(HFILE hFile);

#define CreateFile CreateFileA
#define DeleteFile DeleteFileA
#define MoveFile MoveFileA
#define MoveFileEx MoveFileExA
#define CopyFile CopyFileA
#define GetFileAttributes GetFileAttributesA
#define SetFileAttributes SetFileAttributesA
#define CreateDirectory CreateDirectoryA
#define RemoveDirectory RemoveDirectoryA
#define GetTempFileName GetTempFileNameA
#define FindFirstFile FindFirstFileA
#define FindNextFile FindNextFileA
#define WIN32_FIND_DATA WIN32_FIND_DATAA
#define LPWIN32_FIND_DATA LPWIN32_FIND_DATAA

namespace plat {
// DOS wildcard match of one file name as FindFirstFile does it: '*' and '?', "*.*" for every
// name, "*." for names without an extension, '?' also matching nothing before a '.' or at
// the end; letters compared without regard to case.
DLLEXPORT bool MatchFileName(const char* pattern, const char* name);
}  // namespace plat

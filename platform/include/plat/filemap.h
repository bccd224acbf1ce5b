// File mappings backed by the paging file: named ones are shared by every process of the
// machine, and live while any process holds a handle or a view.
#pragma once

#include "plat/wintypes.h"
#include "plat/winerror.h"

#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define SEC_COMMIT 0x08000000u

#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// hFile must be INVALID_HANDLE_VALUE: only page-file backed mappings are offered.
EXTERN_C DLLEXPORT HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes,
                                                    DWORD flProtect, DWORD dwMaximumSizeHigh,
                                                    DWORD dwMaximumSizeLow, LPCSTR lpName);
EXTERN_C DLLEXPORT HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
EXTERN_C DLLEXPORT LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                                               DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                                               SIZE_T dwNumberOfBytesToMap);
EXTERN_C DLLEXPORT BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress);
#define CreateFileMapping CreateFileMappingA
#define OpenFileMapping OpenFileMappingA

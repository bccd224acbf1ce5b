// Resources of a module: its string table and its typed resources.
//
// A module gets its resources from one resource file, which the build turns into a table
// inside the module (suite_add_resources(<target> <file>) in cmake/Suite.cmake runs the tool
// rescomp). The resource file is text, one statement a line; '#' outside quotes starts a
// comment, blank lines are ignored:
//
//   string <id> "<text>"
//       An entry of the string table, <id> 0 to 65535, each id once.
//   resource <type> <name> file "<file>"
//       A typed resource holding the bytes of <file>, a path relative to the resource file's
//       folder.
//   resource <type> <name> hex
//   <hex digits>...
//   end
//       A typed resource holding the bytes written as pairs of hex digits (spaces between
//       pairs are free, comments allowed) on the lines up to the line "end".
//
// <type> and <name> are a number 1 to 65535, or a name of letters, digits and '_' that does
// not start with a digit ("CODEPAGE", "CP037"); names match without regard to case. Each
// type and name pair is given once.
//
// <text> is written between double quotes in the module's ANSI code page: every byte but
// control characters stands for itself, and \r \n \t \\ \" and \xNN (two hex digits, not 00)
// are escapes. A text holds at most 65535 bytes.
//
// A statement the tool does not understand fails the build with the file's name and line.
//
// Example:
//   string 1050 "Code page table %s could not be read.\r\n"
//   resource CODEPAGE CP037 file "cp037.bin"
//   resource CODEPAGE CP500 hex
//     00010203 9C09867F 978D8E0B 0C0D0E0F   # row 0
//     ...
//   end
//
// The data of a typed resource is writable and aligned to 4 bytes; LoadResource and
// LockResource give its address in the module, which stays valid until the module is freed.
#pragma once

#include "plat/module.h"
#include "plat/winerror.h"
#include "plat/wintypes.h"

namespace plat {

// The table that rescomp generates; one per module, exported as PlatResourceTable.
struct ResourceString {
  WORD id;
  WORD length;       // bytes, without the NUL that follows the text
  const char* text;
};

struct ResourceEntry {
  const char* typeName;  // upper case, or null for a numbered type
  WORD typeId;
  const char* name;      // upper case, or null for a numbered name
  WORD nameId;
  DWORD size;
  BYTE* data;
};

struct ResourceTable {
  DWORD version;  // kResourceTableVersion
  DWORD stringCount;
  const ResourceString* strings;  // sorted by id
  DWORD entryCount;
  const ResourceEntry* entries;
};

constexpr DWORD kResourceTableVersion = 1;

}  // namespace plat

#define PLAT_RESOURCE_TABLE_SYMBOL "PlatResourceTable"

#define RT_RCDATA MAKEINTRESOURCE(10)

// hInstance/hModule NULL means the program.
// Copies at most cchBufferMax-1 bytes of string <uID> and a NUL; returns the bytes copied
// (0 with ERROR_RESOURCE_NAME_NOT_FOUND when the module has no such string).
EXTERN_C DLLEXPORT int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
// lpName and lpType are strings or MAKEINTRESOURCE numbers; a string "#123" means number 123.
// Null with ERROR_RESOURCE_DATA_NOT_FOUND (the module has no resources),
// ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
EXTERN_C DLLEXPORT HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
EXTERN_C DLLEXPORT HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
EXTERN_C DLLEXPORT LPVOID WINAPI LockResource(HGLOBAL hResData);
EXTERN_C DLLEXPORT DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
// Resources need no freeing: always FALSE.
EXTERN_C DLLEXPORT BOOL WINAPI FreeResource(HGLOBAL hResData);

#define LoadString LoadStringA
#define FindResource FindResourceA

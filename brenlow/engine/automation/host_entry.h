// The byte array of one host entry from the front end's automation server: the host system
// name (up to 13 bytes, ending at a zero byte), the TCP port (little-endian) and the host
// address (to a zero byte).
#pragma once

#include "ole/automation.h"
#include "plat/win32.h"

constexpr size_t kHostEntrySystemOffset = 0;
constexpr size_t kHostEntrySystemField = 13;
constexpr size_t kHostEntryPortOffset = 13;
constexpr size_t kHostEntryAddressOffset = 15;
constexpr size_t kHostEntryAddressMax = 63;  // longest address the engine keeps

struct HOST_ENTRY {
  char szSystem[8];   // blank-padded, as the configuration holds it
  char szHost[kHostEntryAddressMax + 1];
  WORD wPort;
};

// Reads a one-dimensional array of bytes. False for any other array, one too short for its
// fields, a name or address without its zero byte, a system name longer than 8 characters,
// or an empty or longer address than the engine keeps.
bool ReadHostEntry(SAFEARRAY* array, HOST_ENTRY* out);
// The same reading over the bytes themselves.
bool ParseHostEntry(const BYTE* data, size_t size, HOST_ENTRY* out);

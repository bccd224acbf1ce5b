/*
 * Decodes the byte array of a host entry into a HOST_ENTRY. ReadHostEntry checks the array's shape
 * and locks its data, while ParseHostEntry checks every field before it writes the first, so a
 * refused entry leaves the output unchanged.
 */
#include "host_entry.h"

#include <cstring>

bool ParseHostEntry(const BYTE* data, size_t size, HOST_ENTRY* out) {
  if (data == nullptr || size < kHostEntryAddressOffset + 1) return false;
  const BYTE* name = data + kHostEntrySystemOffset;
  const void* nameEnd = memchr(name, 0, kHostEntrySystemField);
  if (nameEnd == nullptr) return false;
  size_t nameLength = static_cast<size_t>(static_cast<const BYTE*>(nameEnd) - name);
  // Eight characters fill szSystem completely, so it has no closing zero; a shorter name is padded
  // with blanks.
  if (nameLength > sizeof out->szSystem) return false;
  const BYTE* address = data + kHostEntryAddressOffset;
  size_t room = size - kHostEntryAddressOffset;
  const void* addressEnd = memchr(address, 0, room);
  if (addressEnd == nullptr) return false;
  size_t addressLength = static_cast<size_t>(static_cast<const BYTE*>(addressEnd) - address);
  if (addressLength == 0 || addressLength > kHostEntryAddressMax) return false;
  memset(out->szSystem, ' ', sizeof out->szSystem);
  memcpy(out->szSystem, name, nameLength);
  memcpy(out->szHost, address, addressLength);
  out->szHost[addressLength] = 0;
  // The low byte comes first: 0x17 then 0x00 gives port 23.
  out->wPort = static_cast<WORD>(data[kHostEntryPortOffset] | (data[kHostEntryPortOffset + 1] << 8));
  return true;
}

bool ReadHostEntry(SAFEARRAY* array, HOST_ENTRY* out) {
  if (array == nullptr || array->cDims != 1 || array->cbElements != 1) return false;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return false;
  bool ok = ParseHostEntry(static_cast<const BYTE*>(data), array->rgsabound[0].cElements, out);
  // Unlocks on either outcome; destroying the array remains the caller's task.
  SafeArrayUnaccessData(array);
  return ok;
}

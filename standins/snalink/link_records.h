// The records the engine hands to the link driver's entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plat/wintypes.h"

namespace snalink {

// Send results besides 0 (taken).
constexpr WORD SEND_BUSY = 2;
constexpr WORD SEND_BAD_FRAME = 3;
constexpr WORD SEND_LINK_DOWN = 4;

// Receive results besides 0 (a frame placed).
constexpr WORD RECEIVE_NONE = 1;

#pragma pack(push, 1)

// Filled by the status entry.
struct LINK_STATUS {
  BYTE ucLinkUp;
  BYTE ucHostSessionUp;
  BYTE ucRes2;
  BYTE ucFrameWaiting;
  BYTE aucRes4[2];
  BYTE ucLinkError;
  BYTE ucHostError;
  WORD wStatusCode;
  signed char cMapFlags;  // > 0: the map is valid; bit 0 assigned, bit 1 reported
  BYTE aucMap[254];
};
static_assert(sizeof(LINK_STATUS) == 265);

// The shared I/O buffer: the frame's length plus 2 at offset 4, the frame from offset 8.
constexpr size_t IO_LENGTH_OFFSET = 4;
constexpr size_t IO_FRAME_OFFSET = 8;

// Release names: the count, then three texts.
struct LINK_RELEASE_BLOCK {
  WORD wCount;
  BYTE aucRes[2];
  const char* apszText[3];
};
static_assert(sizeof(LINK_RELEASE_BLOCK) == 16);

struct LINK_DUMP_LEVEL {
  DWORD dwDataLength;
  const void* pData;
  DWORD dwBufferLength;
  const void* pBuffer;
};

struct LINK_DUMP_BLOCK {
  WORD wLevels;
  WORD wDataLength;
  const void* pData;
  DWORD dwBufferLength;
  const void* pBuffer;
  LINK_DUMP_LEVEL aLevels[2];
};
static_assert(sizeof(LINK_DUMP_BLOCK) == 48);

// What the driver dumps as its first level's data.
struct LINK_DUMP_DATA {
  char szTag[8];
  DWORD dwFramesSent;
  DWORD dwFramesReceived;
  DWORD dwBusyAnswers;
  DWORD dwDrops;
  BYTE ucLinkUp;
  BYTE ucHostSessionUp;
  BYTE ucBusy;
  BYTE ucRes;
  DWORD dwLastFrameLength;
  BYTE aucLuOpen[256 / 8];
};
static_assert(sizeof(LINK_DUMP_DATA) == 64);

#pragma pack(pop)

}  // namespace snalink

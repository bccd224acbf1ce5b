// The process-wide pool of frame buffers that hold the bytes of every PIU.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

#pragma pack(push, 1)
// One buffer: its header, then the data area of the pool's data size.
struct FRAME_BUF {
  FRAME_BUF* pNext;
  DWORD dwInUse;
  WORD wLength;  // bytes of the data area in use
  BYTE* Data() { return reinterpret_cast<BYTE*>(this) + sizeof(FRAME_BUF); }
  const BYTE* Data() const { return reinterpret_cast<const BYTE*>(this) + sizeof(FRAME_BUF); }
};
#pragma pack(pop)
static_assert(sizeof(FRAME_BUF) == 10);

// Bytes allocated per buffer beyond its data area.
constexpr DWORD FRAME_BUF_OVERHEAD = 11;
constexpr DWORD FRAME_CHUNK_BYTES = 65504;
constexpr int FRAME_MAX_CHUNKS = 6;
// The engine's pool.
constexpr DWORD FRAME_POOL_COUNT = 600;
constexpr DWORD FRAME_DATA_SIZE = 521;

class SNA_FRAME {
 public:
  SNA_FRAME(DWORD dwCount, DWORD dwDataSize);
  ~SNA_FRAME();
  SNA_FRAME(const SNA_FRAME&) = delete;
  SNA_FRAME& operator=(const SNA_FRAME&) = delete;

  // The first buffer of a chain of n (n >= 1), or null; the pool never hands out its last
  // free buffer.
  FRAME_BUF* AllocateBuf(DWORD n);
  void DeAllocateBuf(FRAME_BUF* pChain);

  LONG GetFreeCount() const { return m_lFree; }
  int GetChunkCount() const;

 private:
  HGLOBAL m_ahChunks[FRAME_MAX_CHUNKS] = {};
  BYTE* m_apChunks[FRAME_MAX_CHUNKS] = {};
  FRAME_BUF* m_pFree = nullptr;
  LONG m_lFree = 0;
};

// Where the pool reports that it ran out (the engine sends the text to the front end).
typedef void (*FRAME_POOL_REPORT)(const char* pszText);
void SetFramePoolReport(FRAME_POOL_REPORT pfn);

bool CreateFramePool(DWORD dwCount, DWORD dwDataSize);
void DeleteFramePool();
SNA_FRAME* FramePool();
// The data size of every buffer of the process's pool.
DWORD FrameDataSize();
FRAME_BUF* AllocPoolBufs(DWORD n);
void FreePoolBufs(FRAME_BUF* pChain);

/*
 * Carves a few large global memory chunks into equal buffers and keeps the free ones on one linked
 * list. AllocateBuf cuts a run off the head of that list and DeAllocateBuf puts a returned chain
 * back there, so neither allocates memory. The free functions at the end work on the single pool
 * in gPool, which CreateFramePool has to fill first; without it allocation gives null and freeing
 * does nothing.
 */
#include "sna_frame.h"

#include <optional>

#include "plat/win32.h"

namespace {

// A static object, so a library unloaded without Terminate still returns its chunks.
std::optional<SNA_FRAME> gPool;
DWORD gdwDataSize = FRAME_DATA_SIZE;
FRAME_POOL_REPORT gpfnReport = nullptr;

const char kCaption[] = "Emulator";

FRAME_BUF* At(BYTE* pChunk, DWORD i, DWORD dwBufSize) {
  return reinterpret_cast<FRAME_BUF*>(pChunk + static_cast<size_t>(i) * dwBufSize);
}

}  // namespace

SNA_FRAME::SNA_FRAME(DWORD dwCount, DWORD dwDataSize) {
  const DWORD dwBufSize = dwDataSize + FRAME_BUF_OVERHEAD;
  // With a data size of 521 a buffer takes 532 bytes, so 65504 / 532 = 123 fit in a chunk and 600
  // buffers take five chunks, the last holding 108.
  const DWORD dwPerChunk = FRAME_CHUNK_BYTES / dwBufSize;
  DWORD dwWanted = dwCount;
  for (int c = 0; c < FRAME_MAX_CHUNKS && dwWanted > 0 && dwPerChunk > 0; ++c) {
    DWORD n = dwWanted < dwPerChunk ? dwWanted : dwPerChunk;
    HGLOBAL hChunk = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(n) * dwBufSize);
    BYTE* pChunk = hChunk ? static_cast<BYTE*>(GlobalLock(hChunk)) : nullptr;
    if (pChunk == nullptr) {
      if (hChunk) GlobalFree(hChunk);
      break;
    }
    m_ahChunks[c] = hChunk;
    m_apChunks[c] = pChunk;
    for (DWORD i = 0; i < n; ++i) {
      FRAME_BUF* b = At(pChunk, i, dwBufSize);
      // The last buffer links to the list built from the earlier chunks, which joins them all.
      b->pNext = i + 1 < n ? At(pChunk, i + 1, dwBufSize) : m_pFree;
      b->dwInUse = 0;
      b->wLength = 0;
    }
    m_pFree = At(pChunk, 0, dwBufSize);
    m_lFree += static_cast<LONG>(n);
    dwWanted -= n;
  }
}

SNA_FRAME::~SNA_FRAME() {
  for (int c = 0; c < FRAME_MAX_CHUNKS; ++c) {
    if (m_ahChunks[c] == nullptr) continue;
    GlobalUnlock(m_ahChunks[c]);
    GlobalFree(m_ahChunks[c]);
    m_ahChunks[c] = nullptr;
    m_apChunks[c] = nullptr;
  }
}

int SNA_FRAME::GetChunkCount() const {
  int n = 0;
  for (BYTE* pChunk : m_apChunks) n += pChunk ? 1 : 0;
  return n;
}

FRAME_BUF* SNA_FRAME::AllocateBuf(DWORD n) {
  // With 5 free, a request for 4 succeeds and one for 5 fails, so the walk below does not run into
  // a null link.
  if (n == 0 || m_lFree <= static_cast<LONG>(n)) {
    char text[128];
    wsprintfA(text, "SNA_FRAME::AllocateBuf() : Error - Run out of buffers!, NumBufs is %d\n", static_cast<int>(m_lFree));
    if (gpfnReport) gpfnReport(text);
    MessageBoxA(nullptr, text, kCaption, MB_OK);
    return nullptr;
  }
  FRAME_BUF* pFirst = m_pFree;
  FRAME_BUF* b = pFirst;
  for (DWORD i = 0;; ++i) {
    b->wLength = 0;
    b->dwInUse = 1;
    if (i + 1 == n) break;
    b = b->pNext;
  }
  m_pFree = b->pNext;
  b->pNext = nullptr;
  m_lFree -= static_cast<LONG>(n);
  for (int i = 0; i < 9; ++i) pFirst->Data()[i] = 0;
  return pFirst;
}

void SNA_FRAME::DeAllocateBuf(FRAME_BUF* pChain) {
  if (pChain == nullptr) {
    MessageBoxA(nullptr, "SNA_FRAME::DeAllocateBuf - fail!\n", kCaption, MB_OK);
    return;
  }
  // A buffer with a successor that is no longer in use belongs to a chain already returned.
  LONG n = 1;
  FRAME_BUF* b = pChain;
  for (; b->pNext; b = b->pNext, ++n)
    if (!b->dwInUse) return;
  for (FRAME_BUF* c = pChain; c; c = c->pNext) c->dwInUse = 0;
  b->pNext = m_pFree;
  m_pFree = pChain;
  m_lFree += n;
}

void SetFramePoolReport(FRAME_POOL_REPORT pfn) { gpfnReport = pfn; }

bool CreateFramePool(DWORD dwCount, DWORD dwDataSize) {
  // The old pool goes first, even when the size is then refused, so buffers taken from it must no
  // longer be in use.
  DeleteFramePool();
  // The data area must hold the 9 header bytes, and its length must fit the WORD wLength.
  if (dwDataSize < 9 || dwDataSize > 0xFFFF) return false;
  gPool.emplace(dwCount, dwDataSize);
  gdwDataSize = dwDataSize;
  return true;
}

void DeleteFramePool() {
  gPool.reset();
}

SNA_FRAME* FramePool() { return gPool ? &*gPool : nullptr; }
DWORD FrameDataSize() { return gdwDataSize; }

FRAME_BUF* AllocPoolBufs(DWORD n) { return gPool ? gPool->AllocateBuf(n) : nullptr; }
void FreePoolBufs(FRAME_BUF* pChain) {
  if (gPool) gPool->DeAllocateBuf(pChain);
}

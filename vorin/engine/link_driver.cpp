/*
 * Drives a link driver library through entries looked up by ordinal, passing frames both ways
 * through the one buffer m_pIo. Load must come first: it makes the buffer, binds the entries and
 * opens the link, whose handle goes with the later calls. PollStatus turns the driver's state into
 * change codes, empties the send queue when the link or host is lost, and otherwise retries it.
 * SendPIU sends a small PIU at once or queues it, and SendQueued splits queued PIUs into frames.
 * Because sending and receiving share the buffer, its contents last only until the next transfer.
 */
#include "link_driver.h"

#include <cstring>
#include <new>

#include "dump_file.h"
#include "engine_state.h"
#include "../sna/sna_codes.h"
#include "../sna/sna_piu.h"
#include "../sna/wire.h"

namespace {

// Shared by all LINK_DRIVER objects; null means no tracing.
LINK_TRACE_SINK gpfnTrace = nullptr;

typedef WORD(WINAPI* OPEN_FN)(void*, LINK_CALLBACK, void*, DWORD);
typedef void(WINAPI* LANGUAGE_FN)(const char*);
typedef void(WINAPI* AFTER_OPEN_FN)(DWORD, DWORD, DWORD);
typedef WORD(WINAPI* CONFIGURE_FN)(DWORD, void*, LINK_CALLBACK, DWORD, LINK_CONFIGURE_RECORD*);
typedef void(WINAPI* RELEASE_FN)(LINK_RELEASE_BLOCK*);
typedef void(WINAPI* HANDLE_FN)(DWORD);
typedef WORD(WINAPI* QUERY_FN)(DWORD);
typedef WORD(WINAPI* SLOT_FN)(DWORD, DWORD);
typedef void(WINAPI* DUMP_FN)(DWORD, LINK_DUMP_BLOCK*);

// The smallest buffer is 2057 + 11 = 2068 bytes, whatever the frame size; a frame size of 4096
// needs 4107.
DWORD IoSizeFor(DWORD dwFrame) { return (dwFrame > LINK_MIN_IO_FRAME ? dwFrame : LINK_MIN_IO_FRAME) + LINK_IO_EXTRA; }

}  // namespace

bool LinkKeepsActivation(BYTE t) { return t == 0x20 || t == 0x23 || t == 0x24; }
// The same types as LinkKeepsActivation, plus 0x21.
bool LinkLearnsAddresses(BYTE t) { return t == 0x20 || t == 0x21 || t == 0x23 || t == 0x24; }

void SetLinkTraceSink(LINK_TRACE_SINK pfn) { gpfnTrace = pfn; }

LINK_DRIVER::LINK_DRIVER(HMODULE hModule, HMODULE hLanguage) : m_hModule(hModule), m_hLanguage(hLanguage) {
  // 0xFF marks an entry that has no address yet.
  memset(m_aucLearned, 0xFF, sizeof m_aucLearned);
}

LINK_DRIVER::~LINK_DRIVER() {
  Unload();
  delete[] m_pIo;
  m_sendQueue.DeleteAll();
}

// The cached entries point into the library, so they are cleared with it; Receive, SendPIU and
// PollStatus test them for null. The driver's close entry is not called here: CloseLink has to run
// while the library is still loaded.
void LINK_DRIVER::Unload() {
  if (m_hDriver) FreeLibrary(m_hDriver);
  m_hDriver = nullptr;
  m_pfnReceive = nullptr;
  m_pfnSend = nullptr;
  m_pfnStatus = nullptr;
}

FARPROC LINK_DRIVER::Entry(WORD wOrdinal) const {
  // Null both without a library and for an ordinal the library lacks, so callers can treat entries
  // as optional.
  return m_hDriver ? GetProcAddress(m_hDriver, MAKEINTRESOURCE(wOrdinal)) : nullptr;
}

// Only ever grows the buffer. The new one is allocated before the old is freed, so on failure the
// old buffer and size stay valid.
bool LINK_DRIVER::SizeBuffer(DWORD dwFrame) {
  DWORD need = IoSizeFor(dwFrame);
  if (m_pIo && need <= m_dwIoSize) return true;
  BYTE* p = new (std::nothrow) BYTE[need]();
  if (p == nullptr) return false;
  delete[] m_pIo;
  m_pIo = p;
  m_dwIoSize = need;
  return true;
}

WORD LINK_DRIVER::Load(const LINK_OPEN_BLOCK& block, LINK_CALLBACK pfnCallback, void* pLinkRecord, void* pSessRecord) {
  Unload();
  m_dwMaxFrame = block.wMaxFrame;
  m_ucLinkType = block.ucLinkType;
  // A new buffer every open, so a smaller frame size gets a buffer of its own size too.
  BYTE* p = new (std::nothrow) BYTE[IoSizeFor(m_dwMaxFrame)]();
  if (p == nullptr) return LINK_LOAD_NO_MEMORY;
  delete[] m_pIo;
  m_pIo = p;
  m_dwIoSize = IoSizeFor(m_dwMaxFrame);

  // One byte longer than the field and zero-filled, so a path that fills all of szDriverPath still
  // ends in a zero.
  char path[sizeof block.szDriverPath + 1] = {};
  memcpy(path, block.szDriverPath, sizeof block.szDriverPath);
  m_hDriver = LoadLibraryA(path);
  if (m_hDriver == nullptr) return LINK_LOAD_NO_LIBRARY;
  m_pfnReceive = plat::ProcAs<RECEIVE_FN>(Entry(LINK_ORD_RECEIVE));
  m_pfnSend = plat::ProcAs<SEND_FN>(Entry(LINK_ORD_SEND));
  m_pfnStatus = plat::ProcAs<STATUS_FN>(Entry(LINK_ORD_STATUS));
  OPEN_FN pfnOpen = plat::ProcAs<OPEN_FN>(Entry(LINK_ORD_OPEN));
  // A library without the entries every link needs is no link driver.
  if (!m_pfnReceive || !m_pfnSend || !m_pfnStatus || !pfnOpen) {
    Unload();
    return LINK_LOAD_NO_LIBRARY;
  }
  // Optional, and looked up by name instead of ordinal. It runs before the open entry.
  if (LANGUAGE_FN pfnLanguage = plat::ProcAs<LANGUAGE_FN>(GetProcAddress(m_hDriver, "SetLanguage")))
    pfnLanguage(TheEngine().szLanguage);

  WORD result = pfnOpen(pLinkRecord, pfnCallback, pSessRecord, 0);
  // A zero low byte means success, with the link handle in the high byte: 0x0300 gives handle 3.
  // Any other result goes back to the caller whole, and the library stays loaded.
  if ((result & 0xFF) == 0) {
    m_ucHandle = static_cast<BYTE>(result >> 8);
    result = LINK_OK;
  }
  m_dwMaxFrame = block.wMaxFrame;
  m_dwLearning = 0;
  m_dwLearnedPending = 0;
  memset(m_aucLearned, 0xFF, sizeof m_aucLearned);
  // Only learning link types start from the configured addresses; learning runs while at least one
  // of them is still 0xFF.
  if (LinkLearnsAddresses(block.ucLinkType)) {
    memcpy(m_aucLearned, block.aucLocalAddr, sizeof m_aucLearned);
    m_dwLearning = memchr(m_aucLearned, 0xFF, sizeof m_aucLearned) != nullptr;
  }
  if (result == LINK_OK) {
    if (RELEASE_FN pfn = plat::ProcAs<RELEASE_FN>(Entry(LINK_ORD_RELEASE_NAMES))) {
      LINK_RELEASE_BLOCK names{};
      names.wCount = 1;
      pfn(&names);
    }
  }
  return result;
}

void LINK_DRIVER::AfterOpen() {
  if (AFTER_OPEN_FN pfn = plat::ProcAs<AFTER_OPEN_FN>(Entry(LINK_ORD_AFTER_OPEN))) pfn(m_ucHandle, 0, 0);
}

WORD LINK_DRIVER::Configure(void* pLinkRecord, LINK_CALLBACK pfnCallback, DWORD dwWindow, LINK_CONFIGURE_RECORD* pRecord) {
  CONFIGURE_FN pfn = plat::ProcAs<CONFIGURE_FN>(Entry(LINK_ORD_CONFIGURE));
  return pfn ? pfn(m_ucHandle, pLinkRecord, pfnCallback, dwWindow, pRecord) : LINK_QUERY_NO_DRIVER;
}

WORD LINK_DRIVER::Query() {
  QUERY_FN pfn = plat::ProcAs<QUERY_FN>(Entry(LINK_ORD_QUERY));
  // The fallback is 1, the same value as LINK_QUERY_HOST_DOWN, so a missing entry reads as the
  // host being down.
  return pfn ? pfn(m_ucHandle) : LINK_QUERY_NO_DRIVER;
}

WORD LINK_DRIVER::OpenLU(DWORD dwSlot) {
  SLOT_FN pfn = plat::ProcAs<SLOT_FN>(Entry(LINK_ORD_LU_OPEN));
  return pfn ? pfn(m_ucHandle, dwSlot) : LINK_NO_DRIVER;
}

WORD LINK_DRIVER::CloseLU(DWORD dwSlot) {
  SLOT_FN pfn = plat::ProcAs<SLOT_FN>(Entry(LINK_ORD_LU_CLOSE));
  return pfn ? pfn(m_ucHandle, dwSlot) : LINK_NO_DRIVER;
}

void LINK_DRIVER::CloseLink() {
  if (HANDLE_FN pfn = plat::ProcAs<HANDLE_FN>(Entry(LINK_ORD_CLOSE))) pfn(m_ucHandle);
}

// Codes come from comparing the driver's state with m_dwLinkUp and m_dwHostUp, so a steady state
// reports LINK_CODE_NONE. Later assignments win: a host error overrides the driver's own status
// code, which overrides a link error, which overrides the up and down changes.
void LINK_DRIVER::PollStatus(LINK_STATUS_DIGEST* pDigest) {
  memset(pDigest, 0, sizeof *pDigest);
  if (m_pfnStatus == nullptr) return;
  LINK_STATUS st{};
  m_pfnStatus(m_ucHandle, &st);
  WORD code = LINK_CODE_NONE;
  // No host session runs over a link that is down, whatever the record's byte says: a lost
  // link is never reported as one that came up.
  if (st.ucLinkUp == 0) {
    st.ucHostSessionUp = 0;
    if (m_dwLinkUp) {
      if (HANDLE_FN pfn = plat::ProcAs<HANDLE_FN>(Entry(LINK_ORD_RESET))) pfn(m_ucHandle);
      // Clearing the host flag too keeps the host test below from replacing LINK_CODE_LINK_DOWN
      // with LINK_CODE_HOST_DOWN.
      m_dwLinkUp = m_dwHostUp = 0;
      code = LINK_CODE_LINK_DOWN;
      FlushSendQueue();
    }
  } else if (!m_dwLinkUp) {
    code = st.ucHostSessionUp ? LINK_CODE_UP : LINK_CODE_HOST_DOWN;
    m_dwLinkUp = 1;
  }
  if (st.ucHostSessionUp == 0) {
    if (m_dwHostUp) {
      m_dwHostUp = 0;
      code = LINK_CODE_HOST_DOWN;
      FlushSendQueue();
    }
  } else if (!m_dwHostUp) {
    m_dwHostUp = 1;
    code = LINK_CODE_UP;
  }
  // Leaves the up flags alone, so the error is reported at each poll for as long as the driver
  // shows it.
  if (st.ucLinkError) {
    code = LINK_CODE_LINK_ERROR;
    FlushSendQueue();
  }
  if (st.wStatusCode) code = st.wStatusCode;
  if (st.ucHostError) code = LINK_CODE_HOST_ERROR;
  pDigest->wStatusCode = code;
  // Addresses learned in Receive go out once and take precedence; a map from the driver in the
  // same poll is not passed on.
  if (m_dwLearnedPending) {
    pDigest->dwMapFlags = LINK_MAP_ASSIGNED | LINK_MAP_REPORTED;
    memcpy(pDigest->aucMap, m_aucLearned, sizeof pDigest->aucMap);
    m_dwLearnedPending = 0;
  } else if (st.cMapFlags > 0) {
    pDigest->dwMapFlags = static_cast<DWORD>(st.cMapFlags);
    memcpy(pDigest->aucMap, st.aucMap, sizeof pDigest->aucMap);
  }
  // Gives frames the driver was too busy for another try. The result can be ignored because a send
  // error has already emptied the queue.
  if (m_dwHostUp && m_sendQueue.GetCount()) SendQueued();
  pDigest->dwFrameWaiting = st.ucFrameWaiting != 0;
}

void LINK_DRIVER::Trace(BYTE ucDirection) const {
  if (gpfnTrace) gpfnTrace(ucDirection, m_pIo);
}

void LINK_DRIVER::SetIoLength(DWORD dwFrameLength) {
  // The field holds the frame length plus 2, low byte first: 521 becomes 523, or 0x020B, stored as
  // 0B 02.
  WORD field = static_cast<WORD>(dwFrameLength + 2);
  m_pIo[LINK_IO_LENGTH] = static_cast<BYTE>(field & 0xFF);
  m_pIo[LINK_IO_LENGTH + 1] = static_cast<BYTE>(field >> 8);
}

// The caller keeps ownership of pPiu, unlike in SendPIU. A nonzero result from the driver is
// passed on unchanged.
WORD LINK_DRIVER::Receive(SNA_PIU* pPiu) {
  if (m_pfnReceive == nullptr) return LINK_NO_DRIVER;
  WORD result = m_pfnReceive(m_ucHandle, m_pIo);
  if (result != 0) return result;
  // The length field, little-endian; a frame that would reach past the buffer is refused,
  // and not handed to the trace either, which reads the frame by that field.
  WIRE_READER r(m_pIo + LINK_IO_LENGTH, 2);
  BYTE lo = 0, hi = 0;
  r.U8(&lo);
  r.U8(&hi);
  DWORD field = static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 8);
  // The test for less than 2 comes first so that field - 2 cannot wrap. With the smallest buffer,
  // 2068 bytes, the largest field accepted is 2062.
  if (field < 2 || field - 2 > m_dwIoSize - LINK_IO_FRAME) return LINK_RECEIVE_BAD_FRAME;
  Trace(LINK_DIR_RECEIVED);
  // Comes after the trace, so a frame too short for its TH still shows up there.
  if (field < 2 + sna::TH_LENGTH) return LINK_RECEIVE_BAD_FRAME;
  pPiu->SetPIU(m_pIo + LINK_IO_FRAME, field - 2);
  if (pPiu->IsEmpty()) return LINK_RECEIVE_BAD_FRAME;

  BYTE ru0 = 0;
  if (m_dwLearning && pPiu->GetTH(0) == sna::TH0_WHOLE_EXPEDITED &&
      pPiu->TestRH(sna::RU_SC, 0) == sna::RU_SC && pPiu->GetRU(&ru0, 0) && ru0 == sna::RQ_ACTLU) {
    // An ACTLU carries the LU's address as its destination. A new one takes the first free entry
    // and is reported at the next poll; a repeat changes nothing.
    BYTE daf = pPiu->GetTH(sna::TH_DAF);
    if (memchr(m_aucLearned, daf, sizeof m_aucLearned) == nullptr) {
      if (BYTE* slot = static_cast<BYTE*>(memchr(m_aucLearned, 0xFF, sizeof m_aucLearned))) {
        *slot = daf;
        m_dwLearnedPending = 1;
      }
    }
    m_dwLearning = memchr(m_aucLearned, 0xFF, sizeof m_aucLearned) != nullptr;
  }
  return LINK_OK;
}

// Takes ownership of pPiu: each path deletes it or hands it to the queue, so the caller must not
// use it afterwards.
WORD LINK_DRIVER::SendPIU(SNA_PIU* pPiu) {
  if (pPiu == nullptr) return LINK_OK;
  if (m_pfnSend == nullptr) {
    delete pPiu;
    return LINK_NO_DRIVER;
  }
  // The direct path needs an empty queue, or this PIU would overtake earlier ones. A PIU of
  // exactly m_dwMaxFrame bytes goes through the queue, where it still fits one frame.
  if (pPiu->GetLength() < m_dwMaxFrame && m_sendQueue.GetCount() == 0) {
    DWORD n = pPiu->GetImage(m_pIo + LINK_IO_FRAME, m_dwMaxFrame);
    SetIoLength(n);
    WORD result = m_pfnSend(m_ucHandle, m_pIo);
    if (result == LINK_SEND_BUSY) {
      // Returns the read position to the start, so that SendQueued later sends the RU from its
      // first byte.
      pPiu->Rewind();
      if (!m_sendQueue.PushBack(pPiu)) delete pPiu;
      return LINK_OK;
    }
    Trace(LINK_DIR_SENT);
    delete pPiu;
    return result;
  }
  pPiu->Rewind();
  if (!m_sendQueue.PushBack(pPiu)) {
    delete pPiu;
    return LINK_LOAD_NO_MEMORY;
  }
  return SendQueued();
}

// LINK_OK also covers a busy driver, in which case the rest stays queued for the next poll or
// send.
WORD LINK_DRIVER::SendQueued() {
  SEND_FN pfnSend = plat::ProcAs<SEND_FN>(Entry(LINK_ORD_SEND));
  if (pfnSend == nullptr) return LINK_NO_DRIVER;
  // Each piece carries at least one RU byte, so a PIU always comes to an end.
  const DWORD dwPiece = m_dwMaxFrame > sna::PIU_HEADER_LENGTH ? m_dwMaxFrame - sna::PIU_HEADER_LENGTH : 1;
  BYTE* frame = m_pIo + LINK_IO_FRAME;
  while (SNA_PIU* pPiu = m_sendQueue.Pop()) {
    // Chaining applies only to a PIU that is not itself a segment; others are split into segments
    // even when m_dwChaining is set.
    const bool bChain = m_dwChaining && pPiu->TestTH(sna::TH0_FIRST_SEGMENT | sna::TH0_LAST_SEGMENT, 0) ==
                                            (sna::TH0_FIRST_SEGMENT | sna::TH0_LAST_SEGMENT);
    WORD wSeq = static_cast<WORD>((pPiu->GetTH(sna::TH_SNF) << 8) | pPiu->GetTH(sna::TH_SNF + 1));
    const DWORD ru = static_cast<DWORD>(pPiu->GetRULength());
    for (;;) {
      DWORD pos = pPiu->GetReadPos();
      // Headers are copied from the PIU for each frame, so the bits masked off below change this
      // frame and not the PIU.
      pPiu->GetTHBlock(frame);
      DWORD hdr = sna::TH_LENGTH;
      // Later segments carry no RH, so their RU bytes follow the TH directly. Chain elements keep
      // the first-segment bit and each has its own RH.
      if (frame[0] & sna::TH0_FIRST_SEGMENT) {
        pPiu->GetRHBlock(frame + sna::TH_LENGTH);
        hdr = sna::PIU_HEADER_LENGTH;
      }
      DWORD take = ru - pos < dwPiece ? ru - pos : dwPiece;
      take = take ? pPiu->ReadNext(frame + hdr, take) : 0;
      SetIoLength(hdr + take);
      // With an RU of 1200 bytes and a piece of 512, the frames carry 512, 512 and 176 bytes, and
      // bMore is false only for the last.
      const bool bMore = pos + take < ru;
      if (bMore && bChain) {
        // End of chain and change direction may stand only in the last element, so they are taken
        // out of the earlier ones.
        frame[sna::TH_LENGTH] &= static_cast<BYTE>(~sna::RH0_END_CHAIN);
        frame[sna::TH_LENGTH + 2] &= static_cast<BYTE>(~sna::RH2_CHANGE_DIRECTION);
      } else if (bMore) {
        frame[0] &= static_cast<BYTE>(~sna::TH0_LAST_SEGMENT);
      }
      WORD result = pfnSend(m_ucHandle, m_pIo);
      if (result == LINK_SEND_BUSY) {
        // Back to this piece and to the front of the queue: the PIU's headers change only after a
        // successful send, so the retry builds the same frame.
        pPiu->Seek(pos);
        if (!m_sendQueue.PushFront(pPiu)) delete pPiu;
        return LINK_OK;
      }
      if (result != LINK_OK) {
        delete pPiu;
        FlushSendQueue();
        return result;
      }
      Trace(LINK_DIR_SENT);
      if (!bMore) {
        delete pPiu;
        break;
      }
      // Prepares the PIU for its next frame. Chain elements each get the next sequence number,
      // with begin-chain and bracket bits left to the first; segments keep one number and only
      // lose the first-segment bit.
      if (bChain) {
        pPiu->ClearRHBits(sna::RH0_BEGIN_CHAIN, 0);
        pPiu->ClearRHBits(sna::RH2_BEGIN_BRACKET | sna::RH2_END_BRACKET, 2);
        ++wSeq;
        pPiu->SetTH(static_cast<BYTE>(wSeq >> 8), sna::TH_SNF);
        pPiu->SetTH(static_cast<BYTE>(wSeq & 0xFF), sna::TH_SNF + 1);
      } else {
        pPiu->ClearTHBits(sna::TH0_FIRST_SEGMENT, 0);
      }
    }
  }
  return LINK_OK;
}

void LINK_DRIVER::SetFrameSize(DWORD dwSize, DWORD dwChaining) {
  // Stored even when the size below is refused.
  m_dwChaining = dwChaining;
  // A size no frame length field can carry is one no buffer is made for.
  if (dwSize > 0xFFFF || !SizeBuffer(dwSize)) return;
  // Raised only once the buffer can hold such a frame, since sending relies on m_dwMaxFrame for
  // its bounds.
  m_dwMaxFrame = dwSize;
}

void LINK_DRIVER::GetFrameLimits(DWORD* pdwSize, DWORD* pdwChaining) const {
  if (pdwSize) *pdwSize = m_dwMaxFrame;
  if (pdwChaining) *pdwChaining = m_dwChaining;
}

void LINK_DRIVER::Dump(DUMP_FILE* pFile) const {
  DUMP_FN pfn = plat::ProcAs<DUMP_FN>(Entry(LINK_ORD_DUMP));
  if (pfn == nullptr || pFile == nullptr) return;
  LINK_DUMP_BLOCK block{};
  pfn(m_ucHandle, &block);
  static const char* const kLabels[3][2] = {{"***LINK DRV DATA", "***LINK DRV BUFF"},
                                            {"**LINK DRV GCDAT", "**LINK DRV GCBUF"},
                                            {"**LINK DRV TLDAT", "**LINK DRV TLBUF"}};
  // The block keeps its first level in fields of its own with a 16-bit data length; copying it
  // into the array lets one loop write all levels.
  LINK_DUMP_LEVEL levels[3] = {{block.wDataLength, block.pData, block.dwBufferLength, block.pBuffer},
                               block.aLevels[0], block.aLevels[1]};
  // The first level always; a block without an address is written empty.
  const int n = block.wLevels < 2 ? 1 : (block.wLevels > 3 ? 3 : block.wLevels);
  // A level count of 0 or 1 writes one level, and 5 writes three.
  for (int i = 0; i < n; ++i) {
    const LINK_DUMP_LEVEL& l = levels[i];
    pFile->Write(l.pData, l.pData ? (l.dwDataLength & 0xFFFF) : 0, kLabels[i][0]);
    pFile->Write(l.pBuffer, l.pBuffer ? (l.dwBufferLength & 0xFFFF) : 0, kLabels[i][1]);
  }
}

// LINK_DRIVER: the engine's side of the link driver library. Binds its entries, opens the
// link, polls its status, receives frames into PIUs and sends PIUs in frames of the link's
// size, segmented or as RU chains, queueing what the driver cannot take yet.
#pragma once

#include <cstddef>

#include "lu_descriptor.h"
#include "plat/win32.h"
#include "../sna/piu_queue.h"

class DUMP_FILE;
class SNA_PIU;

typedef WORD(WINAPI* LINK_CALLBACK)(DWORD dwUnused, WORD wEvent, WORD wLength, LPCSTR pszText);

// Driver entries by ordinal.
enum : WORD {
  LINK_ORD_OPEN = 2,
  LINK_ORD_DUMP = 3,
  LINK_ORD_STATUS = 5,
  LINK_ORD_RECEIVE = 6,
  LINK_ORD_QUERY = 7,
  LINK_ORD_RESET = 8,
  LINK_ORD_AFTER_OPEN = 9,
  LINK_ORD_CLOSE = 11,
  LINK_ORD_SEND = 12,
  LINK_ORD_LU_OPEN = 13,
  LINK_ORD_LU_CLOSE = 14,
  LINK_ORD_RELEASE_NAMES = 15,
  LINK_ORD_CONFIGURE = 20,
};

// Results of the engine's link operations and of the driver's send entry.
constexpr WORD LINK_OK = 0;
constexpr WORD LINK_RECEIVE_BAD_FRAME = 1;  // shorter than its headers, longer than the buffer, or empty
constexpr WORD LINK_QUERY_NO_DRIVER = 1;
constexpr WORD LINK_QUERY_HOST_DOWN = 1;  // the query's answer that shows a new LU 0x504
constexpr WORD LINK_SEND_BUSY = 2;
constexpr WORD LINK_LOAD_NO_MEMORY = 4;
constexpr WORD LINK_LOAD_NO_LIBRARY = 5;
constexpr WORD LINK_NO_DRIVER = 5;

// Status codes the poll reports to the sessions.
constexpr WORD LINK_CODE_NONE = 0;
constexpr WORD LINK_CODE_LINK_DOWN = 0x501;
constexpr WORD LINK_CODE_HOST_DOWN = 0x504;
constexpr WORD LINK_CODE_LINK_ERROR = 0x505;
constexpr WORD LINK_CODE_HOST_ERROR = 0x693;
constexpr WORD LINK_CODE_UP = 0xFFFF;

// Address map flags.
enum : DWORD { LINK_MAP_ASSIGNED = 0x01, LINK_MAP_REPORTED = 0x02 };

constexpr WORD LINK_DEFAULT_FRAME = 521;
constexpr DWORD LINK_MIN_IO_FRAME = 2057;
constexpr DWORD LINK_IO_EXTRA = 11;
constexpr size_t LINK_IO_LENGTH = 4;  // 16-bit little-endian: frame length plus 2
constexpr size_t LINK_IO_FRAME = 8;
constexpr BYTE LINK_DIR_SENT = 0xFE;
constexpr BYTE LINK_DIR_RECEIVED = 0xFF;

#pragma pack(push, 1)
struct LINK_STATUS {
  BYTE ucLinkUp;
  BYTE ucHostSessionUp;
  BYTE ucRes2;
  BYTE ucFrameWaiting;
  BYTE aucRes4[2];
  BYTE ucLinkError;
  BYTE ucHostError;
  WORD wStatusCode;
  signed char cMapFlags;
  BYTE aucMap[CFG_LU_COUNT];
};
static_assert(sizeof(LINK_STATUS) == 265);

struct LINK_RELEASE_BLOCK {
  WORD wCount;
  BYTE aucRes[2];
  const char* apszText[3];
};
static_assert(sizeof(LINK_RELEASE_BLOCK) == 16);

// What the driver's dump entry fills: up to three levels of a data block and a buffer.
struct LINK_DUMP_LEVEL {
  DWORD dwDataLength;  // low 16 bits used
  const void* pData;
  DWORD dwBufferLength;  // low 16 bits used
  const void* pBuffer;
};
static_assert(sizeof(LINK_DUMP_LEVEL) == 16);

struct LINK_DUMP_BLOCK {
  WORD wLevels;  // 1 to 3
  WORD wDataLength;
  const void* pData;
  DWORD dwBufferLength;  // low 16 bits used
  const void* pBuffer;
  LINK_DUMP_LEVEL aLevels[2];  // the second and third level
};
static_assert(sizeof(LINK_DUMP_BLOCK) == 48);

struct LINK_CONFIGURE_RECORD {
  BYTE aucRes[8];
  char szConfigName[128];
};
static_assert(sizeof(LINK_CONFIGURE_RECORD) == 136);
#pragma pack(pop)

// What a status poll hands the node.
struct LINK_STATUS_DIGEST {
  DWORD dwFrameWaiting;
  DWORD dwMapFlags;
  WORD wStatusCode;
  BYTE aucMap[CFG_LU_COUNT];
};

// Link types whose host keeps LUs activated without a session (and takes NOTIFY), and the
// ones whose LU addresses are learned from ACTLU.
bool LinkKeepsActivation(BYTE ucLinkType);
bool LinkLearnsAddresses(BYTE ucLinkType);

// Where every frame exchanged with the driver goes while a link trace runs.
typedef void (*LINK_TRACE_SINK)(BYTE ucDirection, const BYTE* pIoBuffer);
void SetLinkTraceSink(LINK_TRACE_SINK pfn);

class LINK_DRIVER {
 public:
  LINK_DRIVER(HMODULE hModule, HMODULE hLanguage);
  ~LINK_DRIVER();
  LINK_DRIVER(const LINK_DRIVER&) = delete;
  LINK_DRIVER& operator=(const LINK_DRIVER&) = delete;

  WORD Load(const LINK_OPEN_BLOCK& block, LINK_CALLBACK pfnCallback, void* pLinkRecord, void* pSessRecord);
  void AfterOpen();
  WORD Configure(void* pLinkRecord, LINK_CALLBACK pfnCallback, DWORD dwWindow, LINK_CONFIGURE_RECORD* pRecord);
  WORD Query();
  WORD OpenLU(DWORD dwSlot);
  WORD CloseLU(DWORD dwSlot);
  void CloseLink();

  void PollStatus(LINK_STATUS_DIGEST* pDigest);
  WORD Receive(SNA_PIU* pPiu);
  WORD SendPIU(SNA_PIU* pPiu);
  WORD SendQueued();
  void FlushSendQueue() { m_sendQueue.DeleteAll(); }
  void SetFrameSize(DWORD dwSize, DWORD dwChaining);
  void GetFrameLimits(DWORD* pdwSize, DWORD* pdwChaining) const;
  // The driver's own dump: each level it reports, its data block and its buffer labelled.
  void Dump(DUMP_FILE* pFile) const;

  bool IsLoaded() const { return m_hDriver != nullptr; }
  DWORD GetQueuedCount() const { return m_sendQueue.GetCount(); }
  BYTE GetLinkType() const { return m_ucLinkType; }
  BYTE GetLinkHandle() const { return m_ucHandle; }

 private:
  typedef WORD(WINAPI* RECEIVE_FN)(DWORD, BYTE*);
  typedef WORD(WINAPI* SEND_FN)(DWORD, BYTE*);
  typedef void(WINAPI* STATUS_FN)(DWORD, LINK_STATUS*);

  FARPROC Entry(WORD wOrdinal) const;
  void Unload();
  bool SizeBuffer(DWORD dwFrame);
  void Trace(BYTE ucDirection) const;
  void SetIoLength(DWORD dwFrameLength);

  HMODULE m_hModule;
  HMODULE m_hLanguage;
  HMODULE m_hDriver = nullptr;
  DWORD m_dwMaxFrame = LINK_DEFAULT_FRAME;
  DWORD m_dwChaining = 0;
  DWORD m_dwLinkUp = 0;
  DWORD m_dwHostUp = 0;
  BYTE* m_pIo = nullptr;
  DWORD m_dwIoSize = 0;
  BYTE m_ucHandle = 0;
  PIU_QUEUE m_sendQueue;
  DWORD m_dwLearning = 0;
  DWORD m_dwLearnedPending = 0;
  BYTE m_aucLearned[CFG_LU_COUNT];
  RECEIVE_FN m_pfnReceive = nullptr;
  SEND_FN m_pfnSend = nullptr;
  STATUS_FN m_pfnStatus = nullptr;
  BYTE m_ucLinkType = 0;
};

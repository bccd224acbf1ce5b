// Direct printing: a worker that lists the host's spooled files through the network print
// server, picks the earliest ready SCS file, prints it through SCS and PRINTER inside a job,
// and then holds or deletes it.
#pragma once

#include <atomic>

#include "../engine/records.h"
#include "dir_api.h"
#include "npds.h"

class PRTDIR {
 public:
  enum : BYTE {
    ST_LIST = 1, ST_TIMEOUT, ST_RETRIEVE_ATTRIB, ST_OPEN, ST_SEEK, ST_READ, ST_CLOSE, ST_HOLD, ST_DELETE
  };
  static constexpr WORD kStop = 0xFFFF;  // the stop event was seen
  static constexpr DWORD kFail = 0x80004005;
  static constexpr size_t kDataSize = 16384;
  static constexpr size_t kListCapacity = 2000;
  static constexpr size_t kReadyCodePoint = 200;
  static constexpr size_t kAttribRecord = 350;
  static constexpr size_t kKeptCodePoint = 300;
  static constexpr size_t kListReceive = 200 * npds::kListReplyLength;  // 56,600

  PRTDIR();
  ~PRTDIR();
  PRTDIR(const PRTDIR&) = delete;
  PRTDIR& operator=(const PRTDIR&) = delete;

  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  DWORD Connect();
  // From the worker's own thread (a front end closing inside a callback) the stop is marked,
  // the connection closed, and the worker ends and releases its handles once it is back from
  // the callback; from any other thread it waits for the worker.
  DWORD Disconnect();
  bool OnWorkerThread() const;
  // What the worker runs last, on its own thread, after a Disconnect from that thread: the
  // owner frees the session (and this object) there, as nothing else waits for the worker.
  void SetRetireAction(void (*action)(void*), void* argument);
  DIR_API& DirApi() { return m_DirApi; }
  BYTE State() const { return m_ucState; }

  // The attribute values the next job is printed with.
  struct DIRECT_SETTINGS {
    WORD wCpi, wLpi, wPageWidth, wPageLength, wOrientation, wFontID, wDrawer, wPrintQuality;
  };
  // Derives the settings of one attribute reply and applies them (a job is started).
  void GetDirectPrinterDefault(const BYTE* record, size_t length);
  const DIRECT_SETTINGS& Settings() const { return m_Settings; }

 private:
  class XLATE : public npds::TEXT_XLATE {
   public:
    explicit XLATE(DIR_API& api) : m_Api(api) {}
    void ToHost(const char* text, BYTE* out, size_t count) override;
    void ToPc(const BYTE* data, char* out, size_t count) override;

   private:
    DIR_API& m_Api;
  };

  static constexpr WORD kMore = 0xFFFE;  // a reply continues in the next receive

  static DWORD WINAPI ThreadMain(void* self);
  void Retire();  // the worker's end after a Disconnect from its own thread
  void ProcessLIPIThread();
  bool Wait(DWORD milliseconds);  // false when the stop event was seen
  void AnnounceNames();

  // The states' operations.
  WORD List();
  WORD Retrieve_Attrib();
  WORD Open();
  WORD Seek();
  WORD Read();
  WORD Close();
  WORD Hold();
  WORD Delete();

  WORD SendRequest();
  WORD SendMessage(size_t length);
  void DrainStale();
  WORD ReceiveReply();
  WORD ProcessReply(DWORD received);
  int ProcessListData(const BYTE* buffer, size_t length);
  void ProcessAttrData(const BYTE* buffer, size_t length);
  WORD ProcessOpenData(const BYTE* buffer, size_t length);
  WORD ProcessData(const BYTE* data, size_t length);
  int ReportListError(const BYTE* reply, size_t length);
  WORD FindReadyFile();
  WORD FindEarlistFile();
  void SetDefaultSetting();
  bool StartJob(bool forData);  // false when the front end did not open a job
  void EndJob();
  // An attribute of a reply's first code point (0x0008) as PC text of at most size - 1
  // characters, or its bytes.
  bool TextAttribute(const BYTE* reply, size_t length, WORD attribute, char* out, size_t size);
  bool RawAttribute(const BYTE* reply, size_t length, WORD attribute, const BYTE** value, size_t* valueLength);
  const char* DeviceName() const;
  const char* SystemName() const;

  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  std::atomic<BYTE> m_ucState{ST_TIMEOUT};
  BYTE m_PrintData[kDataSize] = {};
  WORD m_wPrintDataLength = 0;
  DIR_API m_DirApi;
  XLATE m_Xlate{m_DirApi};
  DWORD m_bEndOfFile = 0;
  DWORD m_bJobStartFailed = 0;
  DWORD m_bFileNotPrinted = 0;  // the chosen file's job was refused or failed: it stays queued
  HMODULE m_hLangLib = nullptr;
  DWORD m_dwConnection = 0;
  BYTE m_Status[kDoblinStatusSize] = {};
  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  HANDLE m_hReceiveSemaphore = nullptr;
  std::atomic<bool> m_bStop{false};
  std::atomic<DWORD> m_dwWorkerId{0};  // the running worker's thread, set by the worker
  bool m_bRetiring = false;  // set and read on the worker's thread only
  HANDLE m_hRetiredEvent = nullptr;
  void (*m_pfnRetire)(void*) = nullptr;
  void* m_pRetireArgument = nullptr;
  WORD m_wTemplateActionId = 0;
  BYTE m_Out[npds::kMessageCapacity] = {};
  size_t m_uLastRequestLength = 0;
  BYTE m_Rx[kListReceive] = {};
  BYTE m_ListStore[kListCapacity][npds::kListReplyLength] = {};
  WORD m_wListCount = 0;
  DWORD m_dwListBytes = 0;
  BYTE m_ReadyFiles[kListCapacity][kReadyCodePoint] = {};
  WORD m_wReadyLength[kListCapacity] = {};
  char m_szChosenSave[5] = {};
  WORD m_wReadyCount = 0;
  BYTE m_AttribStore[kListCapacity][kAttribRecord] = {};
  WORD m_wAttribLength[kListCapacity] = {};
  WORD m_wAttribCount = 0;
  WORD m_wAttribFile = 0;  // the ready file whose attributes are being received
  BYTE m_ChosenFile[kKeptCodePoint] = {};
  WORD m_wChosenLength = 0;
  BYTE m_OpenFile[kKeptCodePoint] = {};
  WORD m_wOpenLength = 0;
  npds::READ_ASSEMBLER m_Read;
  DIRECT_SETTINGS m_Settings = {};
  char m_szListError[7 + 1 + 50 + 1] = {};
  char m_szListErrorBox[300] = {};
};

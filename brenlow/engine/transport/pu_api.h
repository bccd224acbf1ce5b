// The conversation object over CPI-C: one APPC conversation with the host, seen through the
// verbs the protocol engines drive. Every failure goes to the front end as a numbered message.
#pragma once

#include "../bindings.h"

class PU_API {
 public:
  PU_API();
  virtual ~PU_API();
  virtual WORD Init(HMODULE language, const BYTE* config);
  virtual void Reset();
  // Sets up and allocates the conversation. The system name (8 characters) may be rewritten:
  // with the default system's name when blank, and with a zero after the name.
  virtual WORD Allocate(const char* tpName, LONG* tpNameLength, const char* modeName, LONG* modeNameLength,
                        const BYTE* initData, LONG* initDataLength, char* systemName, LONG* systemNameLength,
                        CM_RETCODE* rc);
  virtual WORD Deallocate(CM_RETCODE* rc);
  virtual WORD Confirmed(CM_RETCODE* rc);
  virtual WORD PrepareToReceive(CM_RETCODE* rc);
  virtual WORD ReceiveImmediate(BYTE* buffer, LONG* requestedLength, LONG* dataReceived, LONG* receivedLength,
                                LONG* statusReceived, LONG* rtsReceived, CM_RETCODE* rc);
  virtual WORD RequestToSend(CM_RETCODE* rc);
  virtual WORD SendData(const BYTE* buffer, LONG* length, LONG* rtsReceived, CM_RETCODE* rc);
  virtual WORD PostOnReceive(const char* eventName, CM_RETCODE* rc);
  virtual WORD PostOnRtsReceive(const char* eventName, CM_RETCODE* rc);
  virtual WORD CancelPost(const char* eventName, CM_RETCODE* rc);
  // The user identifier (10 characters) the system list holds for the system (8 characters).
  virtual WORD GetUserID(char* userId, const char* systemName, CM_RETCODE* rc);

  bool Bound() const { return m_hCpic != nullptr; }
  FARPROC Entry(int index) const { return m_Entries[index]; }
  const char* LastMessage() const { return m_szMessage; }

 protected:
  WORD Bind(HMODULE language, const BYTE* config, HMODULE library, const char* const* names, int count,
            FARPROC* table);

  HMODULE m_hLangLib = nullptr;
  HMODULE m_hCpic = nullptr;
  BYTE m_ucKind = 0;
  char m_szMessage[512] = {};
  BYTE m_ConvId[kConversationIdLength] = {};
  FARPROC m_Entries[CPIC_ENTRY_COUNT] = {};

 private:
  // One of the single-call verbs: its number in the missing-library message, its result
  // without the library, its failure message and result.
  struct VERB {
    int nNumber;
    WORD wNoLibrary;
    UINT uFailMessage;
    WORD wFailed;
  };
  bool Missing(const VERB& verb, WORD* result);
  WORD Outcome(const VERB& verb, CM_RETCODE rc);
  WORD ConvCall(const VERB& verb, int entry, CM_RETCODE* rc);
  WORD PostCall(const VERB& verb, int entry, const char* eventName, CM_RETCODE* rc);
  void Report(UINT id, int statusType, int first, int second);
  void ReportText(UINT id, int statusType);
  // Runs one set-up step; false (with message kMsgConversationSetup) when its return code is not 0.
  bool Step(int step, CM_RETCODE* rc);
  WORD SetNumber(int step, int entry, LONG value, CM_RETCODE* rc);

  template <class F>
  F Call(int entry) const {
    return ProcAs<F>(m_Entries[entry]);
  }
};

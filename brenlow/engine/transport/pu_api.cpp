/*
 * Carries one host conversation by calling CPI-C functions through a table of entry points bound
 * at run time. Init fills the table from the process's library, Allocate sets up and starts the
 * conversation, and the remaining verbs act on the conversation identifier that Allocate had the
 * library write into m_ConvId. Each verb first asks Missing whether the library is bound, then
 * makes its call and turns the CPI-C return code into a status word, with failures of the calls
 * reported to the front end as formatted messages. Init therefore has to come before Allocate, and
 * Allocate before the verbs that use m_ConvId.
 */
#include "pu_api.h"

#include <cstring>

#include "../callback.h"
#include "../codes.h"
#include "../engine_state.h"
#include "../records.h"
#include "bind_library.h"
#include "plat/resources.h"

namespace {

// The single-call verbs: number in the missing-library message, result without the library,
// failure message, failure result.
constexpr int kAllocateNumber = 20;
constexpr int kGetUserIdNumber = 100;

// Set-up steps of Allocate, as reported in the set-up failure message.
enum AllocateStep {
  // The numbers identify a step in the message but do not give the running order: step 50 runs
  // before 45, and 60 before 55 and 56.
  STEP_START_SYSTEM = 10,
  STEP_INIT = 20,
  STEP_SYNC_LEVEL = 30,
  STEP_CONVERSATION_TYPE = 40,
  STEP_NO_SYSTEM = 45,
  STEP_TP_NAME = 50,
  STEP_USER_ID = 55,
  STEP_PASSWORD = 56,
  STEP_SECURITY_TYPE = 60,
  STEP_MODE_NAME = 70,
  STEP_INIT_DATA = 80,
  STEP_RETURN_STATUS = 90,
  STEP_PARTNER_LU = 100,
  STEP_RECEIVE_TYPE = 110,
  STEP_FILL = 120,
  STEP_PREPARE_TO_RECEIVE_TYPE = 130,
  STEP_PROCESSING_MODE = 140,
  STEP_RETURN_CONTROL = 150,
  STEP_SEND_TYPE = 160,
  STEP_DEALLOCATE_TYPE = 170,
};

// A blank destination tells CPI-C to take nothing from side information, so Allocate has to set
// the partner, mode and program names itself.
constexpr char kBlankDestination[] = "        ";
constexpr LONG kReturnStatusOn = 1;
constexpr LONG kReturnStatusLength = 4;
constexpr int kSystemNameLength = 8;
constexpr int kSignOnFieldLength = 10;

bool IsBlankOrZero(char c) { return c == ' ' || c == 0; }

// A sign-on field of the system list (10 characters) as a zero-terminated value: empty when
// its first character is blank or zero, otherwise up to the first blank or zero after it.
LONG SignOnValue(const char* field, char (&out)[kSignOnFieldLength + 1]) {
  // Clearing all 11 bytes supplies the terminator when the value fills the 10 characters. "QUSER"
  // followed by five blanks stops at index 5, puts a zero there and returns 5.
  memset(out, 0, sizeof out);
  if (IsBlankOrZero(field[0])) return 0;
  memcpy(out, field, kSignOnFieldLength);
  for (int i = 1; i < kSignOnFieldLength; ++i) {
    if (IsBlankOrZero(out[i])) {
      out[i] = 0;
      return i;
    }
  }
  return kSignOnFieldLength;
}

}  // namespace

PU_API::PU_API() = default;
PU_API::~PU_API() = default;

// Keeps the language library and the session kind, and binds a table of entry points from
// the process's library: 104 when it is not loaded, 105 when an entry point is missing.
WORD PU_API::Bind(HMODULE language, const BYTE* config, HMODULE library, const char* const* names, int count,
                  FARPROC* table) {
  m_hLangLib = language;
  m_ucKind = config ? ConfigOf(const_cast<BYTE*>(config))->ucKind : 0;
  m_hCpic = library;
  WORD rc = BindLibrary(m_hLangLib, library, names, count, table);
  // Without a library m_hCpic is already null. With an entry missing it is not, so it must be
  // dropped here or Bound() would answer true for an object that cannot work.
  if (rc == kStsEntryMissing) Reset();
  return rc;
}

// The handle is copied from the engine state at this moment, so the library must be loaded before
// Init; one loaded later is not noticed until Init runs again.
WORD PU_API::Init(HMODULE language, const BYTE* config) {
  return Bind(language, config, FeState().hCpic, kCpicEntryNames, CPIC_ENTRY_COUNT, m_Entries);
}

// The library belongs to OpenSession, which unloads it at CloseSession or Terminate: the
// conversation object only lets go of its copy of the handle.
void PU_API::Reset() {
  // No deallocation happens here, and once the handle is null Deallocate stops at Missing. A
  // conversation that should be ended needs Deallocate before Reset.
  m_hCpic = nullptr;
  for (FARPROC& entry : m_Entries) entry = nullptr;
}

// When no text can be formatted nothing is sent, but the verb still returns its failure result, so
// callers must not rely on a message having appeared.
void PU_API::Report(UINT id, int statusType, int first, int second) {
  if (FeFormatMessage(m_hLangLib, id, m_szMessage, sizeof m_szMessage, first, second) == 0) return;
  OutputDebugStringA(m_szMessage);
  SendSessionStatus(statusType, m_szMessage);
}

void PU_API::ReportText(UINT id, int statusType) {
  if (LoadStringA(m_hLangLib, id, m_szMessage, sizeof m_szMessage) <= 0) return;
  OutputDebugStringA(m_szMessage);
  SendSessionStatus(statusType, m_szMessage);
}

// The cminit entry stands for the whole table. The result is written only when this returns true;
// otherwise the caller's value stays as it was.
bool PU_API::Missing(const VERB& verb, WORD* result) {
  if (m_hCpic != nullptr && m_Entries[CPIC_cminit] != nullptr) return false;
  Report(kMsgLibraryMissing, kStatusError, verb.nNumber, 0);
  *result = verb.wNoLibrary;
  return true;
}

WORD PU_API::Outcome(const VERB& verb, CM_RETCODE rc) {
  if (rc == CM_OK) return 0;
  Report(verb.uFailMessage, kStatusError, rc, 0);
  return verb.wFailed;
}

// A null rc is replaced by a local, so the return code is optional. If Missing ends the verb, a
// caller's rc is left unwritten, so the returned word must be looked at before rc.
WORD PU_API::ConvCall(const VERB& verb, int entry, CM_RETCODE* rc) {
  WORD result = 0;
  CM_RETCODE local = CM_OK;
  if (rc == nullptr) rc = &local;
  if (Missing(verb, &result)) return result;
  Call<CM_CONV_CALL>(entry)(m_ConvId, rc);
  return Outcome(verb, *rc);
}

WORD PU_API::PostCall(const VERB& verb, int entry, const char* eventName, CM_RETCODE* rc) {
  WORD result = 0;
  CM_RETCODE local = CM_OK;
  if (rc == nullptr) rc = &local;
  if (Missing(verb, &result)) return result;
  Call<TQ_POST>(entry)(m_ConvId, eventName, rc);
  return Outcome(verb, *rc);
}

// Allocate sets the deallocate type to abend, so this ends the conversation abnormally, without
// waiting for a confirmation from the partner.
WORD PU_API::Deallocate(CM_RETCODE* rc) {
  return ConvCall({20, kStsLibraryNotLoaded, kMsgDeallocateFailed, kStsConversationFailed}, CPIC_cmdeal, rc);
}

WORD PU_API::Confirmed(CM_RETCODE* rc) {
  return ConvCall({30, kStsNoConversation, kMsgConfirmedFailed, kStsConversationFailed}, CPIC_cmcfmd, rc);
}

// With the flush type set in Allocate, this sends what is still buffered and passes the turn to
// the partner without asking for confirmation.
WORD PU_API::PrepareToReceive(CM_RETCODE* rc) {
  return ConvCall({40, kStsNoConversation, kMsgPrepareToReceiveFailed, kStsPrepareToReceiveFailed}, CPIC_cmptr, rc);
}

WORD PU_API::RequestToSend(CM_RETCODE* rc) {
  return ConvCall({60, kStsNoConversation, kMsgRequestToSendFailed, kStsConversationFailed}, CPIC_cmrts, rc);
}

WORD PU_API::ReceiveImmediate(BYTE* buffer, LONG* requestedLength, LONG* dataReceived, LONG* receivedLength,
                              LONG* statusReceived, LONG* rtsReceived, CM_RETCODE* rc) {
  const VERB verb = {50, kStsNoConversation, kMsgReceiveFailed, kStsConversationFailed};
  WORD result = 0;
  CM_RETCODE local = CM_OK;
  if (rc == nullptr) rc = &local;
  if (Missing(verb, &result)) return result;
  Call<CM_RECEIVE>(CPIC_cmrcv)(m_ConvId, buffer, requestedLength, dataReceived, receivedLength, statusReceived,
                               rtsReceived, rc);
  // Receiving is immediate, so CM_UNSUCCESSFUL only means that nothing has arrived yet, and
  // CM_DEALLOCATED_NORMAL that the partner has finished. Both return 0, so the caller has to read
  // rc to tell them from received data.
  if (*rc != CM_OK && *rc != CM_DEALLOCATED_NORMAL && *rc != CM_UNSUCCESSFUL) return Outcome(verb, *rc);
  // A length the buffer cannot hold is the library's fault; the caller never reads past it.
  if (receivedLength != nullptr && requestedLength != nullptr &&
      (*receivedLength < 0 || *receivedLength > *requestedLength)) {
    *receivedLength = 0;
    // The return code in this message can be CM_OK, since it is the length that failed: 7000 bytes
    // reported for a request of 6144 gives length 0 and a failed verb.
    Report(verb.uFailMessage, kStatusError, *rc, 0);
    return verb.wFailed;
  }
  return 0;
}

WORD PU_API::SendData(const BYTE* buffer, LONG* length, LONG* rtsReceived, CM_RETCODE* rc) {
  const VERB verb = {70, kStsNoConversation, kMsgSendFailed, kStsConversationFailed};
  WORD result = 0;
  CM_RETCODE local = CM_OK;
  if (rc == nullptr) rc = &local;
  if (Missing(verb, &result)) return result;
  // The conversation is basic, so the buffer must already hold logical records with their 2-byte
  // lengths, which count themselves: 10 bytes of data go as 12, starting with 00 0C.
  Call<CM_SEND>(CPIC_cmsend)(m_ConvId, buffer, length, rtsReceived, rc);
  return Outcome(verb, *rc);
}

WORD PU_API::PostOnReceive(const char* eventName, CM_RETCODE* rc) {
  return PostCall({80, kStsNoConversation, kMsgPostOnReceiveFailed, kStsConversationFailed}, CPIC_tq_postrcv,
                  eventName, rc);
}

WORD PU_API::PostOnRtsReceive(const char* eventName, CM_RETCODE* rc) {
  return PostCall({90, kStsNoConversation, kMsgPostOnRtsFailed, kStsConversationFailed}, CPIC_tq_postrtsrcv,
                  eventName, rc);
}

WORD PU_API::CancelPost(const char* eventName, CM_RETCODE* rc) {
  return PostCall({100, kStsNoConversation, kMsgCancelPostFailed, kStsConversationFailed}, CPIC_tq_cancelpost,
                  eventName, rc);
}

WORD PU_API::GetUserID(char* userId, const char* systemName, CM_RETCODE* rc) {
  const VERB verb = {kGetUserIdNumber, kStsNoConversation, kMsgConversationSetup, kStsConversationFailed};
  WORD result = 0;
  CM_RETCODE local = CM_OK;
  if (rc == nullptr) rc = &local;
  if (Missing(verb, &result)) return result;
  if (userId == nullptr || systemName == nullptr) return kStsTransportNullArg;
  CPIC_SYSTEM_ENTRY list[kSystemListEntries];
  memset(list, 0, sizeof list);
  // The call is given no array size, so kSystemListEntries must cover whatever the library writes.
  Call<TQ_GET_SYSTEM_LIST>(CPIC_tq_getsystemlist)(reinterpret_cast<BYTE*>(list), rc);
  if (*rc != CM_OK) {
    // The set-up message with the return code alone (its step number stays 0).
    Report(kMsgConversationSetup, kStatusError, *rc, 0);
    return verb.wFailed;
  }
  // A named system takes only its own entry's user identifier. With no entry of its own
  // nothing is written and the caller keeps the configured one.
  const CPIC_SYSTEM_ENTRY* chosen = systemName[0] == ' ' ? &list[0] : nullptr;
  // All 8 characters are compared, so a short name must be padded just as in the list. The first
  // match wins, and a blank name skips the search because the first entry is already chosen.
  for (size_t i = 0; chosen == nullptr && i < kSystemListEntries; ++i)
    if (memcmp(list[i].szSecondName, systemName, kSystemNameLength) == 0) chosen = &list[i];
  if (chosen == nullptr) return verb.wFailed;
  // Exactly 10 characters are copied and no terminator is added; the caller provides the room and
  // the ending zero.
  memcpy(userId, chosen->szUserId, kSignOnFieldLength);
  return 0;
}

bool PU_API::Step(int step, CM_RETCODE* rc) {
  if (*rc == CM_OK) return true;
  Report(kMsgConversationSetup, kStatusError, step, *rc);
  return false;
}

// CPI-C takes the number by address, hence the pointer to the parameter. Success is 0 here, the
// reverse of Step, so callers return when the result is nonzero.
WORD PU_API::SetNumber(int step, int entry, LONG value, CM_RETCODE* rc) {
  Call<CM_SET_NUMBER>(entry)(m_ConvId, &value, rc);
  return Step(step, rc) ? 0 : kStsEntryMissing;
}

WORD PU_API::Allocate(const char* tpName, LONG* tpNameLength, const char* modeName, LONG* modeNameLength,
                      const BYTE* initData, LONG* initDataLength, char* systemName, LONG* systemNameLength,
                      CM_RETCODE* rc) {
  // Only a failure of the final allocate call gives this verb's failure result. A failed set-up
  // step returns kSetupFailed instead, with its step number in the message.
  const VERB verb = {kAllocateNumber, kStsLibraryNotLoaded, kMsgAllocateFailed, kStsAllocateFailed};
  WORD result = 0;
  CM_RETCODE local = CM_OK;
  if (rc == nullptr) rc = &local;
  if (Missing(verb, &result)) return result;
  if (systemName == nullptr || systemNameLength == nullptr) return kStsTransportNullArg;
  constexpr WORD kSetupFailed = kStsEntryMissing;

  // The caller's name is 8 characters with no promised terminator, so a terminated copy is passed
  // on.
  char system[kSystemNameLength + 1] = {};
  memcpy(system, systemName, kSystemNameLength);
  Call<TQ_START_SYSTEM>(CPIC_tq_startsystem)(system, rc);
  if (!Step(STEP_START_SYSTEM, rc)) return kSetupFailed;
  // This writes m_ConvId, which the later calls of the set-up need.
  Call<CM_INIT>(CPIC_cminit)(m_ConvId, kBlankDestination, rc);
  if (!Step(STEP_INIT, rc)) return kSetupFailed;
  // The confirm level is what lets the partner ask for a confirmation, which Confirmed then
  // answers.
  if (SetNumber(STEP_SYNC_LEVEL, CPIC_cmssl, CM_CONFIRM, rc)) return kSetupFailed;
  if (SetNumber(STEP_CONVERSATION_TYPE, CPIC_cmsct, CM_BASIC_CONVERSATION, rc)) return kSetupFailed;
  Call<CM_SET_NAME>(CPIC_cmstpn)(m_ConvId, tpName, tpNameLength, rc);
  if (!Step(STEP_TP_NAME, rc)) return kSetupFailed;

  // The system list's second names are empty unless the library fills them.
  CPIC_SYSTEM_ENTRY list[kSystemListEntries];
  memset(list, 0, sizeof list);
  Call<TQ_GET_SYSTEM_LIST>(CPIC_tq_getsystemlist)(reinterpret_cast<BYTE*>(list), rc);
  bool blank = IsBlankOrZero(systemName[0]);
  if (blank && list[0].szSecondName[0] == 0) {
    Report(kMsgConversationSetup, kStatusError, STEP_NO_SYSTEM, *rc);
    return kSetupFailed;
  }
  const CPIC_SYSTEM_ENTRY* chosen = nullptr;
  if (blank) {
    // Writing the default name into the caller's buffer tells the caller which system was used,
    // and the partner LU name below is taken from it.
    memcpy(systemName, list[0].szName, kSystemNameLength);
    chosen = &list[0];
  } else {
    for (const CPIC_SYSTEM_ENTRY& entry : list) {
      if (memcmp(entry.szName, systemName, kSystemNameLength) == 0) {
        chosen = &entry;
        break;
      }
    }
  }
  char userId[kSignOnFieldLength + 1] = {};
  char password[kSignOnFieldLength + 1] = {};
  // A system that is not in the list counts as having no user identifier. A password is read only
  // beside a user identifier, so without one the conversation is allocated with no security.
  LONG userIdLength = chosen ? SignOnValue(chosen->szUserId, userId) : 0;
  LONG passwordLength = userIdLength > 0 ? SignOnValue(chosen->szPassword, password) : 0;

  if (SetNumber(STEP_SECURITY_TYPE, CPIC_cmscst, userIdLength > 0 ? CM_SECURITY_PROGRAM : CM_SECURITY_NONE, rc))
    return kSetupFailed;
  if (userIdLength > 0) {
    Call<CM_SET_NAME>(CPIC_cmscsu)(m_ConvId, userId, &userIdLength, rc);
    if (!Step(STEP_USER_ID, rc)) return kSetupFailed;
  }
  if (passwordLength > 0) {
    Call<CM_SET_NAME>(CPIC_cmscsp)(m_ConvId, password, &passwordLength, rc);
    // This copy is cleared before the step is checked, so the failure return clears it as well.
    memset(password, 0, sizeof password);
    if (!Step(STEP_PASSWORD, rc)) return kSetupFailed;
  }
  Call<CM_SET_NAME>(CPIC_cmsmn)(m_ConvId, modeName, modeNameLength, rc);
  if (!Step(STEP_MODE_NAME, rc)) return kSetupFailed;
  Call<TQ_SET_DATA>(CPIC_tq_setpip)(m_ConvId, initData, initDataLength, rc);
  if (!Step(STEP_INIT_DATA, rc)) return kSetupFailed;
  if (m_ucKind == kKindDisplay) {
    LONG value = kReturnStatusOn;
    LONG length = kReturnStatusLength;
    Call<TQ_SET_RTN_STATUS>(CPIC_tq_setrtnstatus)(m_ConvId, &value, &length, rc);
    if (!Step(STEP_RETURN_STATUS, rc)) return kSetupFailed;
  }

  // The partner LU name ends at the first blank or zero of the 8 characters, which becomes a
  // zero; a name filling all 8 goes with the caller's length (at most 8).
  LONG partnerLength = *systemNameLength < 0 ? 0 : *systemNameLength > kSystemNameLength ? kSystemNameLength
                                                                                          : *systemNameLength;
  // This must follow the list search, which compares all 8 characters and would see the added
  // zero. "S1" and six blanks give length 2; "ABCDEFGH" with a caller's length of 5 gives "ABCDE".
  for (int i = 0; i < kSystemNameLength; ++i) {
    if (IsBlankOrZero(systemName[i])) {
      systemName[i] = 0;
      partnerLength = i;
      break;
    }
  }
  char partner[kSystemNameLength + 1] = {};
  memcpy(partner, systemName, static_cast<size_t>(partnerLength));
  Call<CM_SET_NAME>(CPIC_cmspln)(m_ConvId, partner, &partnerLength, rc);
  if (!Step(STEP_PARTNER_LU, rc)) return kSetupFailed;

  // Immediate receiving is what ReceiveImmediate depends on: a waiting type would block the
  // calling thread until data came.
  if (SetNumber(STEP_RECEIVE_TYPE, CPIC_cmsrt, CM_RECEIVE_IMMEDIATE, rc)) return kSetupFailed;
  // Each receive then delivers data from one logical record at most, never several run together.
  if (SetNumber(STEP_FILL, CPIC_cmsf, CM_FILL_LL, rc)) return kSetupFailed;
  if (SetNumber(STEP_PREPARE_TO_RECEIVE_TYPE, CPIC_cmsptr, CM_PREP_TO_RECEIVE_FLUSH, rc)) return kSetupFailed;
  if (SetNumber(STEP_PROCESSING_MODE, CPIC_cmspm, CM_BLOCKING, rc)) return kSetupFailed;
  // The allocate call below waits until a session is available, so it can hold up its caller.
  if (SetNumber(STEP_RETURN_CONTROL, CPIC_cmsrc, CM_WHEN_SESSION_ALLOCATED, rc)) return kSetupFailed;
  // Sent data may stay in the buffer until something flushes it, such as PrepareToReceive.
  if (SetNumber(STEP_SEND_TYPE, CPIC_cmsst, CM_BUFFER_DATA, rc)) return kSetupFailed;
  if (SetNumber(STEP_DEALLOCATE_TYPE, CPIC_cmsdt, CM_DEALLOCATE_ABEND, rc)) return kSetupFailed;

  // The names, sync level and return control must be set by now, because CPI-C accepts them only
  // before the conversation is allocated.
  Call<CM_CONV_CALL>(CPIC_cmallc)(m_ConvId, rc);
  if (*rc != CM_OK) {
    OutputDebugStringA("[sess]Allocate FAILURE\n");
    Report(verb.uFailMessage, kStatusError, *rc, 0);
    return verb.wFailed;
  }
  ReportText(kMsgConnected, kStatusInfo);
  OutputDebugStringA("[sess]Allocate OK\n");
  return 0;
}

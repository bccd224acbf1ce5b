// Test double of the CPI-C library: exports the entry points the engine binds (stdcall, the
// return code last), records each call with its values, answers with settable return codes,
// hands out a settable system list and delivers queued records through cmrcv (in pieces when
// the receive length is shorter). A posted event is signalled when a record is queued (or is
// already waiting) or, for a request to send, when the test says so. It reaches no partner.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "call_record.h"
#include "plat/sync.h"

namespace {

struct QUEUED {
  std::vector<BYTE> data;
  size_t offset = 0;
  LONG status = 0;
  LONG rts = 0;
  LONG rc = 0;
};

struct STATE {
  std::map<std::string, LONG> results;
  LONG cleanupStatus = 0;
  std::string journal;
  std::vector<BYTE> systemList = std::vector<BYTE>(32 * 44, 0);
  std::deque<QUEUED> received;
  LONG lengthExcess = 0;
  LONG sendRts = 0;
  std::string receivePost;
  std::string rtsPost;
  std::string defaultSystem;
  std::vector<BYTE> systemListEx = std::vector<BYTE>(72, 0);
  LONG systemListExCount = 0;
  std::map<std::string, LONG> instanceResults;
};

STATE& State() {
  static STATE state;
  return state;
}

void Signal(std::string& post) {
  if (post.empty()) return;
  HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, post.c_str());
  if (event != nullptr) {
    SetEvent(event);
    CloseHandle(event);
  }
  post.clear();
}

std::string Hex(const BYTE* data, LONG length) {
  std::string out;
  char two[3];
  for (LONG i = 0; data != nullptr && i < length; ++i) {
    snprintf(two, sizeof two, "%02X", data[i]);
    out += two;
  }
  return out;
}

std::string Number(const LONG* value) { return value ? std::to_string(*value) : "null"; }

std::string Name(const char* name, const LONG* length) {
  if (name == nullptr || length == nullptr || *length < 0) return "null";
  return '"' + std::string(name, static_cast<size_t>(*length)) + '"';
}

// Records the call (with its values, when given) and answers with its return code.
void Answer(const char* name, LONG* rc, const std::string& values = std::string()) {
  doubles::Record(name);
  std::lock_guard<std::mutex> guard(doubles::Lock());
  STATE& s = State();
  s.journal += name;
  if (!values.empty()) s.journal += ' ' + values;
  s.journal += '\n';
  if (rc == nullptr) return;
  auto it = s.results.find(name);
  *rc = strcmp(name, "tq_cleanup") == 0 ? s.cleanupStatus : it != s.results.end() ? it->second : 0;
}

}  // namespace

DOUBLE_COMMON_EXPORTS
EXTERN_C DLLEXPORT void CDECL Double_SetCleanupStatus(LONG status) { State().cleanupStatus = status; }

// Forgets every setting, queued record, post and the journal.
EXTERN_C DLLEXPORT void CDECL Double_Reset() {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  STATE& s = State();
  LONG cleanup = s.cleanupStatus;
  s = STATE{};
  s.cleanupStatus = cleanup;
}

// The return code every later call of the entry point answers with.
EXTERN_C DLLEXPORT void CDECL Double_SetResult(const char* name, LONG rc) {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  State().results[name] = rc;
}

// One call a line: the entry point's name and the values it was given.
EXTERN_C DLLEXPORT const char* CDECL Double_Journal() {
  static std::string copy;
  std::lock_guard<std::mutex> guard(doubles::Lock());
  copy = State().journal;
  return copy.c_str();
}

EXTERN_C DLLEXPORT void CDECL Double_SetSystemList(const BYTE* list, LONG length) {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  std::vector<BYTE>& to = State().systemList;
  std::fill(to.begin(), to.end(), 0);
  memcpy(to.data(), list, std::min(static_cast<size_t>(length), to.size()));
}

// A record (or, with length 0, a status alone) for cmrcv; signals a posted receive.
EXTERN_C DLLEXPORT void CDECL Double_QueueReceive(const BYTE* data, LONG length, LONG status, LONG rts, LONG rc) {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  QUEUED q;
  if (data != nullptr && length > 0) q.data.assign(data, data + length);
  q.status = status;
  q.rts = rts;
  q.rc = rc;
  State().received.push_back(q);
  Signal(State().receivePost);
}

// cmrcv reports this many bytes more than it delivered (a library at fault).
EXTERN_C DLLEXPORT void CDECL Double_SetLengthExcess(LONG extra) { State().lengthExcess = extra; }
// The request-to-send indicator cmsend reports.
EXTERN_C DLLEXPORT void CDECL Double_SetSendRts(LONG rts) { State().sendRts = rts; }
// The partner asks for the turn: signals a posted request-to-send event.
EXTERN_C DLLEXPORT void CDECL Double_SignalRts() {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  Signal(State().rtsPost);
}

#define CPIC_CONV_CALL(name) \
  EXTERN_C DLLEXPORT void WINAPI name(const BYTE*, LONG* rc) { Answer(#name, rc); }
#define CPIC_SET_NUMBER(name) \
  EXTERN_C DLLEXPORT void WINAPI name(const BYTE*, const LONG* value, LONG* rc) { Answer(#name, rc, Number(value)); }
#define CPIC_SET_NAME(name)                                                          \
  EXTERN_C DLLEXPORT void WINAPI name(const BYTE*, const char* text, const LONG* length, LONG* rc) { \
    Answer(#name, rc, Name(text, length) + ' ' + Number(length));                    \
  }

EXTERN_C DLLEXPORT void WINAPI cminit(BYTE* id, const char* destination, LONG* rc) {
  if (id != nullptr) memcpy(id, "DOUBLE01", 8);
  LONG eight = 8;
  Answer("cminit", rc, Name(destination, &eight));
}
CPIC_SET_NUMBER(cmssl)
CPIC_SET_NUMBER(cmsct)
CPIC_SET_NAME(cmstpn)
CPIC_SET_NAME(cmsmn)
CPIC_SET_NAME(cmspln)
CPIC_SET_NUMBER(cmsrt)
CPIC_SET_NUMBER(cmsf)
CPIC_SET_NUMBER(cmsptr)
CPIC_SET_NUMBER(cmspm)
CPIC_SET_NUMBER(cmsrc)
CPIC_SET_NUMBER(cmsst)
CPIC_SET_NUMBER(cmscst)
CPIC_SET_NAME(cmscsu)
CPIC_SET_NAME(cmscsp)
CPIC_SET_NUMBER(cmsdt)
CPIC_CONV_CALL(cmallc)
CPIC_CONV_CALL(cmptr)
CPIC_CONV_CALL(cmcfmd)
CPIC_CONV_CALL(cmrts)
CPIC_CONV_CALL(cmdeal)

// Immediate receive: nothing queued gives return code 28 and no data; a queued record comes
// in pieces of at most the requested length (incomplete until its last piece).
EXTERN_C DLLEXPORT void WINAPI cmrcv(const BYTE*, BYTE* buffer, const LONG* requested, LONG* dataReceived,
                                     LONG* receivedLength, LONG* statusReceived, LONG* rts, LONG* rc) {
  Answer("cmrcv", rc, Number(requested));
  std::lock_guard<std::mutex> guard(doubles::Lock());
  STATE& s = State();
  *dataReceived = 0;
  *receivedLength = 0;
  *statusReceived = 0;
  *rts = 0;
  if (*rc != 0) return;
  if (s.received.empty()) {
    *rc = 28;
    return;
  }
  QUEUED& q = s.received.front();
  size_t left = q.data.size() - q.offset;
  size_t piece = std::min(left, static_cast<size_t>(std::max<LONG>(*requested, 0)));
  if (piece > 0) memcpy(buffer, q.data.data() + q.offset, piece);
  q.offset += piece;
  *receivedLength = static_cast<LONG>(piece) + s.lengthExcess;
  *rts = q.rts;
  if (q.offset < q.data.size()) {
    *dataReceived = 3;
    return;
  }
  *dataReceived = q.data.empty() ? 0 : 2;
  *statusReceived = q.status;
  *rc = q.rc;
  s.received.pop_front();
}

EXTERN_C DLLEXPORT void WINAPI cmsend(const BYTE*, const BYTE* buffer, const LONG* length, LONG* rts, LONG* rc) {
  Answer("cmsend", rc, Hex(buffer, length ? *length : 0) + ' ' + Number(length));
  if (rts != nullptr) *rts = State().sendRts;
}

EXTERN_C DLLEXPORT void WINAPI tq_startsystem(const char* name, LONG* rc) {
  Answer("tq_startsystem", rc, name ? '"' + std::string(name) + '"' : "null");
}
EXTERN_C DLLEXPORT void WINAPI tq_getsystemlist(BYTE* list, LONG* rc) {
  Answer("tq_getsystemlist", rc);
  std::lock_guard<std::mutex> guard(doubles::Lock());
  if (list != nullptr) memcpy(list, State().systemList.data(), State().systemList.size());
}
EXTERN_C DLLEXPORT void WINAPI tq_setpip(const BYTE*, const BYTE* data, const LONG* length, LONG* rc) {
  Answer("tq_setpip", rc, Hex(data, length ? *length : 0) + ' ' + Number(length));
}
EXTERN_C DLLEXPORT void WINAPI tq_setrtnstatus(const BYTE*, const LONG* value, const LONG* length, LONG* rc) {
  Answer("tq_setrtnstatus", rc, Number(value) + ' ' + Number(length));
}
EXTERN_C DLLEXPORT void WINAPI tq_postrcv(const BYTE*, const char* event, LONG* rc) {
  Answer("tq_postrcv", rc, event ? event : "null");
  std::lock_guard<std::mutex> guard(doubles::Lock());
  if (*rc != 0 || event == nullptr) return;
  State().receivePost = event;
  if (!State().received.empty()) Signal(State().receivePost);
}
EXTERN_C DLLEXPORT void WINAPI tq_postrtsrcv(const BYTE*, const char* event, LONG* rc) {
  Answer("tq_postrtsrcv", rc, event ? event : "null");
  std::lock_guard<std::mutex> guard(doubles::Lock());
  if (*rc == 0 && event != nullptr) State().rtsPost = event;
}
EXTERN_C DLLEXPORT void WINAPI tq_cancelpost(const BYTE*, const char* event, LONG* rc) {
  Answer("tq_cancelpost", rc, event ? event : "null");
  std::lock_guard<std::mutex> guard(doubles::Lock());
  if (event == nullptr) return;
  if (State().receivePost == event) State().receivePost.clear();
  if (State().rtsPost == event) State().rtsPost.clear();
}
CPIC_CONV_CALL(tq_setlocluname)
CPIC_CONV_CALL(tq_setlink)
CPIC_CONV_CALL(tq_setaddr)
#ifndef CPIC_DOUBLE_WITHOUT_SETENGINE
CPIC_CONV_CALL(tq_setengine)
#endif
EXTERN_C DLLEXPORT void WINAPI tq_startup(LONG* rc) { Answer("tq_startup", rc); }
EXTERN_C DLLEXPORT void WINAPI tq_cleanup(LONG* rc) { Answer("tq_cleanup", rc); }
// The default system tq_getdefaultsystemex gives (8 bytes, zero-filled after it).
EXTERN_C DLLEXPORT void CDECL Double_SetDefaultSystem(const char* name) {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  State().defaultSystem = name ? std::string(name, strnlen(name, 8)) : std::string();
}
// The extended system list (72 bytes) and the count tq_getsystemlistex reports.
EXTERN_C DLLEXPORT void CDECL Double_SetSystemListEx(const BYTE* list, LONG length, LONG count) {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  std::vector<BYTE>& to = State().systemListEx;
  std::fill(to.begin(), to.end(), 0);
  memcpy(to.data(), list, std::min(static_cast<size_t>(length), to.size()));
  State().systemListExCount = count;
}
// The return code tq_startsystemviainstance gives for one instance name (others: its result).
EXTERN_C DLLEXPORT void CDECL Double_SetInstanceResult(const char* instance, LONG rc) {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  State().instanceResults[instance] = rc;
}

EXTERN_C DLLEXPORT void WINAPI tq_getdefaultsystemex(char* name, LONG* rc) {
  Answer("tq_getdefaultsystemex", rc);
  std::lock_guard<std::mutex> guard(doubles::Lock());
  if (name != nullptr && *rc == 0) memcpy(name, State().defaultSystem.data(), State().defaultSystem.size());
}
EXTERN_C DLLEXPORT void WINAPI tq_getsystemlistex(BYTE* list, LONG* count, LONG* rc) {
  Answer("tq_getsystemlistex", rc);
  std::lock_guard<std::mutex> guard(doubles::Lock());
  if (list != nullptr) memcpy(list, State().systemListEx.data(), State().systemListEx.size());
  if (count != nullptr) *count = State().systemListExCount;
}
EXTERN_C DLLEXPORT void WINAPI tq_startsystemviainstance(const char* system, const char* instance, LONG* rc) {
  Answer("tq_startsystemviainstance", rc,
         (system ? '"' + std::string(system) + '"' : "null") + ' ' + (instance ? '"' + std::string(instance) + '"' : "null"));
  std::lock_guard<std::mutex> guard(doubles::Lock());
  auto it = instance ? State().instanceResults.find(instance) : State().instanceResults.end();
  if (it != State().instanceResults.end()) *rc = it->second;
}

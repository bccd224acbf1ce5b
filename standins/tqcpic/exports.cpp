// The library's entry points: the CPI-C calls and the stack's tq_ extensions, stdcall, each
// with the address of its return code last.
//
// Every conversation keeps a journal of the calls that set it up (with the process calls made
// while it was being set up and, for the first ones, since the previous one was started) and
// hands it to its partner with the allocation, one call a line.
#include <cstring>
#include <map>
#include <memory>

#include "appc/wire.h"
#include "conversation.h"
#include "plat/win32.h"

using namespace cpic;
using tqcpic::CONVERSATION;
using tqcpic::Report;
using tqcpic::SIDE_INFO;

namespace {

// Maps the 8-byte ids that callers hold to conversation objects and turns each flat call into a
// checked call on one of them. A conversation is made by cminit, shaped by the set calls, started
// by cmallc and then driven by the send, receive and post calls, nearly all of it through
// WithConversation. g_lock guards the table, the journals and the pending lines; each conversation
// has its own call lock. A thread that needs both takes the call lock first and g_lock second, and
// the reverse order could deadlock. The side information is loaded anew by each call that needs
// it.
constexpr size_t kMaxPendingLines = 64;
// tq_getsystemlist clears the whole table of 32 entries of 44 bytes, so the caller's buffer must
// hold 1408 bytes however few systems there are.
constexpr size_t kSystemListEntries = 32;
constexpr size_t kSystemListEntry = 44;
// Room for nine names of 8 bytes; tq_getsystemlistex clears all 72 bytes whatever the count.
constexpr size_t kSystemListExBytes = 72;

// What the table holds for one id. The pointer is shared so that a call still running keeps its
// conversation alive after the entry has been erased.
struct ENTRY {
  std::shared_ptr<CONVERSATION> conversation;
  std::vector<std::string> journal;
  bool bSettingUp = true;  // until the allocation is attempted
};

std::mutex g_lock;
std::map<uint64_t, ENTRY> g_conversations;
// Raised before use, so the first id is 1 and 0 can stand for no conversation in g_settingUp. It
// is not reset by tq_cleanup, so an old id does not come to mean a new conversation.
uint64_t g_lastId = 0;
std::vector<std::string> g_pending;  // process calls not yet taken by a conversation
uint64_t g_settingUp = 0;            // the conversation that process calls belong to, or 0

// Reads the id with its highest byte first, the order in which cminit writes it: bytes 0 0 0 0 0 0
// 1 2 give 258. The caller's id must have all 8 bytes readable.
uint64_t IdOf(const BYTE* id) {
  uint64_t v = 0;
  for (size_t i = 0; i < kConversationIdLength; ++i) v = (v << 8) | id[i];
  return v;
}

// A null or unknown id gives a null pointer, which WithConversation turns into a return code.
// g_lock is held for the lookup only, so a long call on one conversation does not block the
// others.
std::shared_ptr<CONVERSATION> Find(const BYTE* id) {
  if (!id) return nullptr;
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_conversations.find(IdOf(id));
  return it == g_conversations.end() ? nullptr : it->second.conversation;
}

// Called from inside a verb, with the call lock held and an id that Find has already accepted,
// hence no null check. If tq_cleanup has emptied the table in between, the line is dropped.
void Journal(const BYTE* id, const std::string& line) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_conversations.find(IdOf(id));
  if (it != g_conversations.end()) it->second.journal.push_back(line);
}

// A call that belongs to no conversation: journaled for the newest conversation while it is
// being set up, else kept for the next one. Starting a system begins the next one's set-up
// (a conversation whose set-up failed and was never allocated takes nothing more).
void JournalProcessCall(const std::string& line, bool startsSetUp = false) {
  std::lock_guard<std::mutex> guard(g_lock);
  // With 0 the lookup below finds nothing, so this line and those after it wait in g_pending until
  // the next cminit.
  if (startsSetUp) g_settingUp = 0;
  auto it = g_conversations.find(g_settingUp);
  if (it != g_conversations.end() && it->second.bSettingUp) {
    it->second.journal.push_back(line);
    return;
  }
  g_pending.push_back(line);
  // Keeps a process that never starts a conversation from piling up lines: the 65th pushes out the
  // oldest.
  if (g_pending.size() > kMaxPendingLines) g_pending.erase(g_pending.begin());
}

// Runs a verb on a known conversation, one call at a time; forgets it once it has ended.
template <class F>
void WithConversation(const BYTE* id, CM_INT32* rc, F verb) {
  if (!rc) return;
  // This copy of the pointer must outlive the lock guard below. Locals are destroyed in reverse
  // order, so the mutex is released before the conversation that contains it can go away.
  std::shared_ptr<CONVERSATION> conversation = Find(id);
  if (!conversation) {
    *rc = CM_PROGRAM_PARAMETER_CHECK;
    return;
  }
  std::lock_guard<std::mutex> call(conversation->CallLock());
  // Another thread may have ended the conversation while this one waited for the call lock, so
  // finding it in the table is not enough.
  if (conversation->Ended()) {
    *rc = CM_PROGRAM_PARAMETER_CHECK;
    return;
  }
  *rc = verb(*conversation);
  // Erasing drops only the table's reference; the local pointer still holds the object. Later
  // calls with this id get CM_PROGRAM_PARAMETER_CHECK.
  if (conversation->Ended()) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_conversations.erase(IdOf(id));
  }
}

std::string Text(const void* data, size_t length) { return appcwire::FormatBytes(data, length); }

// ---- set calls -----------------------------------------------------------------------------

struct NUMBER_SETTING {
  const char* name;
  CM_INT32 CONVERSATION::*member;
  CM_INT32 min, max;
  bool bBeforeAllocation;  // only in Initialize state
};

constexpr NUMBER_SETTING kSyncLevel{"cmssl", &CONVERSATION::m_lSyncLevel, CM_NONE, CM_CONFIRM, true};
constexpr NUMBER_SETTING kConversationType{"cmsct", &CONVERSATION::m_lConversationType, CM_BASIC_CONVERSATION,
                                           CM_MAPPED_CONVERSATION, true};
constexpr NUMBER_SETTING kReceiveType{"cmsrt", &CONVERSATION::m_lReceiveType, CM_RECEIVE_AND_WAIT,
                                      CM_RECEIVE_IMMEDIATE, false};
constexpr NUMBER_SETTING kFill{"cmsf", &CONVERSATION::m_lFill, CM_FILL_LL, CM_FILL_BUFFER, false};
constexpr NUMBER_SETTING kPrepareToReceiveType{"cmsptr", &CONVERSATION::m_lPrepareToReceiveType,
                                               CM_PREP_TO_RECEIVE_SYNC_LEVEL, CM_PREP_TO_RECEIVE_CONFIRM, false};
// Lowest and highest are the same, so blocking is the only mode accepted; any other value is
// refused.
constexpr NUMBER_SETTING kProcessingMode{"cmspm", &CONVERSATION::m_lProcessingMode, CM_BLOCKING, CM_BLOCKING, false};
constexpr NUMBER_SETTING kReturnControl{"cmsrc", &CONVERSATION::m_lReturnControl, CM_WHEN_SESSION_ALLOCATED,
                                        CM_IMMEDIATE, true};
constexpr NUMBER_SETTING kSendType{"cmsst", &CONVERSATION::m_lSendType, CM_BUFFER_DATA, CM_SEND_AND_DEALLOCATE,
                                   false};
constexpr NUMBER_SETTING kSecurityType{"cmscst", &CONVERSATION::m_lSecurityType, CM_SECURITY_NONE,
                                       CM_SECURITY_PROGRAM, true};
constexpr NUMBER_SETTING kDeallocateType{"cmsdt", &CONVERSATION::m_lDeallocateType, CM_DEALLOCATE_SYNC_LEVEL,
                                         CM_DEALLOCATE_ABEND, false};

// Stores and journals only after all checks pass, so a refused call leaves both the setting and
// the journal as they were. For example, cmssl with 1 journals "cmssl 1", while 2 is above
// CM_CONFIRM and gives CM_PROGRAM_PARAMETER_CHECK.
void SetNumber(const NUMBER_SETTING& s, const BYTE* id, const CM_INT32* value, CM_INT32* rc) {
  WithConversation(id, rc, [&](CONVERSATION& c) {
    if (s.bBeforeAllocation && c.State() != STATE::Initialize) return CM_PROGRAM_STATE_CHECK;
    if (!value || *value < s.min || *value > s.max) return CM_PROGRAM_PARAMETER_CHECK;
    c.*s.member = *value;
    Journal(id, std::string(s.name) + " " + std::to_string(*value));
    return CM_OK;
  });
}

// The same idea for text settings, with min and max as lengths in bytes. A minimum of 0 lets the
// caller clear the field, as for the mode name and the password.
struct NAME_SETTING {
  const char* name;
  std::string CONVERSATION::*member;
  CM_INT32 min, max;
  bool bNeedsProgramSecurity;
  bool bSecret;  // journaled by its length only
};

constexpr NAME_SETTING kTpName{"cmstpn", &CONVERSATION::m_strTpName, 1, kMaxTpName, false, false};
constexpr NAME_SETTING kModeName{"cmsmn", &CONVERSATION::m_strModeName, 0, kMaxModeName, false, false};
constexpr NAME_SETTING kPartnerLuName{"cmspln", &CONVERSATION::m_strPartnerLuName, 1, kMaxPartnerLuName, false, false};
// The user id and the password need cmscst with CM_SECURITY_PROGRAM beforehand; the default,
// CM_SECURITY_SAME, makes both calls fail with a state check.
constexpr NAME_SETTING kUserId{"cmscsu", &CONVERSATION::m_strUserId, 1, kMaxSecurityField, true, false};
constexpr NAME_SETTING kPassword{"cmscsp", &CONVERSATION::m_strPassword, 0, kMaxSecurityField, true, true};

void SetName(const NAME_SETTING& s, const BYTE* id, const char* name, const CM_INT32* length, CM_INT32* rc) {
  WithConversation(id, rc, [&](CONVERSATION& c) {
    if (c.State() != STATE::Initialize) return CM_PROGRAM_STATE_CHECK;
    // The length is checked before the name is read, and a null name is accepted only with length
    // 0.
    if (!length || *length < s.min || *length > s.max || (*length > 0 && !name)) return CM_PROGRAM_PARAMETER_CHECK;
    if (s.bNeedsProgramSecurity && c.m_lSecurityType != CM_SECURITY_PROGRAM) return CM_PROGRAM_STATE_CHECK;
    // The length alone decides how much is taken, so the name needs no zero byte at its end and
    // trailing blanks are kept.
    c.*s.member = std::string(name ? name : "", size_t(*length));
    // The partner logs what it is handed: a secret goes as a mark with its length.
    std::string value = s.bSecret ? std::string("(password)") : Text(name, size_t(*length));
    Journal(id, std::string(s.name) + " " + value + " " + std::to_string(*length));
    return CM_OK;
  });
}

// Loads the side information and, on failure, reports the reason under the name of the exported
// call, since the return code alone does not carry it.
bool LoadSideInfo(const char* call, SIDE_INFO& info) {
  std::string error;
  if (tqcpic::LoadSideInfo(info, error)) return true;
  Report(call, error);
  return false;
}

// A system name of up to 8 characters, ending at a zero byte; trailing blanks are no part of it.
std::string SystemName(const char* name, size_t* rawLength = nullptr) {
  // The scan stops at the maximum, so a name that fills its field needs no zero byte. "AB"
  // followed by three blanks and a zero gives a raw length of 5 and the name "AB".
  size_t n = 0;
  while (n < tqcpic::kMaxSystemName && name[n]) ++n;
  if (rawLength) *rawLength = n;
  std::string s(name, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Fills a fixed-width field without a zero byte at the end: "AB" in width 8 becomes AB and six
// blanks, and longer text is cut to the width.
void PutPadded(BYTE* to, const std::string& text, size_t width) {
  memset(to, ' ', width);
  memcpy(to, text.data(), std::min(text.size(), width));
}

}  // namespace

#define CPIC_EXPORT EXTERN_C DLLEXPORT void WINAPI

// ---- process calls -------------------------------------------------------------------------

CPIC_EXPORT tq_startup(CM_INT32* rc) {
  if (!rc) return;
  // Loaded only to find out early whether it can be read; nothing is kept from it.
  SIDE_INFO info;
  *rc = LoadSideInfo("tq_startup", info) ? CM_OK : CM_PRODUCT_SPECIFIC_ERROR;
}

// Ends all conversations and forgets the pending process calls. The return code address may be
// null here, because DllMain calls it that way.
CPIC_EXPORT tq_cleanup(CM_INT32* rc) {
  std::map<uint64_t, ENTRY> all;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // The table is emptied under g_lock, but the conversations are ended after it is released. A
    // running verb holds its call lock and may want g_lock for the journal, so waiting for call
    // locks with g_lock held could deadlock.
    all.swap(g_conversations);
    g_pending.clear();
  }
  for (auto& [key, entry] : all) {
    std::lock_guard<std::mutex> call(entry.conversation->CallLock());
    entry.conversation->Abandon();
  }
  if (rc) *rc = CM_OK;
}

CPIC_EXPORT tq_getdefaultsystemex(char* name, CM_INT32* rc) {
  if (!rc) return;
  SIDE_INFO info;
  if (!name) {
    *rc = CM_PROGRAM_PARAMETER_CHECK;
  } else if (!LoadSideInfo("tq_getdefaultsystemex", info)) {
    *rc = CM_PRODUCT_SPECIFIC_ERROR;
  } else {
    // The name is padded with zeros here, not with blanks as in the system lists, and a name of
    // full width has no zero after it.
    memset(name, 0, tqcpic::kMaxSystemName);
    memcpy(name, info.strDefaultSystem.data(), info.strDefaultSystem.size());
    JournalProcessCall("tq_getdefaultsystemex");
    *rc = CM_OK;
  }
}

CPIC_EXPORT tq_getsystemlist(BYTE* list, CM_INT32* rc) {
  if (!rc) return;
  SIDE_INFO info;
  if (!list) {
    *rc = CM_PROGRAM_PARAMETER_CHECK;
    return;
  }
  if (!LoadSideInfo("tq_getsystemlist", info)) {
    *rc = CM_PRODUCT_SPECIFIC_ERROR;
    return;
  }
  memset(list, 0, kSystemListEntries * kSystemListEntry);
  // Unused entries stay all zero. In a used one the name is at 0, the LU name at 16, the user id
  // at 24 and the password at 34, ending at 44; bytes 8 to 15 stay zero.
  for (size_t i = 0; i < info.systems.size(); ++i) {
    BYTE* entry = list + i * kSystemListEntry;
    const tqcpic::SYSTEM_INFO& s = info.systems[i];
    PutPadded(entry, s.strName, 8);
    PutPadded(entry + 16, s.strLuName, 8);
    PutPadded(entry + 24, s.strUserId, 10);
    PutPadded(entry + 34, s.strPassword, 10);
  }
  JournalProcessCall("tq_getsystemlist");
  *rc = CM_OK;
}

CPIC_EXPORT tq_getsystemlistex(BYTE* buffer, CM_INT32* count, CM_INT32* rc) {
  if (!rc) return;
  SIDE_INFO info;
  if (!buffer || !count) {
    *rc = CM_PROGRAM_PARAMETER_CHECK;
    return;
  }
  if (!LoadSideInfo("tq_getsystemlistex", info)) {
    *rc = CM_PRODUCT_SPECIFIC_ERROR;
    return;
  }
  memset(buffer, 0, kSystemListExBytes);
  // Names follow each other every 8 bytes with no separator, so the second starts at offset 8. The
  // caller goes by the count to know where they end.
  for (size_t i = 0; i < info.routerSystems.size(); ++i) PutPadded(buffer + 8 * i, info.routerSystems[i], 8);
  *count = CM_INT32(info.routerSystems.size());
  JournalProcessCall("tq_getsystemlistex");
  *rc = CM_OK;
}

// Shared by both start calls. It opens no connection: it checks the system and the instance
// against the side information and journals the call. A refused start journals nothing and so
// leaves the current set-up as it was.
static void StartSystem(const char* call, const char* name, bool viaInstance, const char* instance, CM_INT32* rc) {
  if (!rc) return;
  SIDE_INFO info;
  if (!name || (viaInstance && !instance)) {
    *rc = CM_PROGRAM_PARAMETER_CHECK;
    return;
  }
  if (!LoadSideInfo(call, info)) {
    *rc = CM_PRODUCT_SPECIFIC_ERROR;
    return;
  }
  size_t raw = 0;
  std::string system = SystemName(name, &raw);
  const tqcpic::SYSTEM_INFO* found = info.Find(system);
  if (!found) {
    Report(call, "no system \"" + system + "\" in the side-information file");
    *rc = CM_PARAMETER_ERROR;
    return;
  }
  // The journal gets the name as the caller passed it, trailing blanks included, though the lookup
  // used the trimmed one.
  std::string line = std::string(call) + " " + Text(name, raw);
  if (viaInstance) {
    // A system that lists no instances can be started through any. Otherwise one entry has to
    // match, ignoring case.
    bool allowed = found->instances.empty();
    for (const std::string& s : found->instances) allowed = allowed || lstrcmpiA(s.c_str(), instance) == 0;
    if (!allowed) {
      Report(call, "system " + system + " is not started through instance \"" + instance + "\"");
      *rc = CM_PARAMETER_ERROR;
      return;
    }
    line += " " + Text(instance, strnlen(instance, MAX_PATH));
  }
  // Passing true closes the previous conversation's set-up, so this line goes to the conversation
  // that the next cminit creates.
  JournalProcessCall(line, true);
  *rc = CM_OK;
}

CPIC_EXPORT tq_startsystem(const char* name, CM_INT32* rc) { StartSystem("tq_startsystem", name, false, nullptr, rc); }

CPIC_EXPORT tq_startsystemviainstance(const char* name, const char* instance, CM_INT32* rc) {
  StartSystem("tq_startsystemviainstance", name, true, instance, rc);
}

// ---- starting a conversation ---------------------------------------------------------------

CPIC_EXPORT cminit(BYTE* id, const char* destination, CM_INT32* rc) {
  if (!rc) return;
  if (!id || !destination) {
    *rc = CM_PROGRAM_PARAMETER_CHECK;
    return;
  }
  // Compares exactly 8 bytes, so the caller must pass a full field. Partners are not looked up by
  // symbolic name here; the set calls have to supply the details.
  if (memcmp(destination, "        ", 8) != 0) {
    Report("cminit", "symbolic destination " + Text(destination, 8) + " is not known (8 blanks: none)");
    *rc = CM_PROGRAM_PARAMETER_CHECK;
    return;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  uint64_t key = ++g_lastId;
  // From here on process calls go to this conversation's journal, until cmallc is reached, a
  // system is started or another cminit follows.
  g_settingUp = key;
  ENTRY& entry = g_conversations[key];
  entry.conversation = std::make_shared<CONVERSATION>();
  // The swap takes the waiting process calls as the first journal lines and leaves g_pending
  // empty, so no line is handed to two conversations.
  entry.journal.swap(g_pending);
  entry.journal.push_back("cminit " + Text(destination, 8));
  // Writes the highest byte first, to match IdOf: key 1 becomes seven zero bytes and a 1.
  for (size_t i = 0; i < kConversationIdLength; ++i) id[i] = BYTE(key >> (8 * (kConversationIdLength - 1 - i)));
  *rc = CM_OK;
}

CPIC_EXPORT cmssl(const BYTE* id, const CM_INT32* value, CM_INT32* rc) { SetNumber(kSyncLevel, id, value, rc); }
CPIC_EXPORT cmsct(const BYTE* id, const CM_INT32* value, CM_INT32* rc) { SetNumber(kConversationType, id, value, rc); }
CPIC_EXPORT cmsrt(const BYTE* id, const CM_INT32* value, CM_INT32* rc) { SetNumber(kReceiveType, id, value, rc); }
CPIC_EXPORT cmsf(const BYTE* id, const CM_INT32* value, CM_INT32* rc) { SetNumber(kFill, id, value, rc); }
CPIC_EXPORT cmsptr(const BYTE* id, const CM_INT32* value, CM_INT32* rc) {
  SetNumber(kPrepareToReceiveType, id, value, rc);
}
CPIC_EXPORT cmspm(const BYTE* id, const CM_INT32* value, CM_INT32* rc) { SetNumber(kProcessingMode, id, value, rc); }
CPIC_EXPORT cmsrc(const BYTE* id, const CM_INT32* value, CM_INT32* rc) { SetNumber(kReturnControl, id, value, rc); }
CPIC_EXPORT cmsst(const BYTE* id, const CM_INT32* value, CM_INT32* rc) { SetNumber(kSendType, id, value, rc); }
CPIC_EXPORT cmscst(const BYTE* id, const CM_INT32* value, CM_INT32* rc) { SetNumber(kSecurityType, id, value, rc); }
CPIC_EXPORT cmsdt(const BYTE* id, const CM_INT32* value, CM_INT32* rc) { SetNumber(kDeallocateType, id, value, rc); }

CPIC_EXPORT cmstpn(const BYTE* id, const char* name, const CM_INT32* length, CM_INT32* rc) {
  SetName(kTpName, id, name, length, rc);
}
CPIC_EXPORT cmsmn(const BYTE* id, const char* name, const CM_INT32* length, CM_INT32* rc) {
  SetName(kModeName, id, name, length, rc);
}
CPIC_EXPORT cmspln(const BYTE* id, const char* name, const CM_INT32* length, CM_INT32* rc) {
  SetName(kPartnerLuName, id, name, length, rc);
}
CPIC_EXPORT cmscsu(const BYTE* id, const char* name, const CM_INT32* length, CM_INT32* rc) {
  SetName(kUserId, id, name, length, rc);
}
CPIC_EXPORT cmscsp(const BYTE* id, const char* name, const CM_INT32* length, CM_INT32* rc) {
  SetName(kPassword, id, name, length, rc);
}

// Replaces any data set earlier; length 0 clears it, and data may then be null. The content is
// written to the journal in full, unlike a password.
CPIC_EXPORT tq_setpip(const BYTE* id, const BYTE* data, const CM_INT32* length, CM_INT32* rc) {
  WithConversation(id, rc, [&](CONVERSATION& c) {
    if (c.State() != STATE::Initialize) return CM_PROGRAM_STATE_CHECK;
    if (!length || *length < 0 || *length > kMaxPipData || (*length > 0 && !data)) return CM_PROGRAM_PARAMETER_CHECK;
    c.m_pipData.assign(data, data + *length);
    Journal(id, "tq_setpip " + Text(data, size_t(*length)) + " " + std::to_string(*length));
    return CM_OK;
  });
}

CPIC_EXPORT tq_setrtnstatus(const BYTE* id, const CM_INT32* value, const CM_INT32* length, CM_INT32* rc) {
  WithConversation(id, rc, [&](CONVERSATION& c) {
    if (c.State() != STATE::Initialize) return CM_PROGRAM_STATE_CHECK;
    // The length is that of the value itself and has to be 4; nothing but 0 and 1 is accepted as
    // the value.
    if (!value || !length || *length != 4 || (*value != 0 && *value != 1)) return CM_PROGRAM_PARAMETER_CHECK;
    c.m_lReturnStatus = *value;
    Journal(id, "tq_setrtnstatus " + std::to_string(*value) + " " + std::to_string(*length));
    return CM_OK;
  });
}

// This library has one local link to its partners; these settings have nothing to change.
CPIC_EXPORT tq_setlocluname(const BYTE*, CM_INT32* rc) { if (rc) *rc = CM_OK; }
CPIC_EXPORT tq_setlink(const BYTE*, CM_INT32* rc) { if (rc) *rc = CM_OK; }
CPIC_EXPORT tq_setaddr(const BYTE*, CM_INT32* rc) { if (rc) *rc = CM_OK; }
CPIC_EXPORT tq_setengine(const BYTE*, CM_INT32* rc) { if (rc) *rc = CM_OK; }

CPIC_EXPORT cmallc(const BYTE* id, CM_INT32* rc) {
  WithConversation(id, rc, [&](CONVERSATION& c) {
    if (c.State() != STATE::Initialize) return CM_PROGRAM_STATE_CHECK;
    SIDE_INFO info;
    // A failure here comes before bSettingUp is cleared and leaves the state at Initialize, so the
    // caller can correct the side information and call cmallc again.
    if (!LoadSideInfo("cmallc", info)) return CM_PRODUCT_SPECIFIC_ERROR;
    std::string journal;
    {
      std::lock_guard<std::mutex> guard(g_lock);
      auto it = g_conversations.find(IdOf(id));
      if (it == g_conversations.end()) return CM_PROGRAM_PARAMETER_CHECK;  // cleaned up meanwhile
      // Cleared before the attempt, so even if the allocation fails, later process calls wait for
      // the next conversation.
      it->second.bSettingUp = false;
      for (const std::string& line : it->second.journal) journal += line + "\n";
    }
    // g_lock is already released, so other conversations can go on while this one connects. The
    // journal is a copy made above: set calls that follow the allocation add lines to the entry
    // but not to this text.
    return c.Allocate(info, journal + "cmallc\n");
  });
}

// ---- the conversation ----------------------------------------------------------------------

CPIC_EXPORT cmsend(const BYTE* id, const BYTE* buffer, const CM_INT32* length, CM_INT32* rts, CM_INT32* rc) {
  WithConversation(id, rc, [&](CONVERSATION& c) {
    // Only the pointers that are read or written without a further check are tested here; the
    // buffer goes on to Send together with its length.
    if (!length || !rts) return CM_PROGRAM_PARAMETER_CHECK;
    return c.Send(buffer, *length, rts);
  });
}

CPIC_EXPORT cmrcv(const BYTE* id, BYTE* buffer, const CM_INT32* requested, CM_INT32* dataReceived,
                  CM_INT32* receivedLength, CM_INT32* statusReceived, CM_INT32* rts, CM_INT32* rc) {
  WithConversation(id, rc, [&](CONVERSATION& c) {
    // All result addresses are required, even for results the caller does not care about. The test
    // comes before Receive, so a bad call consumes no data.
    if (!requested || !dataReceived || !receivedLength || !statusReceived || !rts) return CM_PROGRAM_PARAMETER_CHECK;
    return c.Receive(buffer, *requested, dataReceived, receivedLength, statusReceived, rts);
  });
}

CPIC_EXPORT cmptr(const BYTE* id, CM_INT32* rc) {
  WithConversation(id, rc, [](CONVERSATION& c) { return c.PrepareToReceive(); });
}
CPIC_EXPORT cmcfmd(const BYTE* id, CM_INT32* rc) {
  WithConversation(id, rc, [](CONVERSATION& c) { return c.Confirmed(); });
}
CPIC_EXPORT cmrts(const BYTE* id, CM_INT32* rc) {
  WithConversation(id, rc, [](CONVERSATION& c) { return c.RequestToSend(); });
}
CPIC_EXPORT cmdeal(const BYTE* id, CM_INT32* rc) {
  WithConversation(id, rc, [](CONVERSATION& c) { return c.Deallocate(); });
}

// Both post calls use the same Post and differ only in the kind, which says whether incoming data
// or a request to send is awaited. The caller names the event, and tq_cancelpost takes such a name
// too.
CPIC_EXPORT tq_postrcv(const BYTE* id, const char* event, CM_INT32* rc) {
  WithConversation(id, rc, [&](CONVERSATION& c) { return c.Post(CONVERSATION::POST_KIND::Receive, event); });
}
CPIC_EXPORT tq_postrtsrcv(const BYTE* id, const char* event, CM_INT32* rc) {
  WithConversation(id, rc, [&](CONVERSATION& c) { return c.Post(CONVERSATION::POST_KIND::RequestToSend, event); });
}
CPIC_EXPORT tq_cancelpost(const BYTE* id, const char* event, CM_INT32* rc) {
  WithConversation(id, rc, [&](CONVERSATION& c) { return c.CancelPost(event); });
}

EXTERN_C DLLEXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Conversations the program left open are ended when the library is unloaded or the process
  // exits.
  if (reason == DLL_PROCESS_DETACH) tq_cleanup(nullptr);
  return TRUE;
}

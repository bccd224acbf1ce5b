/*
 * Runs HLLAPI calls against one attached session. Call copies the client's arguments into members
 * of the single processor, process picks a handler by function number, and the handler leaves its
 * return code in m_wPosition and often a result in m_wLength, which Call copies back. m_csCall is
 * held throughout, so calls from different threads go one at a time. Attach has to come before any
 * function but 0. The asynchronous wait thread works outside that lock, which is why Detach ends
 * it before clearing the session pointers.
 */
#include "hllapi.h"

#include <cstring>

#include "../../engine/engine_state.h"
#include "../../engine/trace.h"
#include "../oia.h"
#include "../screen.h"
#include "hllapi_codes.h"
#include "keyboard_link.h"
#include "server.h"
#include "shm_layout.h"

namespace {

// The keyword table: the first keyword that begins the token wins.
enum KEYWORD_KIND { kSet, kChar, kRejected };
// param is a byte offset, and SetSessionParameters writes exactly one byte there, so a field named
// in the table must be a BYTE. value is unused for kChar and kRejected.
struct KEYWORD {
  const char* text;
  size_t param;  // index into HLLAPI_SESSION_PARAMS
  BYTE value;
  KEYWORD_KIND kind;
};
#define PARAM(m) offsetof(HLLAPI_SESSION_PARAMS, m)
// A keyword that begins with another one has to stand before it, or the shorter one would catch
// its tokens. The wait mode values must agree with the hll constants that Wait and GetKey compare
// them with.
const KEYWORD kKeywords[] = {
    {"ATTRB", PARAM(ucAttrb), 1, kSet},          {"NOATTRB", PARAM(ucAttrb), 0, kSet},
    {"STRLEN", PARAM(ucStrEot), 0, kSet},        {"STREOT", PARAM(ucStrEot), 1, kSet},
    {"EOT", PARAM(ucEotChar), 0, kChar},         {"ESC", PARAM(ucEscChar), 0, kChar},
    {"AUTORESET", PARAM(ucNoReset), 0, kSet},    {"NORESET", PARAM(ucNoReset), 1, kSet},
    {"SRCHALL", PARAM(ucSrchFrom), 0, kSet},     {"SRCHFROM", PARAM(ucSrchFrom), 1, kSet},
    {"SRCHFRWD", PARAM(ucSrchBkwd), 0, kSet},    {"SRCHBKWD", PARAM(ucSrchBkwd), 1, kSet},
    {"TRON", PARAM(ucTron), 1, kSet},            {"TROFF", PARAM(ucTron), 0, kSet},
    {"TWAIT", PARAM(ucWaitMode), 0, kSet},       {"LWAIT", PARAM(ucWaitMode), 1, kSet},
    {"NWAIT", PARAM(ucWaitMode), 2, kSet},       {"CONPHYS", PARAM(ucConPhys), 1, kSet},
    {"CONLOG", PARAM(ucConPhys), 0, kSet},       {"FPAUSE", PARAM(ucIPause), 0, kSet},
    {"IPAUSE", PARAM(ucIPause), 1, kSet},        {"QUIET", 0, 0, kRejected},
    {"NOQUIET", 0, 0, kRejected},                {"TIMEOUT", 0, 0, kRejected},
    {"XLATE", PARAM(ucXlate), 1, kSet},          {"NOXLATE", PARAM(ucXlate), 0, kSet},
    {"EAB", PARAM(ucEab), 1, kSet},              {"NOEAB", PARAM(ucEab), 0, kSet},
    {"NEWOIA", PARAM(ucNewOia), 1, kSet},        {"OLDOIA", PARAM(ucNewOia), 0, kSet},
    {"NOCFGSIZE", PARAM(ucCfgSize), 0, kSet},    {"CFGSIZE", PARAM(ucCfgSize), 1, kSet},
    {"DISPLAY", PARAM(ucDisplay), 1, kSet},      {"NODISPLAY", PARAM(ucDisplay), 0, kSet},
    {"WRITE_SUPER", PARAM(ucWriteAccess), 0, kSet}, {"WRITE_WRITE", PARAM(ucWriteAccess), 1, kSet},
    {"WRITE_READ", PARAM(ucWriteAccess), 2, kSet},  {"WRITE_NONE", PARAM(ucWriteAccess), 3, kSet},
    {"SUPER_WRITE", PARAM(ucWriteAccess), 4, kSet}, {"READ_WRITE", PARAM(ucWriteAccess), 5, kSet},
    {"KEY", PARAM(ucKey), 1, kSet},              {"NOKEY", PARAM(ucKey), 0, kSet},
    {"RETRY", PARAM(ucRetry), 1, kSet},          {"NORETRY", PARAM(ucRetry), 0, kSet},
};
#undef PARAM
// An entry added or removed has to be counted here too, or the build stops.
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 44);

// Longer tokens are refused without a lookup, even if they begin with a keyword. The longest
// keywords have 11 characters.
constexpr size_t kTokenMax = 19;

}  // namespace

// ---- the process's processor ----

HLLAPI::HLLAPI() {
  InitializeCriticalSection(&m_csCall);
  ResetParams();
}

HLLAPI::~HLLAPI() { DeleteCriticalSection(&m_csCall); }

// The one processor is created on first use; the static functions reach the shared state through
// it.
HLLAPI& HLLAPI::Instance() {
  static HLLAPI processor;
  return processor;
}

// NEWOIA, the write access, KEY and RETRY outlive a reset, so they are saved before p, which
// refers to m_Params itself, is wiped. The zeros left elsewhere mean NOATTRB, STRLEN, AUTORESET,
// SRCHALL, SRCHFRWD, TWAIT, CONLOG and FPAUSE, for example; only the fields set below start
// differently.
void HLLAPI::ResetParams() {
  HLLAPI_SESSION_PARAMS& p = m_Params;
  BYTE newOia = p.ucNewOia, access = p.ucWriteAccess, key = p.ucKey, retry = p.ucRetry;
  p = HLLAPI_SESSION_PARAMS{};
  p.ucEscChar = '@';
  p.ucTimeoutChar = '0';
  p.ucDisplay = 1;
  p.ucNewOia = newOia;
  p.ucWriteAccess = access;
  p.ucKey = key;
  p.ucRetry = retry;
}

const HLLAPI_SESSION_PARAMS& HLLAPI::Params() { return Instance().m_Params; }
void HLLAPI::SetWaitLimit(DWORD ms) { Instance().m_dwWaitLimit = ms; }
// Sets the flag without taking m_csCall. A waiting call holds that section until it returns, so
// asking for it from another thread would block until the wait had ended by itself.
void HLLAPI::Abort(bool on) { Instance().m_bAbort = on ? 1 : 0; }

// Clears the state of an earlier client, ends its wait thread and only then starts the server, so
// that no call finds the state half set. Returns 1 for a null letter, otherwise the server's code.
WORD HLLAPI::Init(char* letter, BYTE sessionKind, const char* codePage) {
  TRACE_DEBUG("HLLAPI::Init( char*, BYTE, char* )\r\n");
  HLLAPI& h = Instance();
  if (letter == nullptr) return 1;
  EnterCriticalSection(&h.m_csCall);
  h.m_bConnected = 0;
  h.m_bWindowServices = 0;
  h.m_bBlocking = 0;
  h.m_dwBlockingHook = 0;
  h.m_uAsyncMessage = RegisterWindowMessageA(hllshm::kAsyncMessageName);
  h.ResetParams();
  h.m_ucSessionKind = sessionKind;
  memset(h.m_szHostCodePage, 0, sizeof h.m_szHostCodePage);
  // At most three characters are copied over the zeroed array; a null code page leaves it empty.
  if (codePage != nullptr) strncpy(h.m_szHostCodePage, codePage, 3);
  LeaveCriticalSection(&h.m_csCall);
  h.StopAsyncWaitThread();
  static const HLLAPI_SERVER_LINK kLink = {Call, Abort};
  WORD rc = HllapiServerStart(letter, kLink);
  // The session letter is recorded only when the server has started, and is read after the start,
  // since the server is given the pointer.
  if (rc == 0) h.m_cLetter = *letter;
  return rc;
}

WORD HLLAPI::Stop() {
  TRACE_DEBUG("HLLAPI::Stop( void )\r\n");
  // The server goes first: a client still being served could start another wait thread.
  WORD rc = HllapiServerStop();
  Instance().StopAsyncWaitThread();
  return rc;
}

// The pointers are swapped under the lock, so a running call works with one set from start to end.
// They are only borrowed: Detach clears them and deletes nothing.
WORD HLLAPI::Attach(const SESSION_OBJS& objs, CLOSE_INTERCEPT* intercept) {
  HLLAPI& h = Instance();
  EnterCriticalSection(&h.m_csCall);
  h.m_Objs = objs;
  h.m_pSession = objs.pSession;
  h.m_pScreen = objs.pScreen;
  h.m_pOia = objs.pOia;
  h.m_pKeyboard = objs.pKeyboard;
  h.m_pIntercept = intercept;
  h.m_bAttached = true;
  LeaveCriticalSection(&h.m_csCall);
  return 0;
}

void HLLAPI::Detach() {
  HLLAPI& h = Instance();
  h.m_bDetaching = 1;
  // The wait thread reads m_pKeyboard without the lock, so it must have ended before the pointers
  // are cleared.
  h.StopAsyncWaitThread();
  EnterCriticalSection(&h.m_csCall);  // a call in progress ends first
  h.m_Objs = SESSION_OBJS{};
  h.m_pSession = nullptr;
  h.m_pScreen = nullptr;
  h.m_pOia = nullptr;
  h.m_pKeyboard = nullptr;
  h.m_pIntercept = nullptr;
  h.m_bAttached = false;
  LeaveCriticalSection(&h.m_csCall);
  h.m_bDetaching = 0;
}

const SESSION_OBJS& HLLAPI::Attached() { return Instance().m_Objs; }
bool HLLAPI::IsAttached() { return Instance().m_bAttached; }
char HLLAPI::Letter() { return Instance().m_cLetter; }
const char* HLLAPI::HostCodePage() { return Instance().m_szHostCodePage; }

// Null arguments are read as 0 and not written back. The section is held for the whole function,
// waits included, so a second thread's call stays here until the first has returned.
void HLLAPI::Call(LONG, WORD* function, BYTE* data, WORD* length, WORD* position, LONG* extra, DWORD capacity) {
  HLLAPI& h = Instance();
  BYTE scratch[hll::kScratchSize] = {};
  EnterCriticalSection(&h.m_csCall);
  h.m_wFunction = function ? *function : 0;
  h.m_wLength = length ? *length : 0;
  h.m_wPosition = position ? *position : 0;
  h.m_lExtra = extra ? *extra : 0;
  // A data area smaller than the scratch area is worked on in the scratch area, so that the
  // fixed-size results always fit.
  bool own = data != nullptr && capacity >= sizeof scratch;
  if (data != nullptr && !own) memcpy(scratch, data, capacity);
  h.m_pData = own ? data : scratch;
  h.m_dwCapacity = own ? capacity : sizeof scratch;
  h.process();
  // Only as much as the client has room for goes back: with a capacity of 10, byte 10 and what
  // follows in a longer result stay behind.
  if (data != nullptr && !own) memcpy(data, scratch, capacity);
  if (length) *length = h.m_wLength;
  if (position) *position = h.m_wPosition;
  if (extra) *extra = h.m_lExtra;
  // The area belongs to this call alone, so the pointer must not outlive it.
  h.m_pData = nullptr;
  LeaveCriticalSection(&h.m_csCall);
}

// ---- dispatch ----

void HLLAPI::process() {
  // Function 0 is exempt, so the OEM requests work without a session. Every handler below can
  // count on an attached one.
  if (m_wFunction != 0 && (!IsSessionOpen() || !m_bAttached)) {
    m_wPosition = hll::kNoSession;
    return;
  }
  switch (m_wFunction) {
    case 0: oemfunction(); break;
    case 1: ConnectPresentationSpace(); break;
    case 2: DisconnectPresentationSpace(); break;
    case 3: SendKey(); break;
    case 4: Wait(); break;
    case 5: CopyPresentationSpace(); break;
    case 6: SearchPresentationSpace(); break;
    case 7: QueryCursorLocation(); break;
    case 8: CopyPresentationSpaceToString(); break;
    case 9: SetSessionParameters(); break;
    case 10: QuerySessions(); break;
    case 11: Reserve(); break;
    case 12: Release(); break;
    case 13: CopyOia(); break;
    case 14: QueryFieldAttribute(); break;
    case 15: CopyStringToPresentationSpace(); break;
    case 18: Pause(); break;
    case 20: QuerySystem(); break;
    case 21: ResetSystem(); break;
    case 22: QuerySessionStatus(); break;
    case 23: StartHostNotification(); break;
    case 24: QueryHostUpdate(); break;
    case 25: StopHostNotification(); break;
    case 30: SearchField(); break;
    case 31: FindFieldPosition(); break;
    case 32: FindFieldLength(); break;
    case 33: CopyStringToField(); break;
    case 34: CopyFieldToString(); break;
    case 40: SetCursor(); break;
    case 50: StartKeystrokeIntercept(); break;
    case 51: GetKey(); break;
    case 52: PostInterceptStatus(); break;
    case 53: StopKeystrokeIntercept(); break;
    case 99: ConvertPositionRowCol(); break;
    case 101: ConnectWindowServices(); break;
    case 102: DisconnectWindowServices(); break;
    case 103: QueryWindowCoordinates(); break;
    case 104: WindowStatus(); break;
    case 105: ChangeWindowName(); break;
    case 501: AsyncWait(); break;
    case 502: AsyncStartHostNotification(); break;
    case 503: AsyncStartCloseIntercept(); break;
    case 504: AsyncStartKeystrokeIntercept(); break;
    case 507: AsyncResetSystem(); break;
    case 508: CancelAsyncRequest(); break;
    case 509: IsBlocking(); break;
    case 510: CancelBlockingCall(); break;
    case 511: SetBlockingHook(); break;
    case 512: UnhookBlockingCall(); break;
    default: m_wPosition = hll::kUnsupported; break;
  }
}

// ---- shared helpers ----

WORD HLLAPI::WaitStatus() const { return hllkb::WaitStatus(m_pKeyboard); }

// Translation counts only together with EAB, so XLATE alone changes nothing. The display option is
// inverted: NODISPLAY is what sets a bit.
WORD HLLAPI::CopyOptions() const {
  WORD options = 0;
  if (m_Params.ucAttrb) options |= hll::kCopyAttrb;
  if (m_Params.ucEab) options |= hll::kCopyEab;
  if (m_Params.ucEab && m_Params.ucXlate) options |= hll::kCopyXlate;
  if (!m_Params.ucDisplay) options |= hll::kCopyNoDisplay;
  return options;
}

// Without a screen the size is 0, so the range tests built on it refuse every position.
UINT HLLAPI::PsSize() const { return m_pScreen != nullptr ? m_pScreen->PresentationSpaceSize() : 0; }

// CFGSIZE selects the screen's HLLAPI size in place of the present one; with no screen 1920 is
// assumed.
UINT HLLAPI::ConfiguredOrCurrentSize() const {
  if (m_pScreen == nullptr) return 1920;
  return m_Params.ucCfgSize ? m_pScreen->HllapiScreenSize() : m_pScreen->PresentationSpaceSize();
}

// Under STREOT the length is the offset of the first end mark: ABC followed by the mark gives 3. A
// mark in the first byte gives 0 and still returns true, so callers test for an empty string
// themselves.
bool HLLAPI::StringLength() {
  if (!m_Params.ucStrEot) return true;
  const void* end = memchr(m_pData, m_Params.ucEotChar, m_dwCapacity);
  if (end == nullptr) return false;
  m_wLength = static_cast<WORD>(static_cast<const BYTE*>(end) - m_pData);
  return true;
}

// A blank or zero name stands for the connected session and so needs one. Any other name passes,
// connected or not.
bool HLLAPI::ShortNameA() {
  if ((m_pData[0] == ' ' || m_pData[0] == 0) && !m_bConnected) {
    m_wPosition = hll::kNotConnected;
    return false;
  }
  return true;
}

// ---- session parameters ----

int HLLAPI::FindKeyword(const char* token) {
  // Compares only as many characters as the keyword has, so EOT=$ finds EOT. The token must
  // already be in upper case. Returns the table index, or -1.
  for (size_t i = 0; i < sizeof kKeywords / sizeof kKeywords[0]; ++i)
    if (strncmp(token, kKeywords[i].text, strlen(kKeywords[i].text)) == 0) return static_cast<int>(i);
  return -1;
}

void HLLAPI::SetSessionParameters() {
  if (m_wLength < 1 || !Fits(m_wLength)) {
    m_wPosition = hll::kParameterError;
    return;
  }
  size_t n = m_wLength;
  // Commas are replaced in the data area itself, so the client's text comes back with blanks in
  // their place.
  for (size_t i = 0; i < n; ++i)
    if (m_pData[i] == ',') m_pData[i] = ' ';
  BYTE* params = reinterpret_cast<BYTE*>(&m_Params);
  size_t i = 0;
  WORD tokens = 0;
  for (;;) {
    while (i < n && m_pData[i] == ' ') ++i;
    // A zero byte ends the list even before the stated length is reached.
    if (i >= n || m_pData[i] == 0) break;
    size_t start = i;
    while (i < n && m_pData[i] != ' ' && m_pData[i] != 0) ++i;
    size_t len = i - start;
    int k = -1;
    if (len <= kTokenMax) {
      char token[kTokenMax + 1] = {};
      // Only the lookup copy is folded to upper case. The client's text keeps its case, which
      // matters for the character taken after EOT or ESC.
      for (size_t j = 0; j < len; ++j) {
        char c = static_cast<char>(m_pData[start + j]);
        token[j] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      }
      k = FindKeyword(token);
    }
    // Keywords before the bad one stay in effect, and m_wLength tells how many there were:
    // STREOT,FOO switches STREOT on and returns 1.
    if (k < 0 || kKeywords[k].kind == kRejected) {
      m_wPosition = hll::kParameterError;
      m_wLength = tokens;
      return;
    }
    const KEYWORD& kw = kKeywords[k];
    // EOT and ESC have three letters, so the character sits at offset 4, behind one separator:
    // EOT=$ stores the dollar sign. A token of four characters or fewer stores 0.
    params[kw.param] = kw.kind == kChar ? (len > 4 ? m_pData[start + 4] : 0) : kw.value;
    ++tokens;
  }
  m_wPosition = hll::kOk;
}

// ---- key tables ----

namespace {
// Ties a mnemonic character to the key code passed to FunctionKey; FormatKey uses the same pairing
// the other way round.
struct MNEMONIC {
  char c;
  BYTE code;
};
// One character after the escape character.
const MNEMONIC kMnemonics[] = {
    {'E', 0},   {'C', 2},   {'1', 11},  {'2', 12},  {'3', 13},  {'4', 14},  {'5', 15},  {'6', 16},  {'7', 17},
    {'8', 18},  {'9', 19},  {'a', 20},  {'b', 21},  {'c', 22},  {'d', 23},  {'e', 24},  {'f', 25},  {'g', 26},
    {'h', 27},  {'i', 28},  {'j', 29},  {'k', 30},  {'l', 31},  {'m', 32},  {'n', 33},  {'o', 34},  {'u', 43},
    {'v', 44},  {'I', 50},  {'N', 51},  {'U', 52},  {'V', 53},  {'<', 54},  {'L', 55},  {'Z', 56},  {'T', 57},
    {'0', 58},  {'D', 59},  {'R', 60},  {'F', 63},  {'@', 64},  {'B', 68},  {'q', 79},
};
// text holds four characters in kForms4 and three in kKeyForms3, and each user compares or copies
// exactly that many.
struct FORM4 {
  const char* text;
  BYTE code;
};
const FORM4 kForms4[] = {
    {"@S@x", 61}, {"@S@y", 62}, {"@A@F", 64}, {"@A@H", 3},  {"@A@Q", 4},  {"@A@J", 1},
    {"@A@E", 75}, {"@A@U", 81}, {"@A@V", 80}, {"@A@I", 50}, {"@A@-", 76}, {"@A@+", 77},
};
// Get Key's one-character forms (the Send Key table with the keys it reports besides).
const MNEMONIC kKeyNames[] = {
    {'E', 0},   {'C', 2},   {'1', 11},  {'2', 12},  {'3', 13},  {'4', 14},  {'5', 15},  {'6', 16},  {'7', 17},
    {'8', 18},  {'9', 19},  {'a', 20},  {'b', 21},  {'c', 22},  {'d', 23},  {'e', 24},  {'f', 25},  {'g', 26},
    {'h', 27},  {'i', 28},  {'j', 29},  {'k', 30},  {'l', 31},  {'m', 32},  {'n', 33},  {'o', 34},  {'x', 35},
    {'y', 36},  {'z', 37},  {'u', 43},  {'v', 44},  {'I', 50},  {'N', 51},  {'U', 52},  {'V', 53},  {'<', 54},
    {'L', 55},  {'Z', 56},  {'T', 57},  {'0', 58},  {'D', 59},  {'R', 60},  {'F', 63},  {'P', 65},  {'B', 68},
    {'q', 79},
};
// Get Key's three-character forms: the last three of the four-character mnemonic.
const FORM4 kKeyForms3[] = {
    {"A@J", 1}, {"A@H", 3}, {"A@Q", 4}, {"S@x", 61}, {"S@y", 62}, {"A@F", 64},
    {"A@E", 75}, {"A@-", 76}, {"A@+", 77}, {"A@Y", 82},
};
}  // namespace

// Reads four bytes of text, so the caller must know they are there; SendKey tests i + 3 < n first.
bool HLLAPI::Match4(const BYTE* text, const char* form) { return memcmp(text, form, 4) == 0; }

void HLLAPI::FormatKey(DWORD key) {
  // Byte 0, the session name, is kept. The other seven are zeroed, so a short form is padded up to
  // the fixed length of 8.
  memset(m_pData + 1, 0, 7);
  BYTE low = static_cast<BYTE>(key & 0xFF);
  // The top bit marks a function key. Code 2 gives M@C and code 61 gives M@S@x. No code stands in
  // both tables, so the second loop cannot overwrite a hit of the first, and a code in neither
  // leaves just M@.
  if (key & 0x80000000u) {
    m_pData[1] = 'M';
    m_pData[2] = '@';
    for (const MNEMONIC& m : kKeyNames)
      if (m.code == low) m_pData[3] = static_cast<BYTE>(m.c);
    for (const FORM4& f : kKeyForms3)
      if (f.code == low) memcpy(m_pData + 3, f.text, 3);
  } else if ((key & 0x30000000u) == 0x30000000u) {
    // Both bits are tested before the single one, whose test would be true for these keys as well.
    memcpy(m_pData + 1, "S@r", 3);
    m_pData[4] = low;
  } else if (key & 0x20000000u) {
    memcpy(m_pData + 1, "S@S", 3);
    m_pData[4] = low;
  } else {
    m_pData[1] = 'A';
    m_pData[2] = low;
  }
  m_wLength = 8;
}

// Splits the string into plain characters and escape sequences and sends them one after another
// until one fails. With the default escape, AB@C types A and B and then sends code 2. Keys sent
// before a failure stay sent.
void HLLAPI::SendKey() {
  if (!m_bConnected) {
    m_wPosition = hll::kNotConnected;
    return;
  }
  if (!StringLength() || m_wLength == 0 || m_wLength > 255 || !Fits(m_wLength)) {
    m_wPosition = hll::kParameterError;
    return;
  }
  // The keyboard stays reserved between the keys and is released just around each one. The
  // client's own reservation comes back at the end, so leave the loop with break, not return.
  WORD reserved = hllkb::IsReserved(m_pKeyboard);
  hllkb::SetReserved(m_pKeyboard, 1);
  // AUTORESET sends code 60, the same as mnemonic R, ahead of the string.
  if (!m_Params.ucNoReset) hllkb::FunctionKey(m_pKeyboard, 60);
  const BYTE esc = m_Params.ucEscChar;
  const BYTE* d = m_pData;
  const size_t n = m_wLength;
  WORD rc = hll::kOk;
  size_t i = 0;
  while (i < n && rc == hll::kOk) {
    bool function = false;
    BYTE key = d[i];
    // An escape character in the last byte has nothing after it and is typed as it is.
    if (d[i] != esc || i + 1 >= n) {
      i += 1;
    } else {
      BYTE next = d[i + 1];
      if (next == esc) {
        // A doubled escape types the character once: key still holds it from d[i].
        i += 2;
      } else if ((next == 'A' || next == 'S') && i + 3 < n) {
        const FORM4* form = nullptr;
        for (const FORM4& f : kForms4)
          if (Match4(d + i, f.text)) form = &f;
        // An unknown sequence ends the call with kInhibited rather than being skipped.
        if (form == nullptr) {
          rc = hll::kInhibited;
          break;
        }
        function = true;
        key = form->code;
        i += 4;
      } else if (next >= '0' && next <= 'z' && next != 'A' && next != 'S') {
        const MNEMONIC* m = nullptr;
        for (const MNEMONIC& e : kMnemonics)
          if (static_cast<BYTE>(e.c) == next) m = &e;
        if (m == nullptr) {
          rc = hll::kInhibited;
          break;
        }
        function = true;
        key = m->code;
        i += 2;
      } else {
        // What is left is typed without its escape: signs outside the range 0 to z, and an A or S
        // with fewer than two bytes after it.
        key = next;
        i += 2;
      }
    }
    if (!function) {
      if (hllkb::IsLocked(m_pKeyboard)) {
        rc = hll::kInhibited;
        break;
      }
      hllkb::SetReserved(m_pKeyboard, 0);
      rc = hllkb::TypeChar(m_pKeyboard, key);
      hllkb::SetReserved(m_pKeyboard, 1);
    } else {
      // Code 60 has to pass on a locked keyboard, since a reset is what can free it.
      if (hllkb::IsLocked(m_pKeyboard) && key != 60) {
        rc = hll::kInhibited;
        break;
      }
      // A code from 1 to 37 ends the string: @1abc sends code 11 and leaves abc unsent, and the
      // result of that key becomes the answer.
      bool aid = key >= 1 && key <= 37;
      hllkb::SetReserved(m_pKeyboard, 0);
      rc = hllkb::FunctionKey(m_pKeyboard, key);
      hllkb::SetReserved(m_pKeyboard, 1);
      if (aid) break;
    }
  }
  hllkb::SetReserved(m_pKeyboard, reserved);
  m_wPosition = rc;
}

// ---- blocking wait and the asynchronous wait thread ----

WORD HLLAPI::BlockingLoop(BLOCKING kind) {
  // An abort is looked at first, then pending window messages, and only with an empty queue the
  // condition waited for. Time limits are therefore checked only once the messages have been
  // dispatched.
  for (;;) {
    if (Aborted()) return hll::kNoSession;
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    DWORD elapsed = GetTickCount() - m_dwWaitStart;
    switch (kind) {
      case kBlockWait: {
        // The limit applies to LWAIT alone and is tested before the status, so once it has passed
        // the answer is busy even if the keyboard has just become free.
        if (m_Params.ucWaitMode == hll::kLwait && elapsed >= m_dwWaitLimit) return hll::kBusy;
        WORD status = WaitStatus();
        if (status == hll::kInhibited || status == hll::kOk) return status;
        break;
      }
      case kBlockPause: {
        // A length of 0 ends at the first check. The cast keeps the product in unsigned 32 bits.
        if (elapsed >= static_cast<DWORD>(m_wLength) * hll::kPauseUnitMs) return hll::kOk;
        if (m_Params.ucIPause && m_pScreen != nullptr && m_pOia != nullptr) {
          WORD a = m_pScreen->SetHostNotify(4, 0, nullptr, 0, 0);
          WORD b = m_pOia->HostNotify(4, 0, nullptr, 0, 0);
          // 0 and 8 mean nothing to report; any other code from either source ends the pause.
          if ((a != 0 && a != 8) || (b != 0 && b != 8)) return hll::kHostEvent;
        }
        break;
      }
      case kBlockGetKey: {
        DWORD key = 0;
        WORD rc = hllkb::Intercept(m_pKeyboard, 2, 0, &key, nullptr, 0, 0);
        if (rc == hll::kOk) FormatKey(key);
        // Only the lack of a key keeps the loop going. Every other code, such as one for an
        // intercept that is not active, goes back at once.
        if (rc != hll::kNoKey) return rc;
        break;
      }
    }
    Sleep(2);
  }
}

// Polls the keyboard without m_csCall. Letter and mode are the copies made by
// StartAsyncWaitThread, so later parameter changes do not reach a running wait. The start tick is
// not set there, so whoever starts an LWAIT must have set it.
DWORD WINAPI HLLAPI::AsyncWaitThread(LPVOID self) {
  HLLAPI& h = *static_cast<HLLAPI*>(self);
  char letter = h.m_cWaitLetter;
  BYTE mode = h.m_ucWaitMode;
  WORD result = hll::kOk;
  for (;;) {
    if (h.m_bCancelWait.load()) {
      // A cancelled wait ends without a message to the client window.
      h.m_bWaitRunning = 0;
      return 1;
    }
    if (mode == hll::kLwait && GetTickCount() - h.m_dwWaitStart >= h.m_dwWaitLimit) {
      result = hll::kBusy;
      break;
    }
    WORD status = hllkb::WaitStatus(h.m_pKeyboard);
    if (status == hll::kInhibited || status == hll::kOk) {
      result = status;
      break;
    }
    Sleep(5);
  }
  // The high byte of wParam's low word is the letter and the high word of lParam the result; for
  // letter A, wParam is 65 * 256 + kTaskWait. The BYTE cast keeps a letter above 127 from turning
  // negative.
  PostMessageA(h.m_hClientWindow, h.m_uAsyncMessage, static_cast<BYTE>(letter) * 256 + hll::kTaskWait,
               static_cast<LPARAM>(result) * 65536 + hll::kTaskWait);
  // Lowered after the message has been posted, so until then StopAsyncWaitThread still reports a
  // running wait.
  h.m_bWaitRunning = 0;
  return 0;
}

WORD HLLAPI::StartAsyncWaitThread() {
  // The old thread is joined without being cancelled. A caller must know that its wait is over, or
  // this blocks until it is.
  if (m_hWaitThread != nullptr) {
    WaitForSingleObject(m_hWaitThread, INFINITE);  // its message is posted: it is ending
    CloseHandle(m_hWaitThread);
    m_hWaitThread = nullptr;
  }
  // Everything the thread reads at its start is set before CreateThread, because it may run at
  // once.
  m_cWaitLetter = m_cLetter;
  m_ucWaitMode = m_Params.ucWaitMode;
  m_bCancelWait = 0;
  m_bWaitRunning = 1;
  m_hWaitThread = CreateThread(nullptr, 0, AsyncWaitThread, this, 0, nullptr);
  if (m_hWaitThread == nullptr) {
    // Without a thread nobody else would lower the flag, and the wait would seem to run for good.
    m_bWaitRunning = 0;
    return hll::kInUse;
  }
  return hll::kOk;
}

// Returns true if a wait was still under way. It joins the thread, so it must not be called from
// the wait thread itself.
bool HLLAPI::StopAsyncWaitThread() {
  if (m_hWaitThread == nullptr) return false;
  // Read before the cancel is raised, since the thread lowers this flag as it ends.
  bool running = m_bWaitRunning.load() != 0;
  m_bCancelWait = 1;
  WaitForSingleObject(m_hWaitThread, INFINITE);
  CloseHandle(m_hWaitThread);
  m_hWaitThread = nullptr;
  // Lowered only after the join; any earlier and the thread could sleep through the request and go
  // on waiting.
  m_bCancelWait = 0;
  return running;
}

/*
 * Feeds the front end's keys, strings and cursor moves into the open display session. Each export
 * takes a fresh STATION of the session's parts and checks the ones it needs. SendKey puts most
 * keys in the type-ahead queue and Drain then routes them to the keyboard until the queue is empty
 * or input is blocked. SendString places the cursor and sends its characters through SendKey one
 * by one. Messages are dispatched between keys, so other front-end code can run before SendKey
 * returns.
 */
#include "input_exports.h"

#include <cstring>
#include <new>

#include "../display/keyboard.h"
#include "../display/oia.h"
#include "../display/screen.h"
#include "callback.h"
#include "engine_state.h"
#include "session.h"
#include "transport/critsec.h"
#include "transport/dspappc.h"

// Lock order: SendKey takes the session lock (the CRITSEC of SESSION_OBJS) only around the
// option setters and SendString and SetCsrPos around the cursor moves; the keyboard takes it
// itself around typing and function keys, and an AID key's SendAid leaves it before it takes
// the transport's own lock. So the front end's thread never holds the session lock while it
// waits for the transport's lock, the scheduler takes the transport's lock first, then the
// session lock, and no lock is held while SendKey sleeps or dispatches a message. The
// keyboard's queues have their own critical sections, taken innermost and never held
// while another lock is taken.

namespace {

// Borrowed pointers for one call; all stay null when there is no component block, and single parts
// may be null too.
struct STATION {
  SESSION_OBJS* objs = nullptr;
  Keyboard* keyboard = nullptr;
  OIA* oia = nullptr;
  SCREEN* screen = nullptr;
};

STATION Station() {
  STATION s;
  s.objs = GetComponentBlock(FeState().pSession);
  if (s.objs == nullptr) return s;
  s.keyboard = s.objs->pKeyboard;
  s.oia = s.objs->pOia;
  s.screen = s.objs->pScreen;
  return s;
}

// Holds the session lock for a scope and does nothing when there is none. It cannot be copied, as
// a copy would leave the lock twice.
class SESSION_LOCK {
 public:
  explicit SESSION_LOCK(SESSION_OBJS* objs) : m_pLock(objs ? objs->pSessLock : nullptr) {
    if (m_pLock != nullptr) m_pLock->Enter();
  }
  ~SESSION_LOCK() {
    if (m_pLock != nullptr) m_pLock->Leave();
  }
  SESSION_LOCK(const SESSION_LOCK&) = delete;
  SESSION_LOCK& operator=(const SESSION_LOCK&) = delete;

 private:
  CRITSEC* m_pLock;
};

// Needs a non-null s.objs, which the exports check first.
bool TextAssistActive(const STATION& s) {
  const KEYBOARD_TA_LINK* link = KeyboardTaLink();
  return link != nullptr && s.objs->pTextAssist != nullptr && link->IsActive(s.objs->pTextAssist);
}

void SetKeysWaiting(const STATION& s, int on) {
  if (s.oia != nullptr) s.oia->SetKeysWaiting(on);
}

// Lets the front end's window paint while a long queue drains.
void PumpOneMessage() {
  // With the second sleep each key costs about 12 ms, so 100 queued keys take roughly 1.2 seconds.
  Sleep(2);
  MSG msg;
  if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  Sleep(10);
}

// The blocked keyboard with exactly one key waiting.
int BlockedSingleKey(const STATION& s, int typeAhead) {
  OutputDebugStringA("8 KBQ count = 1\n");
  Keyboard* kb = s.keyboard;
  DWORD key = kb->PeekTypeAhead();
  if (key == 0) {
    OutputDebugStringA("11 dwCodeQ = 0\n");
    // Without type-ahead the entry is removed and refused; with it, the entry stays queued and the
    // indicator goes on.
    if (!typeAhead) {
      kb->PopTypeAhead();
      return sk::kRefused;
    }
    OutputDebugStringA("12 Turn ON OIA KB\n");
    SetKeysWaiting(s, 1);
    return sk::kTaken;
  }
  if (kb->IsSysReq()) {
    if (kbd::IsFunction(key)) {
      // The key was read by peeking, so its value survives clearing the queue and can still be
      // routed.
      kb->ClearTypeAhead();
      SetKeysWaiting(s, 0);
      kb->RouteFunctionKey(key);
    } else {
      kb->PutDataKey(key);
      kb->PopTypeAhead();
    }
    OutputDebugStringA("13 Return SK_OK\n");
    return sk::kTaken;
  }
  // These two go to the transport even though input is blocked.
  if (key == kKeySysReq || key == kKeyAttention) {
    if (s.objs->pDspTransport != nullptr) s.objs->pDspTransport->SysReqAttnKey(key);
    return sk::kTaken;
  }
  if (!typeAhead) {
    OutputDebugStringA("9 No typeahead, delete key\n");
    // Leaves the queue empty; without type-ahead SendKey would refuse the next key otherwise.
    kb->PopTypeAhead();
    return sk::kRefused;
  }
  OutputDebugStringA("10 Turn On OIA KB\n");
  SetKeysWaiting(s, 1);
  return sk::kTaken;
}

int Drain(const STATION& s, int typeAhead) {
  Keyboard* kb = s.keyboard;
  // Tested afresh on each pass, because a message dispatched by PumpOneMessage may have changed
  // the queue.
  while (!kb->IsTypeAheadEmpty()) {
    OutputDebugStringA("4 KBQ Not Empty\n");
    // An error code or help state lifts the block, so the keys that answer it still get through.
    bool blocked = s.oia != nullptr && (s.oia->IsInputInhibited() || s.oia->IsTransportBusy()) &&
                   kb->GetErrorCode() == 0 && !kb->GetHelpState();
    if (blocked) {
      OutputDebugStringA("7 II and not Prehelp or PostHelp\n");
      // Two or more waiting keys stay queued and count as taken; a single one needs its own
      // decision.
      if (kb->TypeAheadCount() == 1) return BlockedSingleKey(s, typeAhead);
      OutputDebugStringA("13 Return SK_OK\n");
      return sk::kTaken;
    }
    DWORD key = kb->PopTypeAhead();
    if (kbd::IsFunction(key)) {
      // Ends this pass and leaves the keys behind it in the queue.
      if (kbd::KeyOf(key) == kbd::kStopDrain) return sk::kTaken;
      OutputDebugStringA("5 PutFunctionKey\n");
      kb->RouteFunctionKey(key);
    } else {
      OutputDebugStringA("6 PutDataKey\n");
      kb->PutDataKey(key);
    }
    PumpOneMessage();
  }
  OutputDebugStringA("14 Turn OFF OIA KB\n");
  SetKeysWaiting(s, 0);
  return sk::kTaken;
}

// Relies on SendKey's range check: a key that is neither of the two A codes is handled as B. The
// lock covers the screen's setter and is released before the OIA is updated.
void SetOption(const STATION& s, BYTE key) {
  int on = key == kbd::kOptionAOn || key == kbd::kOptionBOn;
  bool a = key == kbd::kOptionAOn || key == kbd::kOptionAOff;
  if (s.screen != nullptr) {
    SESSION_LOCK lock(s.objs);
    if (a)
      s.screen->SetOptionA(on);
    else
      s.screen->SetOptionB(on);
  }
  if (s.oia == nullptr) return;
  if (a)
    s.oia->SetOptionA(on);
  else
    s.oia->SetOptionB(on);
}

// The caller must have checked s.screen. The lock ends with this function, so it is not held
// during a following SendKey.
void MoveCursor(const STATION& s, DWORD position) {
  SESSION_LOCK lock(s.objs);
  s.screen->SetCursor(position, 1);
}

}  // namespace

int CDECL SendKey(DWORD code) {
  STATION s = Station();
  if (s.objs == nullptr || s.keyboard == nullptr) return sk::kTaken;
  Keyboard* kb = s.keyboard;
  int typeAhead = FeState().bTypeAhead;
  BYTE key = kbd::KeyOf(code);
  bool function = kbd::IsFunction(code);
  // With Text Assist active, Reset is routed at once and the queue is dropped. With keys waiting,
  // it merely discards them. Otherwise it is queued like other keys.
  if (function && key == kbd::kReset) {
    if (TextAssistActive(s)) {
      kb->RouteFunctionKey(code);
      SetKeysWaiting(s, 0);
      kb->ClearTypeAhead();
      return sk::kTaken;
    }
    if (typeAhead && s.oia != nullptr && s.oia->GetKeysWaiting()) {
      OutputDebugStringA("18\n");
      SetKeysWaiting(s, 0);
      kb->ClearTypeAhead();
      return sk::kTaken;
    }
  }
  // Adds nothing to the queue; it just resumes draining keys left from an earlier call.
  if (code == kbd::kDummyKey) {
    OutputDebugStringA("3 DUMMYKEY\n");
    return Drain(s, typeAhead);
  }
  if (function && key >= kbd::kOptionAOn && key <= kbd::kOptionBOff) {
    SetOption(s, key);
    return sk::kTaken;
  }
  if (!typeAhead) {
    OutputDebugStringA("1\n");
    // Without type-ahead one key at a time is allowed, so a new one is refused while another is
    // queued.
    if (!kb->IsTypeAheadEmpty()) return sk::kRefused;
  }
  OutputDebugStringA("1 Add dwCode to KBQ\n");
  if (!kb->PushTypeAhead(code)) {
    OutputDebugStringA("2\n");
    return sk::kRefused;
  }
  return Drain(s, typeAhead);
}

int WINAPI SendString(const char* text, WORD length, WORD position) {
  STATION s = Station();
  if (s.objs == nullptr || s.screen == nullptr || s.keyboard == nullptr) return sk::kNoScreen;
  if (text == nullptr && length != 0) return sk::kNoScreen;
  // The sum is unsigned int, so a length of 65535 gives 65536 bytes, not 0.
  char* copy = new (std::nothrow) char[length + 1u]();
  if (copy == nullptr) return sk::kTaken;
  if (length != 0) memcpy(copy, text, length);
  UINT cells = s.screen->GetCellCount();
  // 2000 cells are 24 rows of 80; other sizes are treated as 132 columns wide.
  UINT columns = cells == 2000 ? 80 : 132;
  // Cuts the string at the screen's end: with 2000 cells, position 1990 and length 20, 10
  // characters are handled; from position 2000 on, none.
  UINT handled = position + static_cast<UINT>(length) > cells ? (position < cells ? cells - position : 0) : length;
  BYTE row = 0, startColumn = 0;
  s.screen->AddressToRowCol(position, &row, &startColumn);
  DWORD pos = position;
  for (UINT i = 0; i < handled; ++i) {
    BYTE c = static_cast<BYTE>(copy[i]);
    // Asked for each character, since typing the previous one may have changed the state.
    if (TextAssistActive(s)) {
      if (c == '\n') continue;
      DWORD key = c == '\t' ? kbd::Function(57) : c == '\r' ? kbd::Function(75) : c;
      if (SendKey(key) == sk::kRefused) {
        delete[] copy;
        return sk::kStringRefused;
      }
      continue;
    }
    if (c == '\t') {
      DWORD next = s.screen->SendStringNextField(pos);
      // A result of 0 leaves the position unchanged.
      if (next != 0) pos = next;
    } else if (c == '\n') {
      continue;
    } else if (c == '\r') {
      BYTE r = 0, col = 0;
      s.screen->AddressToRowCol(pos, &r, &col);
      // With r = 3, startColumn = 6 and 80 columns this gives 3 * 80 + 6 - 1 = 245. Counting both
      // from 1, that is the next row, below the string's first column.
      pos = static_cast<DWORD>(r) * columns + startColumn - 1;
    } else {
      // Each character is typed at its own position.
      MoveCursor(s, pos);
      SendKey(c);
      ++pos;
    }
  }
  MoveCursor(s, pos);
  // The repaint stays on the screen whatever length the caller gave.
  if (position < cells) FE_UpdateRegion(position, length < cells - position ? length : cells - position);
  delete[] copy;
  return sk::kTaken;
}

int WINAPI SetCsrPos(DWORD zero, DWORD position) {
  // Just the low word has to be zero, and the position is cut to its low word as well.
  if ((zero & 0xFFFF) != 0) return sk::kTaken;
  STATION s = Station();
  if (s.objs == nullptr) return sk::kTaken;
  if (s.screen == nullptr) return sk::kNoScreen;
  MoveCursor(s, position & 0xFFFF);
  return sk::kTaken;
}

int WINAPI GetFEhandle(HWND window) {
  if (window == nullptr) return sk::kNoScreen;
  STATION s = Station();
  if (s.objs == nullptr) return sk::kTaken;
  if (s.screen == nullptr) return sk::kNoScreen;
  s.screen->SetImeWindow(window);
  return sk::kTaken;
}

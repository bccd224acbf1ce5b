// Send Key and the keystroke intercept: the escape mnemonics both ways.
#include <cstring>

#include "../lu/lu_session.h"
#include "hll_keyboard.h"
#include "hll_mnemonics.h"
#include "hllapi.h"

using namespace hll;

namespace {
constexpr DWORD kSendKeyMax = 255;
// Low byte of the task id that an asynchronous intercept hands back; the session id is the high
// byte.
constexpr BYTE kTaskKeyIntercept = 50;
// Same value as the "none" of MnemonicCode and MatchMnemonic. It lies outside a byte, since 0 is a
// real key code ('E').
constexpr WORD kNoCode = 0xFFFF;
// The session id byte plus the seven bytes that FormatKey writes.
constexpr DWORD kGetKeyReply = 8;
}  // namespace

void HLLAPI::SendKey(HLLAPI_CLIENT& c) {
  CopyIn(c);
  if (!Connected(c)) return;
  const DWORD n = c.wLength;
  if (n == 0 || n > kSendKeyMax || !Fits(c, n)) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  KEYBOARD* k = c.pKeyboard;
  // The owner is saved here and put back after the loop, so from this point the loop must be left
  // by break, never by return.
  const WORD wOwner = HllKeyboardOwner(k);
  HllSetKeyboardOwner(k, 1);
  // AUTORESET (0) sends a reset key ahead of the string.
  if (c.params.ucReset == 0) HllFunctionKey(k, hlm::kReset);
  const BYTE esc = c.params.ucEsc;
  const BYTE* s = c.pData;
  WORD rc = RC_OK;
  for (DWORD i = 0; i < n && rc == RC_OK;) {
    const BYTE ch = s[i];
    // An escape character in the last position has nothing to introduce and is typed as itself.
    if (ch != esc || i + 1 >= n) {
      HllCharKey(k, ch);
      ++i;
      continue;
    }
    const BYTE next = s[i + 1];
    WORD wCode = kNoCode;
    // A doubled escape types one escape character.
    if (next == esc) {
      HllCharKey(k, esc);
      i += 2;
      continue;
    }
    if (next == 'A' || next == 'S') {
      // MatchMnemonic reads four bytes from s + i, so i + 3 must still be inside the string. With
      // fewer left, the letter is typed as a plain character.
      if (i + 3 >= n) {
        HllCharKey(k, next);
        i += 2;
        continue;
      }
      wCode = MatchMnemonic(s + i, esc);
      i += 4;
    } else if (next >= '0' && next <= 'z') {
      wCode = MnemonicCode(next, esc);
      i += 2;
    } else {
      HllCharKey(k, next);
      i += 2;
      continue;
    }
    // An unknown mnemonic stops the string, but the keys before it have already gone to the
    // keyboard.
    if (wCode == kNoCode) {
      rc = RC_INHIBITED;
      break;
    }
    rc = static_cast<WORD>(HllFunctionKey(k, static_cast<BYTE>(wCode)));
    // Codes 1 to 37 end the string even when accepted: in "@1ab" the '1' gives 11, so "ab" is not
    // sent and the return code is that of the key.
    if (wCode >= 1 && wCode <= 37) break;
  }
  c.wReturnCode = rc;
  HllSetKeyboardOwner(k, wOwner);
}

void HLLAPI::KeyIntercept(HLLAPI_CLIENT& c, bool bAsync) {
  // In the asynchronous form dwExtra brings the window in and takes the task id out. It is read
  // first and then cleared, so that every error return leaves a task id of 0.
  const DWORD dwWindow = c.dwExtra;
  if (bAsync) c.dwExtra = 0;
  BYTE id = 0;
  LU_SESSION* p = NamedSession(c, false, false, &id);
  if (p == nullptr) return;
  KEYBOARD* k = p->GetComponents()->pKeyboard;
  if (k == nullptr) {
    c.wReturnCode = RC_NOT_CONNECTED;
    return;
  }
  const BYTE m = c.pData[1];
  if (m != 'D' && m != 'L') {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  if (HllKeyboardStatus(k) == RC_BUSY) {
    c.wReturnCode = RC_BUSY;
    return;
  }
  const WORD wMode = m == 'D' ? 1 : 2;
  // Session 'A' (0x41) with 50 (0x32) gives task id 0x4132.
  const WORD wTask = bAsync ? static_cast<WORD>(id << 8 | kTaskKeyIntercept) : 0;
  const WORD rc = HllKeyIntercept(k, hlk::kStart, wMode, nullptr, bAsync ? dwWindow : 0,
                                  bAsync ? c.dwAsyncMessage : 0, wTask);
  if (!bAsync) {
    c.wReturnCode = RC_OK;
    return;
  }
  // For a start operation this code means an intercept is already running, which the asynchronous
  // client sees as RC_BLOCKED.
  if (rc == RC_NOT_STARTED) {
    c.wReturnCode = RC_BLOCKED;
    return;
  }
  c.wReturnCode = RC_OK;
  c.dwExtra = wTask;
}

void HLLAPI::GetKey(HLLAPI_CLIENT& c) {
  LU_SESSION* p = NamedSession(c, false, false, nullptr);
  if (p == nullptr) return;
  KEYBOARD* k = p->GetComponents()->pKeyboard;
  if (k == nullptr || !Fits(c, kGetKeyReply)) {
    c.wReturnCode = k ? RC_PARAMETER : RC_NOT_CONNECTED;
    return;
  }
  DWORD dwKey = 0;
  WORD rc;
  // NWAIT looks at the queue once and may return RC_NO_KEY; the other wait settings go through
  // BlockingWait.
  if (c.params.ucWait == hlp::WAIT_NWAIT) {
    rc = HllKeyIntercept(k, hlk::kGet, 0, &dwKey, 0, 0, 0);
  } else {
    rc = BlockingWait(
        [&]() -> WORD {
          const WORD r = HllKeyIntercept(k, hlk::kGet, 0, &dwKey, 0, 0, 0);
          // 0xFFFF tells the wait that there is no result yet. If the wait itself ends with that
          // value, it is turned back into RC_NO_KEY below.
          return r == RC_NO_KEY ? 0xFFFF : r;
        },
        false);
    if (rc == 0xFFFF) rc = RC_NO_KEY;
  }
  c.wReturnCode = rc;
  if (rc != RC_OK) return;
  // Byte 0 keeps the session id; the key fills bytes 1 to 7, which the Fits test above has made
  // room for.
  FormatKey(dwKey, c.pData + 1);
  c.wLength = kGetKeyReply;
}

void HLLAPI::PostInterceptStatus(HLLAPI_CLIENT& c) {
  if (NamedSession(c, false, false, nullptr) == nullptr) return;
  const BYTE b = c.pData[1];
  if (b != 'A' && b != 'R') {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  if (b == 'R') MessageBeep(0);
  c.wReturnCode = RC_OK;
}

void HLLAPI::StopKeyIntercept(HLLAPI_CLIENT& c) {
  LU_SESSION* p = NamedSession(c, true, false, nullptr);
  if (p == nullptr) return;
  KEYBOARD* k = p->GetComponents()->pKeyboard;
  // A session without a keyboard cannot have an intercept, so it answers as one not started.
  c.wReturnCode = k ? HllKeyIntercept(k, hlk::kStop, 0, nullptr, 0, 0, 0) : static_cast<WORD>(RC_NOT_STARTED);
}

// The HLLAPI functions over a connected presentation space: connection, copies, searches,
// fields, the cursor, queries of sessions and the system, host notification, the close
// intercept, position conversion and window services.
#include <cstring>

#include "../display/oia.h"
#include "../display/screen.h"
#include "../engine/engine_state.h"
#include "../engine/frontend.h"
#include "../lu/lu_session.h"
#include "hll_keyboard.h"
#include "hllapi.h"

using namespace hll;

namespace {

constexpr WORD kStatusConnected = 0x1088, kStatusDisconnected = 0x0500;
// Reply sizes in bytes, checked before the caller's buffer is written.
constexpr DWORD kQueryEntry = 12, kStatusReply = 18, kSystemReply = 35, kCoordinatesReply = 17;
constexpr DWORD kWindowNameMax = 64;
constexpr WORD kConvertNoSession = 9998, kConvertBadCode = 9999;
// Low byte of the task value returned by the asynchronous functions; CancelAsync compares against
// the same numbers.
constexpr BYTE kTaskHostNotify = 23, kTaskCloseIntercept = 41;

// Writes the low byte first and drops anything above 16 bits.
void PutWord(BYTE* p, DWORD dw) {
  p[0] = static_cast<BYTE>(dw);
  p[1] = static_cast<BYTE>(dw >> 8);
}

// A window-status record for message 0x50A; only its second field is given.
struct WINDOW_STATUS {
  // 16 bytes in all. After a query, QueryWindowCoordinates reads the window's position and extent
  // from the first four words of awRest.
  WORD wSize;
  WORD wStatus;
  WORD awRest[6];
};

BYTE* NameOf(LU_SESSION* p) { return reinterpret_cast<BYTE*>(const_cast<char*>(p->Descriptor().szSessName)); }

}  // namespace

void HLLAPI::Connect(HLLAPI_CLIENT& c) {
  // Connecting again while connected doesn't look up a session; it refreshes the existing
  // connection and reports the keyboard state.
  if (c.dwConnected) {
    c.wReturnCode = Refresh(c) ? static_cast<WORD>(HllKeyboardStatus(c.pKeyboard)) : static_cast<WORD>(RC_NOT_CONNECTED);
    return;
  }
  BYTE id = 0;
  LU_SESSION* p = NamedSession(c, true, false, &id);
  if (p == nullptr) return;
  LU_COMPONENTS* pc = p->GetComponents();
  // Tested before anything is stored, so a refused connect leaves the client's pointers as they
  // were.
  if (pc->pKeyboard == nullptr || pc->pScreen == nullptr) {
    c.wReturnCode = RC_NOT_CONNECTED;
    return;
  }
  c.pSession = p;
  c.qwGeneration = p->Generation();
  c.pScreen = pc->pScreen;
  c.pOia = pc->pOia;
  c.pKeyboard = pc->pKeyboard;
  c.ucPsId = id;
  c.dwNullToSpace = GetPrivateProfileIntA("Compatibility", "HLLAPINullToSpace", 0, TheEngine().szConfigName);
  if (c.params.ucConnect) {
    WINDOW_STATUS ws = {sizeof(WINDOW_STATUS), kStatusConnected, {}};
    FeSetWindowStatus(p->GetNotifyTarget(), &ws);
  }
  // Set after the pointers, so a client marked connected has its session, screen and keyboard
  // filled in.
  c.dwConnected = 1;
  c.wReturnCode = static_cast<WORD>(HllKeyboardStatus(c.pKeyboard));
}

void HLLAPI::Disconnect(HLLAPI_CLIENT& c) {
  if (!Connected(c)) return;
  // The front end is told while c.pSession still names the session, ahead of FreeSlot.
  if (c.params.ucConnect) {
    WINDOW_STATUS ws = {sizeof(WINDOW_STATUS), kStatusDisconnected, {}};
    FeSetWindowStatus(c.pSession->GetNotifyTarget(), &ws);
  }
  FreeSlot(c);
  c.wReturnCode = RC_OK;
}

void HLLAPI::CopyPs(HLLAPI_CLIENT& c) {
  if (!Connected(c)) return;
  DWORD dwLength = Size(c);
  // With ucEab each position takes two bytes: 1920 positions need room for 3840.
  if (!Fits(c, dwLength * (c.params.ucEab ? 2 : 1))) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  c.pScreen->CopyToString(c.pData, 0, &dwLength, CopyFlags(c));
  c.wLength = static_cast<WORD>(c.params.ucEab ? dwLength * 2 : dwLength);
  // The return code is the keyboard state, not the outcome of the copy; the data is there even if
  // the keyboard is busy.
  c.wReturnCode = static_cast<WORD>(HllKeyboardStatus(c.pKeyboard));
}

void HLLAPI::SearchPs(HLLAPI_CLIENT& c, bool bField) {
  CopyIn(c);
  if (!Connected(c)) return;
  // wReturnCode carries the caller's position on entry, counted from 1, and the result on exit.
  const DWORD n = Size(c), dwPos = c.wReturnCode;
  // The position matters just for a field search or a search from a given origin; otherwise it is
  // ignored and may be 0.
  if (bField || c.params.ucSrchOrigin) {
    if (dwPos == 0 || dwPos > n) {
      c.wReturnCode = RC_POSITION;
      return;
    }
  }
  if (c.wLength == 0 || c.wLength > n || !Fits(c, c.wLength)) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  if (bField && !c.pScreen->IsFormatted()) {
    c.wReturnCode = RC_NOT_FOUND;
    c.wLength = 0;
    return;
  }
  const bool bBack = c.params.ucSrchDir != 0;
  // A whole-screen search covers 0 to n - 1 forwards, or n - 1 to 0 backwards.
  DWORD dwStart = bBack ? n - 1 : 0;
  const DWORD dwEnd = bBack ? 0 : n - 1;
  // Turns the caller's position into an offset: position 81 starts at 80. The end stays as set for
  // the direction.
  if (bField || c.params.ucSrchOrigin) dwStart = dwPos - 1;
  DWORD dwFound = 0;
  const DWORD dwFlags = (bField ? 1 : 0) | (bBack ? 2 : 0);
  if (c.pScreen->Search(c.pData, c.wLength, dwStart, dwEnd, dwFlags, &dwFound) == 0) {
    c.wReturnCode = RC_OK;
    // The hit is returned in wLength as a position from 1, which leaves 0 free to mean not found.
    c.wLength = static_cast<WORD>(dwFound + 1);
  } else {
    c.wReturnCode = RC_NOT_FOUND;
    c.wLength = 0;
  }
}

void HLLAPI::QueryCursor(HLLAPI_CLIENT& c) {
  if (!Connected(c)) {
    c.wLength = 0;
    return;
  }
  // Offset to position: a cursor at the top left is reported as 1.
  c.wLength = static_cast<WORD>(c.pScreen->GetCursor() + 1);
  c.wReturnCode = RC_OK;
}

void HLLAPI::CopyPsToString(HLLAPI_CLIENT& c) {
  if (!Connected(c)) return;
  const DWORD n = Size(c), dwStart = c.wReturnCode;
  DWORD dwLength = c.wLength;
  if (dwLength == 0 || !Fits(c, dwLength * (c.params.ucEab ? 2 : 1))) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  // The last position read is dwStart + dwLength - 1, which must not exceed n. With n = 1920 and
  // length 10, start 1911 passes (1921) and 1912 is refused (1922).
  if (dwStart == 0 || dwStart + dwLength > n + 1) {
    c.wReturnCode = RC_POSITION;
    return;
  }
  c.pScreen->CopyToString(c.pData, dwStart - 1, &dwLength, CopyFlags(c));
  c.wLength = static_cast<WORD>(c.params.ucEab ? dwLength * 2 : dwLength);
  c.wReturnCode = static_cast<WORD>(HllKeyboardStatus(c.pKeyboard));
}

void HLLAPI::QuerySessions(HLLAPI_CLIENT& c) {
  DWORD dwCount = 0;
  // Counts first, because the size of the reply depends on the number of open sessions.
  for (DWORD slot = 0; m_pSessions && slot < kLuSlots; ++slot)
    if (m_pSessions->HllSessionInSlot(static_cast<BYTE>(slot))) ++dwCount;
  if (dwCount == 0) {
    c.wReturnCode = RC_OK;
    c.wLength = 0;
    return;
  }
  if (c.wLength < kQueryEntry * dwCount || !Fits(c, kQueryEntry * dwCount)) {
    c.wReturnCode = RC_PARAMETER;
    // Even when the buffer is too small, the caller learns how many sessions there are and can
    // come back with 12 bytes for each.
    c.wLength = static_cast<WORD>(dwCount);
    return;
  }
  BYTE* out = c.pData;
  for (DWORD slot = 0; slot < kLuSlots; ++slot) {
    LU_SESSION* p = m_pSessions->HllSessionInSlot(static_cast<BYTE>(slot));
    if (p == nullptr) continue;
    const SCREEN* pScreen = p->GetComponents()->pScreen;
    const DWORD dwSize = pScreen ? (c.params.ucCfgSize ? pScreen->GetModelSize() : pScreen->GetBufferSize()) : 0;
    // Entry layout: id at 0, name at 1 to 8, the letter H at 9, screen size at 10 and 11. A
    // session without a screen has size 0.
    out[0] = p->Descriptor().ucLuNumber;
    memcpy(out + 1, NameOf(p), 8);
    out[9] = 'H';
    PutWord(out + 10, dwSize);
    out += kQueryEntry;
  }
  c.wLength = static_cast<WORD>(dwCount);
  c.wReturnCode = RC_OK;
}

void HLLAPI::Reserve(HLLAPI_CLIENT& c, WORD wOwner) {
  if (!Connected(c)) return;
  HllSetKeyboardOwner(c.pKeyboard, wOwner);
  c.wReturnCode = RC_OK;
}

void HLLAPI::CopyOia(HLLAPI_CLIENT& c) {
  if (!Connected(c)) return;
  if (c.wLength < oia::kOldFormatLength || !Fits(c, oia::kOldFormatLength) || c.pOia == nullptr) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  if (c.params.ucNewOia) c.pOia->CopyNewFormat(c.pData);
  else c.pOia->CopyOldFormat(c.pData);
  c.wReturnCode = static_cast<WORD>(HllKeyboardStatus(c.pKeyboard));
}

void HLLAPI::QueryFieldAttribute(HLLAPI_CLIENT& c) {
  const DWORD dwPos = c.wReturnCode;
  // Cleared before the checks, so a failure can't leave the caller's old length looking like an
  // attribute.
  c.wLength = 0;
  if (!Connected(c)) return;
  if (dwPos == 0 || dwPos > Size(c)) {
    c.wReturnCode = RC_POSITION;
    return;
  }
  BYTE ucAttr = 0;
  // A nonzero result means that no attribute was found.
  if (c.pScreen->GetFieldAttribute(&ucAttr, dwPos - 1)) {
    c.wReturnCode = RC_NOT_FOUND;
    return;
  }
  c.wLength = ucAttr;
  c.wReturnCode = RC_OK;
}

void HLLAPI::CopyStringToPs(HLLAPI_CLIENT& c, bool bField) {
  CopyIn(c);
  if (!Connected(c)) return;
  const DWORD n = Size(c), dwPos = c.wReturnCode;
  if (!bField && c.wLength == 0) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  // For a plain copy, a string longer than the screen is a position error; for a field copy the
  // same length falls through to the parameter error below.
  if (dwPos == 0 || dwPos > n || (!bField && c.wLength > n)) {
    c.wReturnCode = RC_POSITION;
    return;
  }
  if (c.wLength == 0 || c.wLength > n || !Fits(c, c.wLength)) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  // The keyboard is held during the copy and then given back to whoever owned it before, so a
  // reservation made through Reserve survives.
  const WORD wOwner = HllKeyboardOwner(c.pKeyboard);
  HllSetKeyboardOwner(c.pKeyboard, 1);
  DWORD dwLength = c.wLength;
  DWORD dwStart = dwPos - 1;
  // Without fields the whole screen acts as one field, so the copy begins at its start wherever
  // the position points.
  if (bField && !c.pScreen->IsFormatted()) dwStart = 0;
  c.wReturnCode = static_cast<WORD>(c.pScreen->CopyFromString(c.pData, dwStart, &dwLength, bField ? 1 : 0));
  HllSetKeyboardOwner(c.pKeyboard, wOwner);
}

void HLLAPI::QuerySystem(HLLAPI_CLIENT& c) {
  if (!Fits(c, kSystemReply)) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  static const char kReply[] = "110041593   UE3.35 00000000";
  static_assert(sizeof(kReply) - 1 == 27);
  // Builds the 35-byte reply from 27 characters, a zero byte and 7 blanks.
  memcpy(c.pData, kReply, 27);
  c.pData[27] = 0;
  memset(c.pData + 28, ' ', 7);
  c.wReturnCode = RC_OK;
}

void HLLAPI::QuerySessionStatus(HLLAPI_CLIENT& c) {
  if (c.wLength < kStatusReply || !Fits(c, kStatusReply)) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  BYTE id = c.pData[0];
  // A blank or zero id stands for the session this client is connected to.
  if (id == ' ' || id == 0) {
    if (!c.dwConnected) {
      c.wReturnCode = RC_NOT_CONNECTED;
      return;
    }
    id = c.ucPsId;
  }
  const LU_DESCRIPTOR* pDesc = nullptr;
  for (const LU_DESCRIPTOR& d : TheEngine().aDescriptors)
    if (d.ucLuType != 0xFF && d.ucLuNumber == id) {
      pDesc = &d;
      break;
    }
  LU_SESSION* p = m_pSessions ? m_pSessions->HllSession(id) : nullptr;
  // Type 2 needs an open session; for the other types the descriptor alone is enough.
  if (pDesc == nullptr || (pDesc->ucLuType == 2 && p == nullptr)) {
    c.wReturnCode = RC_NOT_CONNECTED;
    return;
  }
  BYTE* out = c.pData;
  // The reply overwrites the request in the same buffer, which is why the id was read beforehand.
  memset(out, 0, kStatusReply);
  out[0] = id;
  memcpy(out + 1, pDesc->szSessName, 8);
  out[9] = pDesc->ucLuType == 2 ? 'D' : pDesc->ucLuType == 0 ? 0 : 'E';
  const SCREEN* pScreen = p ? p->GetComponents()->pScreen : nullptr;
  out[10] = pScreen && pScreen->GetQueryAllowed() ? 0x80 : 0;
  // Rows and columns stay 0 for other types and for a session without a screen.
  if (pDesc->ucLuType == 2 && pScreen) {
    DWORD dwRows = 0, dwColumns = 0;
    SCREEN::GetRowsColumns(c.params.ucCfgSize ? pScreen->GetModelSize() : pScreen->GetBufferSize(), &dwRows,
                           &dwColumns);
    PutWord(out + 11, dwRows);
    PutWord(out + 13, dwColumns);
  }
  DWORD dwCodePage = 0;
  // Reads up to three digits from the third character on and stops at the first other character:
  // 037 there gives 37, and no digits give 0.
  for (DWORD i = 2; i < 5 && i < sizeof pDesc->szCodePage; ++i) {
    const char d = pDesc->szCodePage[i];
    if (d < '0' || d > '9') break;
    dwCodePage = dwCodePage * 10 + static_cast<DWORD>(d - '0');
  }
  PutWord(out + 15, dwCodePage);
  c.wReturnCode = RC_OK;
}

void HLLAPI::HostNotification(HLLAPI_CLIENT& c, WORD wRequest) {
  LU_SESSION* p = NamedSession(c, false, false, nullptr);
  if (p == nullptr) return;
  SCREEN* pScreen = p->GetComponents()->pScreen;
  if (pScreen == nullptr) {
    c.wReturnCode = RC_NOT_CONNECTED;
    return;
  }
  // Request 1 starts notification and needs a kind; other requests go straight to the screen and
  // return its result.
  if (wRequest != 1) {
    c.wReturnCode = static_cast<WORD>(pScreen->HostNotify(wRequest, 0, 0, 0, 0));
    return;
  }
  const BYTE k = c.pData[1];
  // P is 2, O is 1 and B is 3, the two bits together; 0 marks a letter that isn't accepted.
  const DWORD dwKind = k == 'P' ? 2 : k == 'O' ? 1 : k == 'B' ? 3 : 0;
  if (dwKind == 0) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  pScreen->HostNotify(1, dwKind, 0, 0, 0);
  c.wReturnCode = RC_OK;
}

void HLLAPI::AsyncHostNotification(HLLAPI_CLIENT& c) {
  // dwExtra brings in the window to be notified and takes back the task value, so it is saved
  // first.
  const DWORD dwWindow = c.dwExtra;
  BYTE id = 0;
  LU_SESSION* p = NamedSession(c, false, false, &id);
  if (p == nullptr) return;
  SCREEN* pScreen = p->GetComponents()->pScreen;
  if (pScreen == nullptr) {
    c.wReturnCode = RC_NOT_CONNECTED;
    return;
  }
  // A buffer shorter than 7 bytes yields kind 0 and so ends as a parameter error.
  const BYTE k = Fits(c, 7) ? c.pData[6] : 0;
  const DWORD dwKind = k == 'P' ? 2 : k == 'O' ? 1 : k == 'B' ? 3 : 0;
  if (dwKind == 0) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  // The session id goes in the second byte: id 0x41 with task 23 gives 0x4117. CancelAsync takes
  // the value apart again.
  const DWORD dwTask = static_cast<DWORD>(id) << 8 | kTaskHostNotify;
  if (pScreen->HostNotify(1, dwKind, dwWindow, c.dwAsyncMessage, dwTask) == RC_NOT_STARTED) {
    c.wReturnCode = RC_BLOCKED;
    // Zero tells the caller that there is no task to cancel.
    c.dwExtra = 0;
    return;
  }
  c.wReturnCode = RC_OK;
  c.dwExtra = dwTask;
}

void HLLAPI::FindField(HLLAPI_CLIENT& c, DWORD dwWhat) {
  if (!Connected(c)) return;
  const DWORD dwPos = c.wReturnCode;
  if (dwPos == 0 || dwPos > Size(c)) {
    c.wReturnCode = RC_POSITION;
    return;
  }
  // A screen without fields is a success with length 0, not an error.
  if (!c.pScreen->IsFormatted()) {
    c.wReturnCode = RC_OK;
    c.wLength = 0;
    return;
  }
  const BYTE a = c.pData[0], b = c.pData[1];
  // The first letter sets the direction (P is 1, N is 2, blank or T is 3) and the second the
  // selector. NU gives 2 and 2; T with a blank gives 3 and 3. A pair not accepted leaves the
  // direction at 0.
  DWORD dwDirection = 0, dwSelector = 0;
  if ((a == 'P' || a == 'N') && (b == 'P' || b == 'U' || b == ' ')) dwDirection = a == 'P' ? 1 : 2;
  else if ((a == ' ' && b == ' ') || (a == 'T' && b == ' ')) dwDirection = 3;
  if (dwDirection == 0) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  dwSelector = b == 'P' ? 1 : b == 'U' ? 2 : 3;
  DWORD dwValue = 0;
  c.wReturnCode = static_cast<WORD>(c.pScreen->FindField(dwWhat, dwPos - 1, dwDirection, dwSelector, &dwValue));
  c.wLength = static_cast<WORD>(dwValue);
}

void HLLAPI::CopyFieldToString(HLLAPI_CLIENT& c) {
  if (!Connected(c)) return;
  const DWORD n = Size(c), dwPos = c.wReturnCode;
  if (dwPos == 0 || dwPos > n) {
    c.wReturnCode = RC_POSITION;
    return;
  }
  DWORD dwLength = c.wLength;
  if (dwLength == 0 || dwLength > n || !Fits(c, dwLength * (c.params.ucEab ? 2 : 1))) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  const DWORD dwStart = c.pScreen->IsFormatted() ? dwPos - 1 : 0;
  // Unlike CopyPs and CopyPsToString, this returns the result of the copy itself and not the
  // keyboard state.
  c.wReturnCode = static_cast<WORD>(c.pScreen->CopyToString(c.pData, dwStart, &dwLength, CopyFlags(c) | 0x8000));
  c.wLength = static_cast<WORD>(c.params.ucEab ? dwLength * 2 : dwLength);
}

void HLLAPI::SetCursor(HLLAPI_CLIENT& c) {
  if (!Connected(c)) return;
  const DWORD dwPos = c.wReturnCode;
  if (dwPos == 0 || dwPos > Size(c)) {
    c.wReturnCode = RC_POSITION;
    return;
  }
  // The cursor isn't moved while the keyboard is busy; the caller gets RC_BUSY and can try again.
  if (HllKeyboardStatus(c.pKeyboard) == RC_BUSY) {
    c.wReturnCode = RC_BUSY;
    return;
  }
  c.pScreen->SetCursorAddress(dwPos - 1);
  c.wReturnCode = RC_OK;
}

void HLLAPI::CloseIntercept(HLLAPI_CLIENT& c, WORD wOperation) {
  // Starting needs a nonzero length, while the other operations are accepted without one.
  if (wOperation == lus::kInterceptStart && c.wLength == 0) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  LU_SESSION* p = NamedSession(c, wOperation != lus::kInterceptStart, false, nullptr);
  if (p == nullptr) return;
  c.wReturnCode = p->CloseIntercept(wOperation, 0, 0, 0);
}

void HLLAPI::AsyncCloseIntercept(HLLAPI_CLIENT& c) {
  const DWORD dwWindow = c.dwExtra;
  BYTE id = 0;
  LU_SESSION* p = NamedSession(c, false, false, &id);
  if (p == nullptr) return;
  // Same layout as for host notification: id 0x41 with task 41 gives 0x4129.
  const WORD wTask = static_cast<WORD>(id << 8 | kTaskCloseIntercept);
  if (p->CloseIntercept(lus::kInterceptStart, dwWindow, static_cast<WORD>(c.dwAsyncMessage), wTask) ==
      lus::kInterceptNotActive) {
    c.wReturnCode = RC_BLOCKED;
    c.dwExtra = 0;
    return;
  }
  c.wReturnCode = RC_OK;
  c.dwExtra = wTask;
}

// Converts both ways without a connection, using the session named in the first byte. Row and
// column travel in wLength and wReturnCode; a position travels in wReturnCode.
void HLLAPI::ConvertPosition(HLLAPI_CLIENT& c) {
  LU_SESSION* p = m_pSessions ? m_pSessions->HllSession(c.pData[0]) : nullptr;
  const SCREEN* pScreen = p ? p->GetComponents()->pScreen : nullptr;
  if (pScreen == nullptr) {
    c.wReturnCode = kConvertNoSession;
    return;
  }
  const DWORD n = pScreen->GetBufferSize();
  DWORD dwRows = 0, dwColumns = 0;
  SCREEN::GetRowsColumns(n, &dwRows, &dwColumns);
  // Keeps the division and remainder below from dividing by zero.
  if (dwColumns == 0) dwColumns = 80;
  const BYTE k = c.pData[1];
  if (k == 'R') {
    const DWORD dwRow = c.wLength, dwColumn = c.wReturnCode;
    if (dwRow >= 1 && dwRow <= dwRows && dwColumn >= 1 && dwColumn <= dwColumns) {
      // With 80 columns, row 3 and column 5 give 2 * 80 + 5 = 165.
      c.wReturnCode = static_cast<WORD>((dwRow - 1) * dwColumns + dwColumn);
    } else {
      c.wLength = 0;
      c.wReturnCode = 0;
    }
  } else if (k == 'P') {
    const DWORD dwPos = c.wReturnCode;
    if (dwPos >= 1 && dwPos <= n) {
      // Subtracting 1 keeps the last column on its own row: position 160 with 80 columns gives row
      // 2, where 160 / 80 + 1 would give 3.
      c.wLength = static_cast<WORD>((dwPos - 1) / dwColumns + 1);
      const DWORD dwColumn = dwPos % dwColumns;
      // A remainder of 0 means the last column, so position 160 is column 80.
      c.wReturnCode = static_cast<WORD>(dwColumn ? dwColumn : dwColumns);
    } else {
      c.wReturnCode = 0;
    }
  } else {
    c.wReturnCode = kConvertBadCode;
  }
}

// Uses its own set of client fields, so this connection neither needs nor disturbs the one made by
// Connect.
void HLLAPI::ConnectWindowServices(HLLAPI_CLIENT& c) {
  BYTE id = 0;
  LU_SESSION* p = NamedSession(c, true, false, &id);
  if (p == nullptr) return;
  LU_COMPONENTS* pc = p->GetComponents();
  c.pWsSession = p;
  c.pWsScreen = pc->pScreen;
  c.pWsOia = pc->pOia;
  c.pWsKeyboard = pc->pKeyboard;
  c.ucWsPsId = id;
  c.dwWsConnected = 1;
  c.wReturnCode = RC_OK;
}

// Drops the pointers without touching the session or the normal connection.
void HLLAPI::DisconnectWindowServices(HLLAPI_CLIENT& c) {
  if (!c.dwWsConnected) {
    c.wReturnCode = RC_NOT_CONNECTED;
    return;
  }
  c.pWsSession = nullptr;
  c.pWsScreen = nullptr;
  c.pWsOia = nullptr;
  c.pWsKeyboard = nullptr;
  c.dwWsConnected = 0;
  c.wReturnCode = RC_OK;
}

void HLLAPI::QueryWindowCoordinates(HLLAPI_CLIENT& c) {
  if (!c.dwWsConnected) {
    c.wReturnCode = RC_NOT_CONNECTED;
    return;
  }
  LU_SESSION* p = NamedSession(c, false, true, nullptr);
  if (p == nullptr) return;
  // One leading byte plus four 4-byte values make up the 17 bytes.
  if (!Fits(c, kCoordinatesReply)) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  WINDOW_STATUS ws = {sizeof(WINDOW_STATUS), 0, {}};
  FeQueryWindowStatus(p->GetNotifyTarget(), &ws);
  const DWORD x = ws.awRest[0], y = ws.awRest[1], cx = ws.awRest[2], cy = ws.awRest[3];
  // Turns origin and extent into edges: x 10, y 20, width 640, height 400 give 10, 420, 650, 20.
  const DWORD adw[4] = {x, y + cy, x + cx, y};
  for (DWORD i = 0; i < 4; ++i) {
    BYTE* g = c.pData + 1 + i * 4;
    // Each value is two zero bytes followed by the 16-bit number, low byte first.
    g[0] = g[1] = 0;
    PutWord(g + 2, adw[i]);
  }
  c.wReturnCode = RC_OK;
}

void HLLAPI::WindowStatus(HLLAPI_CLIENT& c) {
  LU_SESSION* p = NamedSession(c, false, true, nullptr);
  if (p == nullptr) return;
  // The second byte picks setting (1) or querying (2 and 3); the caller's own buffer serves as the
  // record in both cases.
  switch (c.pData[1]) {
    case 1: FeSetWindowStatus(p->GetNotifyTarget(), c.pData); break;
    case 2:
    case 3: FeQueryWindowStatus(p->GetNotifyTarget(), c.pData); break;
    default: c.wReturnCode = RC_NOT_CONNECTED; return;
  }
  c.wReturnCode = RC_OK;
}

void HLLAPI::ChangeWindowName(HLLAPI_CLIENT& c) {
  LU_SESSION* p = NamedSession(c, false, true, nullptr);
  if (p == nullptr) return;
  switch (c.pData[1]) {
    case 1: {
      // The name is handed on with a terminator of its own, however the caller ended it.
      if (c.wLength >= kWindowNameMax || !Fits(c, c.wLength)) {
        c.wReturnCode = RC_PARAMETER;
        return;
      }
      char szName[kWindowNameMax + 1] = {};
      // The name begins after two bytes that wLength also counts: length 12 copies 10 characters,
      // and 2 or less gives an empty name. The largest length, 63, copies 61, which leaves a zero
      // at the end of szName.
      const DWORD dwFrom = 2, dwTo = c.wLength > dwFrom ? c.wLength : dwFrom;
      memcpy(szName, c.pData + dwFrom, dwTo - dwFrom);
      FeSetWindowName(p->GetNotifyTarget(), szName);
      break;
    }
    case 2: FeResetWindowName(p->GetNotifyTarget()); break;
    default: c.wReturnCode = RC_PARAMETER; return;
  }
  c.wReturnCode = RC_OK;
}

// Ends the client's asynchronous wait before its id is cleared, then resets what remains.
void HLLAPI::Cleanup(HLLAPI_CLIENT& c) {
  RemoveAsyncWait(c);
  if (c.dwInUse) {
    c.dwClientId = 0;
    c.dwInUse = 0;
    c.dwAsyncMessage = 0;
  }
  ResetSystem(c);
  c.dwExtra = 0;
}

void HLLAPI::CancelAsync(HLLAPI_CLIENT& c) {
  // Splits the value returned by the starting call: 0x4117 is id 0x41, task 23.
  const BYTE id = static_cast<BYTE>(c.dwExtra >> 8), task = static_cast<BYTE>(c.dwExtra);
  if (task == 4) {
    bool bTaken = false;
    // Looks through all clients, so the session may be connected by a client other than the
    // caller.
    for (const HLLAPI_CLIENT& o : m_aClients)
      if (o.dwInUse && o.dwConnected && o.ucPsId == id) bTaken = true;
    if (bTaken) RemoveAsyncWait(c);
    c.dwExtra = bTaken ? 0 : kNothingToCancel;
    return;
  }
  // An unknown task returns with dwExtra unchanged, unlike a missing session, which yields
  // kNothingToCancel.
  if (task != 23 && task != 41 && task != 50 && task != 90 && task != 91) return;
  LU_SESSION* p = m_pSessions ? m_pSessions->HllSession(id) : nullptr;
  if (p == nullptr) {
    c.dwExtra = kNothingToCancel;
    return;
  }
  LU_COMPONENTS* pc = p->GetComponents();
  if (task == 23 && pc->pScreen) pc->pScreen->HostNotify(3, 0, 0, 0, 0);
  else if (task == 41) p->CloseIntercept(lus::kInterceptStop, 0, 0, 0);
  else if (task == 50 && pc->pKeyboard) HllKeyIntercept(pc->pKeyboard, hlk::kStop, 0, nullptr, 0, 0, 0);
  else if (task == 90 || task == 91) FtpCancel(p->GetNotifyTarget());
  c.dwExtra = 0;
}

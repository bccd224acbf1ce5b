// What the data flow control machines read of a request or response: its RH bytes and, for
// a DFC unit, its request code; and the row tables the machines are written as.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"
#include "sna_codes.h"

namespace sna {

struct DFC_UNIT {
  BYTE bRh0 = 0;
  BYTE bRh1 = 0;
  BYTE bRh2 = 0;
  BYTE bCode = 0;  // RU byte 0 of a DFC unit, else 0

  // The code is kept only for the DFC category.
  static DFC_UNIT Of(BYTE rh0, BYTE rh1, BYTE rh2, BYTE ruByte0) {
    DFC_UNIT u;
    u.bRh0 = rh0;
    u.bRh1 = rh1;
    u.bRh2 = rh2;
    u.bCode = (rh0 & RH0_CATEGORY) == RU_DFC ? ruByte0 : 0;
    return u;
  }

  bool Fmd() const { return (bRh0 & RH0_CATEGORY) == RU_FMD; }
  bool Dfc() const { return (bRh0 & RH0_CATEGORY) == RU_DFC; }
  bool Is(BYTE code) const { return Dfc() && bCode == code; }
  bool Bb() const { return bRh2 & RH2_BEGIN_BRACKET; }
  bool Eb() const { return bRh2 & RH2_END_BRACKET; }
  bool BbOnly() const { return Bb() && !Eb(); }
  bool EbOnly() const { return Eb() && !Bb(); }
  bool BbEb() const { return Bb() && Eb(); }
  bool NoBracket() const { return !Bb() && !Eb(); }
  bool Cd() const { return bRh2 & RH2_CHANGE_DIRECTION; }
  bool Bc() const { return bRh0 & RH0_BEGIN_CHAIN; }
  bool Ec() const { return bRh0 & RH0_END_CHAIN; }
  bool Eri() const { return bRh1 & RH1_EXCEPTION; }
  bool Definite() const { return bRh1 & (RH1_DR1 | RH1_DR2); }
  bool Negative() const { return bRh0 & RH0_SENSE_INCLUDED; }
};

// The direction machine's events, as the bracket machine raises them.
enum HDX_EVENT : DWORD { HDX_SET_RESET = 0, HDX_SET_SEND = 1, HDX_SET_RECEIVE = 2 };

// One row of a machine's table: in one of the states of the mask, when the condition holds,
// the sense, the next state and the event apply. The rows of a state are tried in order and
// the first that holds applies; when none holds nothing changes.
constexpr LONG FSM_KEEP = -1;       // next state: unchanged
constexpr LONG FSM_NO_EVENT = -1;   // no event raised
constexpr DWORD FSM_ANY = 0xFFFFFFFF;
constexpr DWORD FsmIn(DWORD s) { return 1u << s; }

template <class UNIT>
struct FSM_ROW {
  DWORD dwStates;
  bool (*pfnWhen)(const UNIT&);
  WORD wSense;
  LONG lNext;
  LONG lEvent;
};

template <class UNIT, size_t N>
const FSM_ROW<UNIT>* FsmMatch(const FSM_ROW<UNIT> (&rows)[N], DWORD dwState, const UNIT& u) {
  for (const FSM_ROW<UNIT>& r : rows)
    if ((r.dwStates & FsmIn(dwState)) && r.pfnWhen(u)) return &r;
  return nullptr;
}

// Applies the first row that holds: moves the state, gives the row's event and returns its
// sense; no row, no change and sense 0.
template <class UNIT, size_t N>
WORD FsmApply(const FSM_ROW<UNIT> (&rows)[N], DWORD* pdwState, const UNIT& u, LONG* plEvent = nullptr) {
  const FSM_ROW<UNIT>* r = FsmMatch(rows, *pdwState, u);
  if (plEvent) *plEvent = r ? r->lEvent : FSM_NO_EVENT;
  if (r == nullptr) return 0;
  if (r->lNext != FSM_KEEP) *pdwState = static_cast<DWORD>(r->lNext);
  return r->wSense;
}

}  // namespace sna

/*
 * Serves requests made of eight 16-bit words, with results written back into the same words. The
 * high byte of word 0 picks the request and, for most types, word 4 names the slot whose session
 * is used. The work is done by that session's keyboard, screen, OIA or half session. Requests that
 * can't be matched to a session return with the block unchanged, so a caller should preset the
 * words it will read as results.
 */
#include "emul_api.h"

#include <cstring>
#include <new>

#include "../display/oia.h"
#include "../display/screen.h"
#include "../display/screen_handler.h"
#include "../lu/lu_session.h"
#include "../print/ds_handler.h"
#include "../sna/sna_piu.h"
#include "hll_keyboard.h"
#include "hllapi.h"

namespace {

enum : BYTE {
  kKey = 1,
  kString = 2,
  kString2 = 3,
  kCopySpace = 4,
  kCopyOia = 5,
  kCodes = 6,
  kPassThrough = 11,
  kStatus = 12,
  kFrames = 13,
  kBound = 14,
  kLinkType = 15,
  kLuSlot = 16,
};
// The function keys by the key numbers of the interface.
struct KEY_NUMBER {
  // ucNumber is what the caller sends, ucCode what EmulFunctionKey takes; a number not listed
  // sends nothing and ends as kNoKey.
  BYTE ucNumber, ucCode;
};
constexpr KEY_NUMBER kKeys[] = {{13, 0}, {129, 12}, {140, 35}, {164, 56}, {167, 58}, {174, 2}};
constexpr BYTE kPrintCode = 65;
// Frame layout: the 16-bit length (low byte first) at 4, the PIU from 8.
constexpr DWORD kFrameLengthAt = 4, kFramePiuAt = 8, kFrameMaxPiu = 0xFFFF;

// Joins two words into a 32-bit address: 0x0012 and 0x3400 give 0x00123400.
template <class T>
T* Address(WORD wHigh, WORD wLow) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(static_cast<DWORD>(wHigh) << 16 | wLow));
}

// Maps status 0x110 to 0x115 onto 0 to 5; a key not sent or any other status gives 9. For example,
// 0x112 becomes 2.
WORD KeyResult(bool bSent, DWORD dwStatus) {
  if (!bSent || dwStatus < 0x110 || dwStatus > 0x115) return ema::kNoKey;
  return static_cast<WORD>(dwStatus - 0x110);
}

}  // namespace

void EMUL_API::Request(WORD* w) {
  if (w == nullptr || m_pNode == nullptr) return;
  const BYTE type = static_cast<BYTE>(w[0] >> 8), low = static_cast<BYTE>(w[0]);
  // This type and the next are answered before word 4 is checked, as they don't use it as a slot.
  if (type == kLinkType) {
    w[1] = m_pNode->HllLinkType();
    return;
  }
  if (type == kLuSlot) {
    w[1] = m_pNode->HllLuSlot(low);
    return;
  }
  // Lets through 1 to 6 and 11 to 14.
  if (type < kKey || (type > kCodes && type < kPassThrough) || type > kBound) return;
  if (w[4] >= hll::kLuSlots) return;
  LU_SESSION* p = m_pNode->HllSessionInSlot(static_cast<BYTE>(w[4]));
  if (p == nullptr) return;
  LU_COMPONENTS* c = p->GetComponents();
  SCREEN* s = c->pScreen;
  switch (type) {
    case kKey: {
      if (c->pKeyboard == nullptr) return;
      DWORD dwStatus = 0;
      bool bSent = false;
      if (w[1] == 0) {
        bSent = EmulCharKey(c->pKeyboard, low, &dwStatus);
      } else if (w[1] == 1) {
        for (const KEY_NUMBER& k : kKeys)
          if (k.ucNumber == low) bSent = EmulFunctionKey(c->pKeyboard, k.ucCode, &dwStatus);
      } else if (w[1] == 2) {
        bSent = EmulFunctionKey(c->pKeyboard, kPrintCode, &dwStatus);
      }
      w[0] = KeyResult(bSent, dwStatus);
      return;
    }
    case kString:
    case kString2: {
      if (s == nullptr) return;
      const BYTE* pString = Address<const BYTE>(w[7], w[1]);
      DWORD dwLength = w[2];
      const DWORD rc = pString ? s->CopyFromString(pString, s->GetCursor(), &dwLength, 0) : 9;
      // Translates screen results to interface codes: 5 becomes 4, 6 becomes 3, and the rest, a
      // null string included, become 9.
      w[0] = rc == 0 ? 0 : rc == 5 ? 4 : rc == 6 ? 3 : 9;
      return;
    }
    case kCopySpace: {
      BYTE* pBuffer = Address<BYTE>(w[7], w[1]);
      if (s == nullptr || pBuffer == nullptr) return;
      DWORD dwLength = w[2];
      s->CopyToString(pBuffer, w[3], &dwLength, 0);
      // Word 2 goes in as the wanted length and comes back as the length CopyToString left there.
      w[2] = static_cast<WORD>(dwLength);
      return;
    }
    case kCopyOia: {
      BYTE* pBuffer = Address<BYTE>(w[7], w[1]);
      if (c->pOia && pBuffer) c->pOia->CopyNewFormat(pBuffer);
      return;
    }
    case kCodes: {
      if (s == nullptr) return;
      const BYTE sub = low & 0x0F;
      if (sub == 0) {
        // The buffer is converted just when the mode changes; repeating a request would otherwise
        // convert characters twice.
        if (!s->GetHostCodeMode()) {
          s->SetHostCodeMode(1);
          s->ToHost();
        }
        w[0] = 0;
      } else if (sub == 1) {
        if (s->GetHostCodeMode()) {
          s->SetHostCodeMode(0);
          s->ToPC();
        }
        w[0] = 0;
      } else {
        w[0] = 0xFFFF;
      }
      return;
    }
    case kPassThrough: {
      if (s == nullptr) return;
      if (low == 1 && s->GetQueryAllowed()) {
        s->SetPassThrough(1);
        s->SetDdmBufferSize(w[2]);
        if (c->pHandler) c->pHandler->SetCallback(static_cast<DWORD>(w[7]) << 16 | w[3]);
        w[0] = m_pNode->HllMaxFrameSize();
        w[1] = static_cast<WORD>(p->GetMaxRuSize());
        w[2] = 1;
        return;
      }
      // Reached when pass-through is switched off or isn't allowed. In the second case word 2 is
      // set to 0 as the refusal.
      s->SetPassThrough(0);
      if (low == 1) w[2] = 0;
      return;
    }
    case kStatus: {
      WORD wStatus = 0;
      if (p->HalfSession().GetBracketState() == 0) wStatus |= 0x0001;
      if (s && s->GetHandler() && s->GetHandler()->CanSend()) wStatus |= 0x0100;
      w[1] = wStatus;
      return;
    }
    case kFrames: {
      const DWORD* pFrames = Address<const DWORD>(w[7], w[3]);
      WORD wTaken = 0;
      for (DWORD i = 0; pFrames && i < w[2]; ++i) {
        // Checked before each frame, so the caller can't fill the send queue beyond the limit; the
        // rest must be offered again.
        if (m_pNode->HllSendQueueCount() >= ema::kSendQueueLimit) break;
        const BYTE* f = reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(pFrames[i]));
        if (f == nullptr) break;
        const DWORD dwField = static_cast<DWORD>(f[kFrameLengthAt]) | static_cast<DWORD>(f[kFrameLengthAt + 1]) << 8;
        // A length field below 2 names no PIU: the frame is not taken.
        if (dwField < 2 || dwField - 2 > kFrameMaxPiu) break;
        // The length field counts two bytes more than the PIU: a field of 11 copies 9 bytes from
        // offset 8.
        SNA_PIU* pPiu = new (std::nothrow) SNA_PIU(f + kFramePiuAt, dwField - 2);
        if (pPiu == nullptr || pPiu->IsEmpty()) {
          delete pPiu;
          break;
        }
        p->HalfSession().SendData(pPiu);
        ++wTaken;
      }
      // Frames are taken in order and the loop stops at the first refusal, so this count is also
      // the index of the next frame to send.
      w[0] = wTaken;
      return;
    }
    case kBound: w[0] = p->GetState() == LU_STATE_BOUND ? 0 : 1; return;
    default: return;
  }
}

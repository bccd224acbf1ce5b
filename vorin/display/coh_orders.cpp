// The order and data loop of a write: orders with their parameters, controls and data.
#include "../print/printer.h"
#include "../sna/sna_piu.h"
#include "coh.h"
#include "ds3270_codes.h"
#include "screen.h"

using namespace coh;
using namespace ds3270;

namespace {
enum : BYTE { kStepAddressHigh = 0, kStepAddressLow = 1, kStepAfterAddress = 2, kStepEscaped = 3 };
constexpr BYTE kStepPairType = 1, kStepPairValue = 2;
constexpr BYTE kPcBlank = 0x20;
// Raw output of the print composer that flushes data of a custom table at once.
constexpr BYTE kRawDataOnly = 2;
}  // namespace

bool COH::DecodeAddress(BYTE b1, BYTE b2, DWORD* pdwAddress) {
  if ((b1 & 0xC0) == 0x00) {
    *pdwAddress = static_cast<DWORD>(b1) * 256 + b2;
  } else if (b1 & 0x40) {
    *pdwAddress = static_cast<DWORD>(b1 & 0x3F) * 64 + (b2 & 0x3F);
  } else {
    return false;
  }
  return true;
}

// The two address bytes of an order; the address is then m_cs.wAddress (an address that
// cannot be decoded leaves the one decoded before it).
bool COH::ReadAddress(DWORD* pdwAddress) {
  BYTE b;
  if (m_cs.ucOrderStep == kStepAddressHigh) {
    if (!Next(&b)) return false;
    m_cs.ucParam1 = b;
    m_cs.ucOrderStep = kStepAddressLow;
  }
  if (m_cs.ucOrderStep == kStepAddressLow) {
    if (!Next(&b)) return false;
    m_cs.ucParam2 = b;
    DWORD a;
    if (DecodeAddress(m_cs.ucParam1, m_cs.ucParam2, &a)) {
      m_cs.wAddress = static_cast<WORD>(a);
    } else {
      Reject(SENSE_PARAMETER_ERROR, PC_BAD_ADDRESS);
    }
    m_cs.ucOrderStep = kStepAfterAddress;
  }
  *pdwAddress = m_cs.wAddress;
  return true;
}

bool COH::ReadAttributePairs() {
  BYTE b;
  if (m_cs.ucOrderStep == 0) {
    if (!Next(&b)) return false;
    m_cs.ucPairCount = b;
    m_cs.ucOrderStep = kStepPairType;
  }
  while (m_cs.ucPairCount > 0) {
    if (m_cs.ucOrderStep == kStepPairType) {
      if (!Next(&b)) return false;
      m_cs.ucParam1 = b;
      m_cs.ucOrderStep = kStepPairValue;
    }
    if (!Next(&b)) return false;
    m_pScreen->SetExtendedAttribute(m_cs.ucParam1, b);
    --m_cs.ucPairCount;
    m_cs.ucOrderStep = kStepPairType;
  }
  return true;
}

// Reads the rest of the pending order's parameters and carries it out; false when the data
// ran out first (the order stays pending).
bool COH::ContinueOrder() {
  BYTE b;
  DWORD a;
  switch (m_cs.ucPendingOrder) {
    case ORDER_SBA:
      if (!ReadAddress(&a)) return false;
      if (m_pScreen->SetBufferAddress(a)) Reject(SENSE_PARAMETER_ERROR, PC_BAD_ADDRESS);
      break;
    case ORDER_EUA:
      if (!ReadAddress(&a)) return false;
      if (m_pScreen->EraseUnprotectedTo(a)) Reject(SENSE_PARAMETER_ERROR, PC_BAD_ADDRESS);
      break;
    case ORDER_RA:
      if (!ReadAddress(&a)) return false;
      if (m_cs.ucOrderStep == kStepAfterAddress) {
        if (!Next(&b)) return false;
        if (b == ORDER_GE) {
          m_cs.ucOrderStep = kStepEscaped;
          if (!Next(&b)) return false;
        }
      } else {
        if (!Next(&b)) return false;
      }
      if (m_pScreen->RepeatToAddress(ToPC(b), a))
        Reject(SENSE_PARAMETER_ERROR, PC_BAD_ADDRESS);
      break;
    case ORDER_SF:
      if (!Next(&b)) return false;
      m_pScreen->StartField(b);
      break;
    case ORDER_SA:
      if (m_cs.ucOrderStep == 0) {
        if (!Next(&b)) return false;
        m_cs.ucParam1 = b;
        m_cs.ucOrderStep = 1;
      }
      if (!Next(&b)) return false;
      m_pScreen->SetCharAttribute(m_cs.ucParam1, b);
      break;
    case ORDER_SFE:
    case ORDER_MF:
      if (!ReadAttributePairs()) return false;
      m_pScreen->NextBufferAddress();
      break;
    default: break;
  }
  m_cs.ucPendingOrder = m_cs.ucOrderStep = m_cs.ucPairCount = 0;
  return true;
}

void COH::DropCutOrder() {
  Reject(SENSE_PARAMETER_ERROR, PC_ORDER_CUT);
  m_cs.ucPendingOrder = m_cs.ucOrderStep = m_cs.ucPairCount = 0;
}

void COH::PutTranslated(BYTE b) { m_pScreen->PutDataChar(ToPC(b)); }

void COH::PutGraphic(BYTE b) {
  const BYTE c = ToPC(b);
  if (m_ucCustomTable && c != 0 && (c < 0x20 || c > 0x7E) && m_pPrinter) {
    if (m_pPrinter->GetRawMode() == kRawDataOnly) {
      m_pPrinter->Flush(prt::kFlushRaw);
    } else {
      m_pPrinter->SetRawMode(1);
    }
  }
  m_pScreen->PutDataChar(c);
}

void COH::Dispatch(BYTE b) {
  switch (b) {
    case ORDER_PT:
      if (m_cs.ucAfterData) m_pScreen->ClearToNextField();
      m_pScreen->SkipToUnprotected();
      m_cs.ucAfterData = 0;
      return;
    case ORDER_GE: m_cs.ucAfterData = 0; return;
    case ORDER_IC:
      m_pScreen->InsertCursor();
      m_cs.ucAfterData = 0;
      return;
    case ORDER_MF:
      m_cs.ucAfterData = 0;
      // Without a field attribute here the count and pairs are read as data.
      if (m_pScreen->IsNotFieldAttribute()) return Negative(SENSE_PARAMETER_ERROR);
      break;
    case ORDER_SFE:
      m_cs.ucAfterData = 0;
      m_pScreen->StartFieldNoAttr();
      break;
    case ORDER_SBA:
    case ORDER_EUA:
    case ORDER_SF:
    case ORDER_SA:
    case ORDER_RA: m_cs.ucAfterData = 0; break;
    case FC_FF:
    case FC_EM:
    case FC_SUB:
      if (IsDisplay()) {
        m_pScreen->PutDataChar(kPcBlank);
      } else {
        PutTranslated(b);
      }
      m_cs.ucAfterData = 1;
      return;
    case FC_CR:
    case FC_NL:
    case 0x18:
    case FC_DUP:
    case FC_FM:
      if (IsDisplay()) {
        m_pScreen->PutDataChar(b);
      } else {
        PutTranslated(b);
        m_cs.ucAfterData = 1;
      }
      return;
    default:
      if (b >= FIRST_GRAPHIC) {
        PutGraphic(b);
        m_cs.ucAfterData = 1;
      } else {
        PutTranslated(b);
        m_cs.ucAfterData = b == 0x00 ? 1 : 0;
      }
      return;
  }
  m_cs.ucPendingOrder = b;
  m_cs.ucOrderStep = m_cs.ucPairCount = 0;
  ContinueOrder();
}

// Runs of data characters go to the presentation space whole, straight from the request's
// buffers; everything else byte by byte.
void COH::DataRun() {
  const BYTE* p;
  DWORD n = m_pPiu->PeekRun(&p);
  if (m_bInField && !m_cs.lLengthToEnd) {
    const DWORD left = m_cs.lFieldRemaining > 0 ? static_cast<DWORD>(m_cs.lFieldRemaining) : 0;
    if (n > left) n = left;
  }
  if (n == 0) return;
  const DWORD k = m_pScreen->PutDataRun(p, n, m_aucToPc);
  if (k == 0) return;
  m_pPiu->SkipRun(k);
  if (m_bInField && !m_cs.lLengthToEnd) m_cs.lFieldRemaining -= static_cast<LONG>(k);
  m_cs.ucAfterData = 1;
}

void COH::ProcessOrders() {
  if (m_cs.ucPendingOrder && !ContinueOrder()) return;
  BYTE b;
  for (;;) {
    // A custom table may switch the composer's output per character.
    if (!m_ucCustomTable) DataRun();
    if (!Next(&b)) return;
    Dispatch(b);
    if (m_cs.ucPendingOrder) return;
  }
}

// The inbound replies: Read Buffer, Read Modified, the Query Reply and the SSCP-LU text, each
// built into the reply buffer as one request unit and handed to the half-session.
#include <cstring>

#include "../sna/half_session.h"
#include "ds3270_codes.h"
#include "screen.h"
#include "screen_handler.h"

using namespace scr;

namespace {
// Each LU-LU reply is a chain of one request unit that asks only for an exception response. The
// change-direction bit hands the turn back to the host, without which it could not go on sending.
constexpr BYTE kRhLuLu[3] = {sna::RH0_BEGIN_CHAIN | sna::RH0_END_CHAIN, sna::RH1_DR1 | sna::RH1_EXCEPTION,
                             sna::RH2_CHANGE_DIRECTION};
constexpr BYTE kRhSscp[3] = {sna::RH0_BEGIN_CHAIN | sna::RH0_END_CHAIN, sna::RH1_DR1, 0x00};

// Turns the highlight bits of a stored attribute back into the value used in the data stream,
// undoing the mapping in SetExtendedAttribute: 0x20 came from 0xF1 and goes back as 0xF1. The
// default falls to the last case and is sent as 0x00, distinct from the explicit 0xF0.
BYTE HighlightValue(BYTE x) {
  switch (x & XA_HIGHLIGHT_MASK) {
    case 0x00: return 0xF0;
    case 0x20: return 0xF1;
    case 0x40: return 0xF2;
    case 0x60: return 0xF4;
    default: return 0x00;
  }
}
// Stored colours 0 to 7 are explicit and go out as 0xF0 to 0xF7, so 4 gives 0xF4. A larger value
// means the default colour and goes out as 0x00.
BYTE ColorValue(BYTE x) { return (x & XA_COLOR_MASK) <= 7 ? static_cast<BYTE>(0xF0 | (x & 0x07)) : 0x00; }

// The fixed query replies, in the order they are sent.
constexpr BYTE kQrHighlighting[] = {0x00, 0x0D, 0x81, 0x87, 0x04, 0x00, 0xF0, 0xF1, 0xF1, 0xF2, 0xF2, 0xF4, 0xF4};
constexpr BYTE kQrReplyModes[] = {0x00, 0x07, 0x81, 0x88, 0x00, 0x01, 0x02};
constexpr BYTE kQrColor[] = {0x00, 0x16, 0x81, 0x86, 0x00, 0x08, 0x00, 0xF4, 0xF1, 0xF1, 0xF2,
                             0xF2, 0xF3, 0xF3, 0xF4, 0xF4, 0xF5, 0xF5, 0xF6, 0xF6, 0xF7, 0xF7};
constexpr BYTE kQrAuxiliary[] = {0x00, 0x06, 0x81, 0x99, 0x00, 0x00};
constexpr BYTE kQr97[] = {0x00, 0x12, 0x81, 0x97, 0x00, 0x00, 0x08, 0x00, 0x08,
                          0x00, 0x01, 0x01, 0x00, 0x0B, 0x04, 0x01, 0xCA, 0xFE};
}  // namespace

// Splits the position into two six-bit halves and codes each through the table. Position 1919 is
// 29 * 64 + 63, which gives 0x5D 0x7F. Twelve bits are all that fit, so positions must stay below
// 4096.
void SCREEN::EncodeAddress(DWORD dwPos, BYTE* pb1, BYTE* pb2) {
  *pb1 = ds3270::ADDRESS_CODE[(dwPos >> 6) & 0x3F];
  *pb2 = ds3270::ADDRESS_CODE[dwPos & 0x3F];
}

void SCREEN::PutReplyAddress(DWORD p) {
  BYTE b1, b2;
  EncodeAddress(p, &b1, &b2);
  Put(b1);
  Put(b2);
}

void SCREEN::StartReply(BYTE ucAid) {
  m_dwReplyLength = 0;
  Put(ucAid);
  PutReplyAddress(m_dwCursor);
}

// Adds one cell to the reply. Read Buffer passes true so that a null still takes up a byte; the
// modified reads and the SSCP text pass false and leave nulls out.
void SCREEN::PutReplyChar(DWORD p, bool bNullAsZero) {
  const BYTE c = m_pChars[p];
  if (m_ucHostCode) {
    if (c != 0x00 || bNullAsZero) Put(c);
    return;
  }
  if (c != kBlank) return Put(PcToHost(c));
  // On the PC-code plane nulls and typed blanks both hold kBlank. Only the mark tells them apart,
  // and it shares its plane with the field attributes, so this must not be called on an attribute
  // position.
  const BYTE mark = m_pFieldAttr[p];
  if (mark == MARK_NULL) {
    if (bNullAsZero) Put(0x00);
  } else if (mark == 0x15 || mark == 0x0D || mark == 0x1E || mark == 0x1C) {
    // These four marks are codes that a blank cell stands for, and the code is sent instead of the
    // blank.
    Put(mark);
  } else {
    Put(kHostBlank);
  }
}

// Wraps the finished reply in a PIU and passes it on. Without a half-session the reply stays in
// m_reply and goes nowhere. The PIU is deleted here only when it could not be filled; after the
// hand-over this method no longer touches it.
void SCREEN::Send(const BYTE* pRh, bool bSscp) {
  if (m_pHalfSession == nullptr) return;
  const BYTE header[9] = {sna::TH0_WHOLE_NORMAL, 0, 0, 0, 0, 0, pRh[0], pRh[1], pRh[2]};
  SNA_PIU* pPiu = new SNA_PIU(header, sizeof header);
  // A reply the pool cannot hold whole is not sent cut short.
  if (pPiu->IsEmpty() || pPiu->Append(m_reply.data(), m_dwReplyLength) != m_dwReplyLength) {
    delete pPiu;
    return;
  }
  if (bSscp) {
    m_pHalfSession->SendSscpData(pPiu);
  } else {
    m_pHalfSession->SendData(pPiu);
  }
}

void SCREEN::ReadBuffer(DWORD dwMode) {
  StartReply(m_pHandler ? m_pHandler->GetAID() : static_cast<BYTE>(ds3270::AID_NONE));
  // Tracks the character attribute last in force for the host, starting from the default. Field
  // attributes do not change it.
  BYTE kept = XA_DEFAULT;
  for (DWORD p = 0; p < m_dwCurrentSize; ++p) {
    const BYTE x = m_pExtAttr[p];
    if (IsFieldAttribute(p)) {
      if (dwMode == REPLY_FIELD) {
        Put(ds3270::ORDER_SF);
        Put(m_pFieldAttr[p]);
        continue;
      }
      const bool bHighlight = (x & XA_HIGHLIGHT_MASK) != XA_HIGHLIGHT_DEFAULT;
      const bool bColor = (x & XA_COLOR_MASK) != XA_COLOR_DEFAULT;
      Put(ds3270::ORDER_SFE);
      // The count of type and value pairs that follow. The field attribute is one pair, so a field
      // with both highlighting and colour says 3.
      Put(static_cast<BYTE>(1 + bHighlight + bColor));
      Put(ds3270::XA_FIELD);
      Put(m_pFieldAttr[p]);
      if (bHighlight) {
        Put(ds3270::XA_HIGHLIGHT);
        Put(HighlightValue(x));
      }
      if (bColor) {
        Put(ds3270::XA_COLOR);
        Put(ColorValue(x));
      }
      continue;
    }
    if (dwMode == REPLY_CHARACTER && x != kept) {
      // Both differences are taken against the attribute sent before this cell.
      const bool bColor = ((x ^ kept) & XA_COLOR_MASK) != 0;
      const bool bHighlight = ((x ^ kept) & XA_HIGHLIGHT_MASK) != 0;
      // Updated even when the handler allows neither type, so the next cell is compared with its
      // neighbour and not with an older one.
      kept = x;
      if (bColor && m_pHandler && m_pHandler->IsAttrTypeAllowed(ds3270::XA_COLOR)) {
        Put(ds3270::ORDER_SA);
        Put(ds3270::XA_COLOR);
        Put(ColorValue(x));
      }
      if (bHighlight && m_pHandler && m_pHandler->IsAttrTypeAllowed(ds3270::XA_HIGHLIGHT)) {
        Put(ds3270::ORDER_SA);
        Put(ds3270::XA_HIGHLIGHT);
        Put(HighlightValue(x));
      }
    }
    // Nulls are sent as zeros because the host finds a cell's position by counting.
    PutReplyChar(p, true);
  }
  Send(kRhLuLu, false);
}

// Sends the fields whose MDT bit is on, each as an SBA order with its address and then, if dwData
// is nonzero, its characters. On an unformatted screen there are no addresses to send, so the
// characters go out whatever dwData says.
void SCREEN::ReadModified(DWORD dwData) {
  StartReply(m_pHandler ? m_pHandler->GetAID() : static_cast<BYTE>(ds3270::AID_NONE));
  const DWORD n = m_dwCurrentSize;
  const BYTE* pFirst = static_cast<const BYTE*>(memchr(m_pFieldLoc, kFieldHere, n));
  if (pFirst == nullptr) {
    for (DWORD p = 0; p < n; ++p) PutReplyChar(p, false);
  } else {
    const DWORD first = static_cast<DWORD>(pFirst - m_pFieldLoc);
    for (DWORD f = first; f < n;) {
      DWORD q = f + 1;
      while (q < n && !IsFieldAttribute(q)) ++q;
      if (m_pFieldAttr[f] & FA_MDT) {
        Put(ds3270::ORDER_SBA);
        // The address is that of the first data cell, not of the attribute. Next wraps, so a field
        // whose attribute is at 1919 on a 1920-cell screen is addressed as position 0.
        PutReplyAddress(Next(f));
        if (dwData) {
          for (DWORD p = f + 1; p < q; ++p) PutReplyChar(p, false);
          // The last field runs on past the end of the space up to the first attribute, so its
          // second part is sent from position 0.
          if (q >= n)
            for (DWORD p = 0; p < first; ++p) PutReplyChar(p, false);
        }
      }
      f = q;
    }
  }
  Send(kRhLuLu, false);
}

void SCREEN::SendQueryReply() {
  m_dwReplyLength = 0;
  // A query reply starts with this AID alone, with no cursor address, which is why StartReply is
  // not used.
  Put(ds3270::AID_STRUCTURED_FIELD);
  auto put = [&](const BYTE* p, DWORD n) {
    for (DWORD i = 0; i < n; ++i) Put(p[i]);
  };
  put(kQrHighlighting, sizeof kQrHighlighting);
  put(kQrReplyModes, sizeof kQrReplyModes);
  put(kQrColor, sizeof kQrColor);
  DWORD rows, columns, defRows, defColumns;
  GetRowsColumns(m_dwModelSize, &rows, &columns);
  GetRowsColumns(m_dwDefaultSize, &defRows, &defColumns);
  // Rows and columns are cut to their low bytes, which is enough for the screen sizes: 24 by 80
  // gives 0x18 and 0x50.
  const BYTE usable[] = {0x00, 0x17, 0x81, 0x81, 0x01, 0x00, 0x00, static_cast<BYTE>(columns), 0x00,
                         static_cast<BYTE>(rows), 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x64, 0x00, 0xC4,
                         0x09, 0x0E, 0x07, 0x80};
  put(usable, sizeof usable);
  put(kQrAuxiliary, sizeof kQrAuxiliary);
  const BYTE implicit[] = {0x00, 0x11, 0x81, 0xA6, 0x00, 0x00, 0x0B, 0x01, 0x00, 0x00, static_cast<BYTE>(defColumns),
                           0x00, static_cast<BYTE>(defRows), 0x00, static_cast<BYTE>(columns), 0x00,
                           static_cast<BYTE>(rows)};
  put(implicit, sizeof implicit);
  // The DDM reply takes the place of the last fixed one when both settings are exactly 1. Its
  // buffer size goes out twice, high byte first, so 0x1000 is sent as 10 00 10 00.
  if (m_ucQueryAllowed == 1 && m_ucPassThrough == 1) {
    const BYTE l1 = static_cast<BYTE>(m_dwDdmBufferSize >> 8), l2 = static_cast<BYTE>(m_dwDdmBufferSize);
    const BYTE ddm[] = {0x00, 0x0C, 0x81, 0x95, 0x00, 0x00, l1, l2, l1, l2, 0x01, 0x01};
    put(ddm, sizeof ddm);
  } else {
    put(kQr97, sizeof kQr97);
  }
  Send(kRhLuLu, false);
}

// Sends from the buffer address to the end of the space without wrapping, so the caller must first
// set that address to where the text starts.
void SCREEN::SendSscpText() {
  m_dwReplyLength = 0;
  for (DWORD p = m_dwBA; p < m_dwCurrentSize; ++p) PutReplyChar(p, false);
  Send(kRhSscp, true);
}

/*
 * Turns frame bytes into a PIU and back, and renders frames as text for the log. Decoding reads
 * the TH, then an RH only if the first-segment bit is set, and takes the rest as the RU; encoding
 * follows the same rule, so both agree on the layout. The PIU's queries consult the RH bits before
 * they read sense data, a request code or a header out of the RU. DescribeFrame decodes for
 * itself, so frames the host rejects can be described too.
 */
#include "sna_piu.h"

#include <cstdio>

namespace snahost {

// A code has a meaning only within its category. Null tells the caller to supply its own wording.
const char* RuCodeName(uint8_t category, uint8_t code) {
  if (category == RH0_SC) {
    switch (code) {
      case RU_ACTLU: return "ACTLU";
      case RU_DACTLU: return "DACTLU";
      case RU_ACTPU: return "ACTPU";
      case RU_DACTPU: return "DACTPU";
      case RU_BIND: return "BIND";
      case RU_UNBIND: return "UNBIND";
      case RU_SDT: return "SDT";
      case RU_CLEAR: return "CLEAR";
      default: return nullptr;
    }
  }
  if (category == RH0_DFC) {
    switch (code) {
      case RU_LUSTAT: return "LUSTAT";
      case RU_CANCEL: return "CANCEL";
      case RU_CHASE: return "CHASE";
      case RU_SHUTD: return "SHUTD";
      case RU_SHUTC: return "SHUTC";
      case RU_RSHUTD: return "RSHUTD";
      case RU_BID: return "BID";
      case RU_SIGNAL: return "SIGNAL";
      default: return nullptr;
    }
  }
  return nullptr;
}

uint8_t BYTE_READER::Byte() {
  if (m_pos >= m_n) {
    m_bFailed = true;
    return 0;
  }
  return m_p[m_pos++];
}

uint16_t BYTE_READER::Be16() {
  // Read in a statement of its own, since C++ does not fix the order of two Byte calls in one
  // expression. Bytes 12 34 give 0x1234.
  uint16_t high = Byte();
  return static_cast<uint16_t>((high << 8) | Byte());
}

// All or nothing: when too few bytes are left, neither out nor the position changes.
bool BYTE_READER::Bytes(size_t n, std::vector<uint8_t>& out) {
  if (n > Remaining()) {
    m_bFailed = true;
    return false;
  }
  out.assign(m_p + m_pos, m_p + m_pos + n);
  m_pos += n;
  return true;
}

bool PIU::WantsDefiniteResponse() const {
  if (IsResponse() || !EndsChain()) return false;
  // On a request the exception bit means that only a failure is to be answered, so DR bits alone
  // do not suffice.
  return (rh1 & (RH1_DR1 | RH1_DR2)) != 0 && (rh1 & RH1_EXCEPTION) == 0;
}

uint32_t PIU::Sense() const {
  // The first byte is the highest: 08 01 00 00 gives 0x08010000. A sense flag with fewer than 4
  // bytes also gives 0.
  if (!HasSense() || ru.size() < 4) return 0;
  return (static_cast<uint32_t>(ru[0]) << 24) | (static_cast<uint32_t>(ru[1]) << 16) |
         (static_cast<uint32_t>(ru[2]) << 8) | ru[3];
}

int PIU::RequestCode() const {
  if (Category() == RH0_FMD) return -1;
  // Sense data pushes the code to byte 4. An RU of exactly 4 sense bytes therefore has no code and
  // gives -1.
  size_t at = HasSense() ? 4 : 0;
  if (ru.size() <= at) return -1;
  return ru[at];
}

bool PIU::HasNsHeader(const uint8_t (&header)[3]) const {
  if (IsResponse() || Category() != RH0_FMD || !(rh0 & RH0_FORMAT) || ru.size() < 3) return false;
  return ru[0] == header[0] && ru[1] == header[1] && ru[2] == header[2];
}

const char* DecodeResultName(DECODE_RESULT result) {
  switch (result) {
    case DECODE_RESULT::OK: return "ok";
    case DECODE_RESULT::SHORT_TH: return "frame shorter than its TH";
    case DECODE_RESULT::NOT_FID2: return "not a FID2 TH";
    case DECODE_RESULT::SHORT_RH: return "first segment shorter than TH and RH";
  }
  return "?";
}

DECODE_RESULT DecodePiu(const uint8_t* data, size_t length, PIU& piu) {
  // Clears whatever a reused PIU held. After a failure it may be partly filled, so check the
  // result before using it.
  piu = PIU{};
  BYTE_READER r(data, length);
  if (length < TH_LENGTH) return DECODE_RESULT::SHORT_TH;
  piu.th0 = r.Byte();
  if ((piu.th0 & TH0_FID_MASK) != TH0_FID2) return DECODE_RESULT::NOT_FID2;
  piu.th1 = r.Byte();
  piu.daf = r.Byte();
  piu.oaf = r.Byte();
  piu.snf = r.Be16();
  // A later segment has no RH: its bytes all go to the RU and the RH fields stay 0, so they say
  // nothing about the unit.
  if (piu.HasRh()) {
    if (r.Remaining() < RH_LENGTH) return DECODE_RESULT::SHORT_RH;
    piu.rh0 = r.Byte();
    piu.rh1 = r.Byte();
    piu.rh2 = r.Byte();
  }
  // Nothing left is valid and gives an empty RU.
  r.Bytes(r.Remaining(), piu.ru);
  return DECODE_RESULT::OK;
}

std::vector<uint8_t> EncodePiu(const PIU& piu) {
  std::vector<uint8_t> out{piu.th0, piu.th1, piu.daf, piu.oaf, static_cast<uint8_t>(piu.snf >> 8),
                           static_cast<uint8_t>(piu.snf)};
  if (piu.HasRh()) {
    out.push_back(piu.rh0);
    out.push_back(piu.rh1);
    out.push_back(piu.rh2);
  }
  out.insert(out.end(), piu.ru.begin(), piu.ru.end());
  return out;
}

std::string HexLine(const uint8_t* data, size_t length) {
  std::string out;
  // Room for a space, two digits and the terminating null.
  char b[4];
  for (size_t i = 0; i < length; ++i) {
    snprintf(b, sizeof b, i ? " %02X" : "%02X", data[i]);
    out += b;
  }
  return out;
}

namespace {

const char* Segment(uint8_t th0) {
  // Both segment bits are tested together; a middle segment has neither.
  switch (th0 & TH0_WHOLE_BIU) {
    case TH0_WHOLE_BIU: return "whole";
    case TH0_FIRST_SEGMENT: return "first";
    case TH0_LAST_SEGMENT: return "last";
    default: return "middle";
  }
}

const char* CategoryName(uint8_t category) {
  switch (category) {
    case RH0_FMD: return "FMD";
    case RH0_NC: return "NC";
    case RH0_DFC: return "DFC";
    default: return "SC";
  }
}

void AddFlag(std::string& s, bool on, const char* name) {
  if (!on) return;
  s += ' ';
  s += name;
}

std::string DescribeRu(const PIU& p) {
  char b[64];
  std::string s;
  if (p.IsNegative()) {
    snprintf(b, sizeof b, "sense=%08X ", p.Sense());
    s += b;
  }
  int code = p.RequestCode();
  if (p.Category() == RH0_FMD) {
    if (p.HasNsHeader(NS_NOTIFY)) {
      s += "NOTIFY";
      // 81 06 20, then control vector 0x0C of length 6 whose first byte is the status.
      if (p.ru.size() >= 6 && p.ru[3] == 0x0C) {
        snprintf(b, sizeof b, " status=%02X", p.ru[5]);
        s += b;
      }
      return s;
    }
    size_t n = p.ru.size();
    // The sense bytes are not data. The check keeps the unsigned subtraction from wrapping when
    // fewer than 4 bytes are there.
    if (p.HasSense()) n = n >= 4 ? n - 4 : 0;
    snprintf(b, sizeof b, "data %zu bytes", n);
    return s + b;
  }
  if (code < 0) return s + "empty RU";
  const char* name = RuCodeName(p.Category(), static_cast<uint8_t>(code));
  if (name) {
    s += name;
  } else {
    snprintf(b, sizeof b, "code %02X", code);
    s += b;
  }
  // The length is tested before byte 1 is read, so a truncated request is still named, just
  // without its type.
  if (!p.IsResponse() && p.ru.size() >= 2 &&
      (code == RU_ACTPU || code == RU_ACTLU || code == RU_UNBIND || code == RU_DACTPU)) {
    snprintf(b, sizeof b, " type=%u", p.ru[1]);
    s += b;
  }
  // Bytes 2, 3 and 14 are where MakeBindRu puts the FM profile, the TS profile and the LU type.
  if (!p.IsResponse() && code == RU_BIND && p.ru.size() >= 15) {
    snprintf(b, sizeof b, " fm=%u ts=%u lutype=%u", p.ru[2], p.ru[3], p.ru[14]);
    s += b;
  }
  return s;
}

}  // namespace

std::string DescribeFrame(const uint8_t* data, size_t length) {
  PIU p;
  DECODE_RESULT result = DecodePiu(data, length, p);
  if (result != DECODE_RESULT::OK) return std::string("bad frame: ") + DecodeResultName(result);
  char b[96];
  snprintf(b, sizeof b, "TH %s%s daf=%02X oaf=%02X snf=%04X", Segment(p.th0), p.IsExpedited() ? " exp" : "", p.daf,
           p.oaf, p.snf);
  std::string s = b;
  // Without an RH there are no flags or category to show, only the size.
  if (!p.HasRh()) {
    snprintf(b, sizeof b, " | segment %zu bytes", p.ru.size());
    return s + b;
  }
  s += " | ";
  s += p.IsResponse() ? (p.IsNegative() ? "-RSP " : "+RSP ") : "RQ ";
  s += CategoryName(p.Category());
  AddFlag(s, p.rh0 & RH0_FORMAT, "FI");
  AddFlag(s, p.rh0 & RH0_SENSE, "SD");
  AddFlag(s, p.rh0 & RH0_BEGIN_CHAIN, "BC");
  AddFlag(s, p.rh0 & RH0_END_CHAIN, "EC");
  AddFlag(s, p.rh1 & RH1_DR1, "DR1");
  AddFlag(s, p.rh1 & RH1_DR2, "DR2");
  // On a response the same bit means negative, which the -RSP prefix already shows.
  AddFlag(s, !p.IsResponse() && (p.rh1 & RH1_EXCEPTION), "ER");
  AddFlag(s, p.rh1 & RH1_PACING, "PI");
  AddFlag(s, p.rh2 & RH2_BEGIN_BRACKET, "BB");
  AddFlag(s, p.rh2 & RH2_END_BRACKET, "EB");
  AddFlag(s, p.rh2 & RH2_CHANGE_DIRECTION, "CD");
  return s + " | " + DescribeRu(p);
}

}  // namespace snahost

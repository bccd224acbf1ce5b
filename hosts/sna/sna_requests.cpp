/*
 * Builds the PIUs the host sends, and its positive answers to what the LU sends. Session control
 * requests share one builder that makes them expedited, while DFC requests start as data and then
 * have their category and format set. The builders take the sequence number from the caller and
 * keep no state. Text passes through ToEbcdic, which gives one byte for each character.
 */
#include "sna_requests.h"

#include <algorithm>
#include <iconv.h>

namespace snahost {

PIU MakeScRequest(uint8_t daf, uint8_t oaf, uint16_t snf, std::vector<uint8_t> ru) {
  PIU p;
  p.th0 = TH0_FID2 | TH0_WHOLE_BIU | TH0_EXPEDITED;
  p.daf = daf;
  p.oaf = oaf;
  p.snf = snf;
  // The RU is a chain by itself and, with DR1 below, asks for a definite response, so the host
  // waits for an answer unless the script says otherwise.
  p.rh0 = RH0_SC | RH0_FORMAT | RH0_BEGIN_CHAIN | RH0_END_CHAIN;
  p.rh1 = RH1_DR1;
  p.ru = std::move(ru);
  return p;
}

PIU MakeActpu(uint16_t snf, uint8_t type) {
  // Activation type, FM/TS profile 1, then the SSCP's identifier.
  return MakeScRequest(PU_ADDRESS, SSCP_ADDRESS, snf, {RU_ACTPU, type, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x01});
}

PIU MakeDactpu(uint16_t snf) { return MakeScRequest(PU_ADDRESS, SSCP_ADDRESS, snf, {RU_DACTPU, 0x01}); }

PIU MakeActlu(uint8_t lu, uint16_t snf, uint8_t type) {
  return MakeScRequest(lu, SSCP_ADDRESS, snf, {RU_ACTLU, type, 0x01});
}

PIU MakeDactlu(uint8_t lu, uint16_t snf) { return MakeScRequest(lu, SSCP_ADDRESS, snf, {RU_DACTLU}); }

std::vector<uint8_t> MakeBindRu(const BIND_PARAMS& b) {
  // Fields are found by position, so a byte added or dropped here shifts all that follow.
  std::vector<uint8_t> ru = {
      RU_BIND, 0x01,         // cold BIND
      b.ucFmProfile, b.ucTsProfile,
      0xB1,                  // primary FM usage: chains, brackets
      0x90,                  // secondary FM usage
      0x30,                  // common FM usage
      0x80,                  // half-duplex flip-flop
      0x00, b.ucPacing,      // secondary send and receive pacing
      b.ucMaxRuSecondary, b.ucMaxRuPrimary,
      0x00, 0x00,            // primary send and receive pacing
      b.ucLuType,
      static_cast<uint8_t>(b.ucLuType == 3 ? 0x80 : 0x00),  // query allowed (LU type 3)
      0x00, 0x00, 0x00, 0x00,
      0x18, 0x50, 0x18, 0x50,  // 24 x 80 default and alternate
      0x03,                  // screen size: 24 x 80
      0x00,
      0x00,                  // no cryptography
  };
  // Cut to 8 characters before the conversion. An empty name gives a length byte of 0 with no name
  // bytes after it.
  std::vector<uint8_t> name = ToEbcdic(b.strPluName.substr(0, 8));
  ru.push_back(static_cast<uint8_t>(name.size()));
  ru.insert(ru.end(), name.begin(), name.end());
  ru.push_back(0x00);  // no user data
  ru.push_back(0x00);  // no user request correlation
  ru.push_back(0x00);  // no secondary LU name
  return ru;
}

PIU MakeData(uint8_t lu, uint8_t plu, uint16_t snf, uint8_t rh0, uint8_t rh1, uint8_t rh2, std::vector<uint8_t> ru) {
  PIU p;
  p.th0 = TH0_FID2 | TH0_WHOLE_BIU;
  p.daf = lu;
  p.oaf = plu;
  p.snf = snf;
  // Only the chain bits are taken from the caller, so it cannot change the category or set the
  // format or sense indicator.
  p.rh0 = RH0_FMD | (rh0 & (RH0_BEGIN_CHAIN | RH0_END_CHAIN));
  p.rh1 = rh1;
  p.rh2 = rh2;
  p.ru = std::move(ru);
  return p;
}

PIU MakeDfc(uint8_t lu, uint8_t plu, uint16_t snf, bool expedited, uint8_t rh0, uint8_t rh1, uint8_t rh2, uint8_t code,
            const std::vector<uint8_t>& more) {
  std::vector<uint8_t> ru(1 + more.size());
  ru[0] = code;
  std::copy(more.begin(), more.end(), ru.begin() + 1);
  PIU p = MakeData(lu, plu, snf, rh0, rh1, rh2, std::move(ru));
  if (expedited) p.th0 |= TH0_EXPEDITED;
  // Set after MakeData, which would have filtered these bits out.
  p.rh0 |= RH0_DFC | RH0_FORMAT;
  return p;
}

PIU MakePositiveResponse(const PIU& request) {
  PIU p;
  // Keeps the expedited bit, so the answer travels on the same flow as the request.
  p.th0 = static_cast<uint8_t>(request.th0 | TH0_WHOLE_BIU);
  p.daf = request.oaf;
  p.oaf = request.daf;
  p.snf = request.snf;
  // Category and format are echoed, but the answer is a whole chain and has no sense bytes, so the
  // sense bit must go.
  p.rh0 = static_cast<uint8_t>((request.rh0 | RH0_RESPONSE | RH0_BEGIN_CHAIN | RH0_END_CHAIN) & ~RH0_SENSE);
  // Leaving out the exception bit is what makes the response positive. A pacing request is granted
  // in the same answer.
  p.rh1 = request.rh1 & (RH1_DR1 | RH1_DR2 | RH1_PACING);
  p.rh2 = 0;
  int code = request.RequestCode();
  // The code is echoed without the rest of the RU. FMD requests give -1 and get an empty RU.
  if (code >= 0) p.ru.push_back(static_cast<uint8_t>(code));
  return p;
}

std::vector<uint8_t> ToEbcdic(const std::string& text) {
  std::vector<uint8_t> out;
  out.reserve(text.size());
  iconv_t cd = iconv_open("IBM037", "ISO-8859-1");
  // Converted one at a time, so a character that fails costs a single '?' and the output keeps the
  // length of the input. If iconv offers no such conversion, every character becomes '?'.
  for (char c : text) {
    uint8_t code = 0x6F;  // '?'
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      char in = c;
      char* pin = &in;
      size_t nin = 1;
      char outc = 0;
      char* pout = &outc;
      size_t nout = 1;
      if (iconv(cd, &pin, &nin, &pout, &nout) != static_cast<size_t>(-1) && nout == 0) code = static_cast<uint8_t>(outc);
    }
    out.push_back(code);
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return out;
}

}  // namespace snahost

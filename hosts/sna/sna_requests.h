// The requests the SSCP and the host application send, and the responses the host gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sna_piu.h"

namespace snahost {

constexpr uint8_t SSCP_ADDRESS = 0x00;
constexpr uint8_t PU_ADDRESS = 0x00;

// An SC request on the expedited flow (TH 2D, RH 6B 80 00).
PIU MakeScRequest(uint8_t daf, uint8_t oaf, uint16_t snf, std::vector<uint8_t> ru);

PIU MakeActpu(uint16_t snf, uint8_t type);
PIU MakeDactpu(uint16_t snf);
PIU MakeActlu(uint8_t lu, uint16_t snf, uint8_t type);
PIU MakeDactlu(uint8_t lu, uint16_t snf);

// The BIND image the host application sends; fields a script may change.
struct BIND_PARAMS {
  uint8_t ucLuType = 1;     // byte 14
  uint8_t ucFmProfile = 3;  // byte 2
  uint8_t ucTsProfile = 3;  // byte 3
  uint8_t ucMaxRuSecondary = 0x85;  // byte 10
  uint8_t ucMaxRuPrimary = 0x85;    // byte 11
  uint8_t ucPacing = 1;             // byte 9, secondary receive pacing
  std::string strPluName = "HOSTAPPL";
};
std::vector<uint8_t> MakeBindRu(const BIND_PARAMS& params);

// FMD on the normal flow from the primary LU; rh0 carries the chain bits, rh1 and rh2 as given.
PIU MakeData(uint8_t lu, uint8_t plu, uint16_t snf, uint8_t rh0, uint8_t rh1, uint8_t rh2, std::vector<uint8_t> ru);
// A DFC request: its code, then the bytes given; chain bits from rh0.
PIU MakeDfc(uint8_t lu, uint8_t plu, uint16_t snf, bool expedited, uint8_t rh0, uint8_t rh1, uint8_t rh2, uint8_t code,
            const std::vector<uint8_t>& more);

// The positive response the host gives to a request from the LU.
PIU MakePositiveResponse(const PIU& request);

// Latin-1 text in EBCDIC (code page 037, through iconv); characters without a place become '?'.
std::vector<uint8_t> ToEbcdic(const std::string& text);

}  // namespace snahost

/*
 * Edits a PIU in place through its own header and RU calls.
 */
#include "piu_response.h"

#include "sna_codes.h"
#include "sna_piu.h"

void MakeResponse(SNA_PIU* pPiu) {
  // Kept because the next line overwrites DAF.
  BYTE daf = pPiu->GetTH(sna::TH_DAF);
  pPiu->SetTH(pPiu->GetTH(sna::TH_OAF), sna::TH_DAF);
  pPiu->SetTH(daf, sna::TH_OAF);
  pPiu->SetRHBits(sna::RH0_RESPONSE, 0);
}

void SetRU(SNA_PIU* pPiu, const unsigned char* pRu, unsigned n) {
  // Without an RH the wire header is 6 bytes, not 9.
  pPiu->Truncate(pPiu->HasRH() ? sna::PIU_HEADER_LENGTH : sna::TH_LENGTH);
  pPiu->Append(pRu, n);
}

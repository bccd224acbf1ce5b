// Turns a received request into its response in place: DAF and OAF exchanged, the response
// bit set; the rest of the TH and RH stays.
#pragma once

class SNA_PIU;

void MakeResponse(SNA_PIU* pPiu);
// Replaces the RU of a PIU with n bytes.
void SetRU(SNA_PIU* pPiu, const unsigned char* pRu, unsigned n);

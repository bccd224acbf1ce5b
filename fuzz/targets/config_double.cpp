// A config.dll for the link-configuration fuzz target: GetConfigSize and ReadConfig answer
// with the record lengths and bytes the target feeds it.
#include <cstring>
#include <vector>

#include "config_records.h"
#include "plat/win32.h"

namespace {

std::vector<BYTE> gInput;
size_t gAt = 0;

BYTE Next() { return gAt < gInput.size() ? gInput[gAt++] : 0; }

void Fill(void* to, size_t n) {
  BYTE* p = static_cast<BYTE*>(to);
  for (size_t i = 0; i < n; ++i) p[i] = Next();
}

struct Header {
  BYTE flags;
  WORD link;
  WORD sess;
};

// Reads the input's header from its start.
Header Rewind() {
  gAt = 0;
  Header h;
  h.flags = Next();
  h.link = Next();
  h.link = static_cast<WORD>(h.link | Next() << 8);
  h.sess = Next();
  h.sess = static_cast<WORD>(h.sess | Next() << 8);
  return h;
}

}  // namespace

// Input: a flag byte (bit 0: GetConfigSize fails, bit 1: ReadConfig fails), the link and the
// session record lengths (16-bit), then the bytes of every table in the order ReadConfig
// fills them; zeros once the input ends.
EXTERN_C DLLEXPORT void WINAPI FuzzConfigFeed(const BYTE* data, size_t size) {
  gInput.assign(data, data + size);
  gAt = 0;
}

EXTERN_C DLLEXPORT UINT WINAPI GetConfigSize(WORD* pwLink, WORD* pwSess) {
  Header h = Rewind();
  if (h.flags & 1) return 1;
  *pwLink = h.link;
  *pwSess = h.sess;
  return 0;
}

EXTERN_C DLLEXPORT UINT WINAPI ReadConfig(LPCSTR, LU_CONFIG_RECORD* pLu, LU_AUX_RECORD* pAux,
                                          LU_PRINT_SETTINGS* pPrint, BYTE* pLink, BYTE* pSess, LPSTR pszDriver) {
  Header h = Rewind();
  if (h.flags & 2) return 1;
  Fill(pLu, sizeof(LU_CONFIG_RECORD) * CFG_LU_COUNT);
  Fill(pAux, sizeof(LU_AUX_RECORD) * CFG_LU_COUNT);
  Fill(pPrint, sizeof(LU_PRINT_SETTINGS) * CFG_LU_COUNT);
  if (pLink) Fill(pLink, h.link);
  if (pSess) Fill(pSess, h.sess);
  Fill(pszDriver, 260);
  return 0;
}

PLAT_EXPORT_ORDINALS(PLAT_ORDINAL(4, GetConfigSize), PLAT_ORDINAL(9, ReadConfig));

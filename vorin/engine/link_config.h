// LINK_CONFIG: loads config.dll from the engine's folder, lets it fill the engine's tables,
// and builds the LU descriptors and the link-open block from them.
#pragma once

#include <vector>

#include "config_records.h"
#include "dump_file.h"
#include "lu_descriptor.h"
#include "plat/win32.h"

class LINK_CONFIG {
 public:
  UINT Load(HMODULE hModule, LPCSTR pszName);
  UINT Reload();
  UINT GetRecordSizes(DWORD dwReserved, WORD* pwLinkLen, WORD* pwSessLen) const;
  UINT CopyRecords(DWORD dwReserved, BYTE* pLink, BYTE* pSess) const;
  UINT GetLUDescriptor(DWORD dwReserved, int nIndex, LU_DESCRIPTOR* pDesc) const;
  UINT GetLinkOpenParms(DWORD dwReserved, LINK_OPEN_BLOCK* pBlock) const;
  // Each record there is, labelled and padded with blanks to the next multiple of 16.
  void DumpRecords(DUMP_FILE* pFile) const;

  // The engine's folder followed by a file name of at most 12 characters; false when the
  // result does not fit the destination.
  static bool BuildModulePath(HMODULE hModule, char* pszDest, size_t nSize, LPCSTR pszFile);

  const char* DriverPath() const { return m_szDriverPath; }
  const LU_CONFIG_RECORD* LuTable() const { return m_aLu; }
  void Clear();

 private:
  bool HaveRecords() const { return m_bHaveRecords; }

  HMODULE m_hModule = nullptr;
  char m_szName[88] = {};
  char m_szDriverPath[MAX_PATH] = {};
  WORD m_wLinkLen = 0;
  WORD m_wSessLen = 0;
  bool m_bHaveRecords = false;
  std::vector<BYTE> m_link;
  std::vector<BYTE> m_sess;
  LU_CONFIG_RECORD m_aLu[CFG_LU_COUNT] = {};
  LU_AUX_RECORD m_aAux[CFG_LU_COUNT] = {};
  LU_PRINT_SETTINGS m_aPrint[CFG_LU_COUNT] = {};
};

LINK_CONFIG& TheLinkConfig();

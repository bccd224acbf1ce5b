// Direct printing: the printer session's path to a network print server.
#pragma once

#include "../engine/records.h"
#include "dir_api.h"

class PRTDIR {
 public:
  PRTDIR();
  ~PRTDIR();
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  WORD Connect();
  WORD Disconnect();
  DIR_API& DirApi() { return m_DirApi; }

 private:
  DIR_API m_DirApi;
  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  BYTE m_ucState = 2;
  WORD m_wReceived = 0;
};

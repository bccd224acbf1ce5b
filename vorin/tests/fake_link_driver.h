// A link driver test double whose answers a test scripts and whose calls it reads back, through
// the state its module exports as "FakeLinkState".
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "link_driver.h"

namespace fakelink {

struct RX_FRAME {
  std::vector<BYTE> frame;
  int nLengthField = -1;  // the length field to report instead of the frame's length plus 2
};

struct STATE {
  WORD wOpenResult = 0;  // low byte 0: opened with handle 3
  std::string strLanguage;
  int nOpens = 0, nAfterOpen = 0, nConfigure = 0, nReleaseNames = 0, nResets = 0, nCloses = 0;
  std::string strConfigName;
  LINK_STATUS status = {};  // the frame-waiting byte follows the receive queue
  bool bOverrideWaiting = false;
  int nStatusCalls = 0;
  int nMapFromCall = 0;  // the status's address map shows from this call on (0: always)
  std::deque<RX_FRAME> rx;
  std::deque<WORD> sendAnswers;  // answers of the send entry, 0 once used up
  std::vector<std::vector<BYTE>> tx;
  std::vector<WORD> txLengthFields;
  WORD wQuery = 0;
  std::vector<DWORD> luOpened, luClosed;
  std::vector<DWORD> handles;  // every handle an entry got
  // The dump entry reports these levels, each a data block and a buffer (an empty one with
  // no address).
  WORD wDumpLevels = 1;
  std::vector<BYTE> dumpData[3], dumpBuffer[3];
  int nDumps = 0;
};

typedef STATE*(WINAPI* STATE_FN)();

}  // namespace fakelink

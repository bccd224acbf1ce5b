// Host scripts: one step a line, words separated by blanks, options as key=value ("..."
// quotes a value with blanks), '#' starts a comment. LU is the LU's local address (decimal
// or 0x hex). Every request waits for its response and checks it (expect=, below).
//
//   timeout MS                       how long to wait for a response or an awaited request
//   actpu [type=N]                   SSCP to PU
//   dactpu
//   actlu LU [type=N]                SSCP to LU
//   dactlu LU
//   bind LU [lutype=N] [fm=N] [ts=N] [rusize=HEX] [pacing=N] [plu=NAME] [raw=HEX]
//   sdt LU | clear LU | unbind LU [type=N]
//   data LU [text=TEXT] [hex=HEX] [chain=only|first|middle|last] [bb] [eb] [cd] [er] [pacing]
//        [seq=N]                     seq= sends with that sequence number and counts on from it
//   dfc LU lustat|bid|cancel|chase|shutd [hex=HEX] [chain=...] [bb] [eb] [cd] [er] [seq=N]
//                                    a data flow control request (hex= follows the code)
//   screen LU [cmd=HEX] [wcc=HEX] [hex=HEX] [text=TEXT] [bb] [eb] [cd] ...
//                                    a 3270 write: the command (default F5, Erase/Write),
//                                    the WCC (default C3) and the orders and data, in one
//                                    chain with change direction; the options of data
//   await LU notify|unbind|shutc|lustat|rshutd|signal|data|any
//                                    wait for a request from the LU (answered when it asks)
//   await LU KIND ru=HEX             ... whose RU is exactly those bytes
//   report LU file=PATH ...          a print job from a text file (sna_report.h)
//   await LU pacing                  wait for an isolated pacing response from the LU
//   idle MS                          serve the link for MS milliseconds
//   session up|down                  the host session's state as the link reports it
//   busy on|off                      the link refuses frames (busy) or takes them
//   assign SLOT=ADDR ... [reported]  an address map for the link to report
//   plu ADDR                         the host application's address (default 1)
//
// expect= on a request: "+" a positive response, "-" any negative one, "-SENSE" a negative
// one whose sense begins with the hex digits given (1003, 08350003), "none" no wait (a
// response that comes later is logged, not checked). Without it a request expects a
// positive response when it asks for one, and no response at all when it does not.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sna_requests.h"

namespace snahost {

enum class STEP_KIND {
  TIMEOUT, ACTPU, DACTPU, ACTLU, DACTLU, BIND, SDT, CLEAR, UNBIND, DATA, DFC, AWAIT, IDLE, SESSION, BUSY, ASSIGN,
  PLU, SCREEN,
};

enum class EXPECT_KIND { DEFAULT, POSITIVE, NEGATIVE, NONE };

struct EXPECT {
  EXPECT_KIND kind = EXPECT_KIND::DEFAULT;
  uint32_t dwSense = 0;      // left-aligned
  unsigned nSenseDigits = 0; // 0: any sense
};

enum class AWAIT_KIND { NOTIFY, UNBIND, SHUTC, LUSTAT, RSHUTD, SIGNAL, DATA, ANY, PACING };

struct STEP {
  int nLine = 0;
  STEP_KIND kind = STEP_KIND::TIMEOUT;
  uint8_t ucLu = 0;
  uint8_t ucType = 1;
  uint32_t dwValue = 0;           // milliseconds, address, on/off
  BIND_PARAMS bind;
  std::vector<uint8_t> ru;        // BIND raw image, data bytes
  bool bRawBind = false;
  uint8_t rh0 = 0, rh1 = 0, rh2 = 0;  // data
  uint8_t ucCode = 0;             // DFC request code
  bool bExpedited = false;        // DFC request on the expedited flow
  bool bSeq = false;              // seq= given
  uint16_t wSeq = 0;
  AWAIT_KIND await = AWAIT_KIND::ANY;
  bool bCheckRu = false;          // await ru=: the RU must be the bytes in ru
  uint8_t ucCommand = 0xF5, ucWcc = 0xC3;  // screen
  std::vector<std::pair<uint8_t, uint8_t>> map;  // slot, address
  bool bReported = false;
  EXPECT expect;
};

struct SCRIPT_ERROR {
  int nLine = 0;
  std::string strMessage;
};

// False with the first error; steps holds the steps before it. A file a step names by a
// relative path is found in the folder given (empty: the current folder).
bool ParseScript(const std::string& text, std::vector<STEP>& steps, SCRIPT_ERROR& error,
                 const std::string& folder = "");

}  // namespace snahost

// The print server's script: the output queue of spooled files and the faults of its replies.
// One statement a line, "#" comments:
//   device NAME                   the device every list must select (any when not given)
//   list-per-message N            list replies sent together (0: all; default 0)
//   read-size N                   data bytes per read reply (default 16000)
//   eof flag|rc19                 the end of a file: the last-data flag (default) or reply code 19
//   file NAME [key=value ...]     a spooled file; keys: status type date time save cpi lpi width
//                                 length method unit font drawer rotation quality, and its
//                                 data as text="..." (EBCDIC) or hex=...
//   fault ACTION KIND [nth=N]     the Nth reply (default 1st) to an action (list attributes open
//                                 seek read close hold delete) goes wrong: stall, close, rc=N,
//                                 server=N, action=N, total-short, cp-zero, value-past,
//                                 data-past, list-error=ID:TEXT
#pragma once

#include <string>
#include <vector>

#include "nps_codec.h"

namespace nps {

struct SPOOLED_FILE {
  std::string strName;
  unsigned uNumber = 0;
  std::string strStatus = "*READY", strType = "*SCS", strDate = "1260101", strTime = "120000", strSave = "*NO";
  unsigned uCpi = 10, uLpi = 6, uWidth = 132, uLength = 66;
  std::string strMethod = "*ROWCOL", strUnit = "*INCH", strFont = "*CPI", strQuality = "*STD";
  uint32_t dwDrawer = 1, dwRotation = 0;
  Bytes data;
};

struct FAULT {
  uint16_t wAction = 0;
  std::string strKind;  // stall, close, rc, server, action, total-short, cp-zero, value-past, data-past, list-error
  unsigned uArg = 0;
  std::string strText;  // list-error: "ID:TEXT"
  unsigned uNth = 1;
  unsigned uSeen = 0;
};

struct SCRIPT {
  std::string strDevice;
  unsigned uListPerMessage = 0;
  unsigned uReadSize = 16000;
  bool bEofByCode = false;
  std::vector<SPOOLED_FILE> files;
  std::vector<FAULT> faults;
};

// False with the line and the fault in error.
bool ParseScript(const std::string& text, SCRIPT& script, std::string& error);

}  // namespace nps

// The partner's side of one conversation: reads the allocation, writes the set-up calls and
// every frame into the log, and plays the script.
//
// Log lines: the set-up calls as the library sent them (one a line, "cminit ...", ...,
// "cmallc"), then "< what" for each frame received, "> what" for each frame sent, "- what" for
// the partner's own steps (wait, stall, die) and "! what" for a failed expectation.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "script.h"

namespace appc {

struct RUN_OPTIONS {
  int iTimeoutMs = 10000;  // how long an expect step (and the allocation) waits
  int iLingerMs = 5000;    // after the script, how long frames are still logged
  int iStallMs = 60000;    // a stall without a time waits at most this long
};

enum RUN_RESULT { RUN_OK = 0, RUN_MISMATCH = 1, RUN_DIED = 3 };

class LOG {
 public:
  explicit LOG(FILE* file) : m_file(file) {}
  void Line(const std::string& text);

 private:
  FILE* m_file;
};

// Serves one conversation on a connected socket. RUN_DIED asks the caller to end the process
// at once, leaving the connection as it is.
RUN_RESULT ServeConversation(int fd, const std::vector<STEP>& script, LOG& log, const RUN_OPTIONS& options);

}  // namespace appc

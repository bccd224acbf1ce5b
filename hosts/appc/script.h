// The partner's script: one step a line, '#' starts a comment.
//
//   accept                     answer the allocation (done before the first other step anyway)
//   refuse RC                  refuse it with that CPI-C return code
//   send ITEMS                 one logical record: its 2-byte length, then the bytes
//   send-raw ITEMS             one record of exactly these bytes (a wrong length prefix too)
//   send-file FILE PIECE ITEMS the file's bytes (a path relative to the script's folder) in
//                              records of ITEMS followed by at most PIECE bytes each
//   turn                       hand over the turn
//   confirm | confirm-send | confirm-deallocate
//                              ask for confirmation (and hand over the turn, or end after it)
//   confirmed                  answer the library's request for confirmation
//   rts                        ask for the turn
//   deallocate [abend]         end the conversation
//   expect KIND [ITEMS] [...]  wait for the library: record (its bytes after the length, or
//                              a prefix of them with "..."), turn, confirm, confirm-send,
//                              confirm-deallocate, confirmed, rts, deallocate [normal|abend]
//   wait MS                    pause
//   stall [MS]                 answer nothing for MS (default: until the library hangs up)
//   die                        end the process at once, mid-conversation
//
// ITEMS are hex digits (12A0), "ASCII text", e"EBCDIC text" (code page 37), each optionally
// repeated with *N (40*100).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace appc {

enum class STEP_KIND {
  Accept, Refuse, Send, SendRaw, Turn, Confirm, ConfirmSend, ConfirmDeallocate, Confirmed, Rts, Deallocate,
  DeallocateAbend, Expect, Wait, Stall, Die
};

struct STEP {
  STEP_KIND kind = STEP_KIND::Accept;
  int iLine = 0;
  std::vector<uint8_t> bytes;  // a record to send, or the record expected
  bool bCompareBytes = false;  // expect record: compare bytes
  bool bPrefix = false;        // expect record: bytes are a prefix
  uint8_t bFrame = 0;          // expect: the frame type
  int iFlags = -1;             // expect deallocate: the flags wanted, -1 for either
  long lNumber = -1;           // refuse: the code; wait, stall: milliseconds (-1: none given)
};

// Parses a script; false with "line N: what is wrong" on the first fault. Files that steps
// name are found from folder (the script's own).
bool ParseScript(const std::string& text, std::vector<STEP>& steps, std::string& error,
                 const std::string& folder = "");

// Parses the ITEMS of a line into bytes; false with a message.
bool ParseItems(const std::vector<std::string>& tokens, size_t first, std::vector<uint8_t>& bytes,
                std::string& error);

}  // namespace appc

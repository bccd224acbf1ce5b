// Write Structured Field: the 5250 Query and its reply describing the emulated display
// station, the fixed answer to structured field type 0x72 (APPC only), and the hand-off of
// every other structured field to Text Assist.
#pragma once

#include "../engine/records.h"

namespace sf {

// The emulated station as the Query reply describes it: EBCDIC device type and model, and
// the capability byte (0x01 colour, 0x20 the 27 x 132 size).
struct DEVICE {
  BYTE type[4];
  BYTE model[3];
  BYTE capability;
};
// From the configuration copy's colour byte and display model.
DEVICE EmulatedDevice(const BYTE* config);

constexpr size_t kQueryReplyAppc = 72;
constexpr size_t kQueryReplyTelnet = 71;
constexpr size_t kType72Reply = 14;

// Writes the Query reply into out (at least kQueryReplyAppc bytes) after the received header;
// returns its length.
size_t BuildQueryReply(BYTE* out, const BYTE* header, const DEVICE& device, bool telnet);

// What the structured field after a Write Structured Field command is.
enum KIND { QUERY, TYPE_72, OTHER };
KIND Classify(const BYTE* bytes, size_t length);

// The command's work: bytes are the record after the command byte. *consumed tells the chain
// how many of them it took; the result is 0 when the chain goes on, 1 when it ends.
WORD WriteStructuredField(SESSION_OBJS* objs, const BYTE* bytes, UINT length, UINT* consumed, bool telnet);

}  // namespace sf

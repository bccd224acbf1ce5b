#include "structured_fields.h"

#include <cstring>

#include "../engine/transport/dspappc.h"
#include "../protocol/codes5250.h"
#include "../protocol/wire.h"
#include "coh.h"
#include "coh_link.h"
#include "screen_codes.h"

namespace sf {

namespace {

constexpr BYTE kClassTextAssist = 0xD9;
constexpr BYTE kTypeQuery = 0x70;
constexpr BYTE kType72 = 0x72;
constexpr BYTE kQueryLength = 5;   // 00 05 D9 70 flags
constexpr BYTE kType72Length = 6;

// The Query reply after its record length, header and (APPC) 0x04: cursor 0/0, AID 0x88 and
// the structured field itself, 58 bytes.
constexpr BYTE kAidQueryReply = 0x88;
constexpr WORD kQueryFieldLength = 0x003A;

const BYTE kType72Answer[kType72Reply] = {0x00, 0x0E, 0x12, 0xA0, 0x00, 0x00, 0x04,
                                          0x80, 0x00, 0x00, 0x10, 0x05, 0x01, 0x11};

void TextAssist(SESSION_OBJS* objs, const BYTE* bytes, UINT length, UINT* consumed) {
  const COH_LINK* link = CohLink();
  if (link != nullptr && link->TaProcessWsf != nullptr && objs != nullptr && objs->pTextAssist != nullptr)
    link->TaProcessWsf(objs->pTextAssist, bytes, length);
  // Text Assist reads the structured fields to the end of the record.
  *consumed = length;
}

}  // namespace

DEVICE EmulatedDevice(const BYTE* config) {
  // 5555 C01, 3477 FC, 3196 A1, 3180 002 (EBCDIC; a blank comes first in FC and A1).
  static const DEVICE kDevices[4] = {
      {{0xF5, 0xF5, 0xF5, 0xF5}, {0xC3, 0xF0, 0xF1}, 0x11},
      {{0xF3, 0xF4, 0xF7, 0xF7}, {0x40, 0xC6, 0xC3}, 0x31},
      {{0xF3, 0xF1, 0xF9, 0xF6}, {0x40, 0xC1, 0xF1}, 0x10},
      {{0xF3, 0xF1, 0xF8, 0xF0}, {0xF0, 0xF0, 0xF2}, 0x30},
  };
  const SESSION_CONFIG* c = reinterpret_cast<const SESSION_CONFIG*>(config);
  bool colour = c != nullptr && c->ucColour != 0;
  bool small = c != nullptr && c->ucModel == scr::kModel24x80;
  return kDevices[(colour ? 0 : 2) + (small ? 0 : 1)];
}

size_t BuildQueryReply(BYTE* out, const BYTE* header, const DEVICE& device, bool telnet) {
  BYTE empty[c5250::kHeaderLength] = {};
  if (header == nullptr) header = empty;
  size_t total = telnet ? kQueryReplyTelnet : kQueryReplyAppc;
  WIRE_WRITER w(out, total);
  w.U16(static_cast<WORD>(total));
  w.Bytes(header + 2, 6);  // record type, reserved, variable-header length, first flag byte
  w.U8(telnet ? header[8] : 0x80);
  w.U8(header[c5250::kOffOpcode]);
  if (!telnet) w.U8(0x04);
  w.U16(0x0000);  // cursor row and column
  w.U8(kAidQueryReply);
  w.U16(kQueryFieldLength);
  w.U8(kClassTextAssist);
  w.U8(kTypeQuery);
  w.U8(0x80);
  const BYTE controller[] = {0x06, 0x00, 0x02, 0x01, 0x00};  // hardware class, code level
  w.Bytes(controller, sizeof controller);
  w.Fill(0x00, 16);
  w.U8(0x01);  // a display
  w.Bytes(device.type, sizeof device.type);
  w.Bytes(device.model, sizeof device.model);
  w.U8(0x02);  // keyboard
  w.Fill(0x00, 2);
  w.Fill(0x00, 4);  // serial number
  w.U16(0x0100);    // at most 256 input fields
  w.Fill(0x00, 3);
  const BYTE capabilities[] = {0x62, device.capability, 0x50, 0x42, 0x0F, 0x34};
  w.Bytes(capabilities, sizeof capabilities);
  w.Fill(0x00, 6);
  return w.Length();
}

KIND Classify(const BYTE* bytes, size_t length) {
  // The high length byte is not tested; a field too short to hold its own header is no query.
  if (bytes == nullptr || length < 4 || bytes[2] != kClassTextAssist) return OTHER;
  if (bytes[1] == kQueryLength && bytes[3] == kTypeQuery && length >= kQueryLength) return QUERY;
  if (bytes[1] == kType72Length && bytes[3] == kType72) return TYPE_72;
  return OTHER;
}

WORD WriteStructuredField(SESSION_OBJS* objs, const BYTE* bytes, UINT length, UINT* consumed, bool telnet) {
  *consumed = 0;
  COH* coh = objs ? objs->pCoh : nullptr;
  BYTE* reply = objs ? objs->pReplyBuf : nullptr;
  switch (Classify(bytes, length)) {
    case QUERY:
      if (coh == nullptr || reply == nullptr) break;
      coh->ResetAid();
      *consumed = kQueryLength;
      coh->SetReplyPending();
      objs->dwReplyLen = static_cast<DWORD>(BuildQueryReply(reply, coh->Header(), EmulatedDevice(coh->Config()), telnet));
      if (objs->pDspTransport != nullptr) objs->pDspTransport->SetReplyPending(1);
      return 0;
    case TYPE_72:
      if (telnet || coh == nullptr || reply == nullptr) break;
      coh->SetReplyPending();
      memcpy(reply, kType72Answer, sizeof kType72Answer);
      objs->dwReplyLen = sizeof kType72Answer;
      return 1;
    case OTHER:
      break;
  }
  TextAssist(objs, bytes, length, consumed);
  return 1;
}

}  // namespace sf

// Replies of the network print server into the datastream's reply checks, attribute reading
// and file-data reassembly (npds), as the direct-printing worker uses them. Every value found
// lies inside its code point and its reply; the data of each piece lies inside the piece and
// never adds up past what the replies said they carry.
//
// Input: byte 0 picks the action (list, attributes, open, read) and byte 1 the cuts of the
// receives; the rest is what the library delivers.
#include <cstring>

#include "fuzz_machine.h"
#include "npds.h"

namespace {

const WORD kAttributes[] = {npds::kAttrStatus, npds::kAttrDeviceType, npds::kAttrDate, npds::kAttrTime,
                            npds::kAttrSave, npds::kAttrCpi, npds::kAttrLpi, npds::kAttrFont,
                            npds::kAttrMeasureMethod, npds::kAttrUnit, npds::kAttrDrawer, npds::kAttrRotation,
                            npds::kAttrPageWidth, npds::kAttrPageLength, npds::kAttrQuality,
                            npds::kAttrMessageId, npds::kAttrMessageText};

bool Inside(const BYTE* p, size_t n, const BYTE* base, size_t length) {
  return p >= base && static_cast<size_t>(p - base) <= length && n <= length - static_cast<size_t>(p - base);
}

// Every attribute of the values code point at offset, read as the worker reads them.
void Values(const BYTE* reply, size_t extent, size_t offset) {
  WORD id = 0;
  size_t length = 0;
  if (!npds::CodePointAt(reply, extent, offset, &id, &length)) return;
  FUZZ_CHECK(length >= 6 && offset + length <= extent);
  for (WORD attribute : kAttributes) {
    const BYTE* value = nullptr;
    size_t n = 0;
    if (!npds::FindValue(reply + offset, length, attribute, &value, &n)) continue;
    FUZZ_CHECK(Inside(value, n, reply + offset, length));
    npds::BcdToWord(value, n);
  }
}

void List(const BYTE* data, size_t size) {
  npds::CheckReply(data, size, npds::kActList);
  for (size_t at = 0; at + npds::kListReplyLength <= size; at += npds::kListReplyLength) {
    const BYTE* reply = data + at;
    size_t extent = npds::ReplyExtent(reply, npds::kListReplyLength);
    FUZZ_CHECK(extent <= npds::kListReplyLength);
    WORD id = 0;
    size_t first = 0;
    if (!npds::CodePointAt(reply, extent, npds::kPrefixLength, &id, &first)) continue;
    Values(reply, extent, npds::kPrefixLength);
    if (id != npds::kCpValues) Values(reply, extent, npds::kPrefixLength + first);
  }
}

void Attributes(const BYTE* data, size_t size, WORD action) {
  if (npds::CheckReply(data, size, action) != 0) return;
  size_t extent = npds::ReplyExtent(data, size);
  FUZZ_CHECK(extent >= npds::kPrefixLength && extent <= size);
  for (WORD attribute : kAttributes) {
    const BYTE* value = nullptr;
    size_t n = 0;
    if (npds::FirstCodePointValue(data, extent, npds::kCpValues, attribute, &value, &n))
      FUZZ_CHECK(Inside(value, n, data, extent));
  }
  WORD id = 0;
  size_t length = 0;
  if (npds::CodePointAt(data, extent, npds::kPrefixLength, &id, &length))
    FUZZ_CHECK(npds::kPrefixLength + length <= extent);
}

// The bytes as receives of the cut sizes, into the reassembler.
void Read(const BYTE* data, size_t size, uint32_t cuts) {
  npds::READ_ASSEMBLER a;
  a.Start();
  size_t at = 0;
  size_t replyData = 0;  // data of the current reply so far
  size_t replyTotal = 0;
  while (at < size) {
    cuts = cuts * 1103515245u + 12345u;
    size_t piece = 1 + (cuts >> 8) % 20000;
    if (piece > size - at) piece = size - at;
    if (!a.Continues()) {
      npds::REPLY_PREFIX p;
      replyTotal = npds::ReadPrefix(data + at, piece, &p) ? p.dwTotal : 0;
      replyData = 0;
    }
    const BYTE* out = nullptr;
    size_t n = 0;
    WORD rc = a.Feed(data + at, piece, &out, &n);
    if (rc != 0) {
      FUZZ_CHECK(out == nullptr && n == 0);
      a.Start();
    } else {
      if (n) FUZZ_CHECK(Inside(out, n, data + at, piece));
      replyData += n;
      FUZZ_CHECK(replyData + npds::kDataOffset <= replyTotal || replyData == 0);
      if (a.FileEnded()) a.Start();
    }
    at += piece;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const BYTE* rest = data + 2;
  size_t length = size - 2;
  switch (data[0] % 4) {
    case 0:
      List(rest, length);
      break;
    case 1:
      Attributes(rest, length, npds::kActAttrib);
      break;
    case 2:
      Attributes(rest, length, npds::kActOpen);
      break;
    default:
      Read(rest, length, 0x9E3779B9u * (data[1] + 1u));
      break;
  }
  return 0;
}

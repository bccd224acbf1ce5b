/*
 * Turns print server requests into byte messages and picks values out of the replies. A CODE_POINT
 * collects attribute ids or values in fixed arrays; BuildRequest then adds up the lengths, writes
 * the 32-byte prefix and appends the code points and the caller's kept bytes. On the way back,
 * CheckReply judges the prefix, ReplyExtent bounds what may be parsed, and FindValue returns
 * pointers into the caller's buffer instead of copies. READ_ASSEMBLER alone keeps state between
 * receives, and Start discards what an unfinished reply left there.
 */
#include "npds.h"

#include <cstring>
#include <initializer_list>

#include "../protocol/wire.h"

namespace npds {

// A refused add sets m_bFailed for good, and Write and BuildRequest then reject the whole code
// point. Callers can therefore chain adds without testing each result.
bool CODE_POINT::AddId(WORD attribute) {
  if (m_wEntrySize != 2 || m_wCount >= kMaxEntries) return !(m_bFailed = true);
  m_wIds[m_wCount++] = attribute;
  return true;
}

bool CODE_POINT::AddValue(WORD attribute, WORD type, const BYTE* value, size_t length) {
  // The room left is found by subtraction because m_uValueBytes never exceeds kMaxValueBytes.
  // Adding a huge length to it instead could wrap and pass the test.
  if (m_wEntrySize != 12 || m_wCount >= kMaxEntries || length > kMaxValueBytes - m_uValueBytes)
    return !(m_bFailed = true);
  m_wIds[m_wCount] = attribute;
  m_wTypes[m_wCount] = type;
  m_dwLengths[m_wCount] = static_cast<DWORD>(length);
  // An empty value may come with a null pointer, so nothing is copied for it; the entry is still
  // counted.
  if (length != 0) memcpy(m_Values + m_uValueBytes, value, length);
  m_uValueBytes += length;
  ++m_wCount;
  return true;
}

bool CODE_POINT::AddNumber(WORD attribute, WORD type, DWORD value) {
  // Shifting gives big-endian bytes on any machine: 16384 becomes 00 00 40 00. Four bytes are
  // stored whatever type is passed.
  BYTE be[4] = {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8),
                static_cast<BYTE>(value)};
  return AddValue(attribute, type, be, sizeof be);
}

bool CODE_POINT::AddText(TEXT_XLATE& xlate, WORD attribute, WORD type, const char* text) {
  // The scan stops at 500 bytes, and a text that long is refused because its terminator needs a
  // byte too. The longest text accepted is 499 characters, and only when no other value has used
  // the space.
  size_t length = strnlen(text, kMaxValueBytes);
  if (length >= kMaxValueBytes) return !(m_bFailed = true);
  BYTE value[kMaxValueBytes];
  xlate.ToHost(text, value, length);
  value[length] = 0x00;
  return AddValue(attribute, type, value, length + 1);
}

DWORD CODE_POINT::Length() const {
  // Ten bytes hold the length, id, count and entry size. Two 4-byte numbers give 10 + 24 + 8 = 42;
  // six bare ids give 10 + 12 = 22.
  return static_cast<DWORD>(10 + m_wEntrySize * m_wCount + (m_wEntrySize == 12 ? m_uValueBytes : 0));
}

bool CODE_POINT::Write(BYTE* out, size_t capacity, size_t* written) const {
  *written = 0;
  if (m_bFailed) return false;
  WIRE_WRITER w(out, capacity);
  w.U32(Length());
  w.U16(m_wId);
  w.U16(m_wCount);
  w.U16(m_wEntrySize);
  // Offsets count from the start of the code point, as FindValue expects. With two 4-byte values
  // the first lies at 10 + 24 = 34 and the second at 38.
  DWORD offset = 10 + 12u * m_wCount;  // the values follow the entries
  for (WORD i = 0; i < m_wCount; ++i) {
    w.U16(m_wIds[i]);
    if (m_wEntrySize != 12) continue;
    w.U16(m_wTypes[i]);
    w.U32(m_dwLengths[i]);
    w.U32(offset);
    offset += m_dwLengths[i];
  }
  if (m_wEntrySize == 12) w.Bytes(m_Values, m_uValueBytes);
  if (w.Failed()) return false;
  *written = w.Length();
  return true;
}

size_t BuildRequest(WORD action, const CODE_POINT* const* points, int count, const BYTE* kept, size_t keptLength,
                    BYTE* out, size_t capacity) {
  // A null kept pointer counts as no bytes, whatever keptLength says.
  size_t total = kPrefixLength + (kept ? keptLength : 0);
  for (int i = 0; i < count; ++i) {
    if (points[i]->Failed()) return 0;
    total += points[i]->Length();
  }
  // The sizes are summed before anything is written because the total is the message's first
  // field. This check also covers the unguarded memcpy of the kept bytes below.
  if (total > capacity || total > kMessageCapacity) return 0;
  WIRE_WRITER w(out, capacity);
  w.U32(static_cast<DWORD>(total));
  w.U16(0);  // header id
  w.U16(kServerId);
  w.U32(0);
  w.U32(0);
  // The 12 bytes counted here are the action, flags, return code and the four bytes after it. The
  // request id still belongs to the 20-byte header.
  w.U16(static_cast<WORD>(kTemplateLength));
  w.U16(kRequestId);
  w.U16(action);
  w.U32(0);  // flags
  w.U16(0);  // return code
  w.U32(0);
  if (w.Failed()) return 0;
  size_t used = w.Length();
  for (int i = 0; i < count; ++i) {
    size_t written = 0;
    if (!points[i]->Write(out + used, capacity - used, &written)) return 0;
    used += written;
  }
  if (kept && keptLength) {
    memcpy(out + used, kept, keptLength);
    used += keptLength;
  }
  // The bytes written must equal the total already placed in the prefix, so a disagreement between
  // Length and Write yields 0 and not a message with a wrong length.
  return used == total ? used : 0;
}

size_t ListRequest(TEXT_XLATE& xlate, const char* device, BYTE* out, size_t capacity) {
  // The five texts share 500 value bytes. The four fixed ones take 5 + 6 + 5 + 5 = 21 with
  // terminators, which leaves room for a device name of 478 characters; a longer one fails the
  // code point and the result is 0.
  CODE_POINT selection(kCpSelection, 12);
  selection.AddText(xlate, 0x003E, kTypeText, "*ALL");
  selection.AddText(xlate, 0x0049, kTypeText, "*LIBL");
  selection.AddText(xlate, 0x004A, kTypeText, device);
  selection.AddText(xlate, 0x0030, kTypeText, "*ALL");
  selection.AddText(xlate, 0x0074, kTypeText, "*ALL");
  CODE_POINT ids(kCpAttributeIds, 2);
  for (WORD id : {WORD{59}, WORD{60}, WORD{62}, WORD{104}, WORD{105}, WORD{kAttrStatus}}) ids.AddId(id);
  const CODE_POINT* points[] = {&selection, &ids};
  return BuildRequest(kActList, points, 2, nullptr, 0, out, capacity);
}

size_t AttribRequest(const BYTE* file, size_t fileLength, BYTE* out, size_t capacity) {
  CODE_POINT ids(kCpAttributeIds, 2);
  for (WORD id : std::initializer_list<WORD>{kAttrDeviceType, kAttrDate, kAttrTime, kAttrSave, kAttrCpi, kAttrLpi, kAttrFont,
                  kAttrMeasureMethod, kAttrUnit, kAttrDrawer, kAttrRotation, kAttrPageWidth, kAttrPageLength,
                  kAttrQuality})
    ids.AddId(id);
  // The file's code point comes first here.
  size_t head = BuildRequest(kActAttrib, nullptr, 0, file, fileLength, out, capacity);
  // BuildRequest puts built code points ahead of the kept bytes, so it is called with none and the
  // ids are appended here. The capacity left cannot wrap, since head never exceeds capacity.
  if (head == 0) return 0;
  size_t written = 0;
  if (!ids.Write(out + head, capacity - head, &written) || head + written > kMessageCapacity) return 0;
  size_t total = head + written;
  // The prefix still holds the length of the head alone, so its first four bytes are overwritten.
  // The 14 ids add 10 + 28 = 38 bytes.
  WIRE_WRITER(out, 4).U32(static_cast<DWORD>(total));
  return total;
}

size_t OpenRequest(const BYTE* file, size_t fileLength, BYTE* out, size_t capacity) {
  return BuildRequest(kActOpen, nullptr, 0, file, fileLength, out, capacity);
}

size_t SeekRequest(const BYTE* open, size_t openLength, BYTE* out, size_t capacity) {
  CODE_POINT values(kCpValues, 12);
  values.AddNumber(kAttrSeekOrigin, kTypeBinary4, 1);
  values.AddNumber(kAttrSeekOffset, kTypeBinary3, 0);
  const CODE_POINT* points[] = {&values};
  return BuildRequest(kActSeek, points, 1, open, openLength, out, capacity);
}

size_t ReadRequest(const BYTE* open, size_t openLength, BYTE* out, size_t capacity) {
  CODE_POINT values(kCpValues, 12);
  values.AddNumber(kAttrReadLength, kTypeBinary3, kReadWanted);
  const CODE_POINT* points[] = {&values};
  return BuildRequest(kActRead, points, 1, open, openLength, out, capacity);
}

size_t CloseRequest(const BYTE* open, size_t openLength, BYTE* out, size_t capacity) {
  return BuildRequest(kActClose, nullptr, 0, open, openLength, out, capacity);
}

size_t HoldRequest(TEXT_XLATE& xlate, const BYTE* file, size_t fileLength, BYTE* out, size_t capacity) {
  CODE_POINT values(kCpValues, 12);
  values.AddText(xlate, kAttrHoldType, kTypeText6, "*IMMED");
  const CODE_POINT* points[] = {&values};
  return BuildRequest(kActHold, points, 1, file, fileLength, out, capacity);
}

size_t DeleteRequest(const BYTE* file, size_t fileLength, BYTE* out, size_t capacity) {
  return BuildRequest(kActDelete, nullptr, 0, file, fileLength, out, capacity);
}

bool ReadPrefix(const BYTE* reply, size_t length, REPLY_PREFIX* prefix) {
  WIRE_READER r(reply, length);
  REPLY_PREFIX p;
  WORD headerId = 0, templateLength = 0, requestId = 0;
  r.U32(p.dwTotal);
  r.U16(headerId);
  r.U16(p.wServerId);
  r.Skip(8);
  r.U16(templateLength);
  r.U16(requestId);
  r.U16(p.wAction);
  r.U32(p.dwFlags);
  r.U16(p.wReturnCode);
  r.Skip(4);
  // Later code relies on the total being at least 32 when it subtracts kPrefixLength from it.
  if (r.Failed() || p.dwTotal < kPrefixLength) return false;
  if (prefix) *prefix = p;
  return true;
}

WORD CheckReply(const BYTE* reply, size_t length, WORD action, REPLY_PREFIX* prefix) {
  REPLY_PREFIX p;
  if (!ReadPrefix(reply, length, &p)) return kBadReply;
  if (prefix) *prefix = p;
  // The return code is tested before the server and action ids, so a failing reply reports its own
  // code even if those ids differ. The prefix has been handed out by then and can be inspected
  // after a failure.
  if (p.wReturnCode != 0) return p.wReturnCode;
  if (p.wServerId != kServerId || p.wAction != action) return kBadReply;
  return 0;
}

size_t ReplyExtent(const BYTE* reply, size_t length) {
  REPLY_PREFIX p;
  if (!ReadPrefix(reply, length, &p)) return 0;
  // With 283 bytes received, a total of 200 gives 200 and a total of 400 gives 283.
  return p.dwTotal < length ? p.dwTotal : length;
}

bool CodePointAt(const BYTE* reply, size_t extent, size_t offset, WORD* id, size_t* length) {
  if (offset > extent) return false;
  WIRE_READER r(reply + offset, extent - offset);
  DWORD cpLength = 0;
  WORD cpId = 0;
  r.U32(cpLength);
  r.U16(cpId);
  // The length includes its own four bytes and the id, hence the minimum of 6. It also means that
  // stepping by the returned length always moves forward.
  if (r.Failed() || cpLength < 6 || cpLength > extent - offset) return false;
  *id = cpId;
  *length = cpLength;
  return true;
}

bool FindValue(const BYTE* cp, size_t length, WORD attribute, const BYTE** value, size_t* valueLength) {
  WIRE_READER r(cp, length);
  WORD count = 0, entrySize = 0;
  r.Skip(6);
  r.U16(count);
  r.U16(entrySize);
  if (r.Failed() || entrySize != 12 || 10 + 12u * count > length) return false;
  for (WORD i = 0; i < count; ++i) {
    WORD id = 0, type = 0;
    DWORD len = 0, off = 0;
    r.U16(id);
    r.U16(type);
    r.U32(len);
    r.U32(off);
    if (r.Failed()) return false;
    // The first entry with the attribute decides; a later duplicate is not looked at.
    if (id != attribute) continue;
    // Testing the offset first keeps the subtraction from wrapping. In a code point of 60 bytes,
    // offset 50 allows a length of 10 but not 11.
    if (off > length || len > length - off) return false;
    *value = cp + off;
    *valueLength = len;
    return true;
  }
  return false;
}

bool FirstCodePointValue(const BYTE* reply, size_t extent, WORD cpId, WORD attribute, const BYTE** value,
                         size_t* valueLength) {
  WORD id = 0;
  size_t length = 0;
  if (!CodePointAt(reply, extent, kPrefixLength, &id, &length) || id != cpId) return false;
  return FindValue(reply + kPrefixLength, length, attribute, value, valueLength);
}

WORD BcdToWord(const BYTE* value, size_t length) {
  DWORD number = 0;
  for (size_t i = 0; i < 5; ++i) {
    BYTE b = (value && i < length) ? value[i] : 0;
    // Each byte holds two decimal digits, so 00 00 00 13 20 gives 1320. Bytes missing at the end
    // still shift the number: a short value is filled with zeros on the right, not on the left.
    number = number * 100 + (b >> 4) * 10 + (b & 0x0F);
  }
  return static_cast<WORD>(number);
}

void READ_ASSEMBLER::Start() {
  m_bContinues = m_bLastData = m_bFileEnded = false;
  m_dwTotal = m_dwConsumed = m_dwDataEnd = 0;
}

// The data pointer leads into the caller's receive buffer, so the piece must be used before that
// buffer is filled again. An error return leaves the stored counts as they were.
WORD READ_ASSEMBLER::Feed(const BYTE* bytes, size_t received, const BYTE** data, size_t* dataLength) {
  *data = nullptr;
  *dataLength = 0;
  size_t begin = 0;  // where this piece's bytes lie in the reply
  if (!m_bContinues) {
    REPLY_PREFIX p;
    WORD rc = CheckReply(bytes, received, kActRead, &p);
    if (rc != 0) return rc;
    // The data code point's length and id must have arrived; its length must fit the reply.
    if (received < kDataOffset) return kBadReply;
    WIRE_READER r(bytes + kPrefixLength, 4);
    DWORD cpLen = 0;
    r.U32(cpLen);
    if (cpLen < 6 || cpLen > p.dwTotal - kPrefixLength) return kBadReply;
    m_dwTotal = p.dwTotal;
    m_dwConsumed = 0;
    m_dwDataEnd = static_cast<DWORD>(kPrefixLength) + cpLen;
    m_bLastData = p.dwFlags == kFlagLastData;
  } else {
    begin = m_dwConsumed;
  }
  size_t left = m_dwTotal - m_dwConsumed;
  // Bytes beyond the reply's total are ignored.
  size_t piece = received < left ? received : left;
  m_dwConsumed += static_cast<DWORD>(piece);
  m_bContinues = m_dwConsumed < m_dwTotal;
  // The data is what of this piece lies within the data code point's data.
  size_t from = begin > kDataOffset ? begin : kDataOffset;
  // Take a total of 1038 and a data code point of 1006 bytes, which ends at 32 + 1006 = 1038. A
  // first receive of 500 gives bytes 38 to 500, 462 in all; a second of 600 is cut to 538, all
  // data, making 1000.
  size_t to = begin + piece < m_dwDataEnd ? begin + piece : m_dwDataEnd;
  if (to > from) {
    *data = bytes + (from - begin);
    *dataLength = to - from;
  }
  // The flag arrives with the first piece, but the file counts as ended only when the whole reply
  // is in.
  if (!m_bContinues && m_bLastData) m_bFileEnded = true;
  return 0;
}

}  // namespace npds

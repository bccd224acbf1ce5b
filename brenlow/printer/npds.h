// The network print server datastream: request builders, reply checks, attribute reading
// and the reassembly of file data that arrives over several receives. Pure: no I/O; every
// read of a reply goes through the bounded wire reader.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

namespace npds {

constexpr size_t kHeaderLength = 20;
constexpr size_t kTemplateLength = 12;
constexpr size_t kPrefixLength = kHeaderLength + kTemplateLength;  // the first code point starts here
constexpr WORD kServerId = 0xE003;
constexpr WORD kRequestId = 1;

// Action ids.
constexpr WORD kActOpen = 2;
constexpr WORD kActRead = 3;
constexpr WORD kActClose = 5;
constexpr WORD kActHold = 6;
constexpr WORD kActDelete = 10;
constexpr WORD kActAttrib = 15;
constexpr WORD kActList = 22;
constexpr WORD kActSeek = 23;

// Template flags of replies.
constexpr DWORD kFlagMoreFollows = 0x80000000;  // list: another reply follows
constexpr DWORD kFlagLastData = 0x40000000;     // read: the file's last data

// Template return codes and the result for a reply that cannot be used.
constexpr WORD kRcEndOfFile = 19;
constexpr WORD kBadReply = 0x4005;

// Code point ids the engine builds.
constexpr WORD kCpSelection = 0x0006;
constexpr WORD kCpAttributeIds = 0x0007;
constexpr WORD kCpValues = 0x0008;

// Value types.
constexpr WORD kTypeBinary3 = 3;
constexpr WORD kTypeBinary4 = 4;
constexpr WORD kTypeText = 5;
constexpr WORD kTypeText6 = 6;

// Attribute ids.
enum : WORD {
  kAttrCpi = 23, kAttrDate = 34, kAttrRotation = 36, kAttrFont = 46, kAttrLpi = 64, kAttrPageLength = 78,
  kAttrMeasureMethod = 79, kAttrPageWidth = 81, kAttrQuality = 86, kAttrDeviceType = 90, kAttrSave = 100,
  kAttrDrawer = 102, kAttrStatus = 106, kAttrTime = 110, kAttrUnit = 114, kAttrReadLength = 125,
  kAttrSeekOffset = 126, kAttrSeekOrigin = 127, kAttrMessageText = 128, kAttrMessageId = 147,
  kAttrHoldType = 158,
};

constexpr size_t kListReplyLength = 283;  // one list reply per spooled file
constexpr size_t kMessageCapacity = 2000;  // every request fits in this
constexpr size_t kMaxEntries = 20;
constexpr size_t kMaxValueBytes = 500;
constexpr DWORD kReadWanted = 16384;
constexpr size_t kDataOffset = kPrefixLength + 6;  // file data behind the data code point's length and id

// Text from the PC code page to the host's and back (the router library's translation).
class TEXT_XLATE {
 public:
  virtual void ToHost(const char* text, BYTE* out, size_t count) = 0;
  virtual void ToPc(const BYTE* data, char* out, size_t count) = 0;

 protected:
  ~TEXT_XLATE() = default;
};

// A code point being built: entries of 2 bytes (attribute ids) or 12 bytes (values).
class CODE_POINT {
 public:
  CODE_POINT(WORD id, WORD entrySize) : m_wId(id), m_wEntrySize(entrySize) {}
  bool AddId(WORD attribute);
  bool AddValue(WORD attribute, WORD type, const BYTE* value, size_t length);
  bool AddNumber(WORD attribute, WORD type, DWORD value);
  // Text translated to the host code page, with its terminating 0x00 counted.
  bool AddText(TEXT_XLATE& xlate, WORD attribute, WORD type, const char* text);
  DWORD Length() const;
  bool Failed() const { return m_bFailed; }
  // Writes it in wire order; false when it does not fit.
  bool Write(BYTE* out, size_t capacity, size_t* written) const;

 private:
  WORD m_wId;
  WORD m_wEntrySize;
  WORD m_wCount = 0;
  WORD m_wIds[kMaxEntries] = {};
  WORD m_wTypes[kMaxEntries] = {};
  DWORD m_dwLengths[kMaxEntries] = {};
  BYTE m_Values[kMaxValueBytes] = {};
  size_t m_uValueBytes = 0;
  bool m_bFailed = false;
};

// A request: header and template for the action, the built code points, then a kept code
// point sent back byte for byte (may be null). The message length, 0 when it does not fit or
// a code point failed.
size_t BuildRequest(WORD action, const CODE_POINT* const* points, int count, const BYTE* kept, size_t keptLength,
                    BYTE* out, size_t capacity);

// The eight requests of direct printing; each gives the message length, 0 when it does not fit.
size_t ListRequest(TEXT_XLATE& xlate, const char* device, BYTE* out, size_t capacity);
size_t AttribRequest(const BYTE* file, size_t fileLength, BYTE* out, size_t capacity);
size_t OpenRequest(const BYTE* file, size_t fileLength, BYTE* out, size_t capacity);
size_t SeekRequest(const BYTE* open, size_t openLength, BYTE* out, size_t capacity);
size_t ReadRequest(const BYTE* open, size_t openLength, BYTE* out, size_t capacity);
size_t CloseRequest(const BYTE* open, size_t openLength, BYTE* out, size_t capacity);
size_t HoldRequest(TEXT_XLATE& xlate, const BYTE* file, size_t fileLength, BYTE* out, size_t capacity);
size_t DeleteRequest(const BYTE* file, size_t fileLength, BYTE* out, size_t capacity);

// The header and template of a reply.
struct REPLY_PREFIX {
  DWORD dwTotal = 0;
  WORD wServerId = 0;
  WORD wAction = 0;
  DWORD dwFlags = 0;
  WORD wReturnCode = 0;
};

// Reads the prefix; false when fewer than 32 bytes arrived or the total length is below 32.
bool ReadPrefix(const BYTE* reply, size_t length, REPLY_PREFIX* prefix);
// The check of a reply's first bytes: kBadReply for an unreadable prefix, the return code
// when it is not 0, kBadReply for another server or action, else 0.
WORD CheckReply(const BYTE* reply, size_t length, WORD action, REPLY_PREFIX* prefix = nullptr);

// The bytes of one reply that may be parsed: what arrived, no further than its total length.
size_t ReplyExtent(const BYTE* reply, size_t length);

// The code point at offset of a reply of extent bytes: its id and its whole length (its own
// length word). False when the length word is below 6 or runs past the extent.
bool CodePointAt(const BYTE* reply, size_t extent, size_t offset, WORD* id, size_t* length);
// A value of a values code point (entries of 12 bytes) of length bytes at cp. False when the
// code point is malformed, lacks the attribute or its value lies outside the code point.
bool FindValue(const BYTE* cp, size_t length, WORD attribute, const BYTE** value, size_t* valueLength);
// The value of an attribute of the reply's first code point, which must have the id given.
bool FirstCodePointValue(const BYTE* reply, size_t extent, WORD cpId, WORD attribute, const BYTE** value,
                         size_t* valueLength);

// Ten packed decimal digits from the first five bytes of a value (missing bytes read as 0),
// as a 16-bit number.
WORD BcdToWord(const BYTE* value, size_t length);

// File data of read replies, each of which may arrive over several receives.
class READ_ASSEMBLER {
 public:
  // Before a new read request's reply.
  void Start();
  // One receive: 0 with the data of this piece (possibly none), the template's return code
  // (kRcEndOfFile at the end), or kBadReply for a reply that cannot be a data reply.
  WORD Feed(const BYTE* bytes, size_t received, const BYTE** data, size_t* dataLength);
  // The current reply has more bytes to come.
  bool Continues() const { return m_bContinues; }
  // The last reply was complete and carried the last-data flag.
  bool FileEnded() const { return m_bFileEnded; }

 private:
  bool m_bContinues = false;
  bool m_bLastData = false;
  bool m_bFileEnded = false;
  DWORD m_dwTotal = 0;     // of the current reply
  DWORD m_dwConsumed = 0;  // its bytes received so far
  DWORD m_dwDataEnd = 0;   // where its data code point ends
};

}  // namespace npds

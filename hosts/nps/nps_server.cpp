/*
 * Plays a print server in memory: each request message gives one ANSWER, and no socket is touched
 * here. Handle reads the fixed header and template, Check walks the code points and finds the
 * spooled file they name, and Answer builds the replies. A request that fails a check is counted
 * and answered with an error code, and does not reach Answer. The queue in m_Script is live state:
 * hold and delete change it, and later lists, lookups and QueueLines see the change. Scripted
 * faults either replace the reply or damage it after it is built.
 */
#include "nps_server.h"

#include <cstdio>

namespace nps {

namespace {

constexpr uint16_t kCpFile = 0x0011;
constexpr uint16_t kCpOpen = 0x0012;
constexpr uint16_t kCpData = 0x000E;
constexpr uint16_t kListErrorRc = 0x0010;

// A code point of a request, read whole.
struct CP {
  // Counts the six bytes of length and id too, so 6 is the smallest legal value.
  uint32_t dwLength = 0;
  uint16_t wId = 0;
  // Keeps length and id in front, since value offsets count from the first byte of the code point.
  Bytes whole;
};

// Takes the next code point off r. Length and id are read through a copy, so r still stands at the
// start when the whole is taken. The comma in the failing returns sets why first and then yields
// false.
bool ReadCp(READER& r, CP& cp, std::string& why) {
  size_t left = r.Left();
  if (left < 6) return why = "a code point is cut short", false;
  READER peek = r;
  cp.dwLength = peek.U32();
  cp.wId = peek.U16();
  if (cp.dwLength < 6 || cp.dwLength > left) return why = "code point length " + std::to_string(cp.dwLength), false;
  cp.whole = r.Take(cp.dwLength);
  return true;
}

struct ENTRY {
  // For two-byte entries, which carry an id alone, wType stays 0 and value stays empty.
  uint16_t wId, wType;
  Bytes value;
};

// The entries of a code point with the id and entry size given, every length consistent.
bool Entries(const CP& cp, uint16_t id, uint16_t size, std::vector<ENTRY>& out, std::string& why) {
  READER r(cp.whole.data(), cp.whole.size());
  r.U32();
  r.U16();
  uint16_t count = r.U16(), entrySize = r.U16();
  // A code point of fewer than 10 bytes has no room for count and entry size; Failed catches that
  // here.
  if (r.Failed() || cp.wId != id || entrySize != size) {
    char buf[96];
    snprintf(buf, sizeof buf, "code point %04X (entry size %u), wanted %04X (entry size %u)", cp.wId, entrySize, id,
             size);
    return why = buf, false;
  }
  // The 10 is length, id, count and entry size. Values follow the entry table without gaps: five
  // 12-byte entries put the first value at 10 + 60 = 70, and 27 bytes of values bring the code
  // point to 97. next is where the coming value must start, expected the length that must result.
  size_t expected = 10 + static_cast<size_t>(count) * size;
  uint32_t next = static_cast<uint32_t>(expected);
  out.clear();
  for (uint16_t i = 0; i < count; ++i) {
    ENTRY e{r.U16(), 0, {}};
    if (size == 12) {
      e.wType = r.U16();
      uint32_t length = r.U32(), offset = r.U32();
      // The offset is tested against the size before it is subtracted, which could otherwise wrap,
      // and no sum of offset and length is formed that could overflow.
      if (offset != next || offset > cp.whole.size() || length > cp.whole.size() - offset)
        return why = "value offset or length out of place", false;
      e.value.assign(cp.whole.begin() + offset, cp.whole.begin() + offset + length);
      next += length;
      expected += length;
    }
    out.push_back(e);
  }
  // Catches a table cut short as well as spare bytes behind the last value.
  if (r.Failed() || expected != cp.dwLength) return why = "code point length does not add up", false;
  return true;
}

// Order, id, type and bytes must all match. Only the first difference is reported, and snprintf
// cuts the text if the value's hex does not fit buf.
bool Same(const std::vector<ENTRY>& got, const std::vector<VALUE>& want, std::string& why) {
  if (got.size() != want.size()) return why = "wrong number of values", false;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i].wId != want[i].wId || got[i].wType != want[i].wType || got[i].value != want[i].value) {
      char buf[96];
      snprintf(buf, sizeof buf, "value %zu: attribute %u type %u %s", i, got[i].wId, got[i].wType,
               HexOf(got[i].value.data(), got[i].value.size()).c_str());
      return why = buf, false;
    }
  return true;
}

// The order counts too: the right ids in another order are refused.
bool Ids(const std::vector<ENTRY>& got, const std::vector<uint16_t>& want, std::string& why) {
  bool ok = got.size() == want.size();
  for (size_t i = 0; ok && i < got.size(); ++i) ok = got[i].wId == want[i];
  if (!ok) why = "attribute ids not as asked";
  return ok;
}

// Gives fixed-width EBCDIC without a closing zero: longer text is cut and shorter text filled with
// blanks, so "A" at width 3 becomes C1 40 40.
Bytes Padded(const std::string& text, size_t width) {
  std::string t = text.substr(0, width);
  t.resize(width, ' ');
  return ToEbcdic(t);
}

}  // namespace

// Serves both directions: ListRecord sends it, and Check compares a request's code point with it
// byte for byte, so name and number must both match.
Bytes SERVER::FileCodePoint(const SPOOLED_FILE& f) {
  Bytes data = Padded(f.strName, 10);
  Bytes number = Binary4(f.uNumber);
  data.insert(data.end(), number.begin(), number.end());
  return CodePoint(kCpFile, data);
}

// The handle is worked out from the file number, so none is stored: file 3 gets 0x1003. Check
// builds it again to find the file of a read, seek or close.
Bytes SERVER::OpenCodePoint(const SPOOLED_FILE& f) { return CodePoint(kCpOpen, Binary4(0x1000 + f.uNumber)); }

// Adds to the same counter as Handle's refusals, but makes no reply.
void SERVER::BadLength(uint32_t length) {
  ++m_nBad;
  Note("bad request: length " + std::to_string(length));
}

std::vector<std::string> SERVER::QueueLines() const {
  std::vector<std::string> lines;
  for (const SPOOLED_FILE& f : m_Script.files) lines.push_back("queue " + f.strName + " " + f.strStatus);
  return lines;
}

// Counts this request against the faults set for its action and returns the one whose turn has
// come, or null. A fault fires once, when uSeen reaches uNth, and is skipped from then on; with
// uNth 0 it does not fire at all. The scan stops at the fault that fires, so entries behind it do
// not count this request.
FAULT* SERVER::FaultFor(uint16_t action) {
  for (FAULT& f : m_Script.faults) {
    if (f.wAction != action || f.uSeen >= f.uNth) continue;
    if (++f.uSeen == f.uNth) return &f;
  }
  return nullptr;
}

ANSWER SERVER::Handle(const Bytes& request) {
  READER r(request.data(), request.size());
  uint32_t total = r.U32();
  uint16_t headerId = r.U16(), server = r.U16();
  uint32_t reserved1 = r.U32(), reserved2 = r.U32();
  uint16_t templateLength = r.U16(), requestId = r.U16(), action = r.U16();
  uint32_t flags = r.U32();
  uint16_t rc = r.U16();
  uint32_t reserved3 = r.U32();
  // Logged before the checks, so a refused request shows in the log too.
  Note(std::string("< ") + ActionName(action) + " " + std::to_string(request.size()) + " " +
                  HexOf(request.data(), request.size()));
  std::string why;
  if (r.Failed()) why = "shorter than header and template";
  else if (total != request.size()) why = "total length " + std::to_string(total);
  else if (headerId != 0 || server != kServerId || reserved1 != 0 || reserved2 != 0) why = "header fields";
  else if (templateLength != 12 || requestId != 1) why = "template length or request id";
  else if (flags != 0 || rc != 0 || reserved3 != 0) why = "template fields";
  // Points into m_Script.files, so Answer changes the queue itself. It stays null for a list,
  // which names no file.
  SPOOLED_FILE* file = nullptr;
  if (why.empty()) why = Check(action, r, &file);
  // Check reads on from the same r, so what is left now belongs to none of the code points the
  // action allows.
  if (why.empty() && r.Left() != 0) why = std::to_string(r.Left()) + " bytes after the code points";
  // A refused request returns before FaultFor runs, so it does not bring a scripted fault closer.
  if (!why.empty()) {
    ++m_nBad;
    Note(std::string("bad request: ") + ActionName(action) + ": " + why);
    return ANSWER{{Reply(action, 0, 0x00FF, {})}, false};
  }
  return Answer(action, file);
}

// Returns an empty string if the body fits the action, else the reason. Each action fixes the
// order of its code points: attribute requests begin with the file, while seek, read and hold put
// their values first and the file or handle second.
std::string SERVER::Check(uint16_t action, READER& body, SPOOLED_FILE** file) {
  std::string why;
  std::vector<ENTRY> entries;
  CP cp;
  // The spooled file a code point names, or the file an open code point names.
  auto named = [&](const CP& c, bool open) -> SPOOLED_FILE* {
    for (SPOOLED_FILE& f : m_Script.files)
      if (c.whole == (open ? OpenCodePoint(f) : FileCodePoint(f))) return &f;
    return nullptr;
  };
  // Sets *file on success. Callers may drop the result, because a failure also fills why, which
  // they return.
  auto fileCp = [&](bool open) {
    if (!ReadCp(body, cp, why)) return false;
    *file = named(cp, open);
    if (*file == nullptr) return why = open ? "no such open file" : "no such spooled file", false;
    return true;
  };
  switch (action) {
    case kList: {
      if (!ReadCp(body, cp, why) || !Entries(cp, 0x0006, 12, entries, why)) return why;
      // The third value is first compared with itself, so any device name passes unless the script
      // sets one, which then replaces it below. With fewer than three entries Same already fails
      // on the count.
      std::vector<VALUE> want = {{0x003E, 5, EbcdicZ("*ALL")}, {0x0049, 5, EbcdicZ("*LIBL")},
                                 {0x004A, 5, entries.size() > 2 ? entries[2].value : Bytes{}},
                                 {0x0030, 5, EbcdicZ("*ALL")}, {0x0074, 5, EbcdicZ("*ALL")}};
      if (!m_Script.strDevice.empty()) want[2].value = EbcdicZ(m_Script.strDevice);
      if (!Same(entries, want, why)) return why;
      if (!ReadCp(body, cp, why) || !Entries(cp, 0x0007, 2, entries, why) ||
          !Ids(entries, {59, 60, 62, 104, 105, 106}, why))
        return why;
      return "";
    }
    // AttributeReply sends these ids back in this same order, so the two lists must change
    // together.
    case kAttrib:
      if (!fileCp(false) || !ReadCp(body, cp, why) || !Entries(cp, 0x0007, 2, entries, why) ||
          !Ids(entries, {90, 34, 110, 100, 23, 64, 46, 79, 114, 102, 36, 81, 78, 86}, why))
        return why;
      return "";
    case kOpen:
    case kDelete:
      fileCp(false);
      return why;
    case kClose:
      fileCp(true);
      return why;
    case kSeek:
      if (!ReadCp(body, cp, why) || !Entries(cp, 0x0008, 12, entries, why) ||
          !Same(entries, {{127, 4, Binary4(1)}, {126, 3, Binary4(0)}}, why))
        return why;
      fileCp(true);
      return why;
    // The request must ask for exactly 16384, but how much is sent back is decided by uReadSize in
    // ReadReply.
    case kRead:
      if (!ReadCp(body, cp, why) || !Entries(cp, 0x0008, 12, entries, why) ||
          !Same(entries, {{125, 3, Binary4(16384)}}, why))
        return why;
      fileCp(true);
      return why;
    case kHold:
      if (!ReadCp(body, cp, why) || !Entries(cp, 0x0008, 12, entries, why) ||
          !Same(entries, {{158, 6, EbcdicZ("*IMMED")}}, why))
        return why;
      fileCp(false);
      return why;
    default:
      return "unknown action " + std::to_string(action);
  }
}

// One complete reply message per file. The values carry the ids that Check demands in a list
// request, in the same order.
Bytes SERVER::ListRecord(const SPOOLED_FILE& f, uint32_t flags) {
  Bytes body = FileCodePoint(f);
  Bytes values = ValuesCodePoint(0x0008, {{59, 5, EbcdicZ(f.strName)},
                                          {60, 5, EbcdicZ("QUSER")},
                                          {62, 4, Binary4(f.uNumber)},
                                          {104, 5, EbcdicZ("QPRINT")},
                                          {105, 5, EbcdicZ("*LIBL")},
                                          {106, 5, EbcdicZ(f.strStatus)}});
  body.insert(body.end(), values.begin(), values.end());
  // Zeros fill a short record so that the message comes to kListReply bytes; a longer one is sent
  // as it is.
  if (kPrefix + body.size() < kListReply) body.resize(kListReply - kPrefix, 0);
  return Reply(kList, flags, 0, body);
}

Bytes SERVER::AttributeReply(const SPOOLED_FILE& f) {
  std::string save = f.strSave.substr(0, 4);
  save.resize(4, ' ');
  return Reply(kAttrib, 0, 0,
               ValuesCodePoint(0x0008, {{90, 5, EbcdicZ(f.strType)},
                                        {34, 5, Padded(f.strDate, 7)},
                                        {110, 5, Padded(f.strTime, 6)},
                                        {100, 5, ToEbcdic(save)},
                                        {23, 3, Packed(f.uCpi)},
                                        {64, 3, Packed(f.uLpi)},
                                        {46, 5, EbcdicZ(f.strFont)},
                                        {79, 5, EbcdicZ(f.strMethod)},
                                        {114, 5, EbcdicZ(f.strUnit)},
                                        {102, 4, Binary4(f.dwDrawer)},
                                        {36, 4, Binary4(f.dwRotation)},
                                        {81, 3, Packed(f.uWidth)},
                                        {78, 3, Packed(f.uLength)},
                                        {86, 5, EbcdicZ(f.strQuality)}}));
}

Bytes SERVER::ReadReply(SPOOLED_FILE& f) {
  if (m_ReadAt.size() < m_Script.files.size()) m_ReadAt.resize(m_Script.files.size(), 0);
  size_t& at = m_ReadAt[f.uNumber - 1];
  // Reached at once for an empty file, and by a read after the last data.
  if (at >= f.data.size()) return Reply(kRead, 0, 19, {});
  size_t n = f.data.size() - at < m_Script.uReadSize ? f.data.size() - at : m_Script.uReadSize;
  Bytes chunk(f.data.begin() + static_cast<long>(at), f.data.begin() + static_cast<long>(at + n));
  at += n;
  // With 10 bytes of data and a read size of 4, the chunks are 4, 4 and 2. The third carries
  // kLastData, unless bEofByCode is set: then it looks like the others and only a fourth read
  // tells the end, by code 19.
  bool last = at == f.data.size();
  return Reply(kRead, last && !m_Script.bEofByCode ? kLastData : 0, 0, CodePoint(kCpData, chunk));
}

// Stall, close, rc and list-error return before the switch, so the queue stays as it was. Other
// fault kinds let the action run in full and then damage its reply: a delete with a wrong server
// id still deletes.
ANSWER SERVER::Answer(uint16_t action, SPOOLED_FILE* file) {
  FAULT* fault = FaultFor(action);
  ANSWER answer;
  // An answer with no groups and bClose unset sends nothing and leaves the connection open.
  if (fault && fault->strKind == "stall") {
    Note(std::string("stalled ") + ActionName(action));
    return answer;
  }
  if (fault && fault->strKind == "close") {
    Note(std::string("hung up at ") + ActionName(action));
    answer.bClose = true;
    return answer;
  }
  if (fault && fault->strKind == "rc") {
    Note(std::string("fault rc at ") + ActionName(action));
    answer.groups.push_back(Reply(action, 0, static_cast<uint16_t>(fault->uArg), {}));
    return answer;
  }
  if (fault && fault->strKind == "list-error") {
    Note("fault list-error at list");
    // The text has the form ID:TEXT, split at the first colon. Without a colon it is all id and
    // the message is empty.
    size_t colon = fault->strText.find(':');
    std::string id = fault->strText.substr(0, colon);
    std::string text = colon == std::string::npos ? "" : fault->strText.substr(colon + 1);
    answer.groups.push_back(
        Reply(kList, 0, kListErrorRc, ValuesCodePoint(0x0008, {{147, 5, Padded(id, 7)}, {128, 5, EbcdicZ(text)}})));
    return answer;
  }
  switch (action) {
    case kList: {
      // With 0 set, all files share one group. For an empty queue per is 0 as well, but then the
      // loop with the modulo does not run.
      size_t per = m_Script.uListPerMessage ? m_Script.uListPerMessage : m_Script.files.size();
      Bytes group;
      for (size_t i = 0; i < m_Script.files.size(); ++i) {
        // The flag follows the whole queue, not the group: with three files and two per group,
        // records one and two carry kMoreFollows and only the third does not.
        Bytes record = ListRecord(m_Script.files[i], i + 1 < m_Script.files.size() ? kMoreFollows : 0);
        group.insert(group.end(), record.begin(), record.end());
        // clear() puts the moved-from vector back into a known empty state for the next group.
        if ((i + 1) % per == 0) answer.groups.push_back(std::move(group)), group.clear();
      }
      if (!group.empty()) answer.groups.push_back(group);
      if (m_Script.files.empty()) answer.groups.push_back(Reply(kList, 0, 0, {}));
      break;
    }
    case kAttrib:
      answer.groups.push_back(AttributeReply(*file));
      break;
    case kOpen:
      m_ReadAt.resize(m_Script.files.size(), 0);
      m_ReadAt[file->uNumber - 1] = 0;
      answer.groups.push_back(Reply(kOpen, 0, 0, OpenCodePoint(*file)));
      break;
    case kRead:
      answer.groups.push_back(ReadReply(*file));
      break;
    case kHold:
      file->strStatus = "*HELD";
      Note("held " + file->strName);
      answer.groups.push_back(Reply(action, 0, 0, {}));
      break;
    case kDelete: {
      // Copied first, because the erase moves later files down and file no longer points at the
      // deleted one.
      std::string name = file->strName;
      for (size_t i = 0; i < m_Script.files.size(); ++i)
        if (&m_Script.files[i] == file) m_Script.files.erase(m_Script.files.begin() + static_cast<long>(i));
      Note("deleted " + name);
      answer.groups.push_back(Reply(action, 0, 0, {}));
      break;
    }
    default:
      answer.groups.push_back(Reply(action, 0, 0, {}));
      break;
  }
  // Only the first group is damaged; later ones go out intact.
  if (fault && !answer.groups.empty()) {
    Bytes& m = answer.groups.front();
    // Stores the high byte first and does nothing if the field lies beyond the message, so short
    // replies are left alone.
    auto put16 = [&m](size_t at, uint16_t v) {
      if (at + 2 <= m.size()) m[at] = static_cast<uint8_t>(v >> 8), m[at + 1] = static_cast<uint8_t>(v);
    };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, static_cast<uint16_t>(v >> 16)), put16(at + 2, static_cast<uint16_t>(v)); };
    const std::string& k = fault->strKind;
    // Offsets follow the layout Handle reads: the server id comes after 4 + 2 bytes, the action
    // after the 20-byte header.
    if (k == "server") put16(6, static_cast<uint16_t>(fault->uArg));
    else if (k == "action") put16(20, static_cast<uint16_t>(fault->uArg));
    else if (k == "total-short") m.resize(24), put32(0, 24);  // a header, no whole template
    else if (k == "cp-zero") put32(kPrefix, 0);
    else if (k == "data-past") put32(kPrefix, Get32(m.data()) + 100);
    else if (k == "value-past") {
      // The first values code point's last entry points past it.
      size_t at = kPrefix;
      // A list record begins with the file's code point, so one whose id is not 0x0008 is stepped
      // over by its own length.
      if (m.size() >= at + 6 && !(m[at + 4] == 0 && m[at + 5] == 8)) at += Get32(m.data() + at);
      if (m.size() >= at + 10) {
        uint16_t count = static_cast<uint16_t>((m[at + 6] << 8) | m[at + 7]);
        // The offset field is 8 bytes into a 12-byte entry. With three entries it lies at 10 + 24
        // + 8 = 42 from the start of the code point.
        if (count) put32(at + 10 + 12 * (count - 1) + 8, 0xFFFF);
      }
    }
    Note(std::string("fault ") + k + " at " + ActionName(action));
  }
  return answer;
}

}  // namespace nps

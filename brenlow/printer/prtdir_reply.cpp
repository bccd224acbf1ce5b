// The direct-printing worker's replies: waiting and receiving, the list, the attributes and
// the choice of the file, the open reply and the file's data.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../engine/callback.h"
#include "../engine/debuglog.h"
#include "../engine/engine_state.h"
#include "prtdir.h"

namespace {

// The digits a text begins with, as a number (0 when none).
unsigned long Number(const char* text) { return strtoul(text, nullptr, 10); }

// Comparing only the beginning lets blank-padded host values match, such as *READY followed by
// blanks.
bool Begins(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

}  // namespace

WORD PRTDIR::ReceiveReply() {
  // The stop event comes first because a wait that finds both signalled reports the lower index,
  // so a stop wins over a reply that is ready.
  HANDLE handles[2] = {FeState().hDirectDataEvent, m_hReceiveSemaphore};
  for (;;) {
    if (m_bStop) return kStop;
    DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 || m_bStop) return kStop;
    if (woken != WAIT_OBJECT_0 + 1) {
      DebugPrint("[PRTDIR] - the reply wait failed");
      // A wait that fails would fail again at once, so it ends the worker like a stop and does not
      // spin.
      return kStop;
    }
    memset(m_Status, 0, sizeof m_Status);
    WORD rc = m_DirApi.CallGetStatus(m_dwConnection, m_Status);
    if (rc != 0) return rc;
    if (m_Status[kDoblinStatusRcvReady] == 0) {
      DebugPrint("[PRTDIR] - status not ready");
      continue;
    }
    // A list reply may fill all of m_Rx, room for 200 entries; the other actions ask for
    // kReadWanted bytes.
    DWORD capacity = m_wTemplateActionId == npds::kActList ? kListReceive : npds::kReadWanted;
    DWORD received = 0;
    // A receive that fails or brings nothing is no result for the request: the loop waits for the
    // next signal.
    if (m_DirApi.CallReceive(m_dwConnection, m_Rx, capacity, &received) != 0 || received == 0) continue;
    rc = ProcessReply(received);
    if (rc != kMore) return rc;
  }
}

// The result of one receive; kMore asks for the next receive.
WORD PRTDIR::ProcessReply(DWORD received) {
  if (m_wTemplateActionId == npds::kActRead) {
    const BYTE* data = nullptr;
    size_t length = 0;
    // File data goes through the assembler because one receive need not hold a whole reply. The
    // other actions are checked below as replies that begin at the start of m_Rx.
    WORD rc = m_Read.Feed(m_Rx, received, &data, &length);
    if (rc != 0) return rc;
    // Has to come before ProcessData, which ends the job after this data when the flag is set.
    if (m_Read.FileEnded()) m_bEndOfFile = 1;
    return ProcessData(data, length);
  }
  npds::REPLY_PREFIX prefix;
  WORD rc = npds::CheckReply(m_Rx, received, m_wTemplateActionId, &prefix);
  if (rc != 0) {
    // Only an error that carries a host return code and a message id is shown to the user, and it
    // ends the worker. Other list errors are returned, and List turns them into a pause and a new
    // try.
    if (m_wTemplateActionId == npds::kActList && prefix.wReturnCode != 0 && ReportListError(m_Rx, received))
      return kStop;
    return rc;
  }
  switch (m_wTemplateActionId) {
    case npds::kActList:
      return ProcessListData(m_Rx, received) ? kMore : 0;
    case npds::kActAttrib:
      ProcessAttrData(m_Rx, received);
      return 0;
    case npds::kActOpen:
      return ProcessOpenData(m_Rx, received);
    default:
      // Seek, close, hold and delete have nothing to store: the check of the prefix above was
      // their whole result.
      return 0;
  }
}

int PRTDIR::ProcessListData(const BYTE* buffer, size_t length) {
  // List replies have a fixed length of 283 bytes and may come several to a receive: 849 bytes are
  // three of them. Only whole replies are stored.
  size_t whole = length / npds::kListReplyLength;
  const BYTE* last = nullptr;
  for (size_t i = 0; i < whole; ++i) {
    const BYTE* reply = buffer + i * npds::kListReplyLength;
    last = reply;
    if (m_wListCount >= kListCapacity) continue;  // beyond the store: dropped
    memcpy(m_ListStore[m_wListCount++], reply, npds::kListReplyLength);
  }
  m_dwListBytes += static_cast<DWORD>(length);
  if (m_wListCount >= kListCapacity) return 0;  // a full store ends the list; the rest is dropped
  npds::REPLY_PREFIX prefix;
  // The flags of the last reply alone tell whether the host has more. Without one whole reply the
  // list ends here.
  return last && npds::ReadPrefix(last, npds::kListReplyLength, &prefix) && prefix.dwFlags == npds::kFlagMoreFollows;
}

void PRTDIR::ProcessAttrData(const BYTE* buffer, size_t length) {
  if (m_wAttribCount >= kListCapacity) return;
  size_t extent = npds::ReplyExtent(buffer, length);
  if (extent > kAttribRecord) extent = kAttribRecord;  // attributes past the slot are missing
  memcpy(m_AttribStore[m_wAttribCount], buffer, extent);
  // The true length is kept beside the slot, so later searches stop there and do not run into
  // bytes of an earlier round.
  m_wAttribLength[m_wAttribCount++] = static_cast<WORD>(extent);
}

WORD PRTDIR::ProcessOpenData(const BYTE* buffer, size_t length) {
  WORD id = 0;
  size_t cpLength = 0;
  size_t extent = npds::ReplyExtent(buffer, length);
  // A code point over 300 bytes is refused and not cut, since it goes back to the host in the
  // seek, read and close requests and would no longer name the file.
  if (!npds::CodePointAt(buffer, extent, npds::kPrefixLength, &id, &cpLength) || cpLength > kKeptCodePoint) {
    DebugPrint("PRTDIR::ProcessOpenData () - no usable file code point");
    return npds::kBadReply;
  }
  memcpy(m_OpenFile, buffer + npds::kPrefixLength, cpLength);
  m_wOpenLength = static_cast<WORD>(cpLength);
  DebugPrint("PRTDIR::ProcessOpenData () - dwTmpLen = %d", static_cast<int>(cpLength));
  return 0;
}

bool PRTDIR::RawAttribute(const BYTE* reply, size_t length, WORD attribute, const BYTE** value,
                          size_t* valueLength) {
  // The value is handed back as a pointer and a length with no copy made here, so the reply has to
  // stay unchanged while the caller uses it.
  return npds::FirstCodePointValue(reply, npds::ReplyExtent(reply, length), npds::kCpValues, attribute, value,
                                   valueLength);
}

// The output is a terminated string in every case and empty when the attribute is missing, so
// callers may use it without testing the result. The size must be at least 1; a size of 5 keeps
// four characters.
bool PRTDIR::TextAttribute(const BYTE* reply, size_t length, WORD attribute, char* out, size_t size) {
  const BYTE* value = nullptr;
  size_t n = 0;
  out[0] = 0;
  if (!RawAttribute(reply, length, attribute, &value, &n)) return false;
  if (n > size - 1) n = size - 1;
  m_Xlate.ToPc(value, out, n);
  out[n] = 0;
  return true;
}

int PRTDIR::ReportListError(const BYTE* reply, size_t length) {
  BYTE copy[200] = {};
  size_t n = length < sizeof copy ? length : sizeof copy;
  memcpy(copy, reply, n);
  char id[8];
  // Without a message id this is not reported to the user, and the 0 lets the caller return the
  // plain error.
  if (!TextAttribute(copy, n, npds::kAttrMessageId, id, sizeof id)) return 0;
  char text[51];
  TextAttribute(copy, n, npds::kAttrMessageText, text, sizeof text);
  // The id is padded to seven characters and followed by a blank and up to 50 characters of text,
  // which with the NUL is exactly the 59 bytes of m_szListError.
  snprintf(m_szListError, sizeof m_szListError, "%-7.7s %s", id, text);
  SendSessionStatus(kStatusError, m_szListError);
  snprintf(m_szListErrorBox, sizeof m_szListErrorBox,
           "Error - The device name in the printer properties was not found on the Host system: %s.\n\n"
           "Click OK to Exit the session.",
           DeviceName());
  FE_MessageBox(0x30, m_szListErrorBox);
  FE_RequestClose(0, 0);
  return 1;
}

WORD PRTDIR::FindReadyFile() {
  m_wReadyCount = 0;
  for (WORD i = 0; i < m_wListCount; ++i) {
    const BYTE* reply = m_ListStore[i];
    size_t extent = npds::ReplyExtent(reply, npds::kListReplyLength);
    WORD id = 0;
    size_t first = 0;
    // A reply that cannot be read ends the scan, but the ready files found before it stay counted.
    if (!npds::CodePointAt(reply, extent, npds::kPrefixLength, &id, &first)) return npds::kBadReply;
    size_t valuesAt = npds::kPrefixLength;
    size_t fileLength = 0;
    if (id != npds::kCpValues) {  // the file's own code point, then its values
      fileLength = first;
      valuesAt += first;
    }
    WORD valuesId = 0;
    size_t valuesLength = 0;
    const BYTE* status = nullptr;
    size_t statusLength = 0;
    if (!npds::CodePointAt(reply, extent, valuesAt, &valuesId, &valuesLength) || valuesId != npds::kCpValues ||
        !npds::FindValue(reply + valuesAt, valuesLength, npds::kAttrStatus, &status, &statusLength))
      return npds::kBadReply;
    char text[11] = {};
    size_t n = statusLength < sizeof text - 1 ? statusLength : sizeof text - 1;
    m_Xlate.ToPc(status, text, n);
    text[n] = 0;
    if (!Begins(text, "*READY")) continue;
    // The file's code point is what the attribute request is built from, so a file without one, or
    // with more than the 200 bytes of a slot, cannot be asked for.
    if (fileLength == 0 || fileLength > kReadyCodePoint) {
      DebugPrint("[PRTDIR] - a ready file without a usable file code point is skipped");
      continue;
    }
    memcpy(m_ReadyFiles[m_wReadyCount], reply + npds::kPrefixLength, fileLength);
    m_wReadyLength[m_wReadyCount++] = static_cast<WORD>(fileLength);
  }
  // The 1 only says that at least one file is ready; it is what makes the state loop go on to the
  // attributes.
  return m_wReadyCount ? 1 : 0;
}

WORD PRTDIR::FindEarlistFile() {
  int chosen = -1;
  unsigned long chosenDate = 0, chosenTime = 0;
  for (WORD i = 0; i < m_wAttribCount && i < m_wReadyCount; ++i) {
    const BYTE* record = m_AttribStore[i];
    size_t length = m_wAttribLength[i];
    char type[11];
    // A reply without a device type gives up the whole choice, whereas a file of another type is
    // merely passed over.
    if (!TextAttribute(record, length, npds::kAttrDeviceType, type, sizeof type)) return 1;
    if (!Begins(type, "*SCS")) continue;
    char date[8], time[7], save[5];
    TextAttribute(record, length, npds::kAttrDate, date, sizeof date);
    TextAttribute(record, length, npds::kAttrTime, time, sizeof time);
    TextAttribute(record, length, npds::kAttrSave, save, sizeof save);
    unsigned long d = Number(date), t = Number(time);
    // The lower date wins, then the lower time: 1240105 at 81500 goes before 1240105 at 93000. On
    // a full tie the file listed first stays chosen. A missing date or time reads as 0 and so
    // sorts first.
    if (chosen < 0 || d < chosenDate || (d == chosenDate && t < chosenTime)) {
      chosen = i;
      chosenDate = d;
      chosenTime = t;
      memcpy(m_szChosenSave, save, sizeof m_szChosenSave);
    }
  }
  if (chosen < 0) return 1;
  // The slot is large enough: a ready code point has at most 200 bytes and m_ChosenFile holds 300.
  memcpy(m_ChosenFile, m_ReadyFiles[chosen], m_wReadyLength[chosen]);
  m_wChosenLength = m_wReadyLength[chosen];
  // A new file: its job starts clean (an earlier file's refusal is not carried into it) and
  // its settings last into its data.
  m_bEndOfFile = 0;
  m_bFileNotPrinted = 0;
  g_bPrintFailed = 0;
  g_bPrintCancelled = 0;
  // Comes after the latches are cleared, because it opens the job, and a refusal from that moment
  // on belongs to this file.
  GetDirectPrinterDefault(m_AttribStore[chosen], m_wAttribLength[chosen]);
  return 0;
}

void PRTDIR::GetDirectPrinterDefault(const BYTE* record, size_t length) {
  const BYTE* value = nullptr;
  size_t n = 0;
  DIRECT_SETTINGS s = {};
  s.wCpi = RawAttribute(record, length, npds::kAttrCpi, &value, &n) ? npds::BcdToWord(value, n) : 0;
  s.wLpi = RawAttribute(record, length, npds::kAttrLpi, &value, &n) ? npds::BcdToWord(value, n) : 0;
  // Pitch and density of 0 (or above a twip) cannot be divided by: the usual 10 and 6.
  if (s.wCpi == 0 || s.wCpi > 1440) {
    DebugPrint("        wCpi %d replaced by 10", s.wCpi);
    s.wCpi = 10;
  }
  if (s.wLpi == 0 || s.wLpi > 1440) {
    DebugPrint("        wLpi %d replaced by 6", s.wLpi);
    s.wLpi = 6;
  }
  char text[12];
  TextAttribute(record, length, npds::kAttrFont, text, sizeof text);
  // Both special values select font 11. Other text gives the number it begins with, or 0 when it
  // has no leading digits or the attribute is missing.
  s.wFontID = Begins(text, "*CPI") || Begins(text, "*DEVD") ? 11 : static_cast<WORD>(Number(text));
  TextAttribute(record, length, npds::kAttrMeasureMethod, text, sizeof text);
  int measureMethod = Begins(text, "*ROWCOL") ? 0 : 1;
  TextAttribute(record, length, npds::kAttrUnit, text, sizeof text);
  int measureUnit = Begins(text, "*INCH") ? 0 : 1;
  BYTE four[4] = {};
  if (RawAttribute(record, length, npds::kAttrDrawer, &value, &n)) memcpy(four, value, n < 4 ? n : 4);
  // The value is taken as four bytes with the high byte first, and only the lower two count: 00 00
  // 00 02 is drawer 2. A missing attribute leaves zeros and so drawer 0.
  s.wDrawer = static_cast<WORD>((four[2] << 8) | four[3]);
  memset(four, 0, sizeof four);
  if (RawAttribute(record, length, npds::kAttrRotation, &value, &n)) memcpy(four, value, n < 4 ? n : 4);
  WORD angle = static_cast<WORD>((four[2] << 8) | four[3]);
  // The rotation is judged by its lower two bytes: 0x8700 and above gives 2, anything below gives
  // 1, as does a missing attribute.
  s.wOrientation = angle >= 0x8700 ? 2 : 1;
  s.wPageWidth = RawAttribute(record, length, npds::kAttrPageWidth, &value, &n) ? npds::BcdToWord(value, n) : 0;
  s.wPageLength = RawAttribute(record, length, npds::kAttrPageLength, &value, &n) ? npds::BcdToWord(value, n) : 0;
  TextAttribute(record, length, npds::kAttrQuality, text, sizeof text);
  s.wPrintQuality = Begins(text, "*DRAFT") ? 1 : 0;
  // Only a page measured in rows and columns is converted to twips, 1440 to the inch; other
  // measures are passed on as received.
  if (measureMethod == 0) {
    auto twips = [measureUnit](WORD count, WORD perInch) {
      // In inches, 66 lines at 6 per inch are 11 inches or 15840 twips, and 80 columns at 10 are
      // 11520. The divisor cannot be 0 after the replacements above, and the result is held at
      // 65535 to fit a WORD.
      double inches = static_cast<double>(count) / perInch;
      if (measureUnit != 0) inches /= 2.54;
      double t = inches * 1440.0;
      return static_cast<WORD>(t >= 65535.0 ? 65535.0 : t);
    };
    s.wPageWidth = twips(s.wPageWidth, s.wCpi);
    s.wPageLength = twips(s.wPageLength, s.wLpi);
  }
  DebugPrint("        wCpi = %d", s.wCpi);
  DebugPrint("        wLpi = %d", s.wLpi);
  DebugPrint("        wFontID = %d", s.wFontID);
  DebugPrint("        wDrawer = %d", s.wDrawer);
  DebugPrint("        wOrientation = %d", s.wOrientation);
  DebugPrint("        wPageWidth = %d", s.wPageWidth);
  DebugPrint("        wPageLength = %d", s.wPageLength);
  DebugPrint("        wPrintQuality = %d", s.wPrintQuality);
  // Stored before the call below, which reads the settings from the member.
  m_Settings = s;
  SetDefaultSetting();
}

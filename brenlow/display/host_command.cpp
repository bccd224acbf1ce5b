/*
 * Recognises the host command marker in a received record, starts the named program if the
 * registry allows it, and builds the reply the host expects. The marker method takes the command
 * text from the record, translates it and passes it on to be split at blanks and run. Starting and
 * replying are independent: a command that is refused or fails still clears the screen and gets
 * its reply. The registry is read again for each command, so a change needs no restart.
 */
#include "host_command.h"

#include <cstring>

#include "../engine/code_pages.h"
#include "../engine/trace.h"
#include "../protocol/codes5250.h"
#include "coh.h"
#include "plat/process.h"
#include "plat/win32.h"
#include "screen.h"

bool HostCommandsEnabled() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHostCommandKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD value = 0, size = sizeof value, type = 0;
  LONG rc = RegQueryValueExA(key, kHostCommandValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // Anything but a four-byte DWORD of exactly 1 means off, including a missing value, a string "1"
  // or the number 2.
  return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value == 1;
}

// Quotes have no special meaning and tabs do not separate: a "b c" gives the three arguments a, "b
// and c".
std::vector<std::string> HostCommandArgs(const std::string& text) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    // After trailing blanks start equals the text's end, and this test keeps an empty argument
    // out.
    if (i > start) args.push_back(text.substr(start, i - start));
  }
  return args;
}

bool StartHostCommand(const std::string& text) {
  if (!HostCommandsEnabled()) {
    TRACE_DEBUG("COH: host command refused, host commands are off\r\n");
    return false;
  }
  std::vector<std::string> args = HostCommandArgs(text);
  // Text of blanks alone has no program name, and args[0] below needs one.
  if (args.empty()) return false;
  bool started = plat::RunProgram(args, false, nullptr);
  TRACE_DEBUG("COH: host command %s %s\r\n", args[0].c_str(), started ? "started" : "not started");
  return started;
}

// p: the record offset of the Set Buffer Address order that starts the marked field.
bool COH::HostCommandMarker(size_t p) {
  const BYTE* r = m_pRecord;
  size_t end = m_wRecordLength;
  const size_t markEnd = p + c5250::kMarkOffMark + sizeof c5250::kHostCommandMark;
  // The length is tested before the comparison, so a record that ends inside the mark is not read
  // past its end.
  if (r == nullptr || markEnd > end ||
      memcmp(r + p + c5250::kMarkOffMark, c5250::kHostCommandMark, sizeof c5250::kHostCommandMark) != 0)
    return false;
  TRACE_DEBUG("COH: host command marker\r\n");
  // The form and the command text, within the record.
  bool program = false;
  std::string text;
  if (p + c5250::kMarkOffCommand <= end) {
    const BYTE* form = r + p + c5250::kMarkOffForm;
    program = memcmp(form, c5250::kMarkFormShell, 3) == 0 || memcmp(form, c5250::kMarkFormProgram, 3) == 0 ||
              memcmp(form, c5250::kMarkFormProgramAlt, 3) == 0;
    const CODE_PAGES* pages = m_pObjs ? CodePagesOf(m_pObjs->pSession) : nullptr;
    // The text ends at the record's end, at the size limit or at the first byte below kTextEnd,
    // whichever comes first. Without a code page the bytes are taken untranslated.
    for (size_t i = p + c5250::kMarkOffCommand; i < end && text.size() < c5250::kMarkCommandMax; ++i) {
      if (r[i] < c5250::kTextEnd) break;
      text.push_back(static_cast<char>(pages ? pages->TranslateHostChar(r[i], 0) : r[i]));
    }
  }
  if (program) StartHostCommand(text);
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  if (screen != nullptr) screen->SetScreenSize(scr::kSizeClearOnly);
  // The Enter reply for the marked field.
  if (m_pObjs == nullptr || m_pObjs->pReplyBuf == nullptr) return true;
  // The reply's column is one past the address in the order: row 6, column 10 becomes 6, 11.
  BYTE row = r[p + 1], column = static_cast<BYTE>(r[p + 2] + 1);
  BYTE* reply = m_pObjs->pReplyBuf;
  reply[c5250::kOffFlags] = 0x00;
  reply[c5250::kOffFlags + 1] = 0x80;
  const BYTE fixed[] = {0x06, row, column, 0xF1, 0x00, 0x00, row, column, 0xF1, c5250::kOrderSetBufferAddress,
                        row, column};
  size_t length = c5250::kHeaderLength;
  memcpy(reply + length, fixed, sizeof fixed);
  length += sizeof fixed;
  // The field text is copied back as received, bounded by both the record and the reply buffer.
  for (size_t i = p + c5250::kMarkOffText; i < end && length < kReplyBufferSize && r[i] >= c5250::kTextEnd; ++i)
    reply[length++] = r[i];
  // The length goes high byte first and includes the header: 300 is stored as 0x01, 0x2C.
  reply[c5250::kOffLength] = static_cast<BYTE>(length >> 8);
  reply[c5250::kOffLength + 1] = static_cast<BYTE>(length);
  m_pObjs->dwReplyLen = static_cast<DWORD>(length);
  return true;
}

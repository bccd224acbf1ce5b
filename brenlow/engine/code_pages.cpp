/*
 * Fills the four table slots, either from a text map file of hex digits under the install path's
 * ui directory or from a CODEPAGE resource. Load chooses the source by kind: the first display and
 * printer pages try their map file, report a failure to the front end and fall back to the
 * resource, while the second pages and the display switch go straight to the resource. A slot's
 * pointer leads either to an array inside the object or to the module's own resource memory, so
 * the message module must stay loaded while such a slot is in use.
 */
#include "code_pages.h"

#include <cstring>

#include "callback.h"
#include "codes.h"
#include "engine_state.h"
#include "plat/files.h"
#include "plat/registry.h"
#include "records.h"
#include "traceformat.h"

namespace {
// Lies above 15, so it can't be mistaken for the value of a digit.
constexpr BYTE kNotHex = 20;
constexpr size_t kTableSize = 512;
constexpr int kMapEntriesPerLine = 16;
constexpr BYTE kHostLeftBracket = 0x4A;
constexpr BYTE kHostRightBracket = 0x6A;
constexpr BYTE kMapOpenFailed = 1;
constexpr BYTE kMapShort = 2;         // a read failed, the file ended early or a line end is missing
constexpr BYTE kMapNotHex = 3;
constexpr BYTE kKindSwitch = 10;
bool IsDisplayKind(BYTE kind) { return kind == 0 || kind == 1; }
}  // namespace

CODE_PAGES::CODE_PAGES() {
  memset(m_Slots, 0, sizeof m_Slots);
  memset(m_DisplayMap, 0, sizeof m_DisplayMap);
  memset(m_PrinterMap, 0, sizeof m_PrinterMap);
}

// Lower-case a to f count as not hex, so a map file must use capitals.
BYTE CODE_PAGES::HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<BYTE>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<BYTE>(c - 'A' + 10);
  return kNotHex;
}

// The slot is written only after every check has passed, so a failure leaves its earlier table in
// use. The table isn't copied: the slot points at the locked resource itself.
WORD CODE_PAGES::LoadResourceTable(HMODULE module, const char* name, int slot) {
  HRSRC found = FindResourceA(module, name, "CODEPAGE");
  if (found == nullptr) return kStsCodePageMissing;
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return kStsCodePageNotLoaded;
  BYTE* table = static_cast<BYTE*>(LockResource(loaded));
  if (table == nullptr || SizeofResource(module, found) < kTableSize) return kStsCodePageShort;
  m_Slots[slot].hResource = loaded;
  m_Slots[slot].pTable = table;
  return 0;
}

BYTE CODE_PAGES::ReadMapFile(const char* fileName, BYTE kind) {
  char install[261] = {};
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, FeState().szRegistryRoot, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // One byte less than the buffer, because a registry string may come back without its
    // terminating zero; the line after the query adds it at the returned size, capped at 260.
    DWORD size = 260;
    if (RegQueryValueExA(key, "InstallPath", nullptr, nullptr, reinterpret_cast<BYTE*>(install), &size) !=
        ERROR_SUCCESS)
      install[0] = 0;
    install[size < 260 ? size : 260] = 0;
    RegCloseKey(key);
  }
  char path[MAX_PATH + 32];
  TraceFormat(path, sizeof path, "%s\\ui\\%s", install, fileName);
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return kMapOpenFailed;
  BYTE* target = IsDisplayKind(kind) ? m_DisplayMap : m_PrinterMap;
  int index = 0;
  bool lineEnd = false;
  BYTE result = 0;
  while (index < static_cast<int>(kTableSize)) {
    char two[2];
    DWORD got = 0;
    if (!ReadFile(file, two, 2, &got, nullptr) || got != 2) {
      result = kMapShort;
      break;
    }
    // The index stands still while a line end is read, so the flag keeps the test from firing
    // twice: at index 16 one pair is taken as the line end, the next as digits, and storing that
    // byte clears the flag. Nothing has to follow the 512th entry.
    if (index != 0 && index % kMapEntriesPerLine == 0 && !lineEnd) {
      if (two[0] != '\r' && two[1] != '\n') {
        result = kMapShort;
        break;
      }
      lineEnd = true;
      continue;
    }
    BYTE high = HexDigit(two[0]);
    BYTE low = HexDigit(two[1]);
    if (high == kNotHex || low == kNotHex) {
      result = kMapNotHex;
      break;
    }
    target[index++] = static_cast<BYTE>(high * 16 + low);
    lineEnd = false;
  }
  CloseHandle(file);
  if (result != 0) return result;
  // Reached only with all 512 entries read. The null resource handle goes with a table held in the
  // object's own array.
  CODEPAGE_SLOT& slot = m_Slots[IsDisplayKind(kind) ? 0 : 2];
  slot.pTable = target;
  slot.hResource = nullptr;
  return 0;
}

WORD CODE_PAGES::Load(BYTE kind, const BYTE* configCopy, HMODULE module) {
  const SESSION_CONFIG* config = reinterpret_cast<const SESSION_CONFIG*>(configCopy);
  char first[4] = {};
  char second[4] = {};
  // Three characters are copied into four zeroed bytes, so the names end properly: "037" gives
  // DSPCP037.MAP and CP037. The configuration must not be null, whatever the kind.
  memcpy(first, config->szHostCodePage, 3);
  memcpy(second, config->szSecondCodePage, 3);
  char name[32];
  char text[512];
  switch (kind) {
    case kKindSwitch: {
      // Only 037 and 290 have a counterpart. The choice rests on the configured page, not the
      // loaded one, so asking twice loads the same table; kind 0 brings the configured page back.
      const char* other = strncmp(first, "037", 3) == 0 ? "CP290" : strncmp(first, "290", 3) == 0 ? "CP037" : nullptr;
      if (other == nullptr) return kStsCodePageMissing;
      return LoadResourceTable(module, other, 0);
    }
    case 0: {
      char file[16];
      TraceFormat(file, sizeof file, "DSPCP%s.MAP", first);
      BYTE rc = ReadMapFile(file, 0);
      // A map file is used as it stands; the bracket entries below are set only for the resource
      // table.
      if (rc == 0) return 0;
      char extended[40];
      TraceFormat(extended, sizeof extended, "%s - ERR %d", file, rc);
      if (FeFormatMessage(module, kMsgMapFileUnread, text, sizeof text, extended) != 0)
        SendSessionStatus(kStatusError, text);
      TraceFormat(name, sizeof name, "CP%s", first);
      WORD status = LoadResourceTable(module, name, 0);
      if (status != 0) return status;
      // The resource is shared by every session of the process: the display table is a copy
      // with the two bracket entries the display shows.
      memcpy(m_DisplayMap, m_Slots[0].pTable, kTableSize);
      // Both indexes are below 256, so only the host-to-PC half changes; PC to host stays as the
      // resource has it.
      m_DisplayMap[kHostLeftBracket] = '[';
      m_DisplayMap[kHostRightBracket] = ']';
      m_Slots[0].pTable = m_DisplayMap;
      return 0;
    }
    case 1:
      TraceFormat(name, sizeof name, "CP%s", second);
      return LoadResourceTable(module, name, 1);
    case 2: {
      char file[16];
      TraceFormat(file, sizeof file, "PRTCP%s.MAP", first);
      if (ReadMapFile(file, 2) == 0) return 0;
      if (FeFormatMessage(module, kMsgMapFileUnread, text, sizeof text, file) != 0)
        SendSessionStatus(kStatusError, text);
      TraceFormat(name, sizeof name, "CP%s", first);
      return LoadResourceTable(module, name, 2);
    }
    case 3:
      TraceFormat(name, sizeof name, "CP%s", second);
      return LoadResourceTable(module, name, 3);
    default:
      return 0;
  }
}

WORD CODE_PAGES::LoadPrintTable(BYTE kind, const BYTE* configCopy, HMODULE module) {
  if (kind != 2 && kind != 3) return 0;
  WORD status = Load(kind, configCopy, module);
  // Tests the slot rather than the status: choosing an empty slot would make TranslatePrintChar
  // hand host bytes back untranslated.
  if (m_Slots[kind].pTable != nullptr) m_nPrintSlot = kind;
  return status;
}

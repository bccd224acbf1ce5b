// REGEDIT4 text: what the registry editor merges (regedit /s file.reg) and exports.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "plat/registry.h"
#include "plat/winerror.h"
#include "registry_store.h"

namespace plat {
namespace {

// Read in both directions: ParseKeyName goes from text to handle, RootText from handle to text.
struct RootName {
  const char* name;
  HKEY key;
};
// Full spellings, because ParseKeyName compares everything before the first backslash; a short
// form such as HKLM matches no entry and is refused.
const RootName kRoots[] = {
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_USERS", HKEY_USERS},
};

// Splits "HKEY_...\path" into its predefined key and the path below it.
bool ParseKeyName(std::string_view text, HKEY* root, std::string* path) {
  // Without a backslash slash is npos and substr takes the whole text, so a bare "HKEY_USERS"
  // parses with an empty path.
  size_t slash = text.find('\\');
  std::string_view head = text.substr(0, slash);
  for (const RootName& r : kRoots) {
    if (reg::FoldEqual(head, r.name)) {
      *root = r.key;
      *path = slash == std::string_view::npos ? std::string() : std::string(text.substr(slash + 1));
      return true;
    }
  }
  return false;
}

// One change read from the text. Value changes carry no key of their own: they apply to the key
// opened by the nearest kKey before them, so the order of the list matters.
struct Op {
  enum Kind { kKey, kDeleteKey, kSet, kDeleteValue } kind;
  DWORD line;
  Op(Kind k, DWORD l) : kind(k), line(l) {}
  HKEY root = nullptr;
  std::string path;  // for keys
  std::string name;  // for values
  DWORD type = REG_NONE;
  // The bytes as RegSetValueExA receives them, including the closing NUL of a quoted text.
  std::string data;
};

// Returns a view into the caller's storage. '\r' is dropped at the end alone, which is where CRLF
// files leave it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Reads a quoted text at s[*at] (the opening quote); \\ and \" stand for \ and ". In a name
// (value or key), \r and \n stand for the line-end characters, which cannot appear as they are.
bool ParseQuoted(std::string_view s, size_t* at, std::string* out, bool name = false) {
  out->clear();
  size_t i = *at + 1;
  while (i < s.size()) {
    char c = s[i];
    // *at moves just past the closing quote, so the caller can examine what follows; when no quote
    // closes the text, *at stays where it was.
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    if (c == '\\' && i + 1 < s.size()) {
      char next = s[i + 1];
      // A backslash before any other character is kept as it stands: in data, "C:\temp" yields the
      // same seven characters, because \t is no escape here.
      if (next == '\\' || next == '"' || (name && (next == 'r' || next == 'n'))) {
        out->push_back(next == 'r' && name ? '\r' : next == 'n' && name ? '\n' : next);
        i += 2;
        continue;
      }
    }
    out->push_back(c);
    ++i;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// maxDigits bounds the shift: eight digits fill the 32 bits of v exactly, so no digit is pushed
// out. "1f" gives 1, then 0x1f.
bool ParseHexNumber(std::string_view s, size_t maxDigits, DWORD* out) {
  if (s.empty() || s.size() > maxDigits) return false;
  DWORD v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<DWORD>(d);
  }
  *out = v;
  return true;
}

bool ParseHexBytes(std::string_view s, std::string* out) {
  out->clear();
  s = Trim(s);
  // An empty list is valid and means data of zero bytes; AppendValue writes empty binary data as a
  // bare "hex:".
  if (s.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t comma = s.find(',', start);
    std::string_view item = Trim(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    DWORD byte;
    // An empty item fails here, so "01,,02" and a trailing comma as in "01," are refused, while
    // "01, ff" gives two bytes.
    if (!ParseHexNumber(item, 2, &byte)) return false;
    out->push_back(static_cast<char>(byte));
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// The data after "name"=: a text, dword:, hex:, hex(type): or - (delete).
bool ParseData(std::string_view s, Op* op, std::string* why) {
  s = Trim(s);
  // An unquoted minus deletes the value; a quoted "-" is ordinary text and reaches the next
  // branch.
  if (s == "-") {
    op->kind = Op::kDeleteValue;
    return true;
  }
  op->kind = Op::kSet;
  if (!s.empty() && s[0] == '"') {
    size_t at = 0;
    if (!ParseQuoted(s, &at, &op->data)) return *why = "unterminated text", false;
    if (!Trim(s.substr(at)).empty()) return *why = "text after the closing quote", false;
    op->type = REG_SZ;
    // The terminator is part of the stored data, so "abc" becomes four bytes. AppendValue expects
    // it when it chooses the quoted form.
    op->data.push_back('\0');
    return true;
  }
  if (s.size() > 6 && reg::FoldEqual(s.substr(0, 6), "dword:")) {
    DWORD v;
    if (!ParseHexNumber(Trim(s.substr(6)), 8, &v)) return *why = "bad dword", false;
    op->type = REG_DWORD;
    // Stored in the machine's own byte order, the same order AppendValue copies back out.
    op->data.assign(reinterpret_cast<const char*>(&v), 4);
    return true;
  }
  if (s.size() >= 4 && reg::FoldEqual(s.substr(0, 4), "hex:")) {
    op->type = REG_BINARY;
    if (!ParseHexBytes(s.substr(4), &op->data)) return *why = "bad hex list", false;
    return true;
  }
  // The type between the parentheses is hexadecimal too: hex(b): means type 11. The bytes after
  // the colon are taken as they are, with no terminator added.
  if (s.size() >= 4 && reg::FoldEqual(s.substr(0, 4), "hex(")) {
    size_t close = s.find(')');
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':' ||
        !ParseHexNumber(s.substr(4, close - 4), 8, &op->type))
      return *why = "bad hex type", false;
    if (!ParseHexBytes(s.substr(close + 2), &op->data)) return *why = "bad hex list", false;
    return true;
  }
  *why = "unrecognised value data";
  return false;
}

// Returns the code it was given, so a caller can fill in the error and return in one statement.
// The error pointer may be null.
LONG Fail(RegFileError* error, DWORD line, const std::string& message, LONG code) {
  if (error) {
    error->line = line;
    error->message = message;
  }
  return code;
}

// Works in two passes: physical lines are joined into logical ones, then each is turned into an
// Op. Nothing touches the registry here. On failure ops may already hold earlier changes, which
// ImportRegText discards.
LONG Parse(std::string_view text, std::vector<Op>* ops, RegFileError* error) {
  // Physical lines; a line ending in a backslash continues on the next.
  struct Line {
    // The number of the first physical line, so an error inside a long hex list is reported where
    // its value starts.
    DWORD number;
    std::string text;
  };
  std::vector<Line> lines;
  DWORD number = 0;
  bool continuing = false;
  size_t start = 0;
  // Skips a UTF-8 byte order mark, which would otherwise make the header comparison fail.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++number;
    // A continued piece loses its indent: "hex:01,\" followed by "  02" joins to "hex:01,02".
    std::string_view piece = continuing ? Trim(raw) : raw;
    while (!piece.empty() && (piece.back() == '\r' || piece.back() == ' ' || piece.back() == '\t'))
      piece.remove_suffix(1);
    bool more = !piece.empty() && piece.back() == '\\';
    if (more) piece.remove_suffix(1);
    // continuing is false for the first line, so back() has an element whenever it is used.
    if (continuing)
      lines.back().text.append(piece);
    else
      lines.push_back({number, std::string(piece)});
    continuing = more;
  }
  if (lines.empty() || Trim(lines[0].text) != "REGEDIT4") return Fail(error, 1, "missing REGEDIT4 header", ERROR_BAD_FORMAT);

  bool inKey = false, inDeleted = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view s = Trim(lines[i].text);
    DWORD line = lines[i].number;
    if (s.empty() || s[0] == ';') continue;
    if (s[0] == '[') {
      // A lone "[" fails here too, as its last character is not "]"; size() - 2 below therefore
      // cannot wrap around.
      if (s.back() != ']') return Fail(error, line, "key line without ]", ERROR_BAD_FORMAT);
      std::string_view name = s.substr(1, s.size() - 2);
      Op op(Op::kKey, line);
      if (!name.empty() && name[0] == '-') {
        op.kind = Op::kDeleteKey;
        name.remove_prefix(1);
      }
      // Declared outside the branch because name becomes a view of it and is read until the Op is
      // complete.
      std::string unquoted;
      if (!name.empty() && name[0] == '"') {
        // ["HKEY_...\\path"]: a key name holding line ends, escaped as in value names.
        size_t at = 0;
        if (!ParseQuoted(name, &at, &unquoted, true) || at != name.size())
          return Fail(error, line, "bad quoted key name", ERROR_BAD_FORMAT);
        name = unquoted;
      }
      // The path is passed on through c_str(), which would silently cut the name at a NUL and
      // address another key.
      if (name.find('\0') != std::string_view::npos) return Fail(error, line, "a NUL inside a key name", ERROR_BAD_FORMAT);
      if (!ParseKeyName(name, &op.root, &op.path)) return Fail(error, line, "unknown root key", ERROR_BAD_FORMAT);
      // The split is used for checking alone. Its parts are views into op.path, so they must not
      // be used once op has been moved into the list.
      reg::Path parts;
      LONG err = reg::SplitPath(op.path.c_str(), &parts);
      if (err != ERROR_SUCCESS) return Fail(error, line, "bad key name", ERROR_BAD_FORMAT);
      if (parts.size() > reg::kMaxDepth) return Fail(error, line, "key nested too deep", ERROR_BAD_FORMAT);
      // Testing the parts rather than the path also catches "HKEY_USERS\", whose trailing
      // backslash adds no part.
      if (op.kind == Op::kDeleteKey && parts.empty()) return Fail(error, line, "a root key cannot be deleted", ERROR_BAD_FORMAT);
      inKey = op.kind == Op::kKey;
      inDeleted = !inKey;
      ops->push_back(std::move(op));
      continue;
    }
    if (s[0] != '"' && s[0] != '@') return Fail(error, line, "unrecognised line", ERROR_BAD_FORMAT);
    if (!inKey && !inDeleted) return Fail(error, line, "value outside a key", ERROR_BAD_FORMAT);
    Op op(Op::kSet, line);
    // For "@", the key's default value, op.name stays empty and the data starts after that one
    // character.
    size_t at = 1;
    if (s[0] == '"') {
      at = 0;
      if (!ParseQuoted(s, &at, &op.name, true)) return Fail(error, line, "unterminated value name", ERROR_BAD_FORMAT);
      if (op.name.find('\0') != std::string::npos) return Fail(error, line, "a NUL inside a value name", ERROR_BAD_FORMAT);
      if (op.name.size() > reg::kMaxValueName)
        return Fail(error, line, "value name longer than 16,383 characters", ERROR_BAD_FORMAT);
    }
    std::string_view rest = Trim(s.substr(at));
    if (rest.empty() || rest[0] != '=') return Fail(error, line, "missing =", ERROR_BAD_FORMAT);
    std::string why;
    if (!ParseData(rest.substr(1), &op, &why)) return Fail(error, line, why, ERROR_BAD_FORMAT);
    if (op.data.size() > reg::kMaxData) return Fail(error, line, "value data too long", ERROR_BAD_FORMAT);
    // The line has been fully parsed by now, so a syntax error below a deleted key still fails the
    // import.
    if (inKey) ops->push_back(std::move(op));  // values of a deleted key are ignored
  }
  return ERROR_SUCCESS;
}

const char* RootText(HKEY root) {
  for (const RootName& r : kRoots)
    if (r.key == root) return r.name;
  return "";
}

// A quoted text; in a name, line ends are written \r and \n (data holding them is written as hex).
void AppendQuoted(std::string_view s, std::string* out, bool name = false) {
  out->push_back('"');
  for (char c : s) {
    if (name && (c == '\r' || c == '\n')) {
      out->append(c == '\r' ? "\\r" : "\\n");
      continue;
    }
    // The reverse of ParseQuoted: C:\a is written as C:\\a.
    if (c == '\\' || c == '"') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

// A key line; a name holding line ends is written in the quoted form.
void AppendKeyLine(std::string_view name, std::string* out) {
  out->push_back('[');
  if (name.find_first_of("\r\n") == std::string_view::npos)
    out->append(name);
  else
    AppendQuoted(name, out, true);
  out->append("]\r\n");
}

// Uses a readable form just where ParseData would rebuild the same type and bytes; everything else
// is written as a hex list with its type.
void AppendValue(const std::string& name, DWORD type, const std::string& data, std::string* out) {
  size_t lineStart = out->size();
  if (name.empty())
    out->push_back('@');
  else
    AppendQuoted(name, out, true);
  out->push_back('=');
  // The first NUL must be the last byte. "ab" with its terminator is quoted, whereas "ab" without
  // one becomes hex(1):61,62, since reading a quoted text back would add a NUL.
  if (type == REG_SZ && !data.empty() && data.find('\0') == data.size() - 1 &&
      data.find_first_of("\r\n") == std::string::npos) {
    AppendQuoted(std::string_view(data.data(), data.size() - 1), out);
  } else if (type == REG_DWORD && data.size() == 4) {
    DWORD v;
    memcpy(&v, data.data(), 4);
    char buf[16];
    snprintf(buf, sizeof buf, "dword:%08x", v);
    out->append(buf);
  } else {
    char buf[24];
    if (type == REG_BINARY)
      out->append("hex:");
    else
      snprintf(buf, sizeof buf, "hex(%x):", type), out->append(buf);
    for (size_t i = 0; i < data.size(); ++i) {
      snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i]));
      out->append(buf);
      if (i + 1 < data.size()) {
        out->push_back(',');
        // Breaks after a comma once the line has passed 76 characters; Parse drops the indent when
        // it joins the pieces.
        if (out->size() - lineStart > 76) {
          out->append("\\\r\n  ");
          // The two blanks of the indent already count towards the new line.
          lineStart = out->size() - 2;
        }
      }
    }
  }
  out->append("\r\n");
}

// Writes the key's values first and then each subkey, depth first. The caller keeps ownership of
// the handle, and on failure out holds what was written so far.
LONG ExportKey(HKEY key, const std::string& name, std::string* out) {
  DWORD subKeys = 0, maxKey = 0, values = 0, maxName = 0, maxData = 0;
  LONG err = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxKey, nullptr, &values, &maxName,
                              &maxData, nullptr, nullptr);
  if (err != ERROR_SUCCESS) return err;
  AppendKeyLine(name, out);
  // The reported maximum leaves out the terminator, hence the extra character.
  std::string valueName(maxName + 1, '\0');
  std::string data(maxData, '\0');
  for (DWORD i = 0;; ++i) {
    // The sizes are both input and output, so the full capacity has to be restored before each
    // call.
    DWORD nameSize = static_cast<DWORD>(valueName.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
    err = RegEnumValueA(key, i, valueName.data(), &nameSize, nullptr, &type,
                        reinterpret_cast<BYTE*>(data.data()), &dataSize);
    if (err == ERROR_NO_MORE_ITEMS) break;
    if (err != ERROR_SUCCESS) return err;
    AppendValue(valueName.substr(0, nameSize), type, data.substr(0, dataSize), out);
  }
  out->append("\r\n");
  std::string subName(maxKey + 1, '\0');
  for (DWORD i = 0;; ++i) {
    DWORD size = static_cast<DWORD>(subName.size());
    err = RegEnumKeyExA(key, i, subName.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) break;
    if (err != ERROR_SUCCESS) return err;
    std::string child = subName.substr(0, size);
    HKEY sub = nullptr;
    err = RegOpenKeyExA(key, child.c_str(), 0, KEY_READ, &sub);
    if (err != ERROR_SUCCESS) return err;
    // The result is examined after the close, so a failure deep in the tree does not leak the
    // handles above it.
    err = ExportKey(sub, name + "\\" + child, out);
    RegCloseKey(sub);
    if (err != ERROR_SUCCESS) return err;
  }
  return ERROR_SUCCESS;
}

}  // namespace

// The whole text is parsed before the first change, so a malformed file changes nothing. A refusal
// by the registry stops midway and leaves the earlier changes applied.
LONG ImportRegText(std::string_view text, RegFileError* error) {
  if (error) *error = RegFileError();
  std::vector<Op> ops;
  LONG err = Parse(text, &ops, error);
  if (err != ERROR_SUCCESS) return err;
  HKEY current = nullptr;
  for (const Op& op : ops) {
    switch (op.kind) {
      case Op::kKey:
        if (current) RegCloseKey(current);
        current = nullptr;
        err = RegCreateKeyExA(op.root, op.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &current, nullptr);
        break;
      case Op::kDeleteKey:
        err = RegDeleteKeyA(op.root, op.path.c_str());
        // A key or value that is already gone counts as deleted, so the same text can be imported
        // twice.
        if (err == ERROR_FILE_NOT_FOUND) err = ERROR_SUCCESS;
        break;
      case Op::kSet:
        // current is open here: Parse refuses values before the first key line, drops those below
        // a deleted key, and a failed create ends the loop.
        err = RegSetValueExA(current, op.name.c_str(), 0, op.type, reinterpret_cast<const BYTE*>(op.data.data()),
                             static_cast<DWORD>(op.data.size()));
        break;
      case Op::kDeleteValue:
        err = RegDeleteValueA(current, op.name.c_str());
        if (err == ERROR_FILE_NOT_FOUND) err = ERROR_SUCCESS;
        break;
    }
    if (err != ERROR_SUCCESS) {
      if (current) RegCloseKey(current);
      return Fail(error, op.line, "the registry refused the change", err);
    }
  }
  if (current) RegCloseKey(current);
  return ERROR_SUCCESS;
}

LONG ImportRegFile(const std::string& hostPath, RegFileError* error) {
  if (error) *error = RegFileError();
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return Fail(error, 0, "cannot open " + hostPath, errno == ENOENT ? ERROR_FILE_NOT_FOUND : PlatErrnoToWin32(errno));
  std::stringstream ss;
  ss << in.rdbuf();
  return ImportRegText(ss.str(), error);
}

LONG ExportRegText(const std::string& key, std::string* text) {
  text->assign("REGEDIT4\r\n\r\n");
  if (key.empty()) {
    // An empty key name exports these two roots in full, one after the other.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_USERS}) {
      LONG err = ExportKey(root, RootText(root), text);
      if (err != ERROR_SUCCESS) return err;
    }
    return ERROR_SUCCESS;
  }
  HKEY root = nullptr;
  std::string path;
  if (!ParseKeyName(key, &root, &path)) return ERROR_FILE_NOT_FOUND;
  HKEY h = nullptr;
  LONG err = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &h);
  if (err != ERROR_SUCCESS) return err;
  // The heading is rebuilt from the table and the split path, so "hkey_users\a\" is exported as
  // HKEY_USERS\a; the spelling of the parts stays the caller's.
  std::string name = RootText(root);
  reg::Path parts;
  reg::SplitPath(path.c_str(), &parts);
  for (std::string_view p : parts) name.append("\\").append(p);
  err = ExportKey(h, name, text);
  RegCloseKey(h);
  return err;
}

LONG ExportRegFile(const std::string& hostPath, const std::string& key) {
  std::string text;
  // The text is complete before the file is opened, so a failed export does not truncate an
  // existing file.
  LONG err = ExportRegText(key, &text);
  if (err != ERROR_SUCCESS) return err;
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  if (!out) return PlatErrnoToWin32(errno);
  out << text;
  // Closing flushes the buffer, so a write error that appears this late still shows in the
  // stream's state below.
  out.close();
  return out ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

}  // namespace plat

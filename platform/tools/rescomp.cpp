// rescomp: turns a module's resource file (format in plat/resources.h) into a C++ source
// that defines the module's resource table.
//
//   rescomp <resource file> <output .cpp> [-d <depfile>]
//
// Errors go to stderr as "<file>:<line>: error: <text>"; the result is then 1 and no output
// file is left behind.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Token {
  std::string text;
  bool quoted = false;
};

struct Id {
  std::string name;  // upper case; empty for a number
  unsigned number = 0;
  bool operator<(const Id& o) const { return name != o.name ? name < o.name : number < o.number; }
};

struct Resource {
  Id type;
  Id name;
  std::vector<unsigned char> data;
  int line = 0;
};

struct Failure {
  int line;
  std::string message;
};

[[noreturn]] void Fail(int line, const std::string& message) { throw Failure{line, message}; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Splits one line into words and quoted texts (escapes resolved); '#' outside quotes ends it.
std::vector<Token> Tokenize(const std::string& line, int number) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    if (c == '#') break;
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++i;
      for (;;) {
        if (i >= line.size()) Fail(number, "text not closed by '\"'");
        unsigned char ch = static_cast<unsigned char>(line[i]);
        if (ch == '"') {
          ++i;
          break;
        }
        if (ch < 0x20 || ch == 0x7F) Fail(number, "control character in text (write it as an escape)");
        if (ch != '\\') {
          token.text += static_cast<char>(ch);
          ++i;
          continue;
        }
        if (i + 1 >= line.size()) Fail(number, "escape at the end of the line");
        char e = line[i + 1];
        i += 2;
        switch (e) {
          case 'r': token.text += '\r'; break;
          case 'n': token.text += '\n'; break;
          case 't': token.text += '\t'; break;
          case '\\': token.text += '\\'; break;
          case '"': token.text += '"'; break;
          case 'x': {
            int hi = i < line.size() ? HexValue(line[i]) : -1;
            int lo = i + 1 < line.size() ? HexValue(line[i + 1]) : -1;
            if (hi < 0 || lo < 0) Fail(number, "\\x needs two hex digits");
            if (hi == 0 && lo == 0) Fail(number, "\\x00 is not allowed in a text");
            token.text += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
          }
          default: Fail(number, std::string("unknown escape \\") + e);
        }
      }
      if (token.text.size() > 0xFFFF) Fail(number, "text longer than 65535 bytes");
    } else {
      while (i < line.size() && !IsSpace(line[i]) && line[i] != '#' && line[i] != '"') token.text += line[i++];
    }
    if (i < line.size() && !IsSpace(line[i]) && line[i] != '#') Fail(number, "missing space after '" + token.text + "'");
    tokens.push_back(token);
  }
  return tokens;
}

bool ParseNumber(const std::string& text, unsigned max, unsigned& value) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), digit)) return false;
  value = static_cast<unsigned>(std::stoul(text));
  return value <= max;
}

Id ParseId(const Token& token, int line, const char* what) {
  Id id;
  if (!token.quoted && !token.text.empty() && isdigit(static_cast<unsigned char>(token.text[0]))) {
    if (!ParseNumber(token.text, 0xFFFF, id.number) || id.number == 0) {
      Fail(line, std::string(what) + " number must be 1 to 65535: " + token.text);
    }
    return id;
  }
  bool valid = !token.quoted && !token.text.empty();
  for (char c : token.text) valid = valid && (isalnum(static_cast<unsigned char>(c)) || c == '_');
  if (!valid) Fail(line, std::string("bad ") + what + " '" + token.text + "': a number or a name of letters, digits and '_'");
  for (char c : token.text) id.name += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return id;
}

struct Compiled {
  std::map<unsigned, std::string> strings;
  std::vector<Resource> resources;
  std::vector<std::string> inputs;  // files read besides the resource file
};

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void ReadDataFile(const std::string& base, const Token& token, int line, Resource& resource, Compiled& out) {
  if (!token.quoted || token.text.empty()) Fail(line, "file name must be a quoted text");
  if (token.text[0] == '/') Fail(line, "file name must be relative to the resource file: " + token.text);
  std::string path = FolderOf(base) + "/" + token.text;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) Fail(line, "cannot read " + path);
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(line, "cannot read " + path);
  resource.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) Fail(line, "cannot read " + path);
  out.inputs.push_back(path);
}

void AddHexLine(const std::vector<Token>& tokens, int line, Resource& resource) {
  for (const Token& token : tokens) {
    if (token.quoted || token.text.size() % 2 != 0) Fail(line, "hex data must be pairs of hex digits: " + token.text);
    for (size_t i = 0; i < token.text.size(); i += 2) {
      int hi = HexValue(token.text[i]);
      int lo = HexValue(token.text[i + 1]);
      if (hi < 0 || lo < 0) Fail(line, "not a hex digit in '" + token.text + "'");
      resource.data.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
  }
}

Compiled Compile(const std::string& path, const std::string& source) {
  Compiled out;
  std::set<std::pair<Id, Id>> pairs;
  Resource* hex = nullptr;  // the resource whose hex block is open
  std::istringstream lines(source);
  std::string text;
  int number = 0;
  while (std::getline(lines, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find('\0') != std::string::npos) Fail(number, "NUL byte in the line");
    std::vector<Token> tokens = Tokenize(text, number);
    if (hex) {
      if (tokens.size() == 1 && !tokens[0].quoted && tokens[0].text == "end") {
        hex = nullptr;
      } else {
        AddHexLine(tokens, number, *hex);
      }
      continue;
    }
    if (tokens.empty()) continue;
    std::string keyword = tokens[0].quoted ? std::string() : tokens[0].text;
    if (keyword == "string") {
      unsigned id = 0;
      if (tokens.size() != 3 || tokens[1].quoted || !tokens[2].quoted) Fail(number, "expected: string <id> \"<text>\"");
      if (!ParseNumber(tokens[1].text, 0xFFFF, id)) Fail(number, "string id must be 0 to 65535: " + tokens[1].text);
      if (!out.strings.emplace(id, tokens[2].text).second) Fail(number, "string " + tokens[1].text + " given twice");
    } else if (keyword == "resource") {
      if (tokens.size() < 4) Fail(number, "expected: resource <type> <name> file \"<file>\" | hex");
      Resource resource;
      resource.line = number;
      resource.type = ParseId(tokens[1], number, "type");
      resource.name = ParseId(tokens[2], number, "name");
      if (!pairs.insert({resource.type, resource.name}).second) {
        Fail(number, "resource " + tokens[1].text + " " + tokens[2].text + " given twice");
      }
      std::string kind = tokens[3].quoted ? std::string() : tokens[3].text;
      if (kind == "file" && tokens.size() == 5) {
        ReadDataFile(path, tokens[4], number, resource, out);
        out.resources.push_back(std::move(resource));
      } else if (kind == "hex" && tokens.size() == 4) {
        out.resources.push_back(std::move(resource));
        hex = &out.resources.back();
      } else {
        Fail(number, "expected: resource <type> <name> file \"<file>\" | hex");
      }
    } else {
      Fail(number, "unknown statement '" + tokens[0].text + "'");
    }
  }
  if (hex) Fail(hex->line, "hex block not closed by \"end\"");
  return out;
}

// A C++ string literal of any bytes: octal escapes of three digits cannot run into what follows.
std::string Literal(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string IdFields(const Id& id) {
  if (id.name.empty()) return "nullptr, " + std::to_string(id.number);
  return Literal(id.name) + ", 0";
}

std::string Generate(const std::string& input, const Compiled& c) {
  std::ostringstream out;
  out << "// Generated by rescomp from " << input << "; do not edit.\n";
  out << "#include \"plat/resources.h\"\n\nnamespace {\n\n";
  size_t n = 0;
  for (const auto& [id, text] : c.strings) out << "const char kString" << n++ << "[] = " << Literal(text) << ";\n";
  for (size_t i = 0; i < c.resources.size(); ++i) {
    const std::vector<unsigned char>& data = c.resources[i].data;
    out << "alignas(4) BYTE kData" << i << "[" << std::max<size_t>(data.size(), 1) << "] = {";
    for (size_t b = 0; b < data.size(); ++b) {
      out << (b % 16 == 0 ? "\n    " : " ") << "0x" << std::hex << static_cast<unsigned>(data[b]) << std::dec << ",";
    }
    out << (data.empty() ? "0" : "\n") << "};\n";
  }
  if (!c.strings.empty()) {
    out << "\nconst plat::ResourceString kStrings[] = {\n";
    n = 0;
    for (const auto& [id, text] : c.strings) {
      out << "    {" << id << ", " << text.size() << ", kString" << n++ << "},\n";
    }
    out << "};\n";
  }
  if (!c.resources.empty()) {
    out << "\nconst plat::ResourceEntry kEntries[] = {\n";
    for (size_t i = 0; i < c.resources.size(); ++i) {
      const Resource& r = c.resources[i];
      out << "    {" << IdFields(r.type) << ", " << IdFields(r.name) << ", " << r.data.size() << ", kData" << i
          << "},\n";
    }
    out << "};\n";
  }
  out << "\n}  // namespace\n\n";
  out << "extern \"C\" {\nDLLEXPORT extern const plat::ResourceTable PlatResourceTable;\n}\n";
  out << "const plat::ResourceTable PlatResourceTable = {plat::kResourceTableVersion, " << c.strings.size() << ", "
      << (c.strings.empty() ? "nullptr" : "kStrings") << ", " << c.resources.size() << ", "
      << (c.resources.empty() ? "nullptr" : "kEntries") << "};\n";
  return out.str();
}

std::string DepfilePath(const std::string& path) {
  std::string out;
  for (char ch : path) {
    if (ch == ' ' || ch == '\\' || ch == '#') out += '\\';
    if (ch == '$') out += '$';
    out += ch;
  }
  return out;
}

bool WriteFile(const std::string& path, const std::string& contents) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out.flush()) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  std::remove(tmp.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "-d")) {
    fprintf(stderr, "usage: rescomp <resource file> <output .cpp> [-d <depfile>]\n");
    return 2;
  }
  std::string input = argv[1];
  std::string output = argv[2];
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    fprintf(stderr, "%s: error: cannot read the file\n", input.c_str());
    return 1;
  }
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Compiled compiled;
  try {
    compiled = Compile(input, source);
  } catch (const Failure& f) {
    fprintf(stderr, "%s:%d: error: %s\n", input.c_str(), f.line, f.message.c_str());
    std::remove(output.c_str());
    return 1;
  }
  if (!WriteFile(output, Generate(input, compiled))) {
    fprintf(stderr, "%s: error: cannot write the file\n", output.c_str());
    return 1;
  }
  if (argc == 5) {
    std::string deps = DepfilePath(output) + ": " + DepfilePath(input);
    for (const std::string& file : compiled.inputs) deps += " " + DepfilePath(file);
    if (!WriteFile(argv[4], deps + "\n")) {
      fprintf(stderr, "%s: error: cannot write the file\n", argv[4]);
      return 1;
    }
  }
  return 0;
}

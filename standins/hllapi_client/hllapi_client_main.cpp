// A small HLLAPI client for tests and runs by hand: one command a line on its input, one
// answer line each on its output.
//
//   open <letter>                     "open ok" or "open failed"
//   letters                           "letters <the directory's letters>"
//   call <fn> <len> <pos> <extra> <show> [text]
//                                     the text (\xHH for any byte) goes into the data area;
//                                     "rc=<code> len=<length> extra=<extra> data=<show bytes>"
//                                     or "gone" / "timeout" / "not open"
//   window                            a window for posted notices: "window <handle>"
//   notices <count> <ms>              "notice <wParam> <lParam>" for each that came, then "end"
//   quit
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "hllapi_client.h"
#include "plat/win32.h"

namespace {

std::vector<BYTE> Unescape(const std::string& text) {
  std::vector<BYTE> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out.push_back(static_cast<BYTE>(strtoul(text.substr(i + 2, 2).c_str(), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(static_cast<BYTE>(text[i]));
    }
  }
  return out;
}

std::string Escape(const BYTE* bytes, size_t n) {
  std::string out;
  char hex[8];
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] >= 0x21 && bytes[i] < 0x7F && bytes[i] != '\\') {
      out += static_cast<char>(bytes[i]);
    } else {
      snprintf(hex, sizeof hex, "\\x%02X", bytes[i]);
      out += hex;
    }
  }
  return out;
}

HWND MakeWindow() {
  WNDCLASSA cls = {};
  cls.lpfnWndProc = DefWindowProcA;
  cls.hInstance = plat::ThisModule();
  cls.lpszClassName = "HllapiClientNotices";
  RegisterClassA(&cls);
  return CreateWindowExA(0, "HllapiClientNotices", "hllapi client", 0, 0, 0, 1, 1, nullptr, nullptr, plat::ThisModule(), nullptr);
}

}  // namespace

int main() {
  hllclient::CLIENT client;
  HWND window = nullptr;
  UINT notice = RegisterWindowMessageA("WinHLLAPIAsync");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "open") {
      std::string letter;
      in >> letter;
      bool ok = !letter.empty() && client.Open(letter[0]);
      std::cout << (ok ? "open ok" : "open failed") << std::endl;
    } else if (verb == "letters") {
      char letters[52];
      int n = hllclient::CLIENT::ListLetters(letters, sizeof letters);
      std::cout << "letters " << std::string(letters, static_cast<size_t>(n)) << std::endl;
    } else if (verb == "call") {
      unsigned fn = 0, len = 0, pos = 0;
      long extra = 0;
      size_t show = 0;
      in >> fn >> len >> pos >> extra >> show;
      std::string text;
      std::getline(in, text);
      if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      std::vector<BYTE> data = Unescape(text);
      std::vector<BYTE> out(show < hllclient::kDataSize ? show : hllclient::kDataSize);
      hllclient::REQUEST r;
      r.function = static_cast<WORD>(fn);
      r.length = static_cast<WORD>(len);
      r.position = static_cast<WORD>(pos);
      r.extra = static_cast<LONG>(extra);
      r.in = data.data();
      r.inLength = data.size();
      r.out = out.data();
      r.outLength = out.size();
      switch (client.Call(r, 30000)) {
        case hllclient::kDone:
          std::cout << "rc=" << r.position << " len=" << r.length << " extra=" << r.extra
                    << " data=" << Escape(out.data(), out.size()) << std::endl;
          break;
        case hllclient::kGone: std::cout << "gone" << std::endl; break;
        case hllclient::kTimedOut: std::cout << "timeout" << std::endl; break;
        default: std::cout << "not open" << std::endl; break;
      }
    } else if (verb == "window") {
      if (window == nullptr) window = MakeWindow();
      std::cout << "window " << reinterpret_cast<ULONG_PTR>(window) << std::endl;
    } else if (verb == "notices") {
      int count = 0;
      DWORD ms = 0;
      in >> count >> ms;
      DWORD start = GetTickCount();
      int seen = 0;
      while (seen < count && GetTickCount() - start < ms) {
        MSG msg;
        if (window != nullptr && PeekMessageA(&msg, window, notice, notice, PM_REMOVE)) {
          std::cout << "notice " << msg.wParam << " " << msg.lParam << std::endl;
          ++seen;
        } else {
          Sleep(5);
        }
      }
      std::cout << "end" << std::endl;
    } else if (verb == "quit") {
      break;
    }
  }
  return 0;
}

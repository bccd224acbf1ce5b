// The console back end: a person at a terminal reads on stdout and answers on stdin.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "uiback_internal.h"

namespace plat::ui {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// A control's text as it shows: "&x" underlines x, "&&" is "&".
std::string Display(const std::string& text) {
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    // The character after "&" is taken as it is: "&Next" shows "Next" and "R&&D" shows "R&D". A
    // lone "&" at the end is dropped.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    else if (text[i] == '&') continue;
    s += text[i];
  }
  return s;
}

// A button label as typed: no "&", no punctuation around it, lower case ("< &Back" is "back").
std::string Label(const std::string& text) {
  std::string s;
  for (char c : text)
    if (c != '&') s += c;
  size_t a = 0, b = s.size();
  while (a < b && !isalnum(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && !isalnum(static_cast<unsigned char>(s[b - 1]))) --b;
  return Lower(s.substr(a, b - a));
}

const char* IconWord(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return " (error)";
    case MB_ICONQUESTION: return " (question)";
    case MB_ICONEXCLAMATION: return " (warning)";
    case MB_ICONASTERISK: return " (information)";
    default: return "";
  }
}

// m_io serializes the terminal and stays held while a question waits for its answer, so output
// from other threads cannot break into a prompt. A progress bar leaves its line unfinished, so
// methods that print lines call EndLine first.
class Console : public Backend {
 public:
  int AskMessageBox(const MessageBoxView& box) override {
    std::lock_guard<std::mutex> guard(m_io);
    EndLine();
    printf("\n[%s]%s\n%s\n", box.caption.c_str(), IconWord(box.style), box.text.c_str());
    std::string choices;
    for (int id : box.buttons) choices += std::string(choices.empty() ? "" : ", ") + ButtonName(id);
    for (;;) {
      printf("Answer (%s) [%s]: ", choices.c_str(), ButtonName(box.defaultButton));
      std::optional<std::string> line = ReadLine();
      if (!line) {
        // At the end of input nobody can answer, so the box is cancelled if it offers Cancel and
        // otherwise gets its default button; asking again would loop forever.
        bool cancel = std::find(box.buttons.begin(), box.buttons.end(), IDCANCEL) != box.buttons.end();
        printf("\n");
        return cancel ? IDCANCEL : box.defaultButton;
      }
      std::string answer = Lower(Trim(*line));
      if (answer.empty()) return box.defaultButton;
      int byLetter = 0, letters = 0;
      for (int id : box.buttons) {
        std::string name = Lower(ButtonName(id));
        if (answer == name || ParseButtonId(answer) == id) return id;
        // One letter is enough when a single button starts with it. With Cancel, Try Again and
        // Continue, "t" picks Try Again, but "c" fits two and the question is asked again.
        if (answer.size() == 1 && name[0] == answer[0]) {
          byLetter = id;
          ++letters;
        }
      }
      if (letters == 1) return byLetter;
      printf("Please answer one of: %s\n", choices.c_str());
    }
  }

  void Shown(const DialogView& d) override {
    std::lock_guard<std::mutex> guard(m_io);
    EndLine();
    printf("\n=== %s ===\n", d.title.c_str());
    // A group box does not count as a button here, so its caption prints among the texts.
    for (const ControlView& c : d.controls)
      if (c.visible && !c.IsButton() && !c.text.empty()) printf("%s\n", Display(c.text).c_str());
    std::string buttons = Buttons(d);
    if (!buttons.empty()) printf("%s\n", buttons.c_str());
    fflush(stdout);
  }

  void Hidden(const DialogView&) override {
    std::lock_guard<std::mutex> guard(m_io);
    EndLine();
    fflush(stdout);
  }

  // A text prints above the progress bar, which is drawn again below it.
  void Text(const DialogView&, int control, const std::string& text) override {
    std::lock_guard<std::mutex> guard(m_io);
    // Remembered before EndLine clears the flag, to know whether the bar must be drawn again.
    bool bar = m_lineOpen;
    EndLine();
    // Control 0 gets the heading form that Shown uses for the title.
    if (control == 0)
      printf("=== %s ===\n", text.c_str());
    else
      printf("%s\n", Display(text).c_str());
    if (bar) {
      fputs(m_bar.c_str(), stdout);
      m_lineOpen = true;
    }
    fflush(stdout);
  }

  void Progress(const DialogView&, int, int pos, int min, int max) override {
    std::lock_guard<std::mutex> guard(m_io);
    constexpr int kWidth = 30;
    // Widened because max - min can overflow an int. An empty or reversed range shows 0%. With pos
    // 50 in 0 to 200, percent is 25 and 7 of the 30 cells are filled.
    long long span = static_cast<long long>(max) - min;
    int percent = span > 0 ? static_cast<int>((static_cast<long long>(pos) - min) * 100 / span) : 0;
    int filled = percent * kWidth / 100;
    char line[64];
    // The carriage return moves back to the line start, and the fixed width makes each bar cover
    // the one before it.
    snprintf(line, sizeof line, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
             std::string(kWidth - filled, ' ').c_str(), percent);
    m_bar = line;
    fputs(line, stdout);
    m_lineOpen = true;
    fflush(stdout);
  }

  Action AskModal(const DialogView& d) override {
    std::lock_guard<std::mutex> guard(m_io);
    EndLine();
    // After the end of input Cancel is tried once; a dialog that stays up then has no answer.
    if (m_eof) return Action{};
    for (;;) {
      printf("Press a button (%s): ", Buttons(d).c_str());
      std::optional<std::string> line = ReadLine();
      if (!line) {
        printf("\n");
        m_eof = true;
        return Action{ActionKind::Cancel, 0};
      }
      std::string answer = Lower(Trim(*line));
      int id = 0;
      if (answer.empty()) {
        // An empty answer means the default button if it can be pressed, otherwise OK if that can
        // be pressed, otherwise the question is repeated.
        id = d.CanPress(IDOK) ? IDOK : 0;
        for (const ControlView& c : d.controls)
          if (c.IsDefault() && d.CanPress(c.id)) id = c.id;
      } else if (!ParseNumber(answer, &id)) {
        for (const ControlView& c : d.controls)
          if (d.CanPress(c.id) && Label(c.text) == answer) id = c.id;
      }
      // A typed id has not been checked yet: it may name a text, a disabled button or nothing.
      if (id != 0 && d.CanPress(id)) return Action{ActionKind::Press, id};
      printf("There is no such button.\n");
    }
  }

  // Reading stdin would block a thread that is only idle, so modeless dialogs get no answers from
  // the terminal.
  Action OfferModeless(const DialogView&) override { return Action{}; }

  void Acted(const DialogView&, const Action&) override {}

  void Ended(const DialogView&, INT_PTR) override {
    std::lock_guard<std::mutex> guard(m_io);
    EndLine();
    fflush(stdout);
  }

  void Beep(UINT) override {
    std::lock_guard<std::mutex> guard(m_io);
    fputc('\a', stdout);
    fflush(stdout);
  }

 private:
  void EndLine() {
    if (m_lineOpen) fputc('\n', stdout);
    m_lineOpen = false;
  }

  static std::optional<std::string> ReadLine() {
    // Prompts end without a newline, so they must be flushed or the person might not see them
    // before the read blocks.
    fflush(stdout);
    std::string line;
    int c;
    bool any = false;
    while ((c = fgetc(stdin)) != EOF) {
      any = true;
      if (c == '\n') break;
      line += static_cast<char>(c);
    }
    // Only an end of input before any character counts as no answer. An empty line returns an
    // empty string, and a last line without a newline is still returned.
    if (!any) return std::nullopt;
    return line;
  }

  static bool ParseNumber(const std::string& s, int* out) {
    // Six characters at most keeps the value well within an int; negative ids are allowed.
    if (s.empty() || s.size() > 6 || s.find_first_not_of("-0123456789") != std::string::npos) return false;
    *out = atoi(s.c_str());
    return true;
  }

  static std::string Buttons(const DialogView& d) {
    std::string out;
    for (const ControlView& c : d.controls) {
      if (!d.CanPress(c.id)) continue;
      if (!out.empty()) out += "  ";
      out += "[" + std::to_string(c.id) + "] " + Display(c.text) + (c.IsDefault() ? " (default)" : "");
    }
    return out;
  }

  std::mutex m_io;
  bool m_lineOpen = false;
  // Set once AskModal meets the end of input and never cleared.
  bool m_eof = false;
  std::string m_bar;
};

}  // namespace

std::unique_ptr<Backend> MakeConsoleBackend() { return std::make_unique<Console>(); }

}  // namespace plat::ui

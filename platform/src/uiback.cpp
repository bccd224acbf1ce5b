// The choice of user-interface back end, and the scripted back end: answers given in advance
// as steps, everything shown recorded as events.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <mutex>
#include <optional>

#include "uiback_internal.h"
#include "user_internal.h"
#include "plat/testing.h"

namespace plat::ui {
namespace {

using user::UpperAscii;

// A dialog as steps name it: "1000" for an id (also "#1000"), else the upper-case name.
std::string DialogKey(const std::string& text) {
  std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  // At most nine digits keeps strtoul within range. The round trip drops leading zeros and the
  // mask keeps 16 bits, so "#0100" gives "100" and "65537" gives "1". Anything else, a "#" before
  // letters included, is kept whole as a name.
  if (!digits.empty() && digits.size() < 10 && digits.find_first_not_of("0123456789") == std::string::npos)
    return std::to_string(strtoul(digits.c_str(), nullptr, 10) & 0xFFFF);
  return UpperAscii(text);
}

// One scripted answer. value is the button id for MessageBox and the control id for Press; text
// and caption narrow a MessageBox step, dialog and the when fields narrow the others. A step with
// when set cannot be taken until armed, and once armed it stays so.
struct Step {
  enum class Kind { MessageBox, Press, Cancel, Close } kind = Kind::MessageBox;
  int value = 0;
  std::string text, caption, dialog;
  bool when = false;
  int whenControl = 0;
  std::string whenText;
  bool armed = false;
};

// Splits a step into words; double quotes group words ("text=File not found").
bool Words(const std::string& line, std::vector<std::string>* out) {
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // A quote starts a word even with nothing inside, so "" yields an empty word rather than
      // none.
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
      if (any) out->push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) out->push_back(word);
  return !quoted;
}

// The whole string must be a number: "12x" fails and leaves *out alone. Eleven characters are
// enough for "-2147483648".
bool ParseInt(const std::string& s, int* out) {
  if (s.empty() || s.size() > 11) return false;
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, 10);
  if (*end != 0) return false;
  *out = static_cast<int>(v);
  return true;
}

// Reads a verb, its argument if it has one, then key=value words. For example, press 1 dialog=1000
// when=1005:done gives Press, value 1, dialog "1000", whenControl 1005 and whenText "done". A
// failure may leave *step half filled, so callers pass a fresh one and drop it on false.
bool ParseStep(const std::string& line, Step* step) {
  std::vector<std::string> words;
  if (!Words(line, &words) || words.empty()) return false;
  std::string verb = UpperAscii(words[0]);
  size_t next = 1;
  if (verb == "MESSAGEBOX") {
    step->kind = Step::Kind::MessageBox;
    if (words.size() < 2 || (step->value = ParseButtonId(words[1])) == 0) return false;
    next = 2;
  } else if (verb == "PRESS") {
    step->kind = Step::Kind::Press;
    if (words.size() < 2 || !ParseInt(words[1], &step->value)) return false;
    next = 2;
  } else if (verb == "CANCEL") {
    step->kind = Step::Kind::Cancel;
  } else if (verb == "CLOSE") {
    step->kind = Step::Kind::Close;
  } else {
    return false;
  }
  bool box = step->kind == Step::Kind::MessageBox;
  for (size_t i = next; i < words.size(); ++i) {
    // Only the first "=" splits, so the value may hold more of them.
    size_t eq = words[i].find('=');
    if (eq == std::string::npos) return false;
    std::string key = UpperAscii(words[i].substr(0, eq)), value = words[i].substr(eq + 1);
    if (box && key == "TEXT") {
      step->text = value;
    } else if (box && key == "CAPTION") {
      step->caption = value;
    } else if (!box && key == "DIALOG" && !value.empty()) {
      step->dialog = DialogKey(value);
    } else if (!box && key == "WHEN") {
      // The first colon ends the control id, so the awaited text may contain colons. An empty text
      // after it matches whatever that control shows.
      size_t colon = value.find(':');
      if (colon == std::string::npos || !ParseInt(value.substr(0, colon), &step->whenControl)) return false;
      step->when = true;
      step->whenText = value.substr(colon + 1);
    } else {
      // An unknown key, or one that belongs to the other kind of step, rejects the whole step, so
      // a misspelt condition cannot turn into a step that matches too much.
      return false;
    }
  }
  return true;
}

// Keeps an event on one line with tabs only between fields. The backslash is doubled too, so a
// literal \t in a text can be told from an escaped tab.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string HexNumber(UINT v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

UiEvent DialogEvent(const std::string& kind, const DialogView& d) {
  UiEvent e{kind, {{"id", d.key}, {"title", d.title}}};
  // The key "control" repeats, once for each control, as in "1:BUTTON:OK". Field() therefore finds
  // only the first; readers of the others must walk fields.
  for (const ControlView& c : d.controls)
    e.fields.emplace_back("control", std::to_string(c.id) + ":" + c.cls + ":" + c.text);
  return e;
}

UiEvent MessageBoxEvent(const MessageBoxView& b, int answer) {
  return UiEvent{"messagebox",
                 {{"caption", b.caption}, {"text", b.text}, {"style", HexNumber(b.style)},
                  {"answer", std::to_string(answer)}}};
}

UiEvent Unscripted(const UiEvent& question) {
  UiEvent e{"unscripted", {{"ask", question.kind}}};
  e.fields.insert(e.fields.end(), question.fields.begin(), question.fields.end());
  return e;
}

class Scripted;

// Everything here is guarded by lock. stepCount mirrors steps.size() as an atomic so that idle
// loops can read it without the lock; every change to steps must update it as well.
struct State {
  std::mutex lock;
  std::optional<UiBackend> selected;
  bool testMachine = false;  // a machine reset for tests happened
  bool scriptLoaded = false;
  std::list<Step> steps;
  std::atomic<size_t> stepCount{0};
  std::vector<UiEvent> events;
  std::unique_ptr<Backend> console;
  std::unique_ptr<Backend> scripted;
};

State& S() {
  // Allocated once and never freed, so it stays usable by code that runs during static
  // destruction.
  static State* state = new State;
  return *state;
}

// Under S().lock.
void RecordLocked(const UiEvent& e) {
  S().events.push_back(e);
  const char* file = getenv("PLATFORM_UI_EVENTS");
  if (file && *file) {
    std::string line = e.Line() + "\n";
    // The file is opened for each event in append mode and the line goes out in one write, so
    // several processes can add to the same file. If it cannot be opened, the event is still kept
    // in memory.
    int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ssize_t ignored = write(fd, line.data(), line.size());
      (void)ignored;
      close(fd);
    }
  }
}

void Complain(const UiEvent& e) {
  fprintf(stderr, "platform ui: no script step answers this: %s\n", e.Line().c_str());
  fflush(stderr);
}

void AddStepLocked(const Step& s) {
  S().steps.push_back(s);
  S().stepCount = S().steps.size();
}

void EraseStepLocked(std::list<Step>::iterator it) {
  S().steps.erase(it);
  S().stepCount = S().steps.size();
}

void LoadScriptLocked() {
  // Set before the file is tried, so an unset or unreadable script is not tried again at each
  // selection; only ResetUi clears it.
  S().scriptLoaded = true;
  const char* file = getenv("PLATFORM_UI_SCRIPT");
  if (!file || !*file) return;
  std::ifstream in(file);
  if (!in) {
    fprintf(stderr, "platform ui: cannot read the script %s\n", file);
    return;
  }
  std::string line;
  while (std::getline(in, line)) {
    // A "#" starts a comment even inside quotes, so a script file names a dialog as 1000:
    // dialog=#1000 would be cut to dialog= and recorded as a bad step.
    size_t hash = line.find('#');
    std::string body = line.substr(0, hash);
    if (body.find_first_not_of(" \t\r") == std::string::npos) continue;
    Step s;
    if (ParseStep(body, &s)) {
      AddStepLocked(s);
    } else {
      fprintf(stderr, "platform ui: not a script step: %s\n", line.c_str());
      RecordLocked(UiEvent{"badstep", {{"line", line}}});
    }
  }
}

// An explicit choice comes first, then PLATFORM_UI, then scripted on a test machine and console
// elsewhere; an unknown value counts as unset. The choice is kept until it is set again or reset.
// The script file is loaded on the first call that finds the scripted back end selected, however
// it was selected.
UiBackend SelectedLocked() {
  if (!S().selected) {
    std::string env = getenv("PLATFORM_UI") ? UpperAscii(getenv("PLATFORM_UI")) : "";
    bool scripted = env == "SCRIPTED" || (env != "CONSOLE" && S().testMachine);
    S().selected = scripted ? UiBackend::Scripted : UiBackend::Console;
  }
  if (*S().selected == UiBackend::Scripted && !S().scriptLoaded) LoadScriptLocked();
  return *S().selected;
}

bool Contains(const std::string& have, const std::string& part) { return have.find(part) != std::string::npos; }

void ArmLocked(const DialogView& d, int control, const std::string& text) {
  // Arms only steps already in the list, so a step added after its text was shown waits for the
  // text to be shown again. One text may arm several steps.
  for (Step& s : S().steps)
    if (s.when && !s.armed && (s.dialog.empty() || s.dialog == d.key) && s.whenControl == control &&
        Contains(text, s.whenText))
      s.armed = true;
}

class Scripted : public Backend {
 public:
  int AskMessageBox(const MessageBoxView& box) override {
    std::lock_guard<std::mutex> guard(S().lock);
    // Takes the first MessageBox step whose button this box offers and whose text and caption
    // parts it contains; empty parts match everything. Steps that do not fit stay for later boxes:
    // with OK then YES queued, a Yes/No box takes YES and leaves OK.
    for (auto it = S().steps.begin(); it != S().steps.end(); ++it) {
      if (it->kind != Step::Kind::MessageBox) continue;
      if (std::find(box.buttons.begin(), box.buttons.end(), it->value) == box.buttons.end()) continue;
      if (!Contains(box.text, it->text) || !Contains(box.caption, it->caption)) continue;
      // Copied first because erasing the step invalidates the iterator.
      int answer = it->value;
      EraseStepLocked(it);
      RecordLocked(MessageBoxEvent(box, answer));
      return answer;
    }
    UiEvent e = Unscripted(MessageBoxEvent(box, 0));
    RecordLocked(e);
    Complain(e);
    return 0;
  }

  void Shown(const DialogView& d) override {
    std::lock_guard<std::mutex> guard(S().lock);
    RecordLocked(DialogEvent("dialog", d));
    for (const ControlView& c : d.controls) ArmLocked(d, c.id, c.text);
  }

  void Hidden(const DialogView&) override {}

  void Text(const DialogView& d, int control, const std::string& text) override {
    std::lock_guard<std::mutex> guard(S().lock);
    RecordLocked(UiEvent{"text", {{"dialog", d.key}, {"control", std::to_string(control)}, {"text", text}}});
    ArmLocked(d, control, text);
  }

  void Progress(const DialogView& d, int control, int pos, int min, int max) override {
    std::lock_guard<std::mutex> guard(S().lock);
    RecordLocked(UiEvent{"progress",
                         {{"dialog", d.key},
                          {"control", std::to_string(control)},
                          {"pos", std::to_string(pos)},
                          {"min", std::to_string(min)},
                          {"max", std::to_string(max)}}});
  }

  Action AskModal(const DialogView& d) override {
    std::lock_guard<std::mutex> guard(S().lock);
    if (std::optional<Action> a = TakeLocked(d, false)) return *a;
    UiEvent e = Unscripted(DialogEvent("dialog", d));
    RecordLocked(e);
    Complain(e);
    return Action{};
  }

  Action OfferModeless(const DialogView& d) override {
    std::lock_guard<std::mutex> guard(S().lock);
    // Finding no step is normal for a modeless dialog, so nothing is recorded or printed, unlike
    // in AskModal.
    return TakeLocked(d, true).value_or(Action{});
  }

  void Acted(const DialogView& d, const Action& a) override {
    std::lock_guard<std::mutex> guard(S().lock);
    if (a.kind == ActionKind::Press)
      RecordLocked(UiEvent{"press", {{"dialog", d.key}, {"control", std::to_string(a.control)}}});
    else
      RecordLocked(UiEvent{a.kind == ActionKind::Cancel ? "cancel" : "close", {{"dialog", d.key}}});
  }

  void Ended(const DialogView& d, INT_PTR result) override {
    std::lock_guard<std::mutex> guard(S().lock);
    RecordLocked(UiEvent{"end", {{"dialog", d.key}, {"result", std::to_string(result)}}});
  }

  void Beep(UINT type) override {
    std::lock_guard<std::mutex> guard(S().lock);
    RecordLocked(UiEvent{"beep", {{"type", HexNumber(type)}}});
  }

 private:
  // The first step for this dialog; a modeless dialog takes only steps that name it.
  static std::optional<Action> TakeLocked(const DialogView& d, bool modeless) {
    for (auto it = S().steps.begin(); it != S().steps.end(); ++it) {
      if (it->kind == Step::Kind::MessageBox) continue;
      // A modal dialog also accepts steps that name no dialog. Without the stricter test for
      // modeless ones, an idle modeless dialog could use up a step meant for the next modal one.
      if (modeless ? it->dialog != d.key : !it->dialog.empty() && it->dialog != d.key) continue;
      // A waiting step is passed over, not waited for, so a later step that fits may be taken
      // before it.
      if (it->when && !it->armed) continue;
      Action a;
      if (it->kind == Step::Kind::Press) {
        // A press on a missing, disabled or hidden button leaves the step queued until a dialog
        // can take it.
        if (!d.CanPress(it->value)) continue;
        a = Action{ActionKind::Press, it->value};
      } else {
        a = Action{it->kind == Step::Kind::Cancel ? ActionKind::Cancel : ActionKind::Close, 0};
      }
      EraseStepLocked(it);
      return a;
    }
    return std::nullopt;
  }
};

}  // namespace

const ControlView* DialogView::Control(int id) const {
  // When ids repeat the first control wins, and CanPress judges by that one alone.
  for (const ControlView& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

bool DialogView::CanPress(int id) const {
  const ControlView* c = Control(id);
  return c && c->IsButton() && c->enabled && c->visible;
}

// Back ends are created on first use and never replaced, not even by ResetUi, so the returned
// reference stays valid. The lock is released on return; the scripted methods take it again
// themselves and would deadlock if called while it is held.
Backend& Current() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (SelectedLocked() == UiBackend::Scripted) {
    if (!s.scripted) s.scripted = std::make_unique<Scripted>();
    return *s.scripted;
  }
  if (!s.console) s.console = MakeConsoleBackend();
  return *s.console;
}

bool MayOfferModeless() { return S().stepCount.load() > 0; }

void ResetUi() {
  std::lock_guard<std::mutex> guard(S().lock);
  S().selected.reset();
  S().testMachine = true;
  // Makes the next scripted selection read the script file again. ClearUi leaves this flag and the
  // selection alone, so steps it drops do not come back from the file.
  S().scriptLoaded = false;
  S().steps.clear();
  S().stepCount = 0;
  S().events.clear();
}

const char* ButtonName(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    case IDTRYAGAIN: return "Try Again";
    case IDCONTINUE: return "Continue";
    default: return "";
  }
}

std::vector<int> MessageBoxButtons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {};
  }
}

// Accepts a number or a name, with or without "ID", in either case: "6", "yes" and "IDYES" all
// give IDYES, and "TryAgain" works like "Try Again". Returns 0 when nothing fits.
int ParseButtonId(const std::string& word) {
  std::string w = UpperAscii(word);
  if (w.compare(0, 2, "ID") == 0) w = w.substr(2);
  int number;
  // The name test rejects numbers inside the range that are not message-box buttons, such as 8.
  if (ParseInt(w, &number)) return number >= IDOK && number <= IDCONTINUE && *ButtonName(number) ? number : 0;
  for (int id = IDOK; id <= IDCONTINUE; ++id) {
    std::string name = UpperAscii(ButtonName(id));
    std::string joined;
    for (char c : name)
      if (c != ' ') joined += c;
    // Ids without a name are skipped, or a bare "ID", which leaves an empty word, would match one
    // of them.
    if (!name.empty() && (w == name || w == joined)) return id;
  }
  return 0;
}

}  // namespace plat::ui

namespace plat {

// Returns the first field of that name; an absent field and an empty one look the same.
std::string UiEvent::Field(const std::string& name) const {
  for (const auto& [key, value] : fields)
    if (key == name) return value;
  return std::string();
}

std::string UiEvent::Line() const {
  std::string line = kind;
  for (const auto& [key, value] : fields) line += "\t" + key + "=" + ui::Escape(value);
  return line;
}

void SetUiBackend(UiBackend backend) {
  std::lock_guard<std::mutex> guard(ui::S().lock);
  ui::S().selected = backend;
}

UiBackend CurrentUiBackend() {
  std::lock_guard<std::mutex> guard(ui::S().lock);
  return ui::SelectedLocked();
}

bool ScriptUi(const std::string& step) {
  ui::Step s;
  if (!ui::ParseStep(step, &s)) return false;
  std::lock_guard<std::mutex> guard(ui::S().lock);
  // Steps are used in list order and the file's steps are appended when it loads, so a step added
  // before the first scripted selection comes ahead of them.
  ui::AddStepLocked(s);
  return true;
}

size_t PendingUiSteps() { return ui::S().stepCount.load(); }

std::vector<UiEvent> UiEvents() {
  std::lock_guard<std::mutex> guard(ui::S().lock);
  return ui::S().events;
}

void ClearUi() {
  std::lock_guard<std::mutex> guard(ui::S().lock);
  ui::S().steps.clear();
  ui::S().stepCount = 0;
  ui::S().events.clear();
}

}  // namespace plat

// The user-interface back ends: what dialogs and message boxes show them, and what they
// answer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plat/dialogs.h"

namespace plat::ui {

struct ControlView {
  int id = 0;
  std::string cls;  // upper case
  std::string text;
  DWORD style = 0;
  bool enabled = true;
  bool visible = true;
  bool IsButton() const { return cls == "BUTTON" && (style & BS_TYPEMASK) != BS_GROUPBOX; }
  bool IsDefault() const { return IsButton() && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON; }
};

struct DialogView {
  HWND hwnd = nullptr;
  std::string key;
  std::string title;
  bool modal = false;
  std::vector<ControlView> controls;
  const ControlView* Control(int id) const;
  // An enabled, visible button with this id.
  bool CanPress(int id) const;
};

struct MessageBoxView {
  std::string caption;
  std::string text;
  UINT style = 0;
  std::vector<int> buttons;
  int defaultButton = IDOK;
};

enum class ActionKind { None, Press, Cancel, Close };
struct Action {
  ActionKind kind = ActionKind::None;
  int control = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // The button chosen; 0 when there is no answer.
  virtual int AskMessageBox(const MessageBoxView& box) = 0;
  virtual void Shown(const DialogView& dialog) = 0;
  virtual void Hidden(const DialogView& dialog) = 0;
  virtual void Text(const DialogView& dialog, int control, const std::string& text) = 0;
  virtual void Progress(const DialogView& dialog, int control, int pos, int min, int max) = 0;
  // What the person does in a modal dialog that waits; None when there is no answer.
  virtual Action AskModal(const DialogView& dialog) = 0;
  // What the person does, if anything, in a shown modeless dialog whose thread is idle.
  virtual Action OfferModeless(const DialogView& dialog) = 0;
  virtual void Acted(const DialogView& dialog, const Action& action) = 0;
  virtual void Ended(const DialogView& dialog, INT_PTR result) = 0;
  virtual void Beep(UINT type) = 0;
};

Backend& Current();
// True when a script step might apply to a modeless dialog (a cheap test for idle loops).
bool MayOfferModeless();
// Back to the environment's choice (scripted when it makes none: a test machine), with no
// steps and no events.
void ResetUi();

std::unique_ptr<Backend> MakeConsoleBackend();

// Button names and the buttons of a message-box type.
const char* ButtonName(int id);
std::vector<int> MessageBoxButtons(UINT type);
int ParseButtonId(const std::string& word);

}  // namespace plat::ui

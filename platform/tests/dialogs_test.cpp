/*
 * Drives message boxes, dialogs and controls through the scripted and the console back end. A
 * scripted test queues steps with ScriptUi, runs a box or dialog, and compares the result, the ids
 * its procedure logged in globals and the recorded UiEvents; PendingUiSteps shows whether a step
 * was left over. The fixture's SetUp selects the scripted back end and registers the templates, so
 * a derived fixture has to call it first. The console tests instead start a helper program, type
 * into its input and check its output and exit code.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fresh_machine.h"
#include "child.h"
#include "plat/testing.h"
#include "plat/win32.h"

namespace {

using plat::testing::Child;

// The expected event lines spell these ids out, as in "dialog=1000", so a new value has to be
// carried over there.
constexpr int kWelcome = 1000, kConfirm = 1001, kProgress = 104;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// SetupProc serves both the welcome dialog and its confirmation, so these two lists show the order
// of events across the nested dialogs.
std::vector<LPARAM> gInitParams;
std::vector<int> gCommands;

// A welcome dialog whose Exit asks for a confirmation that can go back (parameter 0), and
// that confirmation (parameter 1).
INT_PTR CALLBACK SetupProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      gInitParams.push_back(lParam);
      // The parameter is stored in the window itself; that is how WM_COMMAND later tells the
      // welcome dialog (0) from the confirmation (1).
      SetWindowLongA(dlg, DWL_USER, static_cast<LONG>(lParam));
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      gCommands.push_back(id);
      if (id == IDCANCEL && GetWindowLongA(dlg, DWL_USER) == 0) {
        // This call re-enters SetupProc for the confirmation and returns when that ends. Back
        // yields 1 and the welcome dialog stays open; 300 from Exit, 2 from a cancel or -1 from a
        // failure ends the welcome dialog with IDCANCEL.
        if (DialogBoxParamA(nullptr, MAKEINTRESOURCE(kConfirm), dlg, SetupProc, 1) != 1) EndDialog(dlg, IDCANCEL);
      } else {
        EndDialog(dlg, id);
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

// Ends the dialog with the id of whatever command arrives. The other test procedures add one
// behaviour of their own and leave the rest to it.
INT_PTR CALLBACK ChoiceProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND) {
    EndDialog(dlg, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

class DialogTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    plat::SetUiBackend(plat::UiBackend::Scripted);
    gInitParams.clear();
    gCommands.clear();
    plat::DialogTemplate welcome;
    welcome.title = "Driver Setup";
    welcome.cx = 200;
    welcome.cy = 105;
    // Exit has the id 2, the value of IDCANCEL, so pressing it and cancelling the dialog reach the
    // procedure as the same command.
    welcome.controls = {{1, "BUTTON", "&Next >", kButton | BS_DEFPUSHBUTTON},
                        {2, "BUTTON", "E&xit", kButton},
                        {IDC_STATIC, "STATIC", "Welcome to the driver setup."},
                        {10, "EDIT", "", kButton}};
    plat::RegisterDialogTemplate(nullptr, kWelcome, welcome);
    plat::DialogTemplate confirm;
    confirm.title = "Driver Setup";
    // Here 1 means Back and Exit is 300. With no button 2, a 2 logged from this dialog can come
    // only from a cancel.
    confirm.controls = {{1, "BUTTON", "< &Back", kButton | BS_DEFPUSHBUTTON},
                        {300, "BUTTON", "E&xit", kButton},
                        {IDC_STATIC, "STATIC", "The setup is not complete."}};
    plat::RegisterDialogTemplate(nullptr, kConfirm, confirm);
  }

  static std::vector<std::string> Kinds() {
    std::vector<std::string> out;
    for (const auto& e : plat::UiEvents()) out.push_back(e.kind);
    return out;
  }

  static std::vector<std::string> Lines(const char* kind) {
    std::vector<std::string> out;
    for (const auto& e : plat::UiEvents())
      if (e.kind == kind) out.push_back(e.Line());
    return out;
  }
};

TEST_F(DialogTest, ATestMachineIsScriptedUnlessTheEnvironmentSaysOtherwise) {
  unsetenv("PLATFORM_UI");
  plat::ResetMachineForTests();
  EXPECT_EQ(plat::CurrentUiBackend(), plat::UiBackend::Scripted);
  setenv("PLATFORM_UI", "console", 1);
  plat::ResetMachineForTests();
  EXPECT_EQ(plat::CurrentUiBackend(), plat::UiBackend::Console);
  // The variable still says console at this point, so the direct choice has to win over the
  // environment.
  plat::SetUiBackend(plat::UiBackend::Scripted);
  EXPECT_EQ(plat::CurrentUiBackend(), plat::UiBackend::Scripted);
  unsetenv("PLATFORM_UI");
}

// A step may name its answer with or without the ID prefix, in upper or lower case, or by number,
// where 2 is IDCANCEL.
TEST_F(DialogTest, MessageBoxesTakeTheirScriptedAnswer) {
  struct Case {
    UINT style;
    const char* step;
    int answer;
  } cases[] = {
      {MB_OK, "messagebox IDOK", IDOK},
      {MB_YESNO | MB_ICONQUESTION, "messagebox no", IDNO},
      {MB_YESNOCANCEL, "messagebox 2", IDCANCEL},
      {MB_RETRYCANCEL | MB_ICONHAND, "messagebox RETRY", IDRETRY},
      {MB_ABORTRETRYIGNORE, "messagebox ignore", IDIGNORE},
      {MB_OKCANCEL | MB_DEFBUTTON2, "messagebox idcancel", IDCANCEL},
      {MB_CANCELTRYCONTINUE, "messagebox tryagain", IDTRYAGAIN},
  };
  for (const Case& c : cases) {
    // Drops the event of the previous round, so the count of one below belongs to this box alone.
    plat::ClearUi();
    ASSERT_TRUE(plat::ScriptUi(c.step)) << c.step;
    EXPECT_EQ(MessageBoxA(nullptr, "File not found", "Emulator", c.style), c.answer) << c.step;
    auto events = plat::UiEvents();
    ASSERT_EQ(events.size(), 1u) << c.step;
    char style[16];
    // The event prints the style in upper-case hexadecimal without padding: MB_YESNO with
    // MB_ICONQUESTION gives "0x24", and MB_OK gives "0x0".
    snprintf(style, sizeof style, "0x%X", c.style);
    EXPECT_EQ(events[0].Line(), std::string("messagebox\tcaption=Emulator\ttext=File not found\tstyle=") + style +
                                    "\tanswer=" + std::to_string(c.answer));
    EXPECT_EQ(plat::PendingUiSteps(), 0u);
  }
}

TEST_F(DialogTest, AStepWaitsForABoxItFitsAndAnUnscriptedBoxFailsAtOnce) {
  ASSERT_TRUE(plat::ScriptUi("messagebox IDYES text=Replace"));
  ASSERT_TRUE(plat::ScriptUi("messagebox OK caption=\"Wrong Dll\""));
  // The first step wants a Yes and the text "Replace", so this box passes over it and takes the
  // second. The first step stays queued and answers the next box.
  EXPECT_EQ(MessageBoxA(nullptr, "Error: using the wrong library.", "Wrong Dll", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Replace the file?", nullptr, MB_YESNO), IDYES);
  // A null caption is shown as "Error".
  EXPECT_EQ(plat::UiEvents().back().Field("caption"), "Error");
  // Clears the code left by earlier calls, so ERROR_CANCELLED below has to come from the
  // unanswered box.
  SetLastError(0);
  EXPECT_EQ(MessageBoxA(nullptr, "Anyone there?", "Setup", MB_OKCANCEL), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
  EXPECT_EQ(plat::UiEvents().back().Line(),
            "unscripted\task=messagebox\tcaption=Setup\ttext=Anyone there?\tstyle=0x1\tanswer=0");
  // A step whose answer the box does not offer is not taken.
  ASSERT_TRUE(plat::ScriptUi("messagebox retry"));
  EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_YESNO), 0);
  EXPECT_EQ(plat::PendingUiSteps(), 1u);

  // The button sets end at 6, MB_CANCELTRYCONTINUE, so 7 is no valid style. The retry step is
  // still queued but does not matter here.
  EXPECT_EQ(MessageBoxA(nullptr, "x", "y", 7), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MSGBOX_STYLE));
  EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x1234), "x", "y", MB_OK), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // Steps are checked when they are queued, not when a dialog would use them. Among the refused
  // ones are a press without a number, a "when=" that lacks the text after the control id, and a
  // quote left open.
  for (const char* bad : {"", "bogus", "messagebox", "messagebox maybe", "press", "press x", "press 1 when=7",
                          "cancel dialog", "messagebox ok dialog=1", "press 1 text=a", "close \"open"})
    EXPECT_FALSE(plat::ScriptUi(bad)) << bad;
}

TEST_F(DialogTest, AModalDialogRunsFromInitToTheButtonPressed) {
  ASSERT_TRUE(plat::ScriptUi("press 1"));
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(kWelcome), nullptr, SetupProc, 0), 1);
  EXPECT_EQ(gInitParams, std::vector<LPARAM>{0});
  EXPECT_EQ(gCommands, std::vector<int>{1});
  // The press is recorded before the end it causes, because the end comes out of the command that
  // the press sends.
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"dialog", "press", "end"}));
  auto events = plat::UiEvents();
  // Controls are listed in template order as id:class:text. IDC_STATIC appears as -1, and the
  // ampersand of a button text is kept.
  EXPECT_EQ(events[0].Line(),
            "dialog\tid=1000\ttitle=Driver Setup\tcontrol=1:BUTTON:&Next >\tcontrol=2:BUTTON:E&xit"
            "\tcontrol=-1:STATIC:Welcome to the driver setup.\tcontrol=10:EDIT:");
  EXPECT_EQ(events[1].Line(), "press\tdialog=1000\tcontrol=1");
  EXPECT_EQ(events[2].Line(), "end\tdialog=1000\tresult=1");
  // "#32770" is the system's window class for dialogs; finding none shows that the modal call
  // destroyed its window.
  EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);
}

TEST_F(DialogTest, NestedModalDialogsFollowTheScriptInOrder) {
  struct Case {
    std::vector<const char*> steps;
    INT_PTR result;
    // The ids logged by both dialogs together. In the first case 2 opens the confirmation, 1 goes
    // back and the last 1 ends the welcome dialog with result 1. In the second, the cancel logs
    // another 2, the confirmation returns 2 instead of 1, and the welcome dialog ends with
    // IDCANCEL.
    std::vector<int> commands;
  } cases[] = {
      // Exit, then Back in the confirmation, then Next.
      {{"press 2 dialog=1000", "press 1 dialog=1001", "press 1 dialog=1000"}, 1, {2, 1, 1}},
      // Exit, then the keyboard's cancel in the confirmation.
      {{"press 2", "cancel dialog=1001"}, IDCANCEL, {2, 2}},
      // A step for a button the welcome dialog lacks waits for the confirmation.
      {{"press 300", "press 2"}, IDCANCEL, {2, 300}},
      // The system menu's Close is Cancel to a dialog.
      {{"close dialog=1000", "press 300"}, IDCANCEL, {2, 300}},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, not once per case, so the log and the events are emptied
    // here.
    gCommands.clear();
    plat::ClearUi();
    for (const char* s : c.steps) ASSERT_TRUE(plat::ScriptUi(s)) << s;
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(kWelcome), nullptr, SetupProc, 0), c.result) << c.steps[0];
    EXPECT_EQ(gCommands, c.commands) << c.steps[0];
    EXPECT_EQ(plat::PendingUiSteps(), 0u) << c.steps[0];
  }
  // This list is not emptied between the cases; its last entry is the parameter of the last
  // confirmation opened.
  EXPECT_EQ(gInitParams.back(), 1);
}

TEST_F(DialogTest, AnUnscriptedModalDialogEndsWithMinusOne) {
  // With no step queued nothing could ever end the dialog, so the call gives up with -1. The
  // dialog is still recorded as opened and ended, with the unscripted request between the two.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(kWelcome), nullptr, SetupProc, 0), -1);
  auto events = plat::UiEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].kind, "unscripted");
  EXPECT_EQ(events[1].Field("ask"), "dialog");
  EXPECT_EQ(events[1].Field("id"), "1000");
  EXPECT_EQ(events[2].Line(), "end\tdialog=1000\tresult=-1");
}

INT_PTR CALLBACK DisablingProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Disabling during initialisation puts it ahead of the first step, which is taken once the
  // dialog runs.
  if (msg == WM_INITDIALOG) EnableWindow(GetDlgItem(dlg, 1), FALSE);
  return ChoiceProc(dlg, msg, wParam, lParam);
}

TEST_F(DialogTest, ADisabledButtonCannotBePressed) {
  ASSERT_TRUE(plat::ScriptUi("press 1"));
  ASSERT_TRUE(plat::ScriptUi("press 2"));
  // The first step fits no enabled button and stays queued, so the later one is taken in its
  // place.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(kWelcome), nullptr, DisablingProc, 0), 2);
  EXPECT_EQ(plat::PendingUiSteps(), 1u);
}

TEST_F(DialogTest, TemplatesAreFoundByModuleIdAndName) {
  HINSTANCE module = reinterpret_cast<HINSTANCE>(0x400000);
  plat::DialogTemplate t;
  t.title = "Named";
  t.controls = {{IDOK, "BUTTON", "OK", kButton}};
  plat::RegisterDialogTemplate(module, "Choice", t);
  // Names match without regard to case: the template is registered as "Choice", the step says
  // "CHOICE" and the call "choice".
  ASSERT_TRUE(plat::ScriptUi("press 1 dialog=CHOICE"));
  EXPECT_EQ(DialogBoxParamA(module, "choice", nullptr, ChoiceProc, 0), IDOK);
  // A template of no module serves every module; a module's own serves only it.
  ASSERT_TRUE(plat::ScriptUi("press 1"));
  // "#1000" is the string form of the numeric id 1000 and finds the same template as
  // MAKEINTRESOURCE(1000).
  EXPECT_EQ(DialogBoxParamA(module, "#1000", nullptr, ChoiceProc, 0), 1);
  EXPECT_EQ(DialogBoxParamA(nullptr, "Choice", nullptr, ChoiceProc, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // A missing template gives null here, where the modal call gives -1; the error code is the same.
  EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCE(77), nullptr, ChoiceProc, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

std::vector<UINT> gSubclassSaw;
LRESULT CALLBACK CountingControl(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  gSubclassSaw.push_back(msg);
  // The control's user data holds the procedure it had before, stored there by SubclassOne. Each
  // control thereby returns to its own, although buttons, statics and edits share this
  // replacement.
  auto old = reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(GetWindowLongA(hwnd, GWL_USERDATA)));
  return CallWindowProcA(old, hwnd, msg, wParam, lParam);
}

BOOL CALLBACK SubclassOne(HWND ctl, LPARAM) {
  LONG old = SetWindowLongA(ctl, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<LONG_PTR>(CountingControl)));
  SetWindowLongA(ctl, GWL_USERDATA, old);
  // TRUE keeps the enumeration going; FALSE would stop it after the first control.
  return TRUE;
}

INT_PTR CALLBACK SubclassingProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The controls already exist when WM_INITDIALOG arrives, and no scripted press has been made
  // yet.
  if (msg == WM_INITDIALOG) EnumChildWindows(dlg, SubclassOne, 0);
  return ChoiceProc(dlg, msg, wParam, lParam);
}

TEST_F(DialogTest, SubclassedControlsStillClickThroughTheirOldProcedure) {
  gSubclassSaw.clear();
  ASSERT_TRUE(plat::ScriptUi("press 2"));
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(kWelcome), nullptr, SubclassingProc, 0), 2);
  // The press reaches the button as BM_CLICK through the new procedure. The result 2 shows that
  // the old one still turned the click into a command.
  EXPECT_NE(std::find(gSubclassSaw.begin(), gSubclassSaw.end(), static_cast<UINT>(BM_CLICK)), gSubclassSaw.end());
}

TEST_F(DialogTest, DialogItemsAreReachedByTheirIds) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCE(kWelcome), nullptr, ChoiceProc, 0);
  ASSERT_NE(dlg, nullptr);
  // The template does not ask for WS_VISIBLE, so a modeless dialog stays hidden until ShowWindow.
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_EQ(GetDlgItem(dlg, 55), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1));  // the first tab stop, as the procedure answered TRUE
  char text[8];
  // With the signed flag TRUE the value is written as "-5". The length returned, 2, leaves out the
  // terminator.
  ASSERT_TRUE(SetDlgItemInt(dlg, 10, static_cast<UINT>(-5), TRUE));
  EXPECT_EQ(GetDlgItemTextA(dlg, 10, text, sizeof text), 2u);
  EXPECT_STREQ(text, "-5");
  ASSERT_TRUE(SetDlgItemInt(dlg, 10, static_cast<UINT>(-5), FALSE));
  // Unsigned, the same bits read 4294967291. A buffer of 4 takes three digits and the terminator,
  // hence "429" and 3.
  EXPECT_EQ(GetDlgItemTextA(dlg, 10, text, 4), 3u);
  EXPECT_STREQ(text, "429");
  // A missing control gives 0 and also empties the buffer, which still held "429".
  EXPECT_EQ(GetDlgItemTextA(dlg, 55, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
  // All ten digits are in the control; the short read above cut only the copy.
  EXPECT_EQ(SendDlgItemMessageA(dlg, 10, WM_GETTEXTLENGTH, 0, 0), 10);
  // Nothing is shown while the dialog is hidden.
  EXPECT_TRUE(plat::UiEvents().empty());
  ShowWindow(dlg, SW_SHOW);
  SetDlgItemTextA(dlg, 10, "typed");
  SetWindowTextA(dlg, "New title");
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"dialog", "text", "text"}));
  // Control 0 stands for the dialog itself, whose title changed.
  EXPECT_EQ(Lines("text"), (std::vector<std::string>{"text\tdialog=1000\tcontrol=10\ttext=typed",
                                                     "text\tdialog=1000\tcontrol=0\ttext=New title"}));
  // On a modeless dialog EndDialog hides the window but does not destroy it. The handle stays
  // valid until DestroyWindow, after which a second EndDialog fails.
  EXPECT_TRUE(EndDialog(dlg, 5));
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_TRUE(IsWindow(dlg));
  EXPECT_TRUE(DestroyWindow(dlg));
  EXPECT_FALSE(EndDialog(dlg, 5));
}

INT_PTR CALLBACK ResultProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 9) {
    // TRUE from a dialog procedure says only that the message was handled; the value for the
    // sender, 77, travels in DWL_MSGRESULT.
    SetWindowLongA(dlg, DWL_MSGRESULT, 77);
    return TRUE;
  }
  // The WM_CTLCOLOR messages are an exception: what the procedure returns is itself the answer.
  if (msg == WM_CTLCOLORSTATIC) return 0x1234;
  return ChoiceProc(dlg, msg, wParam, lParam);
}

TEST_F(DialogTest, HandledMessagesAnswerWithTheMessageResult) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCE(kWelcome), nullptr, ResultProc, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(SendMessageA(dlg, WM_USER + 9, 0, 0), 77);
  EXPECT_EQ(SendMessageA(dlg, WM_CTLCOLORSTATIC, 0, 0), 0x1234);
  // Unhandled: the default dialog procedure; Close becomes a posted IDCANCEL.
  SendMessageA(dlg, WM_CLOSE, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, dlg, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(LOWORD(m.wParam), IDCANCEL);
  DestroyWindow(dlg);
}

TEST_F(DialogTest, ProgressBarsKeepTheirPositionInRange) {
  HWND top = CreateWindowA("STATIC", "host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND bar = CreateWindowA(PROGRESS_CLASS, "", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  // answer is what the message returns and pos is the position afterwards. PBM_SETPOS 99 in the
  // range 10 to 20 returns the old 15 and stops at 20. PBM_SETRANGE returns the old limits packed
  // in 16 bits each, so in the last row -5 and 70000 are expected cut down by MAKELONG.
  struct Step {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
    int pos;
  } steps[] = {
      {PBM_GETRANGE, FALSE, 0, 100, 0},
      {PBM_SETRANGE, 0, MAKELPARAM(10, 20), MAKELONG(0, 100), 10},
      {PBM_SETPOS, 15, 0, 10, 15},
      {PBM_SETPOS, 99, 0, 15, 20},
      {PBM_DELTAPOS, static_cast<WPARAM>(-3), 0, 20, 17},
      {PBM_SETSTEP, 5, 0, 10, 17},
      {PBM_STEPIT, 0, 0, 17, 10},  // past the end: starts over
      {PBM_STEPIT, 0, 0, 10, 15},
      {PBM_SETRANGE32, static_cast<WPARAM>(-5), 70000, MAKELONG(10, 20), 15},
      {PBM_GETRANGE, TRUE, 0, -5, 15},
      {PBM_SETRANGE, 0, MAKELPARAM(0, 0), MAKELONG(-5, 70000), 0},
  };
  // Each row starts from the state the row before it left, so the rows cannot be reordered or run
  // alone.
  for (const Step& s : steps) {
    EXPECT_EQ(SendMessageA(bar, s.msg, s.wParam, s.lParam), s.answer) << s.msg;
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), s.pos) << s.msg;
  }
  PBRANGE range{};
  SendMessageA(bar, PBM_SETRANGE32, 3, 9);
  // Given a pointer, the message also fills in both limits in full width; the earlier rows pass
  // none and read a single limit from the answer.
  SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 3);
  EXPECT_EQ(range.iHigh, 9);
}

// A modeless progress dialog that works through "files" inside its procedure, emptying its
// queue between two files, as an installer does.
struct FileItem {
  const char* name;
  int size;
};
// The sizes add up to 4000, the total written out in InstallProc. In units of 100 they move the
// bar by 10, 25 and 5, to its end at 40.
const FileItem kFiles[] = {{"a.kb", 1000}, {"b.kb", 2500}, {"c.kb", 500}};
std::vector<std::string> gDone;

INT_PTR CALLBACK InstallProc(HWND dlg, UINT msg, WPARAM, LPARAM) {
  switch (msg) {
    // The work is posted rather than done here, so creation can finish and the message loop in Run
    // starts it.
    case WM_INITDIALOG: PostMessageA(dlg, WM_USER + 1, 0, 0); return TRUE;
    case WM_USER + 1: {
      SendDlgItemMessageA(dlg, 1001, PBM_SETRANGE, 0, MAKELPARAM(0, 4000 / 100));
      int total = 0;
      for (const FileItem& f : kFiles) {
        MSG m;
        // A dispatched message may destroy the dialog, so the window is tested before each further
        // peek. That also leaves the quit message to the loop in Run.
        while (IsWindow(dlg) && PeekMessageA(&m, dlg, 0, 0, PM_REMOVE)) {
          TranslateMessage(&m);
          DispatchMessageA(&m);
        }
        // The dialog was closed while the queue was emptied. Nothing may touch its controls now,
        // and WM_DESTROY has already posted the quit message.
        if (!IsWindow(dlg)) return TRUE;
        SetDlgItemTextA(dlg, 1002, f.name);
        SendDlgItemMessageA(dlg, 1001, PBM_DELTAPOS, f.size / 100, 0);
        total += f.size;
        char percent[32];
        // Integer division cuts the fraction off: after two files 3500 * 100 / 4000 gives 87.
        snprintf(percent, sizeof percent, "%d%% Complete", total * 100 / 4000);
        SetDlgItemTextA(dlg, 1004, percent);
        gDone.push_back(f.name);
      }
      PostMessageA(dlg, WM_CLOSE, 0, 0);
      return TRUE;
    }
    case WM_CLOSE: DestroyWindow(dlg); return TRUE;
    // The number of finished files becomes the exit code, which Run hands to the test.
    case WM_DESTROY: PostQuitMessage(static_cast<int>(gDone.size())); return TRUE;
    default: return FALSE;
  }
}

class ProgressDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    // The base goes first: it selects the scripted back end and clears the logs.
    DialogTest::SetUp();
    gDone.clear();
    plat::DialogTemplate t;
    t.title = "Installing...";
    // Added to the template's own style, so the dialog shows on creation and its texts are
    // recorded without a ShowWindow.
    t.style |= WS_VISIBLE;
    t.controls = {{IDCANCEL, "BUTTON", "Cancel", kButton},
                  {1001, PROGRESS_CLASS, ""},
                  {1002, "STATIC", "Searching..."},
                  {1004, "STATIC", "0% Complete"}};
    plat::RegisterDialogTemplate(nullptr, kProgress, t);
  }

  // A plain message loop: GetMessageA returns 0 for the quit message, whose wParam carries the
  // count given to PostQuitMessage.
  int Run() {
    HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCE(kProgress), nullptr, InstallProc, 0);
    EXPECT_NE(dlg, nullptr);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    return static_cast<int>(m.wParam);
  }
};

TEST_F(ProgressDialogTest, TextsAndPositionsAreRecordedAsTheyChange) {
  EXPECT_EQ(Run(), 3);
  // The first line comes from setting the range, the others from the three files: 10, then 35,
  // then 40.
  EXPECT_EQ(Lines("progress"), (std::vector<std::string>{
                                   "progress\tdialog=104\tcontrol=1001\tpos=0\tmin=0\tmax=40",
                                   "progress\tdialog=104\tcontrol=1001\tpos=10\tmin=0\tmax=40",
                                   "progress\tdialog=104\tcontrol=1001\tpos=35\tmin=0\tmax=40",
                                   "progress\tdialog=104\tcontrol=1001\tpos=40\tmin=0\tmax=40",
                               }));
  std::vector<std::string> texts;
  for (const auto& e : plat::UiEvents())
    if (e.kind == "text") texts.push_back(e.Field("control") + " " + e.Field("text"));
  EXPECT_EQ(texts, (std::vector<std::string>{"1002 a.kb", "1004 25% Complete", "1002 b.kb", "1004 87% Complete",
                                             "1002 c.kb", "1004 100% Complete"}));
  EXPECT_EQ(Kinds().front(), "dialog");
}

TEST_F(ProgressDialogTest, AScriptedCloseArrivesBetweenTwoFiles) {
  // The step waits until control 1002 shows "b.kb". That text is set after the queue was emptied
  // for this file, so the close is first seen before c.kb: b.kb is finished and the result is 2.
  ASSERT_TRUE(plat::ScriptUi("close dialog=104 when=1002:b.kb"));
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(gDone, (std::vector<std::string>{"a.kb", "b.kb"}));
  EXPECT_EQ(Lines("close"), std::vector<std::string>{"close\tdialog=104"});
  EXPECT_EQ(plat::PendingUiSteps(), 0u);
}

TEST_F(ProgressDialogTest, CancelWithoutDialogKeysDoesNothingInAPlainLoop) {
  // The loop does no dialog-message filtering, so the Escape key never becomes IDCANCEL.
  ASSERT_TRUE(plat::ScriptUi("cancel dialog=104 when=1002:a.kb"));
  // The cancel is taken and recorded, yet all three files are installed.
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(Lines("cancel").size(), 1u);
}

// The console back end, driven through the helper program's stdin and stdout.
TEST_F(DialogTest, ConsoleMessageBoxesPrintAndReadTheAnswer) {
  // Style 0x24 is Yes/No with the first button as default, and 0x124 makes it the second, so an
  // empty line means Yes in one and No in the other. At the end of input a box with Cancel answers
  // Cancel (0x1), and one without takes its default (0x24).
  struct Case {
    const char* style;
    const char* typed;
    bool closeInput;
    int answer;
  } cases[] = {
      {"0x24", "n\n", false, IDNO},   {"0x24", "YES\n", false, IDYES}, {"0x24", "\n", false, IDYES},
      {"0x124", "\n", false, IDNO},   {"0x24", "maybe\n7\n", false, IDNO}, {"0x24", "", true, IDYES},
      {"0x1", "", true, IDCANCEL},    {"0x3", "c\n", false, IDCANCEL},
  };
  for (const Case& c : cases) {
    Child child({"plat_user_helper", "msgbox", c.style, "Replace the file?", "Setup"}, {"PLATFORM_UI=console"});
    child.Write(c.typed);
    if (c.closeInput) child.CloseInput();
    // Reads until the helper closes its output, so a full pipe cannot hold it up before Wait. The
    // helper's exit code is the box's answer.
    std::string out = child.ReadAll();
    EXPECT_EQ(child.Wait(), c.answer) << c.style << " " << c.typed << "\n" << out;
    EXPECT_NE(out.find("Replace the file?"), std::string::npos) << out;
    EXPECT_NE(out.find("[Setup]"), std::string::npos) << out;
    // "maybe" is no button, so the question is asked again; 7 is then accepted as the number of
    // IDNO.
    if (std::string(c.typed) == "maybe\n7\n") {
      EXPECT_NE(out.find("Please answer one of: Yes, No"), std::string::npos) << out;
    }
  }
}

TEST_F(DialogTest, ConsoleDialogsPrintTheirTextsAndReadAButton) {
  // An empty line presses the default button, a number or a text such as "next" picks one, and the
  // end of input counts as Cancel, which is 2.
  struct Case {
    const char* typed;
    bool closeInput;
    int result;
  } cases[] = {{"\n", false, 1}, {"2\n", false, 2}, {"next\n", false, 1}, {"bogus\nexit\n", false, 2}, {"", true, 2}};
  for (const Case& c : cases) {
    Child child({"plat_user_helper", "dialog"}, {"PLATFORM_UI=console"});
    child.Write(c.typed);
    if (c.closeInput) child.CloseInput();
    std::string out = child.ReadAll();
    EXPECT_EQ(child.Wait(), c.result) << c.typed << "\n" << out;
    EXPECT_NE(out.find("=== Setup ===\nInstall the driver now?\n[1] Next > (default)  [2] Exit"), std::string::npos)
        << out;
    if (std::string(c.typed).find("bogus") != std::string::npos) {
      EXPECT_NE(out.find("There is no such button."), std::string::npos) << out;
    }
  }
}

TEST_F(DialogTest, AConsoleDialogThatIgnoresCancelAtTheEndOfInputEndsWithMinusOne) {
  Child child({"plat_user_helper", "dialog", "stubborn"}, {"PLATFORM_UI=console"});
  child.CloseInput();
  child.ReadAll();
  // An exit code keeps only the low eight bits, so the dialog's -1 arrives as 255.
  EXPECT_EQ(child.Wait(), 255);
}

TEST_F(DialogTest, ConsoleProgressBarsRedrawOneLine) {
  Child child({"plat_user_helper", "progress"}, {"PLATFORM_UI=console"});
  std::string out = child.ReadAll();
  EXPECT_EQ(child.Wait(), 0);
  // The bar has 30 cells and fractions are cut off: 25% fills 7 of them and 75% fills 22. A
  // carriage return redraws it in place. The text "half way" first moves to a new line, and then
  // the bar is drawn again below it.
  std::string bar = "\r[" + std::string(30, ' ') + "]   0%\r[#######" + std::string(23, ' ') + "]  25%\r[" +
                    std::string(15, '#') + std::string(15, ' ') + "]  50%\nhalf way\n\r[" + std::string(15, '#') +
                    std::string(15, ' ') + "]  50%\r[" + std::string(22, '#') + std::string(8, ' ') + "]  75%\r[" +
                    std::string(30, '#') + "] 100%\n";
  EXPECT_EQ(out, "\n=== Installing... ===\nSearching...\n" + bar);
}

TEST_F(DialogTest, AScriptFileDrivesAnotherProcessAndItsEventsAreWritten) {
  std::string script = Root() + "/script.txt", events = Root() + "/events.txt";
  // The comment line is skipped. The bogus line is recorded as a bad step and does not stop the
  // steps around it from being used.
  plat::testing::WriteHostFile(script, "# the answers\nmessagebox cancel caption=Setup\nbogus line\n");
  Child child({"plat_user_helper", "msgbox", "1", "Go on?", "Setup"},
              {"PLATFORM_UI=scripted", "PLATFORM_UI_SCRIPT=" + script, "PLATFORM_UI_EVENTS=" + events});
  // The events are read after the helper has ended, when the file is complete. The bad step comes
  // first in it, as the script is loaded before the box is answered.
  EXPECT_EQ(child.Wait(), IDCANCEL);
  EXPECT_EQ(plat::testing::ReadHostFile(events),
            "badstep\tline=bogus line\nmessagebox\tcaption=Setup\ttext=Go on?\tstyle=0x1\tanswer=2\n");
}

}  // namespace

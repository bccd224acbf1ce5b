// Velnor32's dialog procedure, window procedure, exports and the 3-D controls kit.
#include "ctl3d.h"
#include "setup.h"
#include "support.h"

namespace v32test {
namespace {

// Rectangles are given as left, top, right and bottom, so a size is the difference of two members.
struct Centring {
  RECT window, desktop, expected;
};

// GoogleTest finds this by argument lookup and uses it to describe a failing case. It prints the
// window's size alone, since its position has no influence on the result.
void PrintTo(const Centring& c, std::ostream* os) {
  *os << c.window.right - c.window.left << "x" << c.window.bottom - c.window.top << " on " << c.desktop.left << ","
      << c.desktop.top << "," << c.desktop.right << "," << c.desktop.bottom;
}

class CentredRectTest : public plat::testing::FreshMachine, public ::testing::WithParamInterface<Centring> {};

TEST_P(CentredRectTest, PlacesTheDialog) {
  const Centring& c = GetParam();
  RECT got = velnor32::CentredRect(c.window, c.desktop);
  EXPECT_EQ(got.left, c.expected.left);
  EXPECT_EQ(got.top, c.expected.top);
  EXPECT_EQ(got.right, c.expected.right);
  EXPECT_EQ(got.bottom, c.expected.bottom);
}

// The first case is 300x200 on 1024x768: (1024 - 300) / 2 = 362 and (768 - 200) / 2 = 284. The
// second has odd differences, which round down. The third has a desktop that starts at 100,50, so
// its origin must be added: 100 + 200 / 2 = 200. The last starts at negative coordinates: x goes
// from -225 to -250 at the far edge and then to 0.
INSTANTIATE_TEST_SUITE_P(Cases, CentredRectTest,
                         ::testing::Values(Centring{{10, 20, 310, 220}, {0, 0, 1024, 768}, {362, 284, 662, 484}},
                                           Centring{{0, 0, 301, 201}, {0, 0, 1024, 768}, {361, 283, 662, 484}},
                                           Centring{{5, 5, 205, 105}, {100, 50, 500, 350}, {200, 150, 400, 250}},
                                           // Wider and taller than the desktop: at the desktop's far edge, then at 0.
                                           Centring{{0, 0, 1100, 800}, {0, 0, 1024, 768}, {0, 0, 1100, 800}},
                                           Centring{{0, 0, 450, 350}, {-200, -100, 200, 200}, {0, 0, 450, 350}}));

// Supplies what Run normally prepares before a dialog opens: registered templates and a registered
// kit. The tests can then create dialogs directly, without the main window or its message loop.
class Dialogs : public SetupMachine {
 protected:
  void SetUp() override {
    SetupMachine::SetUp();
    instance_ = GetModuleHandleA(nullptr);
    velnor32::RegisterDialogs(instance_);
    ASSERT_TRUE(Ctl3dRegister(instance_));
  }
  void TearDown() override {
    // The kit is released before the base fixture takes down the machine it was registered on.
    Ctl3dUnregister(instance_);
    SetupMachine::TearDown();
  }
  HINSTANCE instance_ = nullptr;
};

TEST_F(Dialogs, InitialisationCentresStoresTheParameterAndSubclassesEveryControl) {
  // The last argument, 1, is the value DlgProc stores in the user word to recognise the
  // confirmation dialog.
  HWND dialog = CreateDialogParamA(instance_, MAKEINTRESOURCE(velnor32::kConfirmDialog), nullptr, DlgProc, 1);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetWindowLongA(dialog, DWL_USER), 1);
  RECT window, desktop;
  ASSERT_TRUE(GetWindowRect(dialog, &window));
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
  // Centring depends on the size alone, so applying it to a window already centred must return the
  // same corner.
  RECT centred = velnor32::CentredRect(window, desktop);
  EXPECT_EQ(window.left, centred.left);
  EXPECT_EQ(window.top, centred.top);
  // Rules out a dialog left at the screen's edge, which the comparison alone would not exclude for
  // a large window.
  EXPECT_NE(window.left, 0);
  EXPECT_TRUE(Ctl3dIsSubclassed(GetDlgItem(dialog, velnor32::kNextButton)));
  EXPECT_TRUE(Ctl3dIsSubclassed(GetDlgItem(dialog, velnor32::kConfirmExitButton)));
  DestroyWindow(dialog);
}

TEST_F(Dialogs, FrameMessagesGoToTheKitAndStillTakeEffect) {
  HWND dialog = CreateDialogParamA(instance_, MAKEINTRESOURCE(velnor32::kWelcomeDialog), nullptr, DlgProc, 0);
  ASSERT_NE(dialog, nullptr);
  // Creating the dialog may already have caused frame paints, so the count is compared with this
  // starting value instead of zero.
  UINT before = Ctl3dFramePaints(dialog);
  // Sends WM_SETTEXT, for which DlgProc returns TRUE and so suppresses the default handling. The
  // caption changes only if the kit carries the message out itself.
  ASSERT_TRUE(SetWindowTextA(dialog, "Another caption"));
  char text[64] = {};
  GetWindowTextA(dialog, text, sizeof text);
  EXPECT_STREQ(text, "Another caption");
  EXPECT_GT(Ctl3dFramePaints(dialog), before);
  DestroyWindow(dialog);
}

TEST_F(Dialogs, ControlColoursComeFromTheKit) {
  HWND dialog = CreateDialogParamA(instance_, MAKEINTRESOURCE(velnor32::kWelcomeDialog), nullptr, DlgProc, 0);
  ASSERT_NE(dialog, nullptr);
  LPARAM button = reinterpret_cast<LPARAM>(GetDlgItem(dialog, velnor32::kNextButton));
  // The brush comes back as the message result because DlgProc returns it directly for colour
  // messages. For the edit colour the kit supplies none, and 0 is expected.
  EXPECT_EQ(SendMessageA(dialog, WM_CTLCOLORBTN, 0, button), reinterpret_cast<LRESULT>(CTL3D_FACE_BRUSH));
  EXPECT_EQ(SendMessageA(dialog, WM_CTLCOLORSTATIC, 0, button), reinterpret_cast<LRESULT>(CTL3D_FACE_BRUSH));
  EXPECT_EQ(SendMessageA(dialog, WM_CTLCOLOREDIT, 0, button), 0);
  DestroyWindow(dialog);
}

TEST_F(Dialogs, ExportsByNameAndOrdinal) {
  HMODULE self = GetModuleHandleA(nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(self, "WndProc")), reinterpret_cast<void*>(&WndProc));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(self, "DlgProc")), reinterpret_cast<void*>(&DlgProc));
  // MAKEINTRESOURCE puts a number where a name is expected, which makes GetProcAddress search by
  // ordinal. Renumbering the exports in setup.cpp breaks these two lines.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(self, MAKEINTRESOURCE(1))), reinterpret_cast<void*>(&WndProc));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(self, MAKEINTRESOURCE(2))), reinterpret_cast<void*>(&DlgProc));
}

// The kit by itself.
class Ctl3d : public plat::testing::FreshMachine {};

TEST_F(Ctl3d, RegistrationsCount) {
  // Two invented handles are enough, as the kit is used here without any window.
  HINSTANCE a = reinterpret_cast<HINSTANCE>(0x1000), b = reinterpret_cast<HINSTANCE>(0x2000);
  EXPECT_FALSE(Ctl3dEnabled());
  EXPECT_FALSE(Ctl3dUnregister(a));
  ASSERT_TRUE(Ctl3dRegister(a));
  ASSERT_TRUE(Ctl3dRegister(a));
  ASSERT_TRUE(Ctl3dRegister(b));
  // Three registrations stand at this point, two for a and one for b. Releasing b leaves 2, its
  // second release is refused, and a must be released twice before the kit is off.
  EXPECT_TRUE(Ctl3dUnregister(b));
  EXPECT_FALSE(Ctl3dUnregister(b));
  EXPECT_TRUE(Ctl3dUnregister(a));
  EXPECT_TRUE(Ctl3dEnabled());
  EXPECT_TRUE(Ctl3dColorChange());
  EXPECT_TRUE(Ctl3dUnregister(a));
  EXPECT_FALSE(Ctl3dEnabled());
  EXPECT_FALSE(Ctl3dColorChange());
}

TEST_F(Ctl3d, ControlColourOfEveryMessage) {
  // Covers the seven colour messages and, with WM_PAINT, one outside their range. Edit and list
  // box get no brush even while the kit is registered.
  struct {
    UINT msg;
    HBRUSH brush;
  } cases[] = {{WM_CTLCOLORMSGBOX, CTL3D_FACE_BRUSH}, {WM_CTLCOLOREDIT, nullptr},
               {WM_CTLCOLORLISTBOX, nullptr},         {WM_CTLCOLORBTN, CTL3D_FACE_BRUSH},
               {WM_CTLCOLORDLG, CTL3D_FACE_BRUSH},    {WM_CTLCOLORSCROLLBAR, CTL3D_FACE_BRUSH},
               {WM_CTLCOLORSTATIC, CTL3D_FACE_BRUSH}, {WM_PAINT, nullptr}};
  HINSTANCE app = reinterpret_cast<HINSTANCE>(0x1000);
  for (const auto& c : cases) EXPECT_EQ(Ctl3dCtlColorEx(c.msg, 0, 0), nullptr) << c.msg;  // not registered
  ASSERT_TRUE(Ctl3dRegister(app));
  for (const auto& c : cases) EXPECT_EQ(Ctl3dCtlColorEx(c.msg, 0, 0), c.brush) << c.msg;
  Ctl3dUnregister(app);
}

// Uses the base fixture because Dialogs would register the kit. DlgProc ignores the refused
// subclassing, so the dialog is still created, with plain controls.
TEST_F(SetupMachine, KitSubclassesNothingWhileUnregistered) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  velnor32::RegisterDialogs(instance);
  HWND dialog = CreateDialogParamA(instance, MAKEINTRESOURCE(velnor32::kWelcomeDialog), nullptr, DlgProc, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(Ctl3dIsSubclassed(GetDlgItem(dialog, velnor32::kNextButton)));
  EXPECT_FALSE(Ctl3dSubclassDlg(dialog, CTL3D_ALL));
  DestroyWindow(dialog);
}

}  // namespace
}  // namespace v32test

// What only tests call: the machine reset, a failing allocator and the scripted user
// interface's steps and events. Deliverables include none of this.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plat/wintypes.h"

namespace plat {

// Forgets the cached root and computer name so the next call reads the environment again
// (tests point each case at a fresh root), and runs every reset hook so that caches of the
// old machine (registry trees, open named objects' namespaces) are dropped too.
DLLEXPORT void ResetMachineForTests();

// Makes the next `count` global allocations fail with ERROR_NOT_ENOUGH_MEMORY (0 turns it
// off), so callers' out-of-memory paths can be exercised.
DLLEXPORT void FailNextGlobalAllocs(unsigned count);

// The scripted user-interface back end (plat/dialogs.h describes steps and events).
// Adds one script step; false, with nothing added, when the line is not one.
DLLEXPORT bool ScriptUi(const std::string& step);
// Steps not yet taken.
DLLEXPORT size_t PendingUiSteps();

// One recorded event: its kind ("messagebox", "dialog", "text", ...), its fields in order,
// and the line it is written as.
struct DLLEXPORT UiEvent {
  std::string kind;
  std::vector<std::pair<std::string, std::string>> fields;
  // The first field of that name, or "" when there is none.
  std::string Field(const std::string& name) const;
  std::string Line() const;
};
DLLEXPORT std::vector<UiEvent> UiEvents();

// Forgets the script and the recorded events (machine resets do this too).
DLLEXPORT void ClearUi();

}  // namespace plat

// The composition source of the input method (plat/imm.h): opens or closes the window's
// context, and puts a composition string in it as an operator typing would (false, with
// nothing changed, while the context is closed or the window has none). ImeCommit ends the
// composition as the operator's confirming key does: it becomes the result string and each
// of its characters is posted to the window as WM_IME_CHAR, a double-byte character of the
// ANSI code page as one message with its lead byte in bits 8-15 (false, with nothing
// changed, while the context is closed, the composition is empty or the window is not one).
// The conversion modes set on a window's context, in order.
namespace plat {
DLLEXPORT void ImeOpen(HWND window, bool open);
DLLEXPORT bool ImeCompose(HWND window, const std::string& composition);
DLLEXPORT bool ImeCommit(HWND window);
DLLEXPORT std::vector<DWORD> ImeConversions(HWND window);
}  // namespace plat

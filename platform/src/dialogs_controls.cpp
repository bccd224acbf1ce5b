// The button and progress-bar controls.
#include <algorithm>

#include "user_internal.h"

namespace plat::user {
namespace {

// Answers the window messages of buttons and progress bars, with the control state kept in the
// shared Window record. Each message handled here looks the window up under Lock(), and a handle
// that no longer resolves yields 0. ProgressProc hands a small lambda to WithProgress, which loads
// a Progress copy, lets the lambda edit it, clamps the position and writes it back. Calls that
// leave this code, NoteProgress and the WM_COMMAND sent to a parent, happen after the lock is
// released. Other messages go to DefWindowProcA.
struct Progress {
  int min, max, pos, step;
};

// Runs f on the progress state under the lock; tells the back end when the bar moved.
template <class F>
LRESULT WithProgress(HWND hwnd, F f) {
  LRESULT result = 0;
  bool moved = false;
  {
    std::lock_guard<std::mutex> guard(Lock());
    std::shared_ptr<Window> w = FindLocked(hwnd);
    if (!w) return 0;
    Progress p{w->pbMin, w->pbMax, w->pbPos, w->pbStep};
    // f runs with Lock() held, and that std::mutex is not recursive, so f must not call anything
    // that takes it again.
    result = f(p);
    // A range may be given reversed, and std::clamp needs its bounds in order. Shrinking 0..100 to
    // 0..50 with the bar at 80 leaves it at 50.
    int lo = std::min(p.min, p.max), hi = std::max(p.min, p.max);
    p.pos = std::clamp(p.pos, lo, hi);
    moved = p.pos != w->pbPos || p.min != w->pbMin || p.max != w->pbMax;
    w->pbMin = p.min;
    w->pbMax = p.max;
    w->pbPos = p.pos;
    w->pbStep = p.step;
  }
  if (moved) NoteProgress(hwnd);
  return result;
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case BM_CLICK: {
      HWND parent;
      LONG id;
      {
        std::lock_guard<std::mutex> guard(Lock());
        std::shared_ptr<Window> w = FindLocked(hwnd);
        if (!w || (w->style & WS_DISABLED)) return 0;
        DWORD type = w->style & BS_TYPEMASK;
        if (type == BS_AUTOCHECKBOX) w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        if (type == BS_AUTORADIOBUTTON) w->check = BST_CHECKED;
        parent = w->parent;
        id = w->id;
      }
      // Sent without the lock, because the parent's handler may well send BM_GETCHECK back, which
      // locks again. The check state is already updated by then.
      if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
      return 0;
    }
    case BM_GETCHECK: {
      std::lock_guard<std::mutex> guard(Lock());
      std::shared_ptr<Window> w = FindLocked(hwnd);
      return w ? w->check : 0;
    }
    case BM_SETCHECK: {
      std::lock_guard<std::mutex> guard(Lock());
      if (std::shared_ptr<Window> w = FindLocked(hwnd)) w->check = static_cast<int>(wParam);
      return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case PBM_SETRANGE:
      return WithProgress(hwnd, [&](Progress& p) {
        // The old limits are packed as 16-bit halves, so wider values set through PBM_SETRANGE32
        // come back cut to their low words.
        LRESULT old = MAKELONG(p.min, p.max);
        p.min = LOWORD(lParam);
        p.max = HIWORD(lParam);
        return old;
      });
    case PBM_SETRANGE32:
      return WithProgress(hwnd, [&](Progress& p) {
        LRESULT old = MAKELONG(p.min, p.max);
        p.min = static_cast<int>(wParam);
        p.max = static_cast<int>(lParam);
        return old;
      });
    case PBM_SETPOS:
      return WithProgress(hwnd, [&](Progress& p) {
        LRESULT old = p.pos;
        p.pos = static_cast<int>(wParam);
        return old;
      });
    case PBM_DELTAPOS:
      return WithProgress(hwnd, [&](Progress& p) {
        LRESULT old = p.pos;
        p.pos += static_cast<int>(wParam);
        return old;
      });
    case PBM_SETSTEP:
      return WithProgress(hwnd, [&](Progress& p) {
        LRESULT old = p.step;
        p.step = static_cast<int>(wParam);
        return old;
      });
    case PBM_STEPIT:
      // Past the end the bar starts over from the beginning.
      return WithProgress(hwnd, [&](Progress& p) {
        LRESULT old = p.pos;
        p.pos += p.step;
        // With 0..100 and step 10, 95 goes to 105 and wraps to 0, while 90 stops on 100 exactly.
        if (p.pos > std::max(p.min, p.max)) p.pos = std::min(p.min, p.max);
        return old;
      });
    case PBM_GETRANGE:
      return WithProgress(hwnd, [&](Progress& p) {
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) *range = PBRANGE{p.min, p.max};
        return static_cast<LRESULT>(wParam ? p.min : p.max);
      });
    case PBM_GETPOS: return WithProgress(hwnd, [&](Progress& p) { return static_cast<LRESULT>(p.pos); });
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat::user

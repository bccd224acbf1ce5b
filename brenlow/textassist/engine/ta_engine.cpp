#include "ta_engine.h"

#include "ta_edit.h"
#include "ta_fields.h"
#include "ta_replies.h"
#include "ta_savetext.h"
#include "ta_state.h"

namespace {

constexpr BYTE kAidRollUp = 0xF5;
constexpr BYTE kAidRollDown = 0xF4;

const TA_ENGINE kEngine = {
    /*SetTables*/ [](const BYTE* tables) {
      TaResetState();
      TaSetTables(tables);
    },
    /*SetGeometry*/ TaSetScreenSize,
    /*SetCursor*/ [](DWORD cell) {
      if (cell < TaState().dwCells) TaState().dwCursor = cell;
    },
    /*SaveHeader*/ nullptr,  // the entry point keeps the header
    /*ProcessWsf*/ [](const BYTE* data, WORD length) -> WORD {
      return data == nullptr ? 0 : ProcessStructuredFields(data, data + length);
    },
    /*SaveScreen*/ TaAppendSaveScreenCommands,
    /*TypeChar*/ [](DWORD key, BYTE host) { TaTypeChar(static_cast<BYTE>(key & 0xFF), host); },
    /*CommandKey*/ TaKeyAction,
    /*EnterKey*/ TaEnterKey,
    /*FunctionKey*/ TaFunctionKey,
    /*ReadTextScreen*/ [](BYTE aid) { TaBuildReadTextScreen(TaState().dwCursor, aid); },
    /*HeaderOnlyRecord*/ TaSendHeaderOnly,
    /*RollUp*/ [] { TaBuildReadTextScreen(TaState().dwCursor, kAidRollUp); },
    /*RollDown*/ [] { TaBuildReadTextScreen(TaState().dwCursor, kAidRollDown); },
    /*ClearTypingFlag*/ [] { TaState().ucOneShot = 0; },
    /*ReplyLength*/ []() -> WORD { return static_cast<WORD>(TaState().dwReplyLength); },
    /*SetReplyLength*/ [](WORD length) { TaState().dwReplyLength = length; },
};

// What Write Text Screen runs of the editing engine.
const TA_EDIT_OPS kEditOps = {
    /*UpdateStatusLine*/ TaUpdateStatusLine,
    /*TypeChar*/ TaTypeChar,
};

}  // namespace

const TA_ENGINE& TaEngineTable() { return kEngine; }

void TaInstallEngine() {
  if (TaGetEngine() == nullptr) TaSetEngine(&kEngine);
  TaSetEditOps(&kEditOps);
}

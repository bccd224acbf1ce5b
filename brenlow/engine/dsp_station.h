// The display station the conversation drives: its interpreter, screen, keyboard and Text
// Assist behind the transport's DSP_STATION. The session owns one and binds it as it starts.
#pragma once

#include "../display/coh.h"
#include "../display/keyboard.h"
#include "../display/screen.h"
#include "../textassist/text_assist.h"
#include "transport/dspappc_station.h"

// The reply builders of the screen, bound by the session; each builds into the session's
// reply buffer and sets the reply length. One left null is answered as not built.
struct DSP_REPLY_LINK {
  // The input reply at the offset of the reply buffer (mode 1: nulls as they are); 0 when
  // built, 1 when a field refused it (an operator error).
  WORD (*BuildReadReply)(SESSION_OBJS* objs, int mode, UINT offset);
  void (*SaveScreen)(SESSION_OBJS* objs);
  void (*ReadImmediate)(SESSION_OBJS* objs);
  void (*BuildCursorReply)(SESSION_OBJS* objs);
  void (*ReadScreen)(SESSION_OBJS* objs);
  void (*BuildTrimmedScreenReply)(SESSION_OBJS* objs);
  void (*BuildFullScreenReply)(SESSION_OBJS* objs);
  void (*MarkWritePending)(SESSION_OBJS* objs);
};

class DSP_STATION_ADAPTER : public DSP_STATION {
 public:
  void Bind(SESSION_OBJS* objs, COH* coh, SCREEN* screen, Keyboard* keyboard, TEXT_ASSIST* ta);
  void SetReplyLink(const DSP_REPLY_LINK* link) { m_pReplies = link; }

  int Process_RX(const BYTE* data, UINT length, BYTE* record, BYTE opcode) override;
  BYTE GetAid() override;
  void SetAid(BYTE key) override;
  BYTE ResetAid() override;
  int IsReplyPending() override;
  void ClearReplyPending() override;
  int IsReadRequest() override;
  void ClearReadRequest() override;
  void ClearWtdCursorFlag() override;

  // The system-request line, or the field checks and then the input reply.
  void BuildAidReply() override;
  void BuildReadReply(int first, int length) override;
  void SaveScreen() override;
  void ReadImmediate() override;
  void BuildCursorReply() override;
  void ReadScreen() override;
  void BuildTrimmedScreenReply() override;
  void BuildFullScreenReply() override;
  void MarkWritePending() override;
  void GetCursorRowCol(BYTE* row, BYTE* column) override;
  WORD GetOperatorErrorCode() override;

  void SetScreenSize(BYTE sizeCode) override;
  UINT GetCellCount() override;

  void SetLocked(int locked) override;
  WORD GetErrorCode() override;
  void SetErrorCode(WORD code) override;
  int GetHelpState() override;
  void SetHelpState(int on) override;
  void ErrorKey(WORD code) override;
  void ClearKeyHold() override;
  void ClearSysReqAidPending() override;
  int IsSysReq() override;
  void SetSysReq(int on) override;
  void PopTypeAhead() override;
  int TypeAheadCount() override;

  int IsTextAssistActive() override;

  // How many reply operations were asked for that have no builder yet; the last one's name.
  int NotBuiltReplies() const { return m_nNotBuilt; }
  const char* LastNotBuilt() const { return m_pszNotBuilt; }

 private:
  void NotBuilt(const char* operation);

  SESSION_OBJS* m_pObjs = nullptr;
  COH* m_pCoh = nullptr;
  SCREEN* m_pScreen = nullptr;
  Keyboard* m_pKeyboard = nullptr;
  TEXT_ASSIST* m_pTa = nullptr;
  const DSP_REPLY_LINK* m_pReplies = nullptr;
  int m_nNotBuilt = 0;
  const char* m_pszNotBuilt = "";
};

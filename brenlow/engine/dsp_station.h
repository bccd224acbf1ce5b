// The display station the conversation drives: its interpreter, screen, keyboard and Text
// Assist behind the transport's DSP_STATION. The session owns one and binds it as it starts.
#pragma once

#include "../display/coh.h"
#include "../display/keyboard.h"
#include "../display/screen.h"
#include "../textassist/text_assist.h"
#include "transport/dspappc_station.h"

// Lets the transport drive a display session through the DSP_STATION interface without knowing the
// classes behind it. Each override hands its call to one bound part: the interpreter, the screen,
// the keyboard or Text Assist. The object holds plain pointers and no station state of its own, so
// a result reflects the part at the moment of the call. Bind must come before the first call from
// the transport.
class DSP_STATION_ADAPTER : public DSP_STATION {
 public:
  void Bind(SESSION_OBJS* objs, COH* coh, SCREEN* screen, Keyboard* keyboard, TEXT_ASSIST* ta);

  int Process_RX(const BYTE* data, UINT length, BYTE* record, BYTE opcode) override;
  BYTE GetAid() override;
  void SetAid(BYTE key) override;
  BYTE ResetAid() override;
  int IsReplyPending() override;
  void ClearReplyPending() override;
  int IsReadRequest() override;
  void ClearReadRequest() override;
  void ClearWtdCursorFlag() override;

  void BuildAidReply() override;
  // Reaches the screen as a mode and an unsigned offset, in this order.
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

 private:
  // Borrowed pointers, null until Bind; nothing here frees them.
  SESSION_OBJS* m_pObjs = nullptr;
  COH* m_pCoh = nullptr;
  SCREEN* m_pScreen = nullptr;
  Keyboard* m_pKeyboard = nullptr;
  TEXT_ASSIST* m_pTa = nullptr;
};

// What the display conversation asks of the display station: the data-stream interpreter,
// the reply builders and the keyboard. The session hands the transport its station.
#pragma once

#include "plat/wintypes.h"

class DSP_STATION {
 public:
  virtual ~DSP_STATION() = default;
  // The interpreter.
  virtual int Process_RX(const BYTE* data, UINT length, BYTE* record, BYTE opcode) = 0;
  virtual BYTE GetAid() = 0;
  virtual void SetAid(BYTE key) = 0;
  virtual BYTE ResetAid() = 0;
  virtual int IsReplyPending() = 0;
  virtual void ClearReplyPending() = 0;
  virtual int IsReadRequest() = 0;
  virtual void ClearReadRequest() = 0;
  virtual void ClearWtdCursorFlag() = 0;
  // The reply builders (into the session's reply buffer).
  virtual void BuildAidReply() = 0;
  virtual void BuildReadReply(int first, int length) = 0;
  virtual void SaveScreen() = 0;
  virtual void ReadImmediate() = 0;
  virtual void BuildCursorReply() = 0;
  virtual void ReadScreen() = 0;
  virtual void BuildTrimmedScreenReply() = 0;
  virtual void BuildFullScreenReply() = 0;
  virtual void MarkWritePending() = 0;
  virtual void GetCursorRowCol(BYTE* row, BYTE* column) = 0;
  virtual WORD GetOperatorErrorCode() = 0;
  // The screen's reset after a failure.
  virtual void SetScreenSize(BYTE sizeCode) = 0;
  virtual UINT GetCellCount() = 0;
  // The keyboard.
  virtual void SetLocked(int locked) = 0;
  virtual WORD GetErrorCode() = 0;
  virtual void SetErrorCode(WORD code) = 0;
  virtual int GetHelpState() = 0;
  virtual void SetHelpState(int on) = 0;
  virtual void ErrorKey(WORD code) = 0;
  virtual void ClearKeyHold() = 0;
  virtual void ClearSysReqAidPending() = 0;
  virtual int IsSysReq() = 0;
  virtual void SetSysReq(int on) = 0;
  virtual void PopTypeAhead() = 0;
  virtual int TypeAheadCount() = 0;
  // Text Assist.
  virtual int IsTextAssistActive() = 0;
};

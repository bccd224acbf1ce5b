// Results and error values of the telnet transport library. A failing call returns -1 and
// leaves its error for TL_GetLastError, or returns -2 when there is no session to keep one.
#pragma once

enum TL_RESULT {
  TL_OK = 0,
  TL_FAILED = -1,
  TL_NO_SESSION = -2,          // the session handle names no session

  TL_E_NO_STACK = -101,        // TL_InitStack has not loaded the sockets library
  TL_E_WRONG_STATE = -103,     // the call does not fit the link's state
  TL_E_PENDING = -104,         // still connecting, or nothing received yet
  TL_E_BAD_ADDRESS = -105,     // the host name does not resolve
  TL_E_BAD_ARGUMENT = -106,
  TL_E_REFUSED = -113,         // the host refused the connection
  TL_E_NET_UNREACHABLE = -114,
  TL_E_HOST_UNREACHABLE = -115,
  TL_E_CONNECT_TIMEOUT = -116,
  TL_E_NO_SOCKET = -119,
  TL_E_STACK_FAILED = -120,    // the sockets library failed otherwise

  TL_E_NOT_CONNECTED = -201,
  TL_E_SEND_FAILED = -202,
  TL_E_CONNECTION_LOST = -203, // the host aborted the connection
  TL_E_RECORD_TOO_LONG = -204, // a record beyond the record limit: the link is closed
  TL_E_NEGOTIATION = -205,     // the host broke the telnet protocol: the link is closed
  TL_E_OUTPUT_FULL = -206,     // the host takes no data and the output queue is full
  TL_E_PARTIAL_RECORD = -208,  // part of a record delivered; the rest follows, or the host cut it short
  TL_E_HOST_ENDED = -209,      // the host ended the session (timed it out)
  TL_E_CLOSE_PENDING = -213,   // output still queued; a second TL_CloseLink drops it
  TL_E_ALREADY_OPEN = -215,    // TL_OpenLink on a link that is open or opening
};

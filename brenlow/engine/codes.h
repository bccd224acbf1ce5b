// The engine's codes by name: export results, message numbers of the language library and
// the status codes the components return.
#pragma once

#include "plat/wintypes.h"

// Results of the lifecycle exports.
constexpr int kFeOk = 0;
constexpr int kFeWrongState = 1;      // not (or already) initialised; a front-end version refused
constexpr int kFeBadConfig = 3;       // a null or short configuration record, or no memory
constexpr int kFeRefused = 4;         // already initialised, a null argument, tables or server failed
constexpr int kFeCleanupFailed = 16;  // a transport library's cleanup reported failure

// Results of Diagnostic.
constexpr int kDiagOk = 0;
constexpr int kDiagTraceOn = 1;
constexpr int kDiagTraceOff = 2;
constexpr int kDiagRefused = 3;

// Message numbers of the language library.
constexpr UINT kMsgReceiveFailed = 1003;            // return code %d
constexpr UINT kMsgSendFailed = 1004;
constexpr UINT kMsgPrepareToReceiveFailed = 1005;
constexpr UINT kMsgRouterCallFailed = 1005;         // a router-sockets entry point failed, code %d
constexpr UINT kMsgConfirmedFailed = 1006;
constexpr UINT kMsgPostOnRtsFailed = 1009;
constexpr UINT kMsgAllocateFailed = 1010;
constexpr UINT kMsgDeallocateFailed = 1011;
constexpr UINT kMsgConversationSetup = 1012;  // set-up failed at step %d, return code %d
constexpr UINT kMsgConnected = 1013;
constexpr UINT kMsgRequestToSendFailed = 1016;
constexpr UINT kMsgPostOnReceiveFailed = 1017;
constexpr UINT kMsgCancelPostFailed = 1018;
constexpr UINT kMsgLibraryMissing = 1014;     // the transport library is not available (code %d)
constexpr UINT kMsgMapFileUnread = 1050;      // a code-page map file could not be read (%s)

// Codes of message kMsgLibraryMissing.
constexpr int kLibraryNotLoaded = 10;
constexpr int kLibraryEntryMissing = 15;
constexpr int kLibraryUnbound = 40;  // a router-sockets call without a binding

// Status codes shared by the components.
constexpr WORD kStsNullOrNoMemory = 12;
constexpr WORD kStsCodePageMissing = 0x11;
constexpr WORD kStsCodePageNotLoaded = 0x12;
constexpr WORD kStsCodePageShort = 0x13;
constexpr WORD kStsNoConversation = 15;     // a conversation verb without the CPI-C library
constexpr WORD kStsConversationFailed = 16; // a conversation verb's call failed
constexpr WORD kStsTransportNoMemory = 21;
constexpr WORD kStsAllocateFailed = 102;
constexpr WORD kStsPrepareToReceiveFailed = 103;
constexpr WORD kStsLibraryNotLoaded = 104;
constexpr WORD kStsEntryMissing = 105;       // also: a conversation set-up step failed
constexpr WORD kStsThreadNotCreated = 106;
constexpr WORD kStsTransportNullArg = 107;
constexpr WORD kStsAlreadyBound = 0xFFFF;  // a second Init of the TN5250 transport

// CPI-C values: return codes, characteristics and conversation states.
#pragma once

#include "plat/wintypes.h"

namespace cpic {

// Gives the CPI-C calls their numbers: what a call returns, what a receive brought, which settings
// a conversation can have and how long its fields may be. Callers pass and compare these as plain
// integers, so a changed value breaks them without a compile error. The states at the end are
// internal: a conversation starts in Initialize, where all the set calls are open to it, and
// counts as ended once it is in Reset.
typedef LONG CM_INT32;

// Return codes.
constexpr CM_INT32 CM_OK = 0;
constexpr CM_INT32 CM_ALLOCATE_FAILURE_NO_RETRY = 1;
constexpr CM_INT32 CM_ALLOCATE_FAILURE_RETRY = 2;
constexpr CM_INT32 CM_CONVERSATION_TYPE_MISMATCH = 3;
constexpr CM_INT32 CM_PIP_NOT_SPECIFIED_CORRECTLY = 5;
constexpr CM_INT32 CM_SECURITY_NOT_VALID = 6;
constexpr CM_INT32 CM_SYNC_LVL_NOT_SUPPORTED_LU = 7;
constexpr CM_INT32 CM_SYNC_LVL_NOT_SUPPORTED_PGM = 8;
constexpr CM_INT32 CM_TPN_NOT_RECOGNIZED = 9;
constexpr CM_INT32 CM_TP_NOT_AVAILABLE_NO_RETRY = 10;
constexpr CM_INT32 CM_TP_NOT_AVAILABLE_RETRY = 11;
constexpr CM_INT32 CM_DEALLOCATED_ABEND = 17;
constexpr CM_INT32 CM_DEALLOCATED_NORMAL = 18;
// The start-system calls return this for a system that is not in the side information, or an
// instance that the system does not list.
constexpr CM_INT32 CM_PARAMETER_ERROR = 19;
constexpr CM_INT32 CM_PRODUCT_SPECIFIC_ERROR = 20;
// Also the answer for an id that is unknown or whose conversation has ended, so a caller cannot
// tell that from a bad argument.
constexpr CM_INT32 CM_PROGRAM_PARAMETER_CHECK = 24;
// The conversation exists but the call came at the wrong time, such as cmssl after the allocation.
constexpr CM_INT32 CM_PROGRAM_STATE_CHECK = 25;
constexpr CM_INT32 CM_RESOURCE_FAILURE_NO_RETRY = 26;
constexpr CM_INT32 CM_RESOURCE_FAILURE_RETRY = 27;
constexpr CM_INT32 CM_UNSUCCESSFUL = 28;

// data_received
constexpr CM_INT32 CM_NO_DATA_RECEIVED = 0;
constexpr CM_INT32 CM_DATA_RECEIVED = 1;
constexpr CM_INT32 CM_COMPLETE_DATA_RECEIVED = 2;
constexpr CM_INT32 CM_INCOMPLETE_DATA_RECEIVED = 3;

// status_received
constexpr CM_INT32 CM_NO_STATUS_RECEIVED = 0;
constexpr CM_INT32 CM_SEND_RECEIVED = 1;
constexpr CM_INT32 CM_CONFIRM_RECEIVED = 2;
constexpr CM_INT32 CM_CONFIRM_SEND_RECEIVED = 3;
constexpr CM_INT32 CM_CONFIRM_DEALLOC_RECEIVED = 4;

// Characteristics.
constexpr CM_INT32 CM_NONE = 0, CM_CONFIRM = 1;                                        // sync_level
// SetNumber in exports.cpp checks a setting against its lowest and highest value only, so the
// values of a group must stay consecutive; a gap would be accepted as valid.
constexpr CM_INT32 CM_BASIC_CONVERSATION = 0, CM_MAPPED_CONVERSATION = 1;              // conversation_type
constexpr CM_INT32 CM_RECEIVE_AND_WAIT = 0, CM_RECEIVE_IMMEDIATE = 1;                  // receive_type
constexpr CM_INT32 CM_FILL_LL = 0, CM_FILL_BUFFER = 1;                                 // fill
constexpr CM_INT32 CM_PREP_TO_RECEIVE_SYNC_LEVEL = 0, CM_PREP_TO_RECEIVE_FLUSH = 1,
                   CM_PREP_TO_RECEIVE_CONFIRM = 2;                                     // prepare_to_receive_type
constexpr CM_INT32 CM_BLOCKING = 0;                                                    // processing_mode
constexpr CM_INT32 CM_WHEN_SESSION_ALLOCATED = 0, CM_IMMEDIATE = 1;                    // return_control
constexpr CM_INT32 CM_BUFFER_DATA = 0, CM_SEND_AND_FLUSH = 1, CM_SEND_AND_CONFIRM = 2,
                   CM_SEND_AND_PREP_TO_RECEIVE = 3, CM_SEND_AND_DEALLOCATE = 4;        // send_type
constexpr CM_INT32 CM_DEALLOCATE_SYNC_LEVEL = 0, CM_DEALLOCATE_FLUSH = 1, CM_DEALLOCATE_CONFIRM = 2,
                   CM_DEALLOCATE_ABEND = 3;                                            // deallocate_type
constexpr CM_INT32 CM_SECURITY_NONE = 0, CM_SECURITY_SAME = 1, CM_SECURITY_PROGRAM = 2;  // security_type

// Field lengths.
constexpr CM_INT32 kMaxTpName = 64;
constexpr CM_INT32 kMaxModeName = 8;
constexpr CM_INT32 kMaxPartnerLuName = 17;
constexpr CM_INT32 kMaxSecurityField = 10;
constexpr CM_INT32 kMaxPipData = 32767;
constexpr CM_INT32 kMaxReceive = 32767;
constexpr size_t kConversationIdLength = 8;

// Conversation states.
enum class STATE { Initialize, Send, Receive, SendPending, Confirm, ConfirmSend, ConfirmDeallocate, Reset };

}  // namespace cpic

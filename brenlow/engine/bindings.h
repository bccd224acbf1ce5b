// The entry points the engine binds in the outside transport libraries, and how it calls them.
#pragma once

#include "plat/win32.h"

// CPI-C library (tqcpic.dll): every entry point is stdcall and takes the address of a 32-bit
// return code last (0 success).
typedef LONG CM_RETCODE;
constexpr CM_RETCODE CM_OK = 0;
constexpr CM_RETCODE CM_DEALLOCATED_NORMAL = 18;
constexpr CM_RETCODE CM_UNSUCCESSFUL = 28;  // nothing to receive (receive type immediate)
constexpr LONG CM_COMPLETE_DATA_RECEIVED = 2;
constexpr LONG CM_INCOMPLETE_DATA_RECEIVED = 3;

typedef void(WINAPI* TQ_CALL0)(CM_RETCODE* rc);  // tq_startup, tq_cleanup
// The calls OpenSession makes to choose a display session's route.
typedef void(WINAPI* TQ_GET_DEFAULT_SYSTEM)(char* name, CM_RETCODE* rc);  // an 8-byte buffer
typedef void(WINAPI* TQ_GET_SYSTEM_LIST_EX)(BYTE* list, LONG* count, CM_RETCODE* rc);
typedef void(WINAPI* TQ_START_SYSTEM_VIA_INSTANCE)(const char* system, const char* instance, CM_RETCODE* rc);
// The extended system list: entries of 8 name characters, blank-padded, count of them used.
constexpr int kSystemListExBytes = 72;
constexpr int kSystemListExEntry = 8;

// Values of the conversation characteristics the engine sets.
constexpr LONG CM_CONFIRM = 1;                  // sync level
constexpr LONG CM_BASIC_CONVERSATION = 0;       // conversation type
constexpr LONG CM_SECURITY_NONE = 0;            // conversation security type
constexpr LONG CM_SECURITY_PROGRAM = 2;
constexpr LONG CM_RECEIVE_IMMEDIATE = 1;        // receive type
constexpr LONG CM_FILL_LL = 0;                  // fill: logical records
constexpr LONG CM_PREP_TO_RECEIVE_FLUSH = 1;    // prepare-to-receive type
constexpr LONG CM_BLOCKING = 0;                 // processing mode
constexpr LONG CM_WHEN_SESSION_ALLOCATED = 0;   // return control
constexpr LONG CM_BUFFER_DATA = 0;              // send type
constexpr LONG CM_DEALLOCATE_ABEND = 3;         // deallocate type
constexpr LONG CM_NO_DATA_RECEIVED = 0;         // data received
// Status received.
constexpr LONG CM_NO_STATUS_RECEIVED = 0;
constexpr LONG CM_SEND_RECEIVED = 1;
constexpr LONG CM_CONFIRM_RECEIVED = 2;
constexpr LONG CM_CONFIRM_SEND_RECEIVED = 3;
constexpr LONG CM_CONFIRM_DEALLOC_RECEIVED = 4;

// The conversation identifier cminit fills.
constexpr int kConversationIdLength = 8;

// How the CPI-C entry points are called.
typedef void(WINAPI* CM_INIT)(BYTE* conv, const char* destination, CM_RETCODE* rc);
typedef void(WINAPI* CM_SET_NUMBER)(const BYTE* conv, const LONG* value, CM_RETCODE* rc);
typedef void(WINAPI* CM_SET_NAME)(const BYTE* conv, const char* name, const LONG* length, CM_RETCODE* rc);
typedef void(WINAPI* CM_CONV_CALL)(const BYTE* conv, CM_RETCODE* rc);  // cmallc, cmptr, cmcfmd, cmrts, cmdeal
typedef void(WINAPI* CM_RECEIVE)(const BYTE* conv, BYTE* buffer, const LONG* requested, LONG* dataReceived,
                                 LONG* receivedLength, LONG* statusReceived, LONG* rtsReceived, CM_RETCODE* rc);
typedef void(WINAPI* CM_SEND)(const BYTE* conv, const BYTE* buffer, const LONG* length, LONG* rtsReceived,
                              CM_RETCODE* rc);
typedef void(WINAPI* TQ_START_SYSTEM)(const char* system, CM_RETCODE* rc);
typedef void(WINAPI* TQ_GET_SYSTEM_LIST)(BYTE* list, CM_RETCODE* rc);
typedef void(WINAPI* TQ_SET_DATA)(const BYTE* conv, const BYTE* data, const LONG* length, CM_RETCODE* rc);
typedef void(WINAPI* TQ_SET_RTN_STATUS)(const BYTE* conv, const LONG* value, const LONG* length, CM_RETCODE* rc);
typedef void(WINAPI* TQ_POST)(const BYTE* conv, const char* eventName, CM_RETCODE* rc);  // post, cancel post

// One entry of the system list tq_getsystemlist fills (32 entries).
#pragma pack(push, 1)
struct CPIC_SYSTEM_ENTRY {
  char szName[8];         // 0: the system name
  BYTE reserved8[8];
  char szSecondName[8];   // 16: its first byte is nonzero in a used entry
  char szUserId[10];      // 24
  char szPassword[10];    // 34
};
#pragma pack(pop)
static_assert(sizeof(CPIC_SYSTEM_ENTRY) == 44);
constexpr int kSystemListEntries = 32;

// The entry points PU_API binds, in the order of its entry table.
enum CpicEntry {
  CPIC_cminit, CPIC_cmssl, CPIC_cmsct, CPIC_cmstpn, CPIC_cmsmn, CPIC_cmspln, CPIC_cmsrt, CPIC_cmsf, CPIC_cmsptr,
  CPIC_cmspm, CPIC_cmsrc, CPIC_cmsst, CPIC_cmscst, CPIC_cmscsu, CPIC_cmscsp, CPIC_cmsdt, CPIC_cmallc, CPIC_cmptr,
  CPIC_cmrcv, CPIC_cmsend, CPIC_cmcfmd, CPIC_cmrts, CPIC_cmdeal,
  CPIC_tq_startsystem, CPIC_tq_getsystemlist, CPIC_tq_setpip, CPIC_tq_setrtnstatus, CPIC_tq_postrcv,
  CPIC_tq_postrtsrcv, CPIC_tq_cancelpost,
  CPIC_tq_setlocluname, CPIC_tq_setlink, CPIC_tq_setaddr, CPIC_tq_setengine,
  CPIC_ENTRY_COUNT
};
static_assert(CPIC_ENTRY_COUNT == 34);
extern const char* const kCpicEntryNames[CPIC_ENTRY_COUNT];

// Entry points of the CPI-C library that OpenSession and Terminate call themselves.
extern const char* const kCpicSessionEntryNames[];  // null-terminated list
constexpr int kCpicSessionEntryCount = 6;

// Telnet transport library (tqteln32.dll): C calling convention.
typedef int(CDECL* TL_INITSTACK)(const char* socketsLibrary);
typedef int(CDECL* TL_INITSESSION)(const char* host, WORD port, BYTE* sessionBlock, BYTE* options, int optionCount,
                                   int a, int b, int bufferSize, HMODULE engine);
typedef int(CDECL* TL_SESSIONCALL)(int session);  // OpenLink, StatusCheck, CloseLink, GetLastError, ...
typedef int(CDECL* TL_GETDEVICETYPENAME)(int session, BYTE* terminalRecord);
typedef int(CDECL* TL_RECEIVE)(int session, BYTE* buffer, int size, int* received);
typedef int(CDECL* TL_SEND)(int session, const BYTE* record, int length, int flags);
typedef int(CDECL* TL_SHUTDOWN)(void);

// The entry points TNPU_API binds, in the order of its entry table.
enum TelnetEntry {
  TL_E_InitSession, TL_E_OpenLink, TL_E_StatusCheck, TL_E_Receive, TL_E_Send, TL_E_CloseLink, TL_E_GetLastError,
  TL_E_SendTelnetBreak, TL_E_GetDeviceTypeName, TL_E_SendTelnetAbortOutput, TL_E_SendTelnetIP,
  TL_E_GetFunctionList, TL_E_StatusDump,
  TL_ENTRY_COUNT
};
static_assert(TL_ENTRY_COUNT == 13);
extern const char* const kTelnetEntryNames[TL_ENTRY_COUNT];

// Results of the telnet library the engine tells apart.
constexpr int TL_ERR_NO_FURTHER = -2;
constexpr int TL_ERR_PENDING = -104;
constexpr int TL_ERR_PARTIAL_RECORD = -208;
constexpr int TL_ERR_HOST_TIMEOUT = -209;
constexpr int TL_ERR_CLOSE_PENDING = -213;
constexpr int TL_ERR_CONNECTED_A = -215;
constexpr int TL_ERR_CONNECTED_B = -218;
// Open failures reported as return code 11 (any other open failure: 10).
bool TlIsOpenFailure11(int error);

// Router-sockets library (doblin.dll): stdcall.
typedef int(WINAPI* DOBLIN_CLEANUP)(void);
typedef int(WINAPI* DOBLIN_STARTUP)(void);
typedef int(WINAPI* DOBLIN_GET_DEFAULT_SYSTEM)(char* name, LONG* result);  // 16 characters
typedef int(WINAPI* DOBLIN_CONNECT_SYSTEM)(const char* system, DWORD* kind, LONG* result);
constexpr int kDoblinSystemBuffer = 16;
// Connection kinds of ConnectSystemEx: none, direct printing (two kinds), any other APPC.
constexpr DWORD kRouterNoConnection = 0;
constexpr DWORD kRouterDirectA = 15;
constexpr DWORD kRouterDirectB = 16;
// The calls of direct printing; 0 success (in the result word where there is one).
typedef int(WINAPI* DOBLIN_SIGNONTOSERVER)(const char* system, HANDLE receiveSemaphore, BYTE server,
                                           DWORD* connection, LONG* result);
typedef int(WINAPI* DOBLIN_SEND)(DWORD connection, const BYTE* message, DWORD length);
typedef int(WINAPI* DOBLIN_RECEIVE)(DWORD connection, BYTE* buffer, DWORD capacity, DWORD* received);
typedef int(WINAPI* DOBLIN_GETSTATUS)(DWORD connection, BYTE* status);
typedef int(WINAPI* DOBLIN_DISCONNECT)(DWORD connection);
typedef int(WINAPI* DOBLIN_XLATE)(int direction, const BYTE* source, BYTE* target, DWORD length);
constexpr BYTE kDoblinPrintServer = 3;  // the server selector of the network print server
constexpr int kDoblinToHost = 1;        // Xlate: PC code page to EBCDIC
constexpr int kDoblinToPc = 2;
constexpr size_t kDoblinStatusSize = 44;
constexpr size_t kDoblinStatusRcvReady = 2;  // the status byte set when a reply can be received

// An entry point as the function type it is called with.
template <class F>
F ProcAs(FARPROC proc) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(proc));
}

// Binds every name of a table from a module; false when one is missing (the table is then
// left empty).
bool BindEntries(HMODULE module, const char* const* names, int count, FARPROC* table);

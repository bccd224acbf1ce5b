// A print-server front end for tests: copies the engine, its language libraries and a
// configuration library into a folder of its own and loads the engine from there by name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fresh_machine.h"
#include "plat/win32.h"
#include "vorin_exports.h"

namespace vorintest {

struct CALL {
  DWORD dwHandle, dwMsg, wParam, lParam;
  std::string strText = {};  // the text line of message 0x505, copied during the call
};
extern std::vector<CALL> gCalls;
LRESULT WINAPI RecordCallback(DWORD h, DWORD msg, DWORD w, DWORD l);

// The engine's exports, bound through GetProcAddress.
struct ENGINE {
  HMODULE hModule = nullptr;
  DWORD(WINAPI* SetLanguage)(LPCSTR);
  DWORD(WINAPI* Initialize)(LPCSTR, LPSTR, FRONT_END_CALLBACK);
  DWORD(WINAPI* SetConfig)(DWORD, LPCSTR);
  DWORD(WINAPI* Inquire)(INQUIRE_CALLBACK);
  DWORD(WINAPI* SetParameters)(DWORD);
  DWORD(WINAPI* OpenSession)(DWORD, DWORD, DWORD);
  void(WINAPI* IdleProcess)();
  DWORD(WINAPI* SendKey)(DWORD, DWORD);
  DWORD(WINAPI* PrintDone)(DWORD, DWORD);
  DWORD(WINAPI* OpenPrintReady)(DWORD);
  DWORD(WINAPI* QueryCloseAll)(DWORD);
  DWORD(WINAPI* CloseSession)(DWORD);
  DWORD(WINAPI* Terminate)();
  DWORD(WINAPI* Diagnostic)(DWORD, DWORD, OFSTRUCT*);
  void(WINAPI* HllapiEntry)(DWORD, WORD*, void*, WORD*, WORD*, DWORD*);
  void(WINAPI* emul_api_entry)(void*);
  DWORD(WINAPI* FtpCallback)(DWORD, DWORD, DWORD, const FTP_STATUS*);
  WORD(WINAPI* LinkDriverCallback)(DWORD, WORD, WORD, LPCSTR);
};

class VorinTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the engine's folder: VORIN.dll, its language libraries and, as "config.dll",
  // the given file of the output folder (empty: none; "garbage": a file that is no module).
  std::string MakeEngineFolder(const std::string& configFile);
  // Loads VORIN.dll from that folder and binds every export.
  void LoadEngine();
  // The file record a front end holds after creating the file.
  OFSTRUCT Created(const std::string& hostPath);

  std::string m_strFolder;
  ENGINE m_e{};
};

// A front-end version text whose characters 13 and 14 carry the interface level.
inline const char* kFrontEndVersion = "FrontEnd 1.0 07";

}  // namespace vorintest

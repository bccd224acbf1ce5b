// The engine's exports: its lifecycle, on top of every other layer.
#pragma once

#include "engine_state.h"
#include "plat/files.h"

// Process attach and detach of the engine (DllMain).
void FeProcessAttach(HMODULE self);
void FeProcessDetach();

// The engine's lifecycle exports.
EXTERN_C DLLEXPORT int CDECL SetLanguage(const char* letters);
EXTERN_C DLLEXPORT int CDECL Initialize(const char* frontEndVersion, char* engineVersionOut, const char* registryRoot);
EXTERN_C DLLEXPORT int CDECL SetConfig(BYTE* config);
EXTERN_C DLLEXPORT void CDECL SetInstName(const char* name);
EXTERN_C DLLEXPORT int CDECL SetTypeAhead(int on);
EXTERN_C DLLEXPORT int CDECL Terminate(void);

// The data-stream trace's switch.
EXTERN_C DLLEXPORT int CDECL Diagnostic(int area, int action, OFSTRUCT* fileInfo);

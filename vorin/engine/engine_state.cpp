/*
 * Builds the single engine state on first use, shared by every caller.
 */
#include "engine_state.h"

ENGINE_STATE& TheEngine() {
  static ENGINE_STATE state;
  return state;
}

void EngineAttach(HMODULE hModule) {
  TheEngine().hModule = hModule;
  TheEngine().hLanguage = hModule;
}

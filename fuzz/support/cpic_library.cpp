/*
 * Loads tqcpic.dll from the program's folder and fills the table of function pointers by name,
 * stopping the process at the first failure.
 */
#include "cpic_library.h"

#include "fuzz_machine.h"
#include "plat/module.h"

namespace fuzz {

void CPIC_LIBRARY::Load() {
  HMODULE module = LoadLibraryA(BesideProgram("tqcpic.dll").c_str());
  FUZZ_CHECK(module != nullptr);
  auto bind = [&](auto& entry, const char* name) {
    entry = plat::ProcAs<std::remove_reference_t<decltype(entry)>>(GetProcAddress(module, name));
    FUZZ_CHECK(entry != nullptr);
  };
// One token gives both the member and the exported name, so members must be spelled as the library
// spells its entries.
#define BIND(name) bind(name, #name)
  BIND(tq_startup); BIND(tq_cleanup); BIND(tq_getsystemlist); BIND(tq_getsystemlistex);
  BIND(tq_getdefaultsystemex); BIND(tq_startsystem); BIND(tq_startsystemviainstance); BIND(cminit);
  BIND(cmssl); BIND(cmsct); BIND(cmsrt); BIND(cmsf); BIND(cmstpn); BIND(cmspln); BIND(tq_setrtnstatus);
  BIND(cmallc); BIND(cmptr); BIND(cmcfmd); BIND(cmrcv);
#undef BIND
}

}  // namespace fuzz

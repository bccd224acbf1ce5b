// sub/Loader.dll: loads a module by the name it is given, as a module of this folder.
#include "plat/win32.h"

EXTERN_C DLLEXPORT HMODULE LoaderLoad(LPCSTR name) { return LoadLibraryA(name); }

// The Win32 subset the deliverables are written against, over POSIX.
#pragma once

#include "plat/wintypes.h"
#include "plat/winerror.h"
#include "plat/handles.h"
#include "plat/machine.h"
#include "plat/paths.h"
#include "plat/module.h"
#include "plat/resources.h"
#include "plat/sync.h"
#include "plat/filemap.h"
#include "plat/threads.h"
#include "plat/timefn.h"
#include "plat/memory.h"
#include "plat/strings.h"
#include "plat/debug.h"
#include "plat/files.h"
#include "plat/ini.h"

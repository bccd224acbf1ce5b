// The Win32 subset the deliverables are written against, over POSIX.
#pragma once

#include "plat/wintypes.h"
#include "plat/winerror.h"
#include "plat/handles.h"
#include "plat/machine.h"
#include "plat/paths.h"
#include "plat/module.h"
#include "plat/resources.h"

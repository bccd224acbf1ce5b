#include "tnscreen.h"

#include "../engine/trace.h"

TNSCREEN::TNSCREEN() { TRACE_DEBUG("TNSCREEN::TNSCREEN( void )\r\n"); }
TNSCREEN::~TNSCREEN() { TRACE_DEBUG("TNSCREEN::~TNSCREEN( void )\r\n"); }

#include "tncoh.h"

#include "../engine/trace.h"

TNCOH::TNCOH() { TRACE_DEBUG("TNCOH::TNCOH( void )\r\n"); }
TNCOH::~TNCOH() { TRACE_DEBUG("TNCOH::~TNCOH( void )\r\n"); }

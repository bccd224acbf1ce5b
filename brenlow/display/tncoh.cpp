/*
 * Marks the base interpreter as Telnet and hands structured fields to sf::WriteStructuredField,
 * consuming no more than the record still holds.
 */
#include "tncoh.h"

#include "../engine/trace.h"
#include "structured_fields.h"

TNCOH::TNCOH() {
  TRACE_DEBUG("TNCOH::TNCOH( void )\r\n");
  m_bTelnet = true;
}

TNCOH::~TNCOH() {
  TRACE_DEBUG("TNCOH::~TNCOH( void )\r\n");
  m_bTelnet = false;
}

WORD TNCOH::WriteStructuredField() {
  UINT consumed = 0;
  UINT left = static_cast<UINT>(Remaining());
  WORD r = sf::WriteStructuredField(m_pObjs, Rec().Rest(), left, &consumed, true);
  Consume(consumed < left ? consumed : left);
  return r;
}

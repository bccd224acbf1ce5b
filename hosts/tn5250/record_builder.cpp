/*
 * Appends header, commands and orders to one byte vector in the order of the calls; each call
 * returns the builder, so a record can be written as one chain. Nothing checks that order, so a
 * caller has to issue Write to Display before the orders that belong to it. The length is known
 * only at the end, so the vector that Finish returns is the one to send.
 */
#include "record_builder.h"

#include "ebcdic.h"

namespace h5250 {

RECORD_BUILDER::RECORD_BUILDER(OPCODE opcode, uint8_t flags1, uint8_t flags2) {
  // The first two bytes hold the place of the length. The header is 10 bytes, the least a finished
  // record can have.
  m_bytes = {0x00, 0x00, RECORD_TYPE_GDS >> 8, RECORD_TYPE_GDS & 0xFF, 0x00, 0x00, VARIABLE_HEADER_LENGTH,
             flags1, flags2, opcode};
}

RECORD_BUILDER& RECORD_BUILDER::ClearUnit() {
  Byte(ESC);
  Byte(CMD_CLEAR_UNIT);
  return *this;
}

RECORD_BUILDER& RECORD_BUILDER::ClearUnitAlternate() {
  Byte(ESC);
  Byte(CMD_CLEAR_UNIT_ALTERNATE);
  Byte(0x00);
  return *this;
}

RECORD_BUILDER& RECORD_BUILDER::Command(uint8_t command, uint8_t cc1, uint8_t cc2) {
  Byte(ESC);
  Byte(command);
  Byte(cc1);
  Byte(cc2);
  return *this;
}

RECORD_BUILDER& RECORD_BUILDER::WriteToDisplay(uint8_t cc1, uint8_t cc2) { return Command(CMD_WRITE_TO_DISPLAY, cc1, cc2); }
RECORD_BUILDER& RECORD_BUILDER::ReadMdtFields(uint8_t cc1, uint8_t cc2) { return Command(CMD_READ_MDT_FIELDS, cc1, cc2); }
RECORD_BUILDER& RECORD_BUILDER::ReadInputFields(uint8_t cc1, uint8_t cc2) {
  return Command(CMD_READ_INPUT_FIELDS, cc1, cc2);
}

RECORD_BUILDER& RECORD_BUILDER::Query() {
  // 0x00 0x05 is the structured field's length: its own two bytes, class, type and the last byte.
  // ESC and the command are not counted.
  const uint8_t query[] = {ESC, CMD_WRITE_STRUCTURED_FIELD, 0x00, 0x05, SF_CLASS, SF_QUERY, 0x00};
  m_bytes.insert(m_bytes.end(), query, query + sizeof query);
  return *this;
}

RECORD_BUILDER& RECORD_BUILDER::SetBufferAddress(int row, int column) {
  Byte(ORD_SET_BUFFER_ADDRESS);
  Byte(row);
  Byte(column);
  return *this;
}

RECORD_BUILDER& RECORD_BUILDER::InsertCursor(int row, int column) {
  Byte(ORD_INSERT_CURSOR);
  Byte(row);
  Byte(column);
  return *this;
}

RECORD_BUILDER& RECORD_BUILDER::Attribute(uint8_t attribute) {
  Byte(attribute);
  return *this;
}

RECORD_BUILDER& RECORD_BUILDER::Text(const std::string& utf8) {
  std::vector<uint8_t> text = ToEbcdic(utf8);
  m_bytes.insert(m_bytes.end(), text.begin(), text.end());
  return *this;
}

RECORD_BUILDER& RECORD_BUILDER::RepeatToAddress(int row, int column, uint8_t ebcdic) {
  Byte(ORD_REPEAT_TO_ADDRESS);
  Byte(row);
  Byte(column);
  Byte(ebcdic);
  return *this;
}

RECORD_BUILDER& RECORD_BUILDER::StartOfField(int row, int column, int length, uint8_t attribute, uint8_t ffw1,
                                             uint8_t ffw2) {
  // The client puts the attribute at the current address, so a field at column 53 is addressed at
  // column 52. The column must be at least 2.
  SetBufferAddress(row, column - 1);
  Byte(ORD_START_OF_FIELD);
  Byte(FFW_BASE | ffw1);
  Byte(ffw2);
  Byte(attribute);
  Byte(length >> 8);
  Byte(length & 0xFF);
  return *this;
}

RECORD_BUILDER& RECORD_BUILDER::Raw(const std::vector<uint8_t>& bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<uint8_t> RECORD_BUILDER::Finish() const {
  std::vector<uint8_t> record = m_bytes;
  // The length counts its own two bytes, high byte first: 300 bytes give 01 2C. Writing into a
  // copy leaves the builder free for more calls.
  record[0] = static_cast<uint8_t>(record.size() >> 8);
  record[1] = static_cast<uint8_t>(record.size() & 0xFF);
  return record;
}

}  // namespace h5250

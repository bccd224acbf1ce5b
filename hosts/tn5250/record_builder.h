// Builds one outbound 5250 record: the header, then commands and Write to Display orders.
// Rows and columns are 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codes5250.h"

namespace h5250 {

class RECORD_BUILDER {
 public:
  explicit RECORD_BUILDER(OPCODE opcode, uint8_t flags1 = 0x00, uint8_t flags2 = 0x00);

  RECORD_BUILDER& ClearUnit();
  RECORD_BUILDER& ClearUnitAlternate();
  RECORD_BUILDER& WriteToDisplay(uint8_t cc1 = CC1_NONE, uint8_t cc2 = CC2_UNLOCK);
  RECORD_BUILDER& ReadMdtFields(uint8_t cc1 = CC1_NONE, uint8_t cc2 = CC2_UNLOCK);
  RECORD_BUILDER& ReadInputFields(uint8_t cc1 = CC1_NONE, uint8_t cc2 = CC2_UNLOCK);
  RECORD_BUILDER& Query();

  // Orders inside a Write to Display.
  RECORD_BUILDER& SetBufferAddress(int row, int column);
  RECORD_BUILDER& InsertCursor(int row, int column);
  RECORD_BUILDER& Attribute(uint8_t attribute);
  RECORD_BUILDER& Text(const std::string& utf8);
  RECORD_BUILDER& RepeatToAddress(int row, int column, uint8_t ebcdic);
  // A field whose first character is at (row, column); its attribute takes the cell before.
  RECORD_BUILDER& StartOfField(int row, int column, int length, uint8_t attribute, uint8_t ffw1,
                               uint8_t ffw2 = 0x00);
  RECORD_BUILDER& Raw(const std::vector<uint8_t>& bytes);

  // The record with its length filled in.
  std::vector<uint8_t> Finish() const;

 private:
  // A command with its two control characters.
  RECORD_BUILDER& Command(uint8_t command, uint8_t cc1, uint8_t cc2);
  void Byte(int value) { m_bytes.push_back(static_cast<uint8_t>(value)); }
  std::vector<uint8_t> m_bytes;
};

}  // namespace h5250

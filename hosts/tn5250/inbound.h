// Reads an inbound 5250 record: the header, the cursor, the AID and the field data, given
// with Set Buffer Address orders or as one run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace h5250 {

struct FIELD_DATA {
  int row;
  int column;
  std::vector<uint8_t> bytes;  // EBCDIC
};

struct INBOUND {
  uint8_t flags1 = 0;
  uint8_t flags2 = 0;
  uint8_t opcode = 0;
  bool hasAid = false;
  int cursorRow = 0;
  int cursorColumn = 0;
  uint8_t aid = 0;
  std::vector<FIELD_DATA> fields;  // when the data came with addresses
  std::vector<uint8_t> run;        // when it came as one run
};

// False with the reason when the record is not a well-formed 5250 record.
bool ParseInbound(const std::vector<uint8_t>& record, INBOUND& out, std::string& why);

}  // namespace h5250

/*
 * Checks the header of a received record, then splits what follows into cursor, AID and field
 * data. Each length is checked before the bytes behind it are read. On failure the output may be
 * partly filled, so callers should look at the result first.
 */
#include "inbound.h"

#include "codes5250.h"

namespace h5250 {

bool ParseInbound(const std::vector<uint8_t>& record, INBOUND& out, std::string& why) {
  out = INBOUND{};
  if (record.size() < HEADER_SIZE) {
    why = "record shorter than its header";
    return false;
  }
  // The length is big-endian and counts the whole record, its own two bytes included.
  size_t length = (static_cast<size_t>(record[0]) << 8) | record[1];
  if (length != record.size()) {
    why = "length field " + std::to_string(length) + " but " + std::to_string(record.size()) + " bytes";
    return false;
  }
  if (((record[2] << 8) | record[3]) != RECORD_TYPE_GDS) {
    why = "record type is not 12A0";
    return false;
  }
  // The variable header starts at offset 6 and counts its own length byte, so the usual 4 puts the
  // data at 10.
  size_t data = 6 + static_cast<size_t>(record[6]);
  if (record[6] < VARIABLE_HEADER_LENGTH || data > record.size()) {
    why = "bad variable-header length";
    return false;
  }
  out.flags1 = record[7];
  out.flags2 = record[8];
  out.opcode = record[9];
  // This still succeeds, with hasAid left false.
  if (record.size() - data < 3) return true;  // no cursor and AID: a header-only record
  out.hasAid = true;
  out.cursorRow = record[data];
  out.cursorColumn = record[data + 1];
  out.aid = record[data + 2];
  size_t i = data + 3;
  if (i < record.size() && record[i] != ORD_SET_BUFFER_ADDRESS) {
    out.run.assign(record.begin() + static_cast<std::ptrdiff_t>(i), record.end());
    return true;
  }
  while (i < record.size()) {
    if (record.size() - i < 3) {
      why = "Set Buffer Address order cut short";
      return false;
    }
    // 11 05 0A C1 C2 gives row 5, column 10 and the bytes C1 C2; a field may also have no bytes.
    FIELD_DATA field{record[i + 1], record[i + 2], {}};
    i += 3;
    while (i < record.size() && record[i] != ORD_SET_BUFFER_ADDRESS) field.bytes.push_back(record[i++]);
    out.fields.push_back(std::move(field));
  }
  return true;
}

}  // namespace h5250

/*
 * Checks ParseInbound against hand-built records: what it extracts from good ones and the exact
 * message it gives for bad ones. Record wraps test data in a header with a correct length. Four of
 * the bad cases then change a single byte of such a record, one is written out whole and one has
 * data that ends too early.
 */
#include "inbound.h"

#include <gtest/gtest.h>

using namespace h5250;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Record(Bytes data, uint8_t opcode = 0x03) {
  Bytes r = {0, 0, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, opcode};
  for (uint8_t b : data) r.push_back(b);
  r[0] = static_cast<uint8_t>(r.size() >> 8);
  r[1] = static_cast<uint8_t>(r.size());
  return r;
}

}  // namespace

TEST(Inbound, ReadsCursorAidAndFields) {
  INBOUND in;
  std::string why;
  ASSERT_TRUE(ParseInbound(Record({6, 53, 0xF1, 0x11, 6, 53, 0xC1, 0xC2, 0x11, 7, 53, 0xC3}), in, why)) << why;
  EXPECT_TRUE(in.hasAid);
  EXPECT_EQ(in.opcode, 0x03);
  EXPECT_EQ(in.cursorRow, 6);
  EXPECT_EQ(in.cursorColumn, 53);
  EXPECT_EQ(in.aid, 0xF1);
  ASSERT_EQ(in.fields.size(), 2u);
  EXPECT_EQ(in.fields[0].bytes, (Bytes{0xC1, 0xC2}));
  EXPECT_EQ(in.fields[1].row, 7);
  EXPECT_EQ(in.fields[1].bytes, (Bytes{0xC3}));
  EXPECT_TRUE(in.run.empty());

  // The same INBOUND is used again, so the two fields of the record before must be gone. Without
  // an address order after the AID, the bytes land in run, 0xFF included.
  ASSERT_TRUE(ParseInbound(Record({1, 2, 0x33, 0xC1, 0xFF}), in, why));
  EXPECT_EQ(in.aid, 0x33);
  EXPECT_TRUE(in.fields.empty());
  EXPECT_EQ(in.run, (Bytes{0xC1, 0xFF}));

  // A record of the bare 10-byte header is valid and has no AID.
  ASSERT_TRUE(ParseInbound(Record({}, 0x00), in, why));
  EXPECT_FALSE(in.hasAid);
  ASSERT_TRUE(ParseInbound(Record({1, 1, 0xF3, 0x11, 2, 2}), in, why));
  ASSERT_EQ(in.fields.size(), 1u);
  // An address with no data behind it still yields a field, an empty one.
  EXPECT_TRUE(in.fields[0].bytes.empty());
}

TEST(Inbound, RefusesMalformedRecords) {
  Bytes shortLength = Record({1, 1, 0xF1});
  shortLength[1] -= 1;
  Bytes wrongType = Record({1, 1, 0xF1});
  wrongType[3] = 0xA1;
  Bytes badHeader = Record({1, 1, 0xF1});
  badHeader[6] = 0x40;
  Bytes smallHeader = Record({1, 1, 0xF1});
  smallHeader[6] = 0x02;
  const struct {
    Bytes record;
    const char* why;
  } cases[] = {
      {{0x00, 0x05, 0x12, 0xA0, 0x00}, "record shorter than its header"},
      {shortLength, "length field 12 but 13 bytes"},
      {wrongType, "record type is not 12A0"},
      {badHeader, "bad variable-header length"},
      {smallHeader, "bad variable-header length"},
      {Record({1, 1, 0xF1, 0x11, 2}), "Set Buffer Address order cut short"},
  };
  for (const auto& c : cases) {
    INBOUND in;
    std::string why;
    EXPECT_FALSE(ParseInbound(c.record, in, why)) << c.why;
    EXPECT_EQ(why, c.why);
  }
}

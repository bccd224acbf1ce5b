/*
 * Exercises a big-endian byte reader and writer that work within a length the caller gives, and
 * the sorting of Write to Display bytes into classes. A reader or writer carries its position and
 * a failure state from call to call, so the tests run calls in a fixed order and check both
 * afterwards. Table-driven cases build a fresh object for each row, because one failed call makes
 * the later ones fail too. A writer test goes back to fill in a record's length once the rest is
 * written.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../codes5250.h"
#include "../wire.h"

namespace {

TEST(WireReaderTest, ReadsBigEndianInOrder) {
  const BYTE data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22};
  WIRE_READER r(data, sizeof data);
  BYTE b = 0;
  WORD w = 0;
  DWORD d = 0;
  BYTE two[2] = {};
  ASSERT_TRUE(r.U8(b));
  ASSERT_TRUE(r.U16(w));
  ASSERT_TRUE(r.U32(d));
  EXPECT_EQ(b, 0x12);
  EXPECT_EQ(w, 0x3456);
  EXPECT_EQ(d, 0x789ABCDEu);
  // One, two and four bytes have been read, which leaves 3 of the 10.
  EXPECT_EQ(r.Offset(), 7u);
  EXPECT_EQ(r.Remaining(), 3u);
  ASSERT_TRUE(r.Peek(b));
  EXPECT_EQ(b, 0xF0);
  EXPECT_EQ(r.Offset(), 7u);  // a peek consumes nothing
  ASSERT_TRUE(r.Skip(1));
  ASSERT_TRUE(r.Bytes(two, 2));
  EXPECT_EQ(two[0], 0x11);
  EXPECT_EQ(two[1], 0x22);
  EXPECT_TRUE(r.AtEnd());
  // At the end there is no rest to point to, so the result is null, yet asking does not count as a
  // failure.
  EXPECT_EQ(r.Rest(), nullptr);
  EXPECT_FALSE(r.Failed());
}

// A read longer than what is left fails, reads nothing and leaves the reader failed: a
// later read that would fit fails too.
TEST(WireReaderTest, ShortReadsFailAndStayFailed) {
  const BYTE data[] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  struct {
    const char* name;
    size_t length;  // bytes the reader is given
    // Returns true if the read wrongly succeeded or left a wrong output. The scalars start at 7
    // because a failed read must set them to zero, not leave them alone.
    std::function<bool(WIRE_READER&)> read;
  } cases[] = {
      {"U8 of none", 0, [](WIRE_READER& r) { BYTE b = 7; return r.U8(b) || b != 0; }},
      {"U16 of one", 1, [](WIRE_READER& r) { WORD w = 7; return r.U16(w) || w != 0; }},
      {"U32 of three", 3, [](WIRE_READER& r) { DWORD d = 7; return r.U32(d) || d != 0; }},
      {"Bytes 5 of 4", 4, [](WIRE_READER& r) { BYTE out[5] = {}; return r.Bytes(out, 5) || out[0] != 0; }},
      {"Skip 3 of 2", 2, [](WIRE_READER& r) { return r.Skip(3); }},
      {"Take 2 of 1", 1, [](WIRE_READER& r) { WIRE_READER t = r.Take(2); return !t.Failed() || t.Remaining() != 0; }},
      {"Bytes into nothing", 2, [](WIRE_READER& r) { return r.Bytes(nullptr, 1); }},
  };
  for (const auto& c : cases) {
    WIRE_READER r(data, c.length);
    EXPECT_FALSE(c.read(r)) << c.name;
    EXPECT_TRUE(r.Failed()) << c.name;
    EXPECT_EQ(r.Offset(), 0u) << c.name;
    BYTE b = 7;
    // Skipping nothing would fit in any reader, so only the lasting failure can refuse it.
    EXPECT_FALSE(r.Skip(0)) << c.name;
    EXPECT_FALSE(r.Peek(b)) << c.name;
    EXPECT_EQ(b, 0) << c.name;
  }
}

TEST(WireReaderTest, TakeBoundsAPartOfTheData) {
  // A structured field: a length counting itself, then its bytes, then the next field.
  const BYTE data[] = {0x00, 0x04, 0xD9, 0x70, 0x00, 0x03, 0xC1};
  WIRE_READER r(data, sizeof data);
  WORD length = 0;
  ASSERT_TRUE(r.U16(length));
  // The length 4 includes its own two bytes, so the part is D9 70. Taking it moves the outer
  // reader past the part at once, and a failure inside the part stays there.
  WIRE_READER field = r.Take(length - 2);
  ASSERT_FALSE(field.Failed());
  WORD type = 0;
  ASSERT_TRUE(field.U16(type));
  EXPECT_EQ(type, 0xD970);
  BYTE b = 0;
  EXPECT_FALSE(field.U8(b));  // the field ends here, the data does not
  EXPECT_TRUE(field.Failed());
  EXPECT_FALSE(r.Failed());
  ASSERT_TRUE(r.U16(length));
  EXPECT_EQ(length, 3);
  // The full 3 is taken on purpose: 3 - 2 would ask for the one byte left and succeed.
  EXPECT_EQ(r.Take(length).Remaining(), 0u);  // one byte left, three claimed
  EXPECT_TRUE(r.Failed());
}

TEST(WireReaderTest, NoDataIsEmpty) {
  // A null pointer makes the stated length of 100 count as zero.
  WIRE_READER r(nullptr, 100);
  EXPECT_EQ(r.Remaining(), 0u);
  BYTE b;
  EXPECT_FALSE(r.U8(b));
}

TEST(WireWriterTest, WritesBigEndianAndPatchesALength) {
  BYTE out[12];
  memset(out, 0x5A, sizeof out);
  // The capacity is one less than the array, so the last 0x5A shows that nothing was written
  // beyond it.
  WIRE_WRITER w(out, 11);
  ASSERT_TRUE(w.U16(0));  // length, patched below
  ASSERT_TRUE(w.U16(c5250::kRecordType));
  ASSERT_TRUE(w.U32(0x40000400));
  ASSERT_TRUE(w.U8(0x11));
  const BYTE two[2] = {0xC1, 0xC2};
  ASSERT_TRUE(w.Bytes(two, 2));
  EXPECT_EQ(w.Remaining(), 0u);
  // The writer is full, but a patch overwrites bytes already written and needs no room. 2 + 2 + 4
  // + 1 + 2 gives 11, stored as 00 0B.
  ASSERT_TRUE(w.PatchU16(0, static_cast<WORD>(w.Length())));
  const BYTE expected[] = {0x00, 0x0B, 0x12, 0xA0, 0x40, 0x00, 0x04, 0x00, 0x11, 0xC1, 0xC2, 0x5A};
  EXPECT_EQ(std::vector<BYTE>(out, out + 12), std::vector<BYTE>(expected, expected + 12));
  EXPECT_FALSE(w.Failed());
}

// A write that does not fit writes nothing, not even its first bytes, and the writer stays
// failed.
TEST(WireWriterTest, OverflowsWriteNothingAndStayFailed) {
  struct {
    const char* name;
    size_t capacity;
    std::function<bool(WIRE_WRITER&)> write;
  } cases[] = {
      {"U8 into none", 0, [](WIRE_WRITER& w) { return w.U8(1); }},
      {"U16 into one", 1, [](WIRE_WRITER& w) { return w.U16(0x0102); }},
      {"U32 into three", 3, [](WIRE_WRITER& w) { return w.U32(0x01020304); }},
      {"Bytes 4 into 3", 3, [](WIRE_WRITER& w) { const BYTE b[4] = {1, 2, 3, 4}; return w.Bytes(b, 4); }},
      {"Fill 5 into 4", 4, [](WIRE_WRITER& w) { return w.Fill(0x40, 5); }},
      {"Bytes from nothing", 4, [](WIRE_WRITER& w) { return w.Bytes(nullptr, 1); }},
      {"patch past the end", 4, [](WIRE_WRITER& w) { return w.U8(1) && w.PatchU16(0, 2); }},
  };
  for (const auto& c : cases) {
    BYTE out[8];
    memset(out, 0x5A, sizeof out);
    WIRE_WRITER w(out, c.capacity);
    EXPECT_FALSE(c.write(w)) << c.name;
    EXPECT_TRUE(w.Failed()) << c.name;
    // Byte 1 is checked, not byte 0, because the patch case first writes one byte successfully.
    // Its patch then fails since it needs two written bytes, although the capacity is 4.
    EXPECT_EQ(out[1], 0x5A) << c.name;
    EXPECT_EQ(out[c.capacity], 0x5A) << c.name;
    EXPECT_FALSE(w.U8(9)) << c.name;
  }
}

TEST(WtdByteClassTest, ClassesOfTheWriteToDisplayData) {
  using c5250::WtdByte;
  // The values sit at the edges of the ranges: 0x1F and 0x40 lie on either side of the attributes,
  // and 0x06 and 0x1C are data bytes in gaps between orders.
  struct {
    BYTE byte;
    WtdByte kind;
  } cases[] = {
      {0x00, WtdByte::Data},      {0x06, WtdByte::Data},      {c5250::kDup, WtdByte::Data},
      {c5250::kFieldMark, WtdByte::Data}, {0x1F, WtdByte::Data}, {0x40, WtdByte::Data},
      {0xFF, WtdByte::Data},      {0x20, WtdByte::Attribute}, {0x3F, WtdByte::Attribute},
      {c5250::kEscape, WtdByte::Escape},
      {c5250::kOrderStartOfHeader, WtdByte::Order}, {c5250::kOrderEraseToAddress, WtdByte::Order},
      {0x05, WtdByte::Order},     {0x07, WtdByte::Order},     {c5250::kOrderShiftOut, WtdByte::Order},
      {c5250::kOrderWriteStructuredField, WtdByte::Order}, {0x1B, WtdByte::Order},
      {c5250::kOrderStartOfField, WtdByte::Order},
  };
  // The cast makes a failing byte print as a hex number instead of a character.
  for (const auto& c : cases) EXPECT_EQ(c5250::ClassifyWtdByte(c.byte), c.kind) << std::hex << int(c.byte);
}

}  // namespace

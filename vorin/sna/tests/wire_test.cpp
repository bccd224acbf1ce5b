/*
 * Drives WIRE_READER and WIRE_WRITER through tables of cases, each with a data length or capacity
 * chosen so that a given step just fits or just fails. Reads are scripted as steps that RunStep
 * turns into calls, while the writer gets the same four writes for each capacity. After each
 * failure the tests look at the offset or length as well as the result, because a refused call
 * must leave the position where it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sna/wire.h"

namespace {

// One step of a read script: what to read and the value it must give.
enum OP { OP_U8, OP_U16, OP_U32, OP_BYTES, OP_SKIP };
struct STEP {
  OP op;
  DWORD value;  // the value read; for OP_BYTES and OP_SKIP the count
};

// Gives the value read, or the count for OP_BYTES and OP_SKIP, and 0xDEAD for a failed call. A
// script must therefore not expect 0xDEAD as a value. The variables start with a fill pattern, so
// a read that reports success but stores nothing does not pass for the expected value.
DWORD RunStep(WIRE_READER& r, const STEP& s, BYTE* bytes) {
  switch (s.op) {
    case OP_U8: {
      BYTE v = 0xEE;
      return r.U8(&v) ? v : 0xDEAD;
    }
    case OP_U16: {
      WORD v = 0xEEEE;
      return r.U16(&v) ? v : 0xDEAD;
    }
    case OP_U32: {
      DWORD v = 0xEEEEEEEE;
      return r.U32(&v) ? v : 0xDEAD;
    }
    case OP_BYTES:
      return r.Bytes(bytes, s.value) ? s.value : 0xDEAD;
    case OP_SKIP:
      return r.Skip(s.value) ? s.value : 0xDEAD;
  }
  return 0xDEAD;
}

TEST(WireReaderTest, ReadsBigEndianUpToTheEndAndFailsForGoodAfterAShortRead) {
  const BYTE data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
  struct Case {
    const char* name;
    size_t length;
    std::vector<STEP> steps;
    int failsAt;  // index of the first step that must fail; -1 none
  } cases[] = {
      {"u8 u16 u32 fill the data", 7, {{OP_U8, 0x12}, {OP_U16, 0x3456}, {OP_U32, 0x789ABCDE}}, -1},
      {"u32 u16 u8", 7, {{OP_U32, 0x12345678}, {OP_U16, 0x9ABC}, {OP_U8, 0xDE}}, -1},
      {"u32 past the end", 6, {{OP_U16, 0x1234}, {OP_U8, 0x56}, {OP_U32, 0}}, 2},
      {"u16 over the last byte", 7, {{OP_SKIP, 6}, {OP_U16, 0}}, 1},
      {"a failed read stays failed", 3, {{OP_U32, 0}, {OP_U8, 0}, {OP_U16, 0}}, 0},
      {"bytes within, then one too many", 7, {{OP_BYTES, 5}, {OP_U16, 0xBCDE}, {OP_U8, 0}}, 2},
      {"bytes past the end", 4, {{OP_BYTES, 5}}, 0},
      {"skip past the end", 7, {{OP_SKIP, 8}}, 0},
      {"a huge skip does not wrap", 7, {{OP_U8, 0x12}, {OP_SKIP, static_cast<DWORD>(-1)}}, 1},
      {"empty data", 0, {{OP_U8, 0}}, 0},
      {"nothing at all is whole", 0, {{OP_BYTES, 0}}, -1},
  };
  for (const Case& c : cases) {
    WIRE_READER r(data, c.length);
    BYTE bytes[8] = {};
    for (size_t i = 0; i < c.steps.size(); ++i) {
      size_t before = r.Offset();
      DWORD got = RunStep(r, c.steps[i], bytes);
      // Failure is lasting, so all steps from failsAt on must fail, even those that would fit:
      // with three bytes of data the u32 fails, and so does the u8 after it.
      bool mustFail = c.failsAt >= 0 && static_cast<int>(i) >= c.failsAt;
      if (mustFail) {
        EXPECT_EQ(got, 0xDEADu) << c.name << " step " << i;
        EXPECT_EQ(r.Offset(), before) << c.name << " step " << i;  // a failed read takes nothing
      } else {
        EXPECT_EQ(got, c.steps[i].value) << c.name << " step " << i;
      }
    }
    EXPECT_EQ(r.Failed(), c.failsAt >= 0) << c.name;
    if (c.failsAt >= 0) {
      BYTE b;
      // Peek is refused too, although bytes may be left, as all seven are after the skip of eight.
      EXPECT_FALSE(r.Peek(&b)) << c.name;
    }
  }
}

TEST(WireReaderTest, BytesAndPeekTakeWhatTheyReport) {
  const BYTE data[] = {1, 2, 3, 4};
  WIRE_READER r(data, sizeof data);
  BYTE b = 0;
  ASSERT_TRUE(r.Peek(&b));
  EXPECT_EQ(b, 1);
  EXPECT_EQ(r.Offset(), 0u);
  BYTE out[3] = {};
  ASSERT_TRUE(r.Bytes(out, 3));
  EXPECT_EQ(memcmp(out, data, 3), 0);
  EXPECT_EQ(r.Remaining(), 1u);
  EXPECT_FALSE(r.AtEnd());
  ASSERT_TRUE(r.U8(&b));
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.Peek(&b));
  EXPECT_FALSE(r.Failed());  // a peek at the end is no failed read
  // A null pointer makes the length 0 whatever was passed, so the read fails before it touches the
  // data.
  WIRE_READER none(nullptr, 10);
  EXPECT_EQ(none.Remaining(), 0u);
  EXPECT_FALSE(none.U8(&b));
}

TEST(WireWriterTest, WritesBigEndianAndRefusesWhatDoesNotFit) {
  struct Case {
    const char* name;
    size_t capacity;
    std::vector<BYTE> want;  // the bytes written
    bool failed;
  } cases[] = {
      {"all fits", 9, {0xAB, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 'h', 'i'}, false},
      {"the text does not fit", 8, {0xAB, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF}, true},
      {"the u32 does not fit, nor what follows", 6, {0xAB, 0x12, 0x34}, true},
      {"the u16 does not fit", 2, {0xAB}, true},
      {"no room", 0, {}, true},
  };
  for (const Case& c : cases) {
    BYTE buf[16];
    // The fill lets the check after the writes see a stray byte just past the end. The buffer is
    // larger than the largest capacity, 9, so that index stays inside it.
    memset(buf, 0xEE, sizeof buf);
    WIRE_WRITER w(buf, c.capacity);
    w.U8(0xAB);
    w.U16(0x1234);
    w.U32(0xDEADBEEF);
    // With capacity 6 the u32 finds 3 bytes left and fails; these two bytes would fit but are
    // refused, and the length stays 3.
    w.Bytes("hi", 2);
    EXPECT_EQ(w.Failed(), c.failed) << c.name;
    ASSERT_EQ(w.Length(), c.want.size()) << c.name;
    if (!c.want.empty()) {
      EXPECT_EQ(memcmp(buf, c.want.data(), c.want.size()), 0) << c.name;
    }
    EXPECT_EQ(buf[c.want.size()], 0xEE) << c.name;  // nothing past what fitted
  }
  // After a failure even a write that would fit is refused.
  BYTE buf[4];
  WIRE_WRITER w(buf, sizeof buf);
  // The u32 fills all four bytes and succeeds; it is the u8 that finds no room.
  EXPECT_FALSE(w.U32(1) && w.U8(1));
  EXPECT_TRUE(w.Failed());
  WIRE_WRITER w2(buf, 3);
  EXPECT_FALSE(w2.U32(1));
  EXPECT_FALSE(w2.U8(1));
  EXPECT_EQ(w2.Length(), 0u);
}

}  // namespace

/*
 * Checks SNA_PIU together with its queue and its response helpers, against a frame pool that the
 * fixture builds anew for each test. The sizes in the cases turn on the buffer layout: a buffer
 * holds 521 bytes, and the first one gives 9 of them to the headers, so it has room for 512 bytes
 * of RU while later ones take 521. RU positions 512 and 1033 are therefore the first bytes of the
 * second and third buffers. Several tests compare the pool's free count before and after, so that
 * a chain not given back shows as a lower count.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pool_fixture.h"
#include "sna/piu_queue.h"
#include "sna/piu_response.h"
#include "sna/sna_codes.h"

namespace {

using snatest::Counting;
using snatest::Image;
using snatest::Ru;

class PiuTest : public snatest::PoolTest {};

TEST_F(PiuTest, AppendFillsTheFirstBufferAfterItsHeadersThenWholeBuffers) {
  struct Case {
    DWORD n;
    std::vector<WORD> lengths;
  } cases[] = {
      {0, {9}},
      {512, {521}},
      {513, {521, 1}},
      {512 + 521, {521, 521}},
      {512 + 521 + 1, {521, 521, 1}},
  };
  for (const Case& c : cases) {
    SNA_PIU p;
    std::vector<BYTE> ru = Counting(c.n);
    EXPECT_EQ(p.Append(ru.data(), c.n), c.n);
    EXPECT_EQ(p.GetRULength(), static_cast<LONG>(c.n));
    // Only the number of buffers is compared; the lengths spell out how it comes about, as 1034
    // bytes make 512 + 521 + 1. No data still counts one buffer, the one with the headers.
    EXPECT_EQ(p.CountBufs(), c.lengths.size()) << c.n;
    EXPECT_EQ(Ru(p), ru) << c.n;
  }
  const LONG free = FramePool()->GetFreeCount();
  { SNA_PIU p; }
  EXPECT_EQ(FramePool()->GetFreeCount(), free);  // every chain went back
}

// Bit 0x08 of the first byte tells that an RH follows, so the headers take 9 bytes; without it the
// RU starts after the 6 bytes of the TH. Eight bytes starting with 0x2C are thus too short, while
// eight starting with 0x24 hold an RU of two.
TEST_F(PiuTest, WireImagesBecomePiusOrEmptyOnes) {
  struct Case {
    std::vector<BYTE> image;
    bool empty;
    LONG ruLength;
    DWORD wireLength;
  } cases[] = {
      {{}, true, 0, 0},
      {{0x2C, 0, 1, 0}, true, 0, 0},                           // shorter than the TH
      {{0x20, 0, 1, 0, 0, 1}, false, 0, 6},                    // a middle segment without RH
      {{0x2C, 0, 1, 0, 0, 1, 0x6B, 0x80}, true, 0, 0},         // shorter than TH and RH
      {{0x2C, 0, 1, 0, 0, 1, 0x6B, 0x80, 0}, false, 0, 9},     // no RU
      {{0x2D, 0, 1, 0, 0, 1, 0x6B, 0x80, 0, 0x0D, 1}, false, 2, 11},
      {{0x24, 0, 1, 0, 0, 1, 0xAA, 0xBB}, false, 2, 8},        // last segment: RU right after the TH
  };
  for (const Case& c : cases) {
    SNA_PIU p(c.image.data(), static_cast<DWORD>(c.image.size()));
    EXPECT_EQ(p.IsEmpty(), c.empty) << c.image.size();
    EXPECT_EQ(p.GetRULength(), c.ruLength) << c.image.size();
    EXPECT_EQ(p.GetLength(), c.wireLength) << c.image.size();
    if (!c.empty) {
      EXPECT_EQ(Image(p), c.image);
    }
  }
  // A segment without RH keeps its reserved RH bytes zero and its RU at index 9.
  const BYTE seg[] = {0x24, 0, 1, 0, 0, 1, 0xAA, 0xBB};
  SNA_PIU p(seg, sizeof seg);
  EXPECT_EQ(p.GetRH(0), 0);
  BYTE b = 0;
  ASSERT_TRUE(p.GetRU(&b, 0));
  EXPECT_EQ(b, 0xAA);
}

TEST_F(PiuTest, AnImageLongerThanThePoolCanHoldLeavesThePiuEmpty) {
  // Takes the place of the fixture's pool, so that a small image can exhaust it; TearDown deletes
  // this one instead.
  ASSERT_TRUE(CreateFramePool(3, FRAME_DATA_SIZE));
  std::vector<BYTE> image = Counting(9 + 512 + 521 + 1);  // needs three buffers, two can be had
  // Counting begins with 1, so the byte is set to one that announces an RH; only then do the 9
  // header bytes in the size above hold.
  image[0] = 0x2C;
  SNA_PIU p(image.data(), static_cast<DWORD>(image.size()));
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_EQ(p.GetLength(), 0u);
  // The buffers taken before the pool ran dry are back already, while p still exists.
  EXPECT_EQ(FramePool()->GetFreeCount(), 3);
  // The header accessors of an empty PIU read 0 and write nothing.
  p.SetTH(0x2C, 0);
  EXPECT_EQ(p.GetTH(0), 0);
  SNA_PIU copy(p);
  EXPECT_TRUE(copy.IsEmpty());
}

TEST_F(PiuTest, ReadingByPositionAndSequentiallyMeetAcrossBuffers) {
  std::vector<BYTE> ru = Counting(1200);
  SNA_PIU p;
  p.Append(ru.data(), 1200);
  BYTE b = 0;
  EXPECT_TRUE(p.GetNextByte(&b));
  EXPECT_EQ(b, ru[0]);
  EXPECT_EQ(p.GetReadPos(), 1u);

  // The positions sit on both sides of the buffer borders: 511 and 512, then 1032 and 1033, with
  // 1199 as the last byte of all.
  for (DWORD pos : {0u, 1u, 511u, 512u, 600u, 1032u, 1033u, 1199u}) {
    p.Seek(pos);
    ASSERT_TRUE(p.GetNextByte(&b)) << pos;
    EXPECT_EQ(b, ru[pos]) << pos;
    EXPECT_EQ(p.GetReadPos(), pos + 1) << pos;
  }
  BYTE buf[600];
  // Spans three buffers: 12 bytes from the first, 521 from the second and 67 from the third. A
  // read by position also moves the sequential reader, which goes on at 1100.
  EXPECT_EQ(p.Read(buf, 600, 500), 600u);
  EXPECT_TRUE(std::equal(buf, buf + 600, ru.begin() + 500));
  ASSERT_TRUE(p.GetNextByte(&b));
  EXPECT_EQ(b, ru[1100]);
  EXPECT_EQ(p.ReadNext(buf, 200), 99u);  // only 99 bytes are left after 1100
  EXPECT_TRUE(std::equal(buf, buf + 99, ru.begin() + 1101));
  EXPECT_FALSE(p.GetNextByte(&b));
  EXPECT_EQ(p.Read(buf, 1, 1200), 0u);

  b = 0x5A;
  EXPECT_FALSE(p.GetRU(&b, 1200));
  EXPECT_EQ(b, 0x5A);
  ASSERT_TRUE(p.GetRU(&b, 1199));
  EXPECT_EQ(b, ru[1199]);
}

TEST_F(PiuTest, RunsInPlaceMeetTheSequentialReaderAcrossBuffers) {
  std::vector<BYTE> ru = Counting(1200);
  SNA_PIU p;
  p.Append(ru.data(), 1200);
  std::vector<BYTE> seen;
  BYTE b;
  const BYTE* run = nullptr;
  // Runs of up to 100 bytes in place, a byte read singly between them.
  for (;;) {
    // A run ends with its buffer. After five rounds of 101 bytes the position is 505, so the next
    // run has 7 bytes, and the single byte after it is the first of the second buffer.
    DWORD n = p.PeekRun(&run);
    if (n == 0) break;
    if (n > 100) n = 100;
    seen.insert(seen.end(), run, run + n);
    p.SkipRun(n);
    EXPECT_EQ(p.GetReadPos(), seen.size());
    // The loop ends here: the last run takes the position from 1135 to 1200, and no byte is left
    // to read.
    if (!p.GetNextByte(&b)) break;
    seen.push_back(b);
  }
  EXPECT_EQ(seen, ru);
  EXPECT_EQ(p.PeekRun(&run), 0u);
  EXPECT_FALSE(p.GetNextByte(&b));
  p.Rewind();
  EXPECT_EQ(p.PeekRun(&run), FrameDataSize() - 9) << "the first buffer after its headers";
  EXPECT_EQ(run[0], ru[0]);
}

TEST_F(PiuTest, WriteOverwritesGrowsOrAppendsButNeverLeavesAGap) {
  SNA_PIU p;
  std::vector<BYTE> ru = Counting(510);
  p.Append(ru.data(), 510);
  const BYTE x[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(p.Write(x, 5, 511), 0u);  // past the end
  EXPECT_EQ(p.GetRULength(), 510);
  EXPECT_EQ(p.Write(x, 5, 510), 5u);  // at the end: appends, crossing into a second buffer
  EXPECT_EQ(p.GetRULength(), 515);
  EXPECT_EQ(p.CountBufs(), 2u);
  EXPECT_EQ(p.Write(x, 5, 0), 5u);  // overwrites
  EXPECT_EQ(p.GetRULength(), 515);
  ru.insert(ru.end(), x, x + 5);
  std::copy(x, x + 5, ru.begin());
  EXPECT_EQ(Ru(p), ru);
}

TEST_F(PiuTest, TruncateCutsTheWireImageAndGivesBuffersBack) {
  const LONG free = FramePool()->GetFreeCount();
  std::vector<BYTE> ru = Counting(1100);
  // Lengths count the headers, 9 bytes with th0 0x2C and 6 with 0x20. So 522 keeps 513 bytes of RU
  // and a second buffer, while 518 with the shorter headers keeps 512 and needs one. A length
  // beyond the 1109 bytes there are changes nothing.
  struct Case {
    BYTE th0;
    DWORD length;
    LONG ruLength;
    DWORD bufs;
  } cases[] = {
      {0x2C, 9, 0, 1}, {0x20, 6, 0, 1}, {0x2C, 521, 512, 1}, {0x2C, 522, 513, 2}, {0x20, 518, 512, 1}, {0x2C, 5000, 1100, 3},
  };
  for (const Case& c : cases) {
    SNA_PIU p;
    p.SetTH(c.th0, 0);
    p.Append(ru.data(), 1100);
    BYTE last = 0;
    p.Read(&last, 1, 1099);  // the read position sits in the last buffer
    p.Truncate(c.length);
    EXPECT_EQ(p.GetRULength(), c.ruLength) << c.length;
    EXPECT_EQ(p.GetLength(), c.length > 1109 ? 1109u : c.length) << c.length;
    EXPECT_EQ(p.CountBufs(), c.bufs) << c.length;
    BYTE b;
    EXPECT_FALSE(p.GetNextByte(&b)) << c.length;  // the read position stays inside what is left
  }
  EXPECT_EQ(FramePool()->GetFreeCount(), free);
}

TEST_F(PiuTest, CopiesAndResponsesKeepTheirHeaders) {
  const BYTE image[] = {0x2D, 0, 7, 0, 0x12, 0x34, 0x6B, 0x80, 0, 0x0D, 0x01, 0x01};
  SNA_PIU p(image, sizeof image);
  SNA_PIU copy(p);
  EXPECT_EQ(Image(copy), Image(p));
  // Swaps the two address bytes, 7 and 0, and sets the top bit of the first RH byte, 0x6B to 0xEB;
  // the sequence number stays, so the response can be matched to its request.
  MakeResponse(&copy);
  const BYTE rsp[] = {0x0D};
  SetRU(&copy, rsp, 1);
  const std::vector<BYTE> expected = {0x2D, 0, 0, 7, 0x12, 0x34, 0xEB, 0x80, 0, 0x0D};
  EXPECT_EQ(Image(copy), expected);
  EXPECT_EQ(p.GetTH(sna::TH_DAF), 7);  // the original is its own
}

TEST_F(PiuTest, TheQueueKeepsOrderAndTakesBackItsHead) {
  PIU_QUEUE q;
  EXPECT_EQ(q.Pop(), nullptr);
  SNA_PIU* a = new SNA_PIU();
  SNA_PIU* b = new SNA_PIU();
  SNA_PIU* c = new SNA_PIU();
  ASSERT_TRUE(q.PushBack(a));
  ASSERT_TRUE(q.PushBack(b));
  EXPECT_EQ(q.Pop(), a);
  ASSERT_TRUE(q.PushFront(a));
  ASSERT_TRUE(q.PushFront(c));
  EXPECT_EQ(q.GetCount(), 3u);
  EXPECT_EQ(q.Pop(), c);
  EXPECT_EQ(q.Pop(), a);
  EXPECT_EQ(q.Pop(), b);
  EXPECT_EQ(q.Pop(), nullptr);
  delete a;
  delete b;
  delete c;
  // Taken after the three deletes above, since a popped PIU belongs to the caller. What is
  // measured is that DeleteAll destroys the PIUs still queued.
  const LONG free = FramePool()->GetFreeCount();
  q.PushBack(new SNA_PIU());
  q.PushBack(new SNA_PIU());
  q.DeleteAll();
  EXPECT_EQ(q.GetCount(), 0u);
  EXPECT_EQ(FramePool()->GetFreeCount(), free);
}

}  // namespace

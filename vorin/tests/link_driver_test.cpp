#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine_state.h"
#include "link_fixture.h"
#include "sna/sna_piu.h"

namespace {

using snatest::Counting;
using vorintest::Frame;
using vorintest::MakePiu;

const std::vector<BYTE> kWholeTh = {0x2C, 0, 2, 0, 0x00, 0x10};
const std::vector<BYTE> kRh = {0x03, 0x80, 0xE0};  // begin and end chain; BB, EB, CD

class LinkDriverTest : public vorintest::LinkTest {
 protected:
  WORD Open(LINK_DRIVER& link, BYTE type = 0x51, WORD frame = 521) {
    LINK_OPEN_BLOCK b = Block(type, frame);
    return link.Load(b, nullptr, nullptr, nullptr);
  }
  WORD Poll(LINK_DRIVER& link) {
    LINK_STATUS_DIGEST d;
    link.PollStatus(&d);
    return d.wStatusCode;
  }
  LINK_DRIVER m_link{nullptr, nullptr};
};

TEST_F(LinkDriverTest, LoadBindsTheEntriesAndOpensTheLink) {
  ASSERT_EQ(Open(m_link), 0);
  EXPECT_EQ(m_link.GetLinkHandle(), 3);
  EXPECT_EQ(m_fake->nOpens, 1);
  EXPECT_EQ(m_fake->nReleaseNames, 1);
  EXPECT_EQ(m_fake->strLanguage, TheEngine().szLanguage);
  m_link.AfterOpen();
  EXPECT_EQ(Poll(m_link), LINK_CODE_UP);
  EXPECT_EQ(m_link.Query(), 0);
  m_link.OpenLU(7);
  m_link.CloseLU(7);
  m_link.CloseLink();
  EXPECT_EQ(m_fake->luOpened, std::vector<DWORD>{7});
  EXPECT_EQ(m_fake->luClosed, std::vector<DWORD>{7});
  EXPECT_EQ(m_fake->nCloses, 1);
  for (DWORD h : m_fake->handles) EXPECT_EQ(h, 3u);
}

TEST_F(LinkDriverTest, LoadFailuresAreTheDriversOrTheEnginesOwn) {
  struct Case {
    const char* file;
    WORD openResult;
    WORD expected;
    int releaseCalls;
  } cases[] = {
      {"DRVTEST.DLL", 0x0107, 0x0107, 0},  // the driver's own failure code
      {"DRVTEST.DLL", 0x0002, 0x0002, 0},
      {"NOSUCH.DLL", 0, LINK_LOAD_NO_LIBRARY, 0},
      {"fakeconfig.dll", 0, LINK_LOAD_NO_LIBRARY, 0},  // a library without the link entries
      {"DRVNOLANG.DLL", 0, LINK_OK, 0},               // no "SetLanguage": opens all the same
  };
  for (const Case& c : cases) {
    m_fake->wOpenResult = c.openResult;
    m_fake->nReleaseNames = 0;
    LINK_DRIVER link(nullptr, nullptr);
    LINK_OPEN_BLOCK b = Block(0x51, 521, c.file);
    EXPECT_EQ(link.Load(b, nullptr, nullptr, nullptr), c.expected) << c.file;
    EXPECT_EQ(m_fake->nReleaseNames, c.releaseCalls) << c.file;
    // Without a loaded library every entry answers as the engine has none.
    if (c.expected == LINK_LOAD_NO_LIBRARY) {
      EXPECT_FALSE(link.IsLoaded());
      SNA_PIU piu;
      EXPECT_EQ(link.Receive(&piu), LINK_NO_DRIVER);
      EXPECT_EQ(link.OpenLU(1), LINK_NO_DRIVER);
      EXPECT_EQ(link.Query(), LINK_QUERY_NO_DRIVER);
    }
  }
}

TEST_F(LinkDriverTest, StatusCodesFollowTheLinkAndTheHostSession) {
  ASSERT_EQ(Open(m_link), 0);
  struct Step {
    BYTE linkUp, hostUp, linkError, hostError;
    WORD driverCode;
    WORD expected;
    int resets;
  } steps[] = {
      {1, 0, 0, 0, 0, LINK_CODE_HOST_DOWN, 0},  // the link comes up without the host session
      {1, 0, 0, 0, 0, 0, 0},
      {1, 1, 0, 0, 0, LINK_CODE_UP, 0},
      {1, 1, 0, 0, 0, 0, 0},
      {1, 1, 1, 0, 0, LINK_CODE_LINK_ERROR, 0},
      {1, 1, 0, 0, 0x0777, 0x0777, 0},
      {1, 1, 0, 1, 0x0777, LINK_CODE_HOST_ERROR, 0},
      {1, 0, 0, 0, 0, LINK_CODE_HOST_DOWN, 0},
      {0, 0, 0, 0, 0, LINK_CODE_LINK_DOWN, 1},  // the driver is reset once
      {0, 0, 0, 0, 0, 0, 1},
      {1, 1, 0, 0, 0x0888, 0x0888, 1},  // a driver code overrides the link coming up
      {0, 1, 0, 0, 0, LINK_CODE_LINK_DOWN, 2},  // down, though the host byte still shows up
      {0, 1, 0, 0, 0, 0, 2},
  };
  int i = 0;
  for (const Step& s : steps) {
    m_fake->status.ucLinkUp = s.linkUp;
    m_fake->status.ucHostSessionUp = s.hostUp;
    m_fake->status.ucLinkError = s.linkError;
    m_fake->status.ucHostError = s.hostError;
    m_fake->status.wStatusCode = s.driverCode;
    EXPECT_EQ(Poll(m_link), s.expected) << "step " << i;
    EXPECT_EQ(m_fake->nResets, s.resets) << "step " << i;
    ++i;
  }
}

TEST_F(LinkDriverTest, APiuLongerThanTheFrameLeavesInSegments) {
  struct Case {
    DWORD ru;
    WORD frame;
    std::vector<BYTE> th0;
    std::vector<size_t> lengths;
  } cases[] = {
      {1100, 521, {0x28, 0x20, 0x24}, {9 + 512, 6 + 512, 6 + 76}},
      {1024, 521, {0x28, 0x24}, {9 + 512, 6 + 512}},
      {512, 521, {0x2C}, {521}},         // exactly the frame size: queued, one piece
      {511, 521, {0x2C}, {520}},         // shorter: sent directly
      {3000, 4000, {0x2C}, {3009}},      // a frame size beyond the default buffer
      {0, 521, {0x2C}, {9}},
  };
  for (const Case& c : cases) {
    m_fake->tx.clear();
    m_fake->txLengthFields.clear();
    LINK_DRIVER link(nullptr, nullptr);
    ASSERT_EQ(Open(link, 0x51, c.frame), 0);
    std::vector<BYTE> ru = Counting(c.ru);
    EXPECT_EQ(link.SendPIU(MakePiu(kWholeTh, kRh, ru)), 0);
    EXPECT_EQ(link.GetQueuedCount(), 0u);
    ASSERT_EQ(m_fake->tx.size(), c.lengths.size()) << c.ru;
    std::vector<BYTE> joined;
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      const std::vector<BYTE>& f = m_fake->tx[i];
      EXPECT_EQ(f.size(), c.lengths[i]) << c.ru << " piece " << i;
      EXPECT_EQ(f[0], c.th0[i]) << c.ru << " piece " << i;
      EXPECT_EQ(m_fake->txLengthFields[i], f.size() + 2);
      size_t hdr = (f[0] & 0x08) ? 9 : 6;
      if (hdr == 9) {
        EXPECT_EQ(std::vector<BYTE>(f.begin() + 6, f.begin() + 9), kRh);
      }
      joined.insert(joined.end(), f.begin() + static_cast<long>(hdr), f.end());
    }
    EXPECT_EQ(joined, ru) << c.ru;
  }
}

TEST_F(LinkDriverTest, ChainingSendsEachPieceAsAnRuOfTheChain) {
  ASSERT_EQ(Open(m_link), 0);
  m_link.SetFrameSize(521, 1);
  std::vector<BYTE> ru = Counting(1100);
  EXPECT_EQ(m_link.SendPIU(MakePiu(kWholeTh, kRh, ru)), 0);
  ASSERT_EQ(m_fake->tx.size(), 3u);
  const BYTE rh0[] = {0x02, 0x00, 0x01};  // begin chain only first, end chain only last
  const BYTE rh2[] = {0xC0, 0x00, 0x20};  // brackets only first, change direction only last
  std::vector<BYTE> joined;
  for (int i = 0; i < 3; ++i) {
    const std::vector<BYTE>& f = m_fake->tx[i];
    EXPECT_EQ(f[0], 0x2C) << i;
    EXPECT_EQ((f[4] << 8) | f[5], 0x10 + i) << i;
    EXPECT_EQ(f[6], rh0[i]) << i;
    EXPECT_EQ(f[8], rh2[i]) << i;
    joined.insert(joined.end(), f.begin() + 9, f.end());
  }
  EXPECT_EQ(joined, ru);
  DWORD size = 0, chaining = 0;
  m_link.GetFrameLimits(&size, &chaining);
  EXPECT_EQ(size, 521u);
  EXPECT_EQ(chaining, 1u);
  // A frame size past what a frame's length field holds leaves the size as it was.
  m_link.SetFrameSize(0xFFFFFFF8u, 0);
  m_link.GetFrameLimits(&size, &chaining);
  EXPECT_EQ(size, 521u);
  EXPECT_EQ(chaining, 0u);
}

TEST_F(LinkDriverTest, ARefusingDriverGetsItsFramesLaterInOrder) {
  ASSERT_EQ(Open(m_link), 0);
  EXPECT_EQ(Poll(m_link), LINK_CODE_UP);
  // A busy direct send queues the PIU; later PIUs queue behind it while the head is refused.
  m_fake->sendAnswers = {LINK_SEND_BUSY, LINK_SEND_BUSY, LINK_SEND_BUSY};
  EXPECT_EQ(m_link.SendPIU(MakePiu(kWholeTh, kRh, {1})), 0);
  EXPECT_EQ(m_link.SendPIU(MakePiu(kWholeTh, kRh, {2})), 0);
  EXPECT_EQ(m_link.SendPIU(MakePiu(kWholeTh, kRh, {3})), 0);
  EXPECT_EQ(m_link.GetQueuedCount(), 3u);
  EXPECT_TRUE(m_fake->tx.empty());
  // The second piece of a segmented PIU refused: the next poll sends it again, not the first.
  m_fake->sendAnswers = {0, 0, 0, 0, LINK_SEND_BUSY};
  std::vector<BYTE> ru = Counting(1100);
  EXPECT_EQ(m_link.SendPIU(MakePiu(kWholeTh, kRh, ru)), 0);
  ASSERT_EQ(m_fake->tx.size(), 4u);  // 1, 2, 3 and the first piece
  EXPECT_EQ(m_link.GetQueuedCount(), 1u);
  Poll(m_link);
  ASSERT_EQ(m_fake->tx.size(), 6u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_fake->tx[i].back(), i + 1);
  EXPECT_EQ(m_fake->tx[3][0], 0x28);
  EXPECT_EQ(m_fake->tx[4][0], 0x20);
  EXPECT_EQ(m_fake->tx[4][6], ru[512]);
  EXPECT_EQ(m_fake->tx[5][0], 0x24);
  EXPECT_EQ(m_link.GetQueuedCount(), 0u);
}

TEST_F(LinkDriverTest, QueuedFramesWaitForTheHostSessionAndGoWithALostLink) {
  ASSERT_EQ(Open(m_link), 0);
  m_fake->status.ucHostSessionUp = 0;
  EXPECT_EQ(Poll(m_link), LINK_CODE_HOST_DOWN);
  m_fake->sendAnswers = {LINK_SEND_BUSY};
  m_link.SendPIU(MakePiu(kWholeTh, kRh, {1}));
  Poll(m_link);  // the host session is down: nothing is sent
  EXPECT_EQ(m_link.GetQueuedCount(), 1u);
  m_fake->status.ucLinkUp = 0;
  EXPECT_EQ(Poll(m_link), LINK_CODE_LINK_DOWN);
  EXPECT_EQ(m_link.GetQueuedCount(), 0u);
  EXPECT_TRUE(m_fake->tx.empty());
}

TEST_F(LinkDriverTest, ASendFailureEmptiesTheQueueAndGoesBackToTheSender) {
  ASSERT_EQ(Open(m_link), 0);
  m_fake->sendAnswers = {LINK_SEND_BUSY, LINK_SEND_BUSY};
  m_link.SendPIU(MakePiu(kWholeTh, kRh, {1}));
  m_link.SendPIU(MakePiu(kWholeTh, kRh, {2}));
  EXPECT_EQ(m_link.GetQueuedCount(), 2u);
  m_fake->sendAnswers = {9};
  EXPECT_EQ(m_link.SendQueued(), 9);
  EXPECT_EQ(m_link.GetQueuedCount(), 0u);
  // On the direct path a failed frame is still traced as sent.
  static std::vector<BYTE> traced;
  traced.clear();
  SetLinkTraceSink([](BYTE dir, const BYTE*) { traced.push_back(dir); });
  m_fake->sendAnswers = {7};
  EXPECT_EQ(m_link.SendPIU(MakePiu(kWholeTh, kRh, {3})), 7);
  EXPECT_EQ(traced, std::vector<BYTE>{LINK_DIR_SENT});
}

TEST_F(LinkDriverTest, BadFramesAreRefusedWithoutAReadPastThem) {
  ASSERT_EQ(Open(m_link), 0);
  struct Case {
    std::vector<BYTE> frame;
    int lengthField;
    WORD expected;
  } cases[] = {
      {{0x2C, 0, 2, 0, 0, 1, 0x03, 0x80, 0, 0xF1}, -1, LINK_OK},
      {{0x2C, 0, 2, 0, 0, 1, 0x03, 0x80, 0, 0xF1}, 1, LINK_RECEIVE_BAD_FRAME},       // no length
      {{0x2C, 0, 2, 0, 0}, -1, LINK_RECEIVE_BAD_FRAME},                             // shorter than the TH
      {{0x2C, 0, 2, 0, 0, 1, 0x03, 0x80}, -1, LINK_RECEIVE_BAD_FRAME},              // shorter than TH and RH
      {{0x2C, 0, 2, 0, 0, 1, 0x03, 0x80, 0}, 0xFFFF, LINK_RECEIVE_BAD_FRAME},       // past the buffer
      {{0x2C, 0, 2, 0, 0, 1, 0x03, 0x80, 0}, 2057 + 11 - 8 + 2 + 1, LINK_RECEIVE_BAD_FRAME},
      {{0x24, 0, 2, 0, 0, 1}, -1, LINK_OK},                                         // a last segment, no RU
  };
  for (const Case& c : cases) {
    m_fake->rx.push_back({c.frame, c.lengthField});
    SNA_PIU piu;
    EXPECT_EQ(m_link.Receive(&piu), c.expected) << c.frame.size() << " " << c.lengthField;
    if (c.expected == LINK_OK) {
      EXPECT_EQ(piu.GetLength(), c.frame.size());
    }
  }
  SNA_PIU piu;
  EXPECT_EQ(m_link.Receive(&piu), 1);  // the double's "no frame"
}

TEST_F(LinkDriverTest, ActluTeachesALearningLinkItsAddresses) {
  LINK_OPEN_BLOCK b = Block(0x20);
  b.aucLocalAddr[0] = 0xFF;
  b.aucLocalAddr[1] = 5;
  b.aucLocalAddr[2] = 0xFF;
  ASSERT_EQ(m_link.Load(b, nullptr, nullptr, nullptr), 0);
  auto actlu = [](BYTE daf, BYTE th0 = 0x2D, BYTE rh0 = 0x6B, BYTE ru0 = 0x0D) {
    return Frame({th0, 0, daf, 0, 0, 1}, {rh0, 0x80, 0}, {ru0, 0x01, 0x01});
  };
  struct Step {
    std::vector<BYTE> frame;
    DWORD flags;
    BYTE slot0, slot2;
  } steps[] = {
      {actlu(9, 0x2C), 0, 0xFF, 0xFF},          // not expedited
      {actlu(9, 0x2D, 0x0B), 0, 0xFF, 0xFF},    // not session control
      {actlu(9, 0x2D, 0x6B, 0x0E), 0, 0xFF, 0xFF},  // DACTLU
      {actlu(5), 0, 0xFF, 0xFF},                // an address the map has
      {actlu(9), 3, 9, 0xFF},
      {actlu(9), 0, 0xFF, 0xFF},                // known now
      {actlu(12), 3, 9, 12},
      {actlu(13), 0, 0xFF, 0xFF},               // every slot has its address: learning ends
  };
  int i = 0;
  for (const Step& s : steps) {
    m_fake->rx.push_back({s.frame});
    SNA_PIU piu;
    ASSERT_EQ(m_link.Receive(&piu), 0);
    LINK_STATUS_DIGEST d;
    m_link.PollStatus(&d);
    EXPECT_EQ(d.dwMapFlags, s.flags) << "step " << i;
    if (s.flags) {
      EXPECT_EQ(d.aucMap[0], s.slot0) << "step " << i;
      EXPECT_EQ(d.aucMap[1], 5) << "step " << i;
      EXPECT_EQ(d.aucMap[2], s.slot2) << "step " << i;
    }
    ++i;
  }
}

TEST_F(LinkDriverTest, TheDriversOwnMapPassesWhenNothingWasLearned) {
  ASSERT_EQ(Open(m_link, 0x51), 0);
  m_fake->status.cMapFlags = 1;
  m_fake->status.aucMap[4] = 0x21;
  LINK_STATUS_DIGEST d;
  m_link.PollStatus(&d);
  EXPECT_EQ(d.dwMapFlags, 1u);
  EXPECT_EQ(d.aucMap[4], 0x21);
  m_fake->status.cMapFlags = -1;  // negative: no map
  m_link.PollStatus(&d);
  EXPECT_EQ(d.dwMapFlags, 0u);
}

}  // namespace

/*
 * Checks how the operator information area keeps its status groups and reports them. The tests
 * call setters on one OIA bound to the fixture's session, then compare three results: the status
 * block, the FE_OIA_CHANGED messages, and the new and old display formats copied from the block.
 * Messages pile up in the fixture's list, so a count covers everything since SetUp unless the test
 * clears the list first.
 */
#include <gtest/gtest.h>

#include <functional>

#include "../../print/tests/print_fixture.h"

namespace printtest {
namespace {

class OiaTest : public PrintTest {
 protected:
  // The base SetUp has to run first, since Init binds the OIA to the session it prepares.
  void SetUp() override {
    PrintTest::SetUp();
    m_oia.Init(&m_session);
  }
  std::string NewFormat() {
    BYTE b[oia::kNewFormatLength];
    EXPECT_EQ(m_oia.CopyNewFormat(b), 0u);
    // The length is passed explicitly because the format is a fixed-size block, not a
    // zero-terminated string.
    return std::string(reinterpret_cast<char*>(b), sizeof b);
  }
  std::vector<BYTE> OldFormat() {
    // One extra byte of 0x55 sits behind the format as a guard. A copy that runs past the end
    // changes it, and pop_back removes it before the caller compares anything.
    std::vector<BYTE> b(oia::kOldFormatLength + 1, 0x55);
    EXPECT_EQ(m_oia.CopyOldFormat(b.data()), 0u);
    EXPECT_EQ(b[oia::kOldFormatLength], 0x55) << "the old format writes 103 bytes";
    b.pop_back();
    return b;
  }
  size_t Posts() const {
    size_t n = 0;
    for (const FE_MSG& m : Messages()) n += m.dwMsg == FE_OIA_CHANGED;
    return n;
  }
  OIA m_oia;
};

TEST_F(OiaTest, FreshBlockAndInitWithoutAPost) {
  // This block never sees Init, so it shows the constructor's values; m_oia shows what Init adds,
  // which is readiness without a post.
  OIA fresh;
  const OIA_STATUS& s = fresh.Status();
  EXPECT_EQ(s.dwReadiness, oia::kNotReady);
  EXPECT_EQ(s.dwGroup90, oia::kGroup90Fresh);
  EXPECT_EQ(s.dwOwner, oia::kOwnerInitial);
  EXPECT_EQ(std::string(s.acText, 8), "        ");
  EXPECT_EQ(s.dwInputInhibit, oia::kInputAllowed);
  EXPECT_EQ(s.dwCommCheck, oia::kCommNone);
  EXPECT_EQ(s.dwPrinter, oia::kPrinterInitial);
  EXPECT_EQ(fresh.IsChanged(), 0u);
  EXPECT_EQ(m_oia.Status().dwReadiness, oia::kReady);
  EXPECT_EQ(Posts(), 0u);
  EXPECT_EQ(NewFormat().substr(0, 3), "2B ");
}

TEST_F(OiaTest, EverySetterPostsTheBlockEvenWithoutAChange) {
  // SetInputInhibit is left out because it posts only when its group changes, which the next test
  // covers.
  const std::function<void(OIA&)> setters[] = {
      [](OIA& o) { o.SetReadiness(oia::kReady); },         [](OIA& o) { o.SetOwner(oia::kOwnerLuLu); },
      [](OIA& o) { o.SetShift(oia::kShiftOn); },           [](OIA& o) { o.SetShiftLock(oia::kShiftLockOn); },
      [](OIA& o) { o.SetInsert(oia::kInsertOn); },         [](OIA& o) { o.SetPrinterStatus(oia::kPrinterPrinting); },
      [](OIA& o) { o.SetCommCheck(oia::kCommNone, 0); },   [](OIA& o) { o.Reset(); },
  };
  for (const auto& set : setters) {
    Messages().clear();
    // Clearing the flag and the list on each pass ties the results below to this setter alone. The
    // second call repeats the same value and must still post.
    m_oia.ClearChanged();
    set(m_oia);
    set(m_oia);
    // This is an assertion because the lines below index the first two messages.
    ASSERT_EQ(Posts(), 2u);
    EXPECT_EQ(Messages()[0].dwHandle, TEST_SESSION::kHandle);
    EXPECT_EQ(Messages()[0].wParam, 0u);
    // The message carries a copy of the whole block, not just the group that was set.
    EXPECT_EQ(memcmp(&Messages()[1].oia, &m_oia.Status(), sizeof(OIA_STATUS)), 0);
    EXPECT_EQ(m_oia.IsChanged(), 1u);
  }
}

TEST_F(OiaTest, InputInhibitChangesOnlyWithItsGroup) {
  m_oia.SetInputInhibit(oia::kInputProgCheck, 752);
  // The group is already a program check, so the new code 754 is dropped along with the post, and
  // 752 stays.
  m_oia.SetInputInhibit(oia::kInputProgCheck, 754);
  EXPECT_EQ(Posts(), 1u);
  EXPECT_EQ(m_oia.Status().wInhibitCode, 752);
  m_oia.SetInputInhibit(oia::kInputAllowed, 0);
  EXPECT_EQ(Posts(), 2u);
  EXPECT_EQ(m_oia.Status().dwInputInhibit, oia::kInputAllowed);
}

TEST_F(OiaTest, CommunicationCheckTakesAndGivesBackTheInputInhibitGroup) {
  // Input was allowed, so the check also takes the inhibit group and its code. The new format then
  // shows it twice, at 8 for the inhibit and at 18 for the line.
  m_oia.SetCommCheck(oia::kCommCheck, 0x501);
  EXPECT_EQ(m_oia.Status().dwInputInhibit, oia::kInputCommCheck);
  EXPECT_EQ(m_oia.Status().wInhibitCode, 0x501);
  std::string text = NewFormat();
  EXPECT_EQ(text.substr(8, 7), "COMM501");
  EXPECT_EQ(text.substr(18, 7), "COMM501");
  // Clearing the check frees the inhibit group because the check itself had taken it. The 20
  // columns from 8 span both places where COMM501 stood.
  m_oia.SetCommCheck(oia::kCommNone, 0);
  EXPECT_EQ(m_oia.Status().dwInputInhibit, oia::kInputAllowed);
  EXPECT_EQ(m_oia.Status().wInhibitCode, 0);
  EXPECT_EQ(NewFormat().substr(8, 20), std::string(20, ' '));
}

TEST_F(OiaTest, CommunicationCheckLeavesAProgramCheck) {
  // Codes are shown in hexadecimal: 750 is 0x2EE, which gives the digits 2EE below.
  m_oia.SetInputInhibit(oia::kInputProgCheck, 750);
  m_oia.SetCommCheck(oia::kCommCheck, 0x504);
  EXPECT_EQ(m_oia.Status().dwInputInhibit, oia::kInputProgCheck);
  std::vector<BYTE> old = OldFormat();
  // In the old format the communication group ends in the inhibit group's code 2EE, while the new
  // format shows the check's own 504.
  EXPECT_EQ(std::vector<BYTE>(old.begin() + 21, old.begin() + 28),
            (std::vector<BYTE>{0xC1, 0xC0, 0xC2, 0xC3, '2', 'E', 'E'}));
  EXPECT_EQ(std::vector<BYTE>(old.begin() + 9, old.begin() + 19),
            (std::vector<BYTE>{0xC6, 0xF6, 0xAF, 0xB1, 0xAE, 0xA6, 0xF6, '2', 'E', 'E'}));
  std::string text = NewFormat();
  EXPECT_EQ(text.substr(8, 7), "PROG2EE");
  EXPECT_EQ(text.substr(18, 7), "COMM504");
}

TEST_F(OiaTest, ResetKeepsThePrinterGroup) {
  m_oia.SetPrinterStatus(oia::kPrinterReady);
  m_oia.SetOwner(oia::kOwnerLuLu);
  m_oia.SetInsert(oia::kInsertOn);
  // Only the printer group survives. Readiness falls back to not ready, so the 2B that Init
  // brought disappears from the new format.
  m_oia.Reset();
  const OIA_STATUS& s = m_oia.Status();
  EXPECT_EQ(s.dwPrinter, oia::kPrinterReady);
  EXPECT_EQ(s.dwReadiness, oia::kNotReady);
  EXPECT_EQ(s.dwGroup90, oia::kGroup90Reset);
  EXPECT_EQ(s.dwOwner, oia::kOwnerInitial);
  EXPECT_EQ(s.dwInsert, oia::kInsertOff);
  EXPECT_EQ(NewFormat().substr(0, 3), "   ");
}

// Each state and where the two formats show it.
TEST_F(OiaTest, CopyFormatsShowEachState) {
  // One row holds a setter, the text expected at newAt in the new format, the bytes expected at
  // oldAt in the old one, and a bit that must be set in the old format's byte bitByte.
  struct SHOWN {
    const char* name;
    std::function<void(OIA&)> set;
    size_t newAt;
    std::string newText;
    size_t oldAt;
    std::vector<BYTE> oldBytes;
    size_t bitByte;
    BYTE bit;
  };
  // Codes are right-aligned. Three digits start at 12 in the new format and 16 in the old; the
  // four digits of 1ABC start one earlier, at 11 and 15, and so replace the G of PROG. Shift and
  // shift lock share old byte 43 and the same bit, so only the value of that byte tells them
  // apart.
  const SHOWN shown[] = {
      {"SSCP-LU owner", [](OIA& o) { o.SetOwner(oia::kOwnerSscp); }, 2, "s", 3, {0xF0}, 81, 0x20},
      {"LU-LU owner", [](OIA& o) { o.SetOwner(oia::kOwnerLuLu); }, 2, "l", 3, {0xCF}, 81, 0x10},
      {"no session", [](OIA& o) { o.SetOwner(oia::kOwnerNone); }, 2, "?", 3, {0xF1}, 81, 0x08},
      {"waiting for the host", [](OIA& o) { o.SetInputInhibit(oia::kInputWait, 0); }, 8, "X []", 9,
       {0xC6, 0xF6, 0xC4, 0xC5}, 89, 0x40},
      {"typing error", [](OIA& o) { o.SetInputInhibit(oia::kInputOpError1, 0); }, 8, "X <>", 9,
       {0xC6, 0xF6, 0xE4, 0x08}, 89, 0x04},
      {"typing error 2", [](OIA& o) { o.SetInputInhibit(oia::kInputOpError2, 0); }, 8, "X ?+?", 9,
       {0xC6, 0xF6, 0xC8, 0xE4, 0xE2}, 89, 0x08},
      {"function not allowed", [](OIA& o) { o.SetInputInhibit(oia::kInputNotAllowed, 0); }, 8, "X -f<>", 9,
       {0xC6, 0xF6, 0x31, 0x85}, 81, 0x04},
      {"program check without a code", [](OIA& o) { o.SetInputInhibit(oia::kInputProgCheck, 0); }, 8, "PROG   ", 16,
       {0xF6, 0xF6, 0xF6}, 81, 0x04},
      {"four-digit code", [](OIA& o) { o.SetInputInhibit(oia::kInputProgCheck, 0x1ABC); }, 11, "1ABC", 15,
       {'1', 'A', 'B', 'C'}, 81, 0x04},
      {"shift", [](OIA& o) { o.SetShift(oia::kShiftOn); }, 41, "\x18", 43, {0xE3}, 83, 0x80},
      {"shift lock", [](OIA& o) { o.SetShiftLock(oia::kShiftLockOn); }, 42, "A", 43, {0xF6}, 83, 0x80},
      {"insert", [](OIA& o) { o.SetInsert(oia::kInsertOn); }, 51, "^", 52, {0xD0}, 87, 0x80},
      {"an unknown code", [](OIA& o) { o.SetOwner(0x1234); }, 2, " ", 3, {0xF6}, 81, 0x04},
  };
  for (const SHOWN& s : shown) {
    SCOPED_TRACE(s.name);
    // A new block for each row keeps one state from showing up in the next row's formats.
    OIA o;
    o.Init(&m_session);
    s.set(o);
    BYTE text[oia::kNewFormatLength];
    o.CopyNewFormat(text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text) + s.newAt, s.newText.size()), s.newText);
    BYTE old[oia::kOldFormatLength];
    o.CopyOldFormat(old);
    EXPECT_EQ(old[0], 0x31);
    EXPECT_EQ(old[1], 0x22);
    EXPECT_EQ(std::vector<BYTE>(old + s.oldAt, old + s.oldAt + s.oldBytes.size()), s.oldBytes);
    // Only the named bit is tested; other bits of the byte may be set by groups the row does not
    // touch.
    EXPECT_TRUE(old[s.bitByte] & s.bit);
  }
}

}  // namespace
}  // namespace printtest

// The saved screen: the image's bytes, save then restore on both sizes (in the same station
// and in a fresh one), the attribute words packed or raw, and hostile images refused whole.
#include <cstring>

#include "../../protocol/reply_codes.h"
#include "reply_fixture.h"

namespace brtest {
namespace {

using Bytes = std::vector<BYTE>;
namespace img = c5250::image;

// Everything the image carries, as the station shows it.
struct STATION_STATE {
  ScreenTest::SNAPSHOT screen;
  DWORD insertCursor, cohInsertCursor, keyMask;
  BYTE errorRow, cursorState, resequence, cc1, cc2, aid, ruler;
  int masterModified, locked, help, sysReq;
  WORD error;
  Bytes indicators;
  bool operator==(const STATION_STATE&) const = default;
};

// The members that differ, for a failure's message.
std::ostream& operator<<(std::ostream& out, const STATION_STATE& s) {
  out << "cursor " << s.screen.cursor << " insert " << s.insertCursor << " coh insert " << s.cohInsertCursor
      << " mask " << s.keyMask << " error row " << int(s.errorRow) << " cursor state " << int(s.cursorState)
      << " reseq " << int(s.resequence) << " cc " << int(s.cc1) << "/" << int(s.cc2) << " aid " << int(s.aid)
      << " ruler " << int(s.ruler) << " mdt " << s.masterModified << " locked " << s.locked << " help " << s.help
      << " sysreq " << s.sysReq << " error " << s.error << " oia";
  for (BYTE b : s.indicators) out << ' ' << int(b);
  auto firstDiff = [&](const char* name, const auto& plane) {
    out << " " << name << " hash " << plane.size();
    size_t h = 0;
    for (auto v : plane) h = h * 131 + v;
    out << ":" << h;
  };
  firstDiff("host", s.screen.host);
  firstDiff("display", s.screen.display);
  firstDiff("attr", s.screen.attr);
  firstDiff("ext", s.screen.ext);
  firstDiff("fields", s.screen.fields);
  return out;
}

class SaveRestoreTest : public ReplyTest {
 protected:
  STATION_STATE State() {
    STATION_STATE s;
    s.screen = Snapshot();
    s.screen.buffer = 0;  // not part of the image
    for (WORD& w : s.screen.ext) w &= 0x0087;  // double-byte and glyph marks come back; grid lines do not
    s.insertCursor = m_Screen.GetInsertCursor();
    s.cohInsertCursor = m_Coh.GetInsertCursor();
    s.keyMask = m_Keyboard.GetCommandKeyMask();
    s.errorRow = m_Screen.GetErrorRow();
    s.cursorState = m_Screen.GetCursorState();
    s.resequence = m_Screen.ResequenceField();
    s.cc1 = m_Coh.GetCC1();
    s.cc2 = m_Coh.GetCC2();
    s.aid = m_Coh.GetAid();
    s.ruler = m_Keyboard.GetRulerState();
    s.masterModified = m_Screen.MasterModified();
    s.locked = m_Keyboard.IsLocked();
    s.help = m_Keyboard.GetHelpState();
    s.sysReq = m_Keyboard.IsSysReq();
    s.error = m_Keyboard.GetErrorCode();
    const OIA_INDICATORS* oia = m_Oia.Indicators();
    s.indicators.assign(oia->ucIndicator, oia->ucIndicator + kOiaIndicators);
    return s;
  }
  // Double-byte data the host wrote after Write Extended Attribute has no shift bytes in the
  // host plane, so its display is not rebuilt as double-byte: that screen's display and
  // extended planes are left out.
  static STATION_STATE Comparable(STATION_STATE s, const std::string& name) {
    if (name == "extended") {
      s.screen.display.clear();
      s.screen.ext.clear();
    }
    return s;
  }
  // The image from the reply of a Save Screen record.
  Bytes SaveImage() {
    EXPECT_EQ(Play({0x04, 0x02}, 0x00, c5250::kOpSaveScreen), 0);
    Bytes body = Body();
    EXPECT_GE(body.size(), 6u + img::kFixedPart);
    EXPECT_EQ(m_Reply[8], 0x80);
    return Bytes(body.begin() + 6, body.end());
  }
  // The station's own state besides the screen, set the way a session gets it.
  void SetStationState() {
    m_Keyboard.SetCommandKeyMask(0x00A5A5A5);
    m_Keyboard.SetRulerState(1);
    m_Screen.SetCursor(m_Screen.GetCursor(), 0);  // the ruler drawn, as the next record would
    m_Keyboard.SetErrorCode(0x0012);
    m_Keyboard.SetHelpState(1);
    m_Keyboard.SetLocked(1);
    m_Oia.SetSystemAvailable(1);
    m_Oia.SetInsertMode(1);
    m_Coh.SetAid(23);
    m_Coh.SetCC1(0x20);
    m_Coh.SetCC2(0x18);
    m_Screen.SetCursorState(0x11);
    m_Screen.SaveErrorLine(0);
  }
};

TEST_F(SaveRestoreTest, TheImageOfAnEmptyScreen) {
  struct {
    BYTE model;
    UINT cells, packed;
  } cases[] = {{6, 2000, 32 * 3}, {2, 3696, 59 * 3}};  // runs of 63 words and the rest
  for (const auto& c : cases) {
    OpenStation(c.model);
    m_Screen.SetCursorRowCol(3, 4, 1);
    Bytes image = SaveImage();
    EXPECT_EQ(ReplyLength(), 588 + c.cells + c.packed);
    ASSERT_EQ(image.size(), img::kFixedPart + c.cells + 2 + c.packed);
    EXPECT_EQ(m_Reply[10], 0x06);
    EXPECT_EQ(m_Reply[11], 3);
    EXPECT_EQ(m_Reply[12], 4);
    EXPECT_EQ(image[0], 0x04);
    EXPECT_EQ(image[1], 0x12);
    EXPECT_EQ(image[img::kSizeCode], c.model == 6 ? 6 : 7);
    EXPECT_EQ(image[img::kAid], kAidNone);
    DWORD cursor = image[img::kCursor] | (image[img::kCursor + 1] << 8);
    EXPECT_EQ(cursor, At(3, 4));
    size_t block = img::kFixedPart + c.cells;
    EXPECT_EQ((image[block] << 8) | image[block + 1], static_cast<int>(c.packed));
    EXPECT_EQ((Bytes(image.begin() + block + 2, image.begin() + block + 5)), (Bytes{0x7F, 0x00, 0x80}));
  }
}

TEST_F(SaveRestoreTest, RunPacking) {
  std::vector<WORD> words(100, 0x8028);
  BYTE out[200];
  ASSERT_EQ(SCREEN::PackRuns(words.data(), 100, out), 6);
  EXPECT_EQ((Bytes(out, out + 6)), (Bytes{0x7F, 0x28, 0x80, 0x65, 0x28, 0x80}));
  std::vector<WORD> back(100, 0);
  EXPECT_EQ(SCREEN::UnpackRuns(out, 6, back.data(), 100), 100);
  EXPECT_EQ(back, words);
  EXPECT_EQ(SCREEN::UnpackRuns(out, 6, back.data(), 99), scr::kUnpackMalformed);  // past the room
  EXPECT_EQ(SCREEN::UnpackRuns(out, 5, back.data(), 100), scr::kUnpackMalformed);  // a word cut short
  const BYTE one[] = {0x41, 0x28, 0x80};
  EXPECT_EQ(SCREEN::UnpackRuns(one, 3, back.data(), 100), scr::kUnpackMalformed);  // a run of one
  // Words that would not get shorter, or whose first byte reads as a count, are not packed.
  std::vector<WORD> mixed = {0x8000, 0x8001, 0x8000, 0x8001};
  EXPECT_EQ(SCREEN::PackRuns(mixed.data(), 4, out), 8);
  std::vector<WORD> countLike = {0x0041, 0x8000, 0x8000};
  EXPECT_EQ(SCREEN::PackRuns(countLike.data(), 3, out), scr::kPackTooLong);
}

// Each host screen, saved, then restored over a cleared screen and into a fresh station.
TEST_F(SaveRestoreTest, SaveThenRestoreGivesTheStationBack) {
  for (const auto& screen : hostscreen::AllScreens()) {
    OpenStation(screen.model);
    ASSERT_EQ(Play(screen.data, screen.flags), 0) << screen.name;
    SetStationState();
    STATION_STATE saved = Comparable(State(), screen.name);
    Bytes image = SaveImage();
    EXPECT_EQ(image.size() + 16, ReplyLength()) << screen.name;

    // Over the same station, after the host cleared it.
    Play({0x04, 0x40});
    m_Keyboard.SetErrorCode(0);
    ASSERT_NE(Comparable(State(), screen.name), saved);
    EXPECT_EQ(Play(image), 0) << screen.name;
    EXPECT_EQ(Comparable(State(), screen.name), saved) << screen.name;

    // Into a fresh station, whose message-waiting light stays as it is.
    OpenStation(screen.model);
    m_Oia.SetMessageWaiting(1);
    EXPECT_EQ(m_Screen.RestoreScreen(image.data(), static_cast<UINT>(image.size())), scr::kRestoreApplied);
    saved.indicators[kOiaMessageWaiting] = 1;
    EXPECT_EQ(Comparable(State(), screen.name), saved) << screen.name;
  }
}

TEST_F(SaveRestoreTest, DoubleByteDataBetweenShiftBytesIsShownAgain) {
  for (int sosi = 0; sosi < 2; ++sosi) {
    OpenStation(6);
    m_Screen.SetSosiDisplay(sosi);
    hostscreen::RECORD r;
    r.ClearUnit().Wtd(0x00, 0x18).Sba(5, 3).Raw({0x0E, 0x44, 0x5A, 0x45, 0x41, 0x0F}).Text("AB");
    Play(r.Bytes());
    STATION_STATE saved = State();
    ASSERT_EQ(saved.screen.ext[At(5, 4)] & 0x0007, 0x0005);
    ASSERT_EQ(saved.screen.ext[At(5, 5)] & 0x0007, 0x0006);
    Bytes image = SaveImage();
    OpenStation(6);
    m_Screen.SetSosiDisplay(sosi);
    EXPECT_EQ(m_Screen.RestoreScreen(image.data(), static_cast<UINT>(image.size())), scr::kRestoreApplied);
    EXPECT_EQ(State(), saved) << sosi;
  }
}

TEST_F(SaveRestoreTest, TheRestoredErrorLineComesBackOnReset) {
  OpenStation(6);
  m_Screen.SetErrorRow(20);
  m_Screen.AddressErrorRow();
  Bytes text = {0xC5, 0xD9, 0xD9};
  m_Screen.WriteDataBytes(text.data(), 3);
  m_Screen.SaveErrorLine(0);
  m_Screen.AddressErrorRow();
  Bytes other = {0xF0, 0xF0, 0xF1, 0xF2};
  m_Screen.WriteDataBytes(other.data(), 4);  // the operator error shown over it
  Bytes image = SaveImage();
  // A station whose own save belongs to another row.
  OpenStation(6);
  m_Screen.SaveErrorLine(0);
  ASSERT_EQ(m_Screen.RestoreScreen(image.data(), static_cast<UINT>(image.size())), scr::kRestoreApplied);
  EXPECT_EQ(m_Screen.GetErrorRow(), 20);
  EXPECT_EQ(Shown(20).substr(0, 4), "0012");
  m_Screen.RestoreErrorLine(0);
  EXPECT_EQ(Shown(20).substr(0, 4), "ERR ");
  EXPECT_EQ(m_Screen.HostPlane()[At(20, 1)], 0xC5);
}

TEST_F(SaveRestoreTest, AnAttributePlaneThatDoesNotPackIsSavedRaw) {
  OpenStation(6);
  for (UINT i = 0; i < 2000; ++i) m_Screen.AttrData()[i] = static_cast<WORD>(0x8000 | (i & 1));
  STATION_STATE saved = State();
  Bytes image = SaveImage();
  size_t block = img::kFixedPart + 2000;
  ASSERT_EQ(image.size(), block + 2 + 4000);
  EXPECT_EQ((image[block] << 8) | image[block + 1], 4000);
  OpenStation(6);
  EXPECT_EQ(m_Screen.RestoreScreen(image.data(), static_cast<UINT>(image.size())), scr::kRestoreApplied);
  EXPECT_EQ(State(), saved);
}

TEST_F(SaveRestoreTest, AWideImageSwitchesANarrowScreenAndTellsTheFrontEnd) {
  OpenStation(2);
  Play(hostscreen::WideList().data, 0x08);
  STATION_STATE saved = State();
  Bytes image = SaveImage();
  Play({0x04, 0x40});  // back to 24 x 80
  ASSERT_EQ(m_Screen.Cells(), 2000u);
  Log().messages.clear();
  EXPECT_EQ(Play(image), 0);
  EXPECT_EQ(m_Screen.Cells(), 3696u);
  EXPECT_EQ(m_Coh.GetScreenSizeCode(), 7);
  EXPECT_EQ(State(), saved);
  bool mode = false;
  for (const auto& m : Log().messages) mode = mode || (m.code == WC_SCREENMODE && m.wParam == 7);
  EXPECT_TRUE(mode);
}

// Hostile images: each is refused whole, the station as it was, the rest of the record dropped.
TEST_F(SaveRestoreTest, HostileImagesAreRefusedWithoutChange) {
  OpenStation(6);
  Play(hostscreen::SignOn().data);
  Bytes good = SaveImage();
  const UINT n = good[img::kFieldCount];
  ASSERT_GE(n, 2u);
  const size_t tables = img::kFieldTables, host = tables + 8 * n, block = host + 2000;
  const size_t blockLength = (good[block] << 8) | good[block + 1];
  ASSERT_EQ(good.size(), block + 2 + blockLength);
  auto with = [&](size_t at, std::vector<BYTE> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + at);
    return b;
  };
  auto cut = [&](size_t length) { return Bytes(good.begin(), good.begin() + length); };
  struct {
    const char* name;
    Bytes image;
  } cases[] = {
      {"empty", {}},
      {"escape only", cut(1)},
      {"not a restore", with(1, {0x11})},
      {"fixed part cut", cut(img::kFixedPart - 1)},
      {"no field tables", cut(img::kFixedPart)},
      {"field tables cut", cut(tables + 8 * n - 1)},
      {"host plane cut", cut(host + 1999)},
      {"no block length", cut(block + 1)},
      {"block cut", cut(good.size() - 1)},
      {"field count 256", with(img::kFieldCount, {0x00, 0x01})},
      {"field count over the record", with(img::kFieldCount, {0xFF, 0x00})},
      {"one field more than sent", with(img::kFieldCount, {static_cast<BYTE>(n + 1), 0x00})},
      {"field past the end", with(tables + 6 * n, {0xD0, 0x07})},               // length 2000
      {"field start past the end", with(tables + 4 * n, {0xD0, 0x07})},
      {"wide size on a narrow screen", with(img::kSizeCode, {7})},
      {"cursor past the end", with(img::kCursor, {0xD0, 0x07, 0x00, 0x00})},
      {"insert cursor past the end", with(img::kInsertCursor, {0xD1, 0x07, 0x00, 0x00})},
      {"interpreter's insert cursor past the end", with(img::kCohInsertCursor, {0x00, 0x10, 0x00, 0x00})},
      {"block shorter than said", with(block, {static_cast<BYTE>((blockLength + 1) >> 8),
                                               static_cast<BYTE>(blockLength + 1)})},
      {"block covers too few cells", with(block + 2, {0x41})},
      {"block covers too many cells", with(block + 2, {0x7F, 0x00, 0x80, 0x7F})},
  };
  for (const auto& c : cases) {
    OpenStation(6);
    Play(hostscreen::Menu().data);
    m_Oia.SetSystemAvailable(1);
    m_Keyboard.SetCommandKeyMask(0x123);
    STATION_STATE before = State();
    Log().messages.clear();
    EXPECT_EQ(m_Screen.RestoreScreen(c.image.empty() ? nullptr : c.image.data(), static_cast<UINT>(c.image.size())),
              scr::kRestoreRefused)
        << c.name;
    EXPECT_EQ(State(), before) << c.name;
    EXPECT_TRUE(Log().messages.empty()) << c.name;
    // Through the interpreter: the Clear Unit after the image never runs (a cut image is left
    // out: the bytes after it would complete it).
    bool cut = c.image.size() < good.size();
    if (cut || c.image[1] != 0x12) continue;
    Bytes record = c.image;
    record.insert(record.end(), {0x04, 0x40});
    EXPECT_EQ(Play(record), 0) << c.name;
    before.screen.cursor = m_Screen.GetCursor();
    EXPECT_EQ(State(), before) << c.name;
  }
}

TEST_F(SaveRestoreTest, ATextAssistImageGoesOnAsCommands) {
  OpenStation(6);
  Play(hostscreen::SignOn().data);
  // Restore Screen, Clear Unit, then a structured field nothing here takes.
  EXPECT_EQ(Play({0x04, 0x12, 0x04, 0x40, 0x04, 0xF3, 0x00, 0x05, 0xD9, 0x00, 0x00}), 0);
  EXPECT_EQ(m_Screen.Fields().wCount, 0);
  for (UINT i = 0; i < 2000; ++i) ASSERT_EQ(m_Screen.HostPlane()[i], 0) << i;
  const BYTE image[] = {0x04, 0x12, 0x04, 0x40, 0x04, 0xF3};
  EXPECT_EQ(m_Screen.RestoreScreen(image, sizeof image), scr::kRestoreTextAssist);
}

}  // namespace
}  // namespace brtest

/*
 * Checks how LINK_CONFIG turns the records of a configuration library into LU descriptors and
 * link-open blocks. The fixture's Load builds an engine folder around the fake library, names the
 * data set in an environment variable, loads the engine module from that folder and hands its
 * handle to m_config. The tests then call the getters and compare the results byte by byte or
 * field by field with values worked out from the record offsets. Variables that shape the records
 * must be set before Load.
 */
#include <cstring>

#include "fake_config_numbers.h"
#include "link_config.h"
#include "vorin_fixture.h"

namespace {

// The byte the test configuration library writes at an offset of a record of LU i.
BYTE Pattern(size_t offset, unsigned salt) { return static_cast<BYTE>((offset * 7 + salt) | 1); }

class LinkConfigTest : public vorintest::VorinTest {
 protected:
  // Loads the records through the test library copied into the engine folder.
  void Load(const char* mode) {
    MakeEngineFolder("fakeconfig.dll");
    // Set before the records are loaded, because the fake library picks its data set from this
    // variable.
    setenv("FAKE_CONFIG", mode, 1);
    m_hFolderModule = LoadLibraryA(plat::ToWinPath(m_strFolder + "/VORINDUS.DLL").c_str());
    ASSERT_NE(m_hFolderModule, nullptr);
    ASSERT_EQ(m_config.Load(m_hFolderModule, "xNAME"), 0u);
  }
  void TearDown() override {
    // The handle is null in tests that never call Load, and after a test has freed the module
    // itself.
    if (m_hFolderModule) FreeLibrary(m_hFolderModule);
    VorinTest::TearDown();
  }
  HMODULE m_hFolderModule = nullptr;
  LINK_CONFIG m_config;
};

TEST_F(LinkConfigTest, EveryDescriptorFieldComesFromItsRecordByte) {
  Load("pattern");
  for (int i : {0, 5, 200, 253}) {
    LU_DESCRIPTOR d;
    // Pattern always sets the low bit, so it never yields 0 or 0xEE. A byte that was copied,
    // cleared or left alone can therefore be told apart.
    memset(&d, 0xEE, sizeof d);
    ASSERT_EQ(m_config.GetLUDescriptor(0, i, &d), 0u);
    const BYTE* b = reinterpret_cast<const BYTE*>(&d);
    // The salts tell the three records apart. For index 5 they are 6, 7 and 203: the print
    // settings come from entry 200, which has the same LU number.
    unsigned lu = 1 + i, aux = 2 + i, prt = 3 + fakeconfig::PatternPrintEntry(i);
    // (descriptor offset, length, source: 0 index, 1 LU, 2 aux, 3 print, 4 zero, 5 untouched; source offset)
    struct Field {
      // Source and descriptor offsets drift apart, so both are listed. {41, 1, 1, 40} means
      // descriptor byte 41 is byte 40 of the LU record; for index 0 that is 40 * 7 + 1 = 281,
      // stored as 0x19.
      size_t off, len;
      int src;
      size_t from;
    } fields[] = {
        {0, 1, 0, 0},      {1, 1, 1, 0},      {2, 1, 1, 2},      {3, 1, 1, 3},      {4, 8, 1, 4},
        {12, 1, 1, 12},    {13, 1, 1, 13},    {14, 1, 1, 14},    {15, 8, 1, 15},    {23, 8, 1, 23},
        {31, 6, 1, 31},    {37, 1, 4, 0},     {38, 1, 5, 0},     {39, 1, 4, 0},     {40, 1, 5, 0},
        {41, 1, 1, 40},    {42, 2, 5, 0},     {44, 4, 1, 44},    {48, 1, 1, 48},    {49, 1, 1, 38},
        {50, 2, 5, 0},     {52, 1, 1, 1},     {53, 1, 2, 0},     {54, 8, 2, 1},     {62, 1, 2, 9},
        {63, 8, 2, 10},    {71, 1, 2, 18},    {72, 111, 2, 19},  {183, 1, 5, 0},    {184, 1, 3, 0x59},
        {185, 1, 3, 0x5C}, {186, 1, 3, 0x5D}, {187, 1, 3, 0x5E}, {188, 4, 3, 0x5F}, {192, 44, 3, 0x63},
        {236, 1, 3, 0x98}, {237, 1, 3, 0x99}, {494, 1, 3, 0x9B}, {495, 1, 3, 0x39C}, {1008, 1, 3, 0x39D},
        {1009, 1, 3, 0x9A}, {1010, 2, 5, 0},  {1012, 4, 3, 0x94},
    };
    // The table leaves out descriptor bytes 238 to 493 and 496 to 1007, so this loop does not
    // check them.
    for (const Field& f : fields) {
      for (size_t k = 0; k < f.len; ++k) {
        BYTE want;
        switch (f.src) {
          case 0: want = static_cast<BYTE>(i); break;
          // Two bytes of the LU record do not follow the pattern: byte 2 is 3 for each LU tested,
          // and byte 12 holds the LU number.
          case 1: want = f.from + k == 2 ? 3 : (f.from + k == 12 ? fakeconfig::PatternLuNumber(i) : Pattern(f.from + k, lu)); break;
          case 2: want = Pattern(f.from + k, aux); break;
          case 3: want = Pattern(f.from + k, prt); break;
          case 4: want = 0; break;
          default: want = 0xEE; break;
        }
        EXPECT_EQ(b[f.off + k], want) << "LU " << i << " descriptor byte " << f.off + k;
      }
    }
    // The texts are copied up to their NUL; what follows keeps the descriptor's old bytes.
    EXPECT_EQ(strlen(d.szOemCodePage), 200u);
    EXPECT_EQ(strlen(d.szInitFile), 10u);
    // Ten characters and the NUL take indexes 0 to 10, so index 11 is the first to keep the fill.
    // The cast stops a signed char from comparing as a negative number.
    EXPECT_EQ(static_cast<BYTE>(d.szInitFile[11]), 0xEE);
    EXPECT_EQ(strlen(d.szTermFile), 255u);
    EXPECT_EQ(static_cast<BYTE>(d.szTermFile[0]), Pattern(0x29C, prt));
  }
}

TEST_F(LinkConfigTest, TheLinkOpenBlockNamesTheDriverAndEveryLocalAddress) {
  Load("");
  LINK_OPEN_BLOCK b;
  memset(&b, 0, sizeof b);
  ASSERT_EQ(m_config.GetLinkOpenParms(0, &b), 0u);
  EXPECT_EQ(b.ucLinkType, 0x51);
  EXPECT_EQ(b.wMaxFrame, 2042);  // whatever the record holds
  EXPECT_EQ(b.dwShortResponse, 0u);
  EXPECT_EQ(std::string(b.szDriverPath), plat::ToWinPath(m_strFolder) + "\\DRVTEST.DLL");
  // The alternating values would expose an address that is shifted by one LU or repeated for all
  // of them.
  for (int i = 0; i < CFG_LU_COUNT; ++i) EXPECT_EQ(b.aucLocalAddr[i], (i % 2) ? 0xFF : 0) << i;
}

TEST_F(LinkConfigTest, TheFrameSizeComesFromTheFieldItsLinkTypeNames) {
  // The test library puts 0xAB0000 + 0x1100 + n at each 32-bit offset n of the record; only
  // the low 16 bits reach the block. kKeep: the block keeps the value it held.
  constexpr int kKeep = -1, kRefused = -2;
  // A record must reach the end of the 32-bit field its type names. Type 0x20 reads offset 0x18,
  // so 28 bytes give 0x1118 and 24 are refused; type 0x27 reads offset 8, so 12 bytes pass and 11
  // do not. The short-response flag depends on length as well as type: 0x23 sets it at 56 bytes
  // but not at 33, and 0x25 leaves it 0 even at 56.
  struct Case {
    BYTE ucType;
    int nLength;
    int nFrame;
    DWORD dwShort;
  } cases[] = {
      {0x20, 28, 0x1118, 0}, {0x52, 28, 0x1118, 0}, {0x21, 24, 0x1110, 0}, {0x22, 24, 0x1110, 0},
      {0x24, 24, 0x1110, 0}, {0x23, 56, 0x110C, 1}, {0x25, 56, 0x110C, 0}, {0x2D, 24, 0x110C, 0},
      {0x53, 24, 0x110C, 0}, {0x80, 24, 0x110C, 0}, {0xFF, 24, 0x110C, 0}, {0x27, 24, 0x1108, 0},
      {0x29, 24, 265, 0},    {0x51, 24, 2042, 0},   {0x00, 24, kKeep, 0},  {0x26, 24, kKeep, 0},
      {0x28, 24, kKeep, 0},  {0x2A, 24, kKeep, 0},  {0x50, 24, kKeep, 0},
      // A record too short for the field its type names is refused; a fixed size needs none.
      {0x20, 24, kRefused, 0}, {0x52, 27, kRefused, 0}, {0x21, 19, kRefused, 0}, {0x23, 15, kRefused, 0},
      {0x27, 11, kRefused, 0}, {0x27, 12, 0x1108, 0},   {0x29, 5, 265, 0},       {0x23, 33, 0x110C, 0},
  };
  for (const Case& c : cases) {
    char type[8], length[8];
    snprintf(type, sizeof type, "%X", c.ucType);
    snprintf(length, sizeof length, "%d", c.nLength);
    setenv("FAKE_LINK_TYPE", type, 1);
    setenv("FAKE_LINK_LEN", length, 1);
    // The same m_config is loaded again for each case, so a load has to replace the records of the
    // case before.
    Load("link");
    LINK_OPEN_BLOCK b;
    memset(&b, 0, sizeof b);
    // Neither preset is an expected result of its own: 777 shows that the frame size was kept, and
    // 9 that the short-response flag was written even then.
    b.wMaxFrame = 777;
    b.dwShortResponse = 9;
    UINT rc = m_config.GetLinkOpenParms(0, &b);
    // Freed before the checks, since a refused case skips to the next one and Load would overwrite
    // the handle. Clearing it keeps TearDown from freeing the module twice.
    FreeLibrary(m_hFolderModule);
    m_hFolderModule = nullptr;
    if (c.nFrame == kRefused) {
      EXPECT_EQ(rc, 1u) << "type " << type << " length " << length;
      continue;
    }
    ASSERT_EQ(rc, 0u) << "type " << type << " length " << length;
    EXPECT_EQ(b.ucLinkType, c.ucType);
    EXPECT_EQ(b.wMaxFrame, c.nFrame == kKeep ? 777 : c.nFrame) << "type " << type << " length " << length;
    EXPECT_EQ(b.dwShortResponse, c.dwShort) << "type " << type << " length " << length;
  }
}

TEST_F(LinkConfigTest, EachDescriptorTakesThePrintSettingsOfTheLastEntryOfItsNumber) {
  Load("pattern");
  // LU 5 and LU 200 share one number: both take entry 200's settings; LU 0 keeps its own.
  struct Case {
    int nLu, nEntry;
  } cases[] = {{0, 0}, {5, 200}, {200, 200}, {253, 253}};
  for (const Case& c : cases) {
    LU_DESCRIPTOR d{};
    ASSERT_EQ(m_config.GetLUDescriptor(0, c.nLu, &d), 0u);
    EXPECT_EQ(d.ucLuNumber, fakeconfig::PatternLuNumber(c.nLu));
    // For LU 5 this is byte 0x5F of entry 200: 95 * 7 + 203 = 868, which becomes 0x65 once the low
    // bit is set. Its own entry would give 0xA1.
    EXPECT_EQ(d.ucTopMargin, Pattern(0x5F, 3 + c.nEntry)) << "LU " << c.nLu;
    EXPECT_EQ(d.ucPrintToDisk, Pattern(0x9B, 3 + c.nEntry)) << "LU " << c.nLu;
    EXPECT_EQ(d.dwDscMaxCharPerLine & 0xFF, Pattern(0x94, 3 + c.nEntry)) << "LU " << c.nLu;
  }
}

TEST_F(LinkConfigTest, TheDemonstrationLinkUsesItsOwnFrameSizeAndShortResponses) {
  Load("demo");
  LINK_OPEN_BLOCK b{};
  ASSERT_EQ(m_config.GetLinkOpenParms(0, &b), 0u);
  EXPECT_EQ(b.ucLinkType, 0x23);
  EXPECT_EQ(b.wMaxFrame, 1500);
  EXPECT_EQ(b.dwShortResponse, 1u);
  // Both start at 1 so that the 0 expected for the session record must have been written by the
  // call.
  WORD linkLen = 1, sessLen = 1;
  ASSERT_EQ(m_config.GetRecordSizes(0, &linkLen, &sessLen), 0u);
  EXPECT_EQ(linkLen, 56);
  EXPECT_EQ(sessLen, 0);
}

TEST_F(LinkConfigTest, RecordsAreMissingUntilALoadSucceeds) {
  // A fresh object that was never loaded: each call below has to return 1, Reload included, as it
  // has no earlier load to repeat.
  LINK_CONFIG config;
  WORD a, b;
  LU_DESCRIPTOR d;
  LINK_OPEN_BLOCK block;
  EXPECT_EQ(config.GetRecordSizes(0, &a, &b), 1u);
  // The null targets are acceptable here because there are no records to copy.
  EXPECT_EQ(config.CopyRecords(0, nullptr, nullptr), 1u);
  EXPECT_EQ(config.GetLUDescriptor(0, 0, &d), 1u);
  EXPECT_EQ(config.GetLinkOpenParms(0, &block), 1u);
  EXPECT_EQ(config.Reload(), 1u);
}

TEST_F(LinkConfigTest, ModulePathsAreBoundedWhole) {
  HMODULE self = LoadLibraryA(plat::ToWinPath(plat::testing::BinDir() + "/VORINDUS.DLL").c_str());
  ASSERT_NE(self, nullptr);
  std::string folder = plat::ToWinPath(plat::testing::BinDir()) + "\\";
  char path[MAX_PATH];
  // The folder comes from the module handle and only the name is cut. A name of 8 characters with
  // a 3-letter extension just fits in the 12; this one has 20 and loses its extension.
  ASSERT_TRUE(LINK_CONFIG::BuildModulePath(self, path, sizeof path, "ABCDEFGHIJKLMNOP.DLL"));
  EXPECT_EQ(std::string(path), folder + "ABCDEFGHIJKL");  // at most 12 characters of the name
  char small[8];
  // The fill shows that a buffer too small for the whole path is refused without its first byte
  // being changed.
  memset(small, '#', sizeof small);
  EXPECT_FALSE(LINK_CONFIG::BuildModulePath(self, small, sizeof small, "config.dll"));
  EXPECT_EQ(small[0], '#');
  FreeLibrary(self);
}

}  // namespace

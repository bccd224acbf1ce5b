#include <cstring>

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
    setenv("FAKE_CONFIG", mode, 1);
    m_hFolderModule = LoadLibraryA(plat::ToWinPath(m_strFolder + "/VORINDUS.DLL").c_str());
    ASSERT_NE(m_hFolderModule, nullptr);
    ASSERT_EQ(m_config.Load(m_hFolderModule, "xNAME"), 0u);
  }
  void TearDown() override {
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
    memset(&d, 0xEE, sizeof d);
    ASSERT_EQ(m_config.GetLUDescriptor(0, i, &d), 0u);
    const BYTE* b = reinterpret_cast<const BYTE*>(&d);
    unsigned lu = 1 + i, aux = 2 + i, prt = 3 + i;
    // (descriptor offset, length, source: 0 index, 1 LU, 2 aux, 3 print, 4 zero, 5 untouched; source offset)
    struct Field {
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
    for (const Field& f : fields) {
      for (size_t k = 0; k < f.len; ++k) {
        BYTE want;
        switch (f.src) {
          case 0: want = static_cast<BYTE>(i); break;
          case 1: want = f.from + k == 2 ? 3 : (f.from + k == 12 ? static_cast<BYTE>(i) : Pattern(f.from + k, lu)); break;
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
    EXPECT_EQ(static_cast<BYTE>(d.szInitFile[11]), 0xEE);
    EXPECT_EQ(strlen(d.szTermFile), 255u);
    EXPECT_EQ(static_cast<BYTE>(d.szTermFile[0]), Pattern(0x29C, prt));
  }
}

TEST_F(LinkConfigTest, TheLinkOpenBlockTakesTheFrameSizeByLinkType) {
  Load("");
  LINK_OPEN_BLOCK b;
  memset(&b, 0, sizeof b);
  ASSERT_EQ(m_config.GetLinkOpenParms(0, &b), 0u);
  EXPECT_EQ(b.ucLinkType, 0x51);
  EXPECT_EQ(b.wMaxFrame, 2042);
  EXPECT_EQ(b.dwShortResponse, 0u);
  EXPECT_EQ(std::string(b.szDriverPath), plat::ToWinPath(m_strFolder) + "\\DRVTEST.DLL");
  EXPECT_EQ(b.aucLocalAddr[0], 0);
  EXPECT_EQ(b.aucLocalAddr[1], 0xFF);
}

TEST_F(LinkConfigTest, LinkType29HasAFixedFrameSize) {
  Load("link29");
  LINK_OPEN_BLOCK b{};
  ASSERT_EQ(m_config.GetLinkOpenParms(0, &b), 0u);
  EXPECT_EQ(b.ucLinkType, 0x29);
  EXPECT_EQ(b.wMaxFrame, 265);
}

TEST_F(LinkConfigTest, TheDemonstrationLinkUsesItsOwnFrameSizeAndShortResponses) {
  Load("demo");
  LINK_OPEN_BLOCK b{};
  ASSERT_EQ(m_config.GetLinkOpenParms(0, &b), 0u);
  EXPECT_EQ(b.ucLinkType, 0x23);
  EXPECT_EQ(b.wMaxFrame, 1500);
  EXPECT_EQ(b.dwShortResponse, 1u);
  WORD linkLen = 1, sessLen = 1;
  ASSERT_EQ(m_config.GetRecordSizes(0, &linkLen, &sessLen), 0u);
  EXPECT_EQ(linkLen, 56);
  EXPECT_EQ(sessLen, 0);
}

TEST_F(LinkConfigTest, AFrameSizeFieldPastTheRecordIsRefused) {
  Load("link52");  // link type 0x52 reads bytes 24 to 27 of a 24-byte record
  LINK_OPEN_BLOCK b{};
  EXPECT_EQ(m_config.GetLinkOpenParms(0, &b), 1u);
}

TEST_F(LinkConfigTest, RecordsAreMissingUntilALoadSucceeds) {
  LINK_CONFIG config;
  WORD a, b;
  LU_DESCRIPTOR d;
  LINK_OPEN_BLOCK block;
  EXPECT_EQ(config.GetRecordSizes(0, &a, &b), 1u);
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
  ASSERT_TRUE(LINK_CONFIG::BuildModulePath(self, path, sizeof path, "ABCDEFGHIJKLMNOP.DLL"));
  EXPECT_EQ(std::string(path), folder + "ABCDEFGHIJKL");  // at most 12 characters of the name
  char small[8];
  memset(small, '#', sizeof small);
  EXPECT_FALSE(LINK_CONFIG::BuildModulePath(self, small, sizeof small, "config.dll"));
  EXPECT_EQ(small[0], '#');
  FreeLibrary(self);
}

}  // namespace

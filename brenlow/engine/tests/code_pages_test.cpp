// The session's code-page tables: map files, the language library's "CODEPAGE" tables
// (checked against iconv), the slots each kind loads and the two lookups.
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../../../platform/tools/iconv_byte.h"
#include "code_pages.h"
#include "codes.h"
#include "engine_fixture.h"
#include "engine_state.h"
#include "plat/resources.h"

namespace brtest {
namespace {

constexpr char kRoot[] = "Software\\Quorran\\Brenlow";

// What iconv says a table holds: host to PC then PC to host, -1 where there is no single byte.
// Code page 290 is the single-byte half of IBM930 against Shift-JIS, the others are against
// ISO-8859-1.
struct ICONV_TABLE {
  int toPc[256];
  int toHost[256];
  bool oneToOne;
};
ICONV_TABLE IconvTable(const std::string& page) {
  std::string host = page == "290" ? "IBM930" : "IBM" + page;
  const char* pc = page == "290" ? "SHIFT_JIS" : "ISO-8859-1";
  ICONV_TABLE t{};
  iconv_t h2p = iconv_open(pc, host.c_str());
  iconv_t p2h = iconv_open(host.c_str(), pc);
  EXPECT_NE(h2p, reinterpret_cast<iconv_t>(-1)) << page;
  EXPECT_NE(p2h, reinterpret_cast<iconv_t>(-1)) << page;
  bool seen[256] = {};
  t.oneToOne = true;
  for (int b = 0; b < 256; ++b) {
    t.toPc[b] = IconvOneByte(h2p, static_cast<unsigned char>(b));
    t.toHost[b] = IconvOneByte(p2h, static_cast<unsigned char>(b));
    if (t.toPc[b] < 0 || seen[t.toPc[b]]) t.oneToOne = false;
    if (t.toPc[b] >= 0) seen[t.toPc[b]] = true;
  }
  iconv_close(h2p);
  iconv_close(p2h);
  return t;
}

std::vector<std::string> CodePageList() {
  std::istringstream in(BRENLOW_CODEPAGES);
  std::vector<std::string> pages;
  for (std::string page; in >> page;) pages.push_back(page);
  return pages;
}

// A map file: 32 lines of 16 entries, separated by the given line end.
std::string MapText(const BYTE* table, int entries, const std::string& lineEnd, bool lowerCase = false) {
  std::string text;
  for (int i = 0; i < entries; ++i) {
    if (i != 0 && i % 16 == 0) text += lineEnd;
    char two[3];
    snprintf(two, sizeof two, lowerCase ? "%02x" : "%02X", table[i]);
    text += two;
  }
  return text;
}

class CodePagesTest : public LanguageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LanguageTest::SetUp());
    m_Config = MakeConfig(6000, 1);
    lstrcpynA(FeState().szRegistryRoot, kRoot, sizeof FeState().szRegistryRoot);
    SetHklmText(kRoot, "InstallPath", "C:\\BRENLOW");
    std::filesystem::create_directories(HostPathOnC("BRENLOW/ui"));
    // A map table no resource has: host h shows as h XOR 0x55, PC p is sent as p XOR 0x33.
    for (int i = 0; i < 256; ++i) {
      m_Map[i] = static_cast<BYTE>(i ^ 0x55);
      m_Map[256 + i] = static_cast<BYTE>(i ^ 0x33);
    }
  }
  void TearDown() override {
    FeState().szRegistryRoot[0] = 0;
    LanguageTest::TearDown();
  }
  void WriteMap(const std::string& name, const std::string& text) {
    std::ofstream(HostPathOnC("BRENLOW/ui/" + name), std::ios::binary) << text;
  }
  void SetPages(const char* first, const char* second) {
    memcpy(ConfigOf(m_Config.data())->szHostCodePage, first, 3);
    memcpy(ConfigOf(m_Config.data())->szSecondCodePage, second, 3);
  }
  WORD Load(BYTE kind) { return m_Pages.Load(kind, m_Config.data(), m_hUs); }
  const BYTE* Resource(const std::string& page) {
    HRSRC found = FindResourceA(m_hUs, ("CP" + page).c_str(), "CODEPAGE");
    if (found == nullptr) return nullptr;
    return static_cast<const BYTE*>(LockResource(LoadResource(m_hUs, found)));
  }
  std::vector<BYTE> m_Config;
  CODE_PAGES m_Pages;
  BYTE m_Map[512];
};

TEST_F(CodePagesTest, EveryTableIsWhatIconvSays) {
  std::vector<std::string> pages = CodePageList();
  ASSERT_GE(pages.size(), 2u);
  int oneToOne = 0;
  for (const std::string& page : pages) {
    ICONV_TABLE expected = IconvTable(page);
    SetPages("000", page.c_str());
    ASSERT_EQ(Load(1), 0) << page;
    const BYTE* table = m_Pages.Table(1);
    ASSERT_NE(table, nullptr) << page;
    for (int b = 0; b < 256; ++b) {
      EXPECT_EQ(table[b], expected.toPc[b] < 0 ? '?' : expected.toPc[b]) << page << " host " << b;
      EXPECT_EQ(table[256 + b], expected.toHost[b] < 0 ? 0x3F : expected.toHost[b]) << page << " PC " << b;
    }
    if (!expected.oneToOne) continue;
    // A one-to-one table goes there and back for every byte, through the two lookups.
    ++oneToOne;
    SetPages(page.c_str(), "000");
    Load(2);  // no printer map file: the resource is the printer table
    for (int b = 0; b < 256; ++b) {
      BYTE h = static_cast<BYTE>(b);
      EXPECT_EQ(m_Pages.Xlate(m_Pages.TranslateHostChar(h, 2), 2), h) << page << " host " << b;
      EXPECT_EQ(m_Pages.TranslateHostChar(m_Pages.Xlate(h, 2), 2), h) << page << " PC " << b;
    }
  }
  // The Latin pages are one-to-one (037 and 500 at least), so the round trip ran.
  EXPECT_GE(oneToOne, 2);
}

TEST_F(CodePagesTest, MapFilesAreReadOrReported) {
  std::string good = MapText(m_Map, 512, "\r\n");
  struct {
    const char* what;
    std::string text;  // empty: no file
    BYTE result;
  } cases[] = {
      {"lines ended by CR LF", good, 0},
      {"more text after 512 entries", good + "\r\nFFFF garbage", 0},
      {"a CR with another second character", MapText(m_Map, 512, "\r\r"), 0},
      {"no file", "", 1},
      {"lines ended by LF alone", MapText(m_Map, 512, "\n"), 2},
      {"lines ended by two blanks", MapText(m_Map, 512, "  "), 2},
      {"511 entries", MapText(m_Map, 511, "\r\n"), 2},
      {"lower-case digits", MapText(m_Map, 512, "\r\n", true), 3},
      {"a letter past F", "G" + good.substr(1), 3},
  };
  for (const auto& c : cases) {
    CODE_PAGES pages;
    std::filesystem::remove(HostPathOnC("BRENLOW/ui/DSPCP037.MAP"));
    if (!c.text.empty()) WriteMap("DSPCP037.MAP", c.text);
    EXPECT_EQ(pages.ReadMapFile("DSPCP037.MAP", 0), c.result) << c.what;
    Log().texts.clear();
    EXPECT_EQ(pages.Load(0, m_Config.data(), m_hUs), 0) << c.what;
    if (c.result == 0) {
      EXPECT_TRUE(Log().texts.empty()) << c.what;
      EXPECT_EQ(pages.TranslateHostChar(0xC1, 0), 0xC1 ^ 0x55) << c.what;
      EXPECT_EQ(pages.Xlate('A', 0), 'A' ^ 0x33) << c.what;
      EXPECT_EQ(pages.TranslateHostChar(0x4A, 0), 0x4A ^ 0x55) << c.what;  // a map table is used as it is
    } else {
      ASSERT_EQ(Log().texts.size(), 1u) << c.what;
      EXPECT_EQ(Log().texts[0], "Code page map file DSPCP037.MAP - ERR " + std::to_string(c.result) +
                                    " could not be read; the built-in table is used.")
          << c.what;
      EXPECT_EQ(pages.TranslateHostChar(0xC1, 0), 'A') << c.what;
      EXPECT_EQ(pages.TranslateHostChar(0x4A, 0), '[') << c.what;
      EXPECT_EQ(pages.TranslateHostChar(0x6A, 0), ']') << c.what;
    }
  }
}

TEST_F(CodePagesTest, PrinterMapFileFailureNamesThePlainFile) {
  WriteMap("PRTCP037.MAP", MapText(m_Map, 100, "\r\n"));
  EXPECT_EQ(Load(2), 0);
  ASSERT_EQ(Log().texts.size(), 1u);
  EXPECT_EQ(Log().texts[0], "Code page map file PRTCP037.MAP could not be read; the built-in table is used.");
  EXPECT_EQ(m_Pages.Table(2), Resource("037"));  // used in place, brackets untouched
  WriteMap("PRTCP037.MAP", MapText(m_Map, 512, "\r\n"));
  Log().texts.clear();
  EXPECT_EQ(Load(2), 0);
  EXPECT_TRUE(Log().texts.empty());
  EXPECT_EQ(m_Pages.TranslateHostChar(0xC1, 2), 0xC1 ^ 0x55);
  EXPECT_EQ(m_Pages.Xlate('A', 2), 'A' ^ 0x33);
}

TEST_F(CodePagesTest, TheBracketsChangeTheSessionsCopyNotTheSharedTable) {
  ICONV_TABLE expected = IconvTable("037");
  ASSERT_EQ(Load(0), 0);
  EXPECT_EQ(m_Pages.TranslateHostChar(0x4A, 0), '[');
  EXPECT_EQ(m_Pages.TranslateHostChar(0x6A, 0), ']');
  const BYTE* resource = Resource("037");
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource[0x4A], expected.toPc[0x4A]);
  EXPECT_EQ(resource[0x6A], expected.toPc[0x6A]);
  // A second table of the same code page is the resource itself.
  SetPages("037", "037");
  ASSERT_EQ(Load(1), 0);
  EXPECT_EQ(m_Pages.Table(1), resource);
}

TEST_F(CodePagesTest, EachKindFillsItsSlotAndTheLookupsReadTheirs) {
  SetPages("037", "500");
  ASSERT_EQ(Load(0), 0);
  ASSERT_EQ(Load(1), 0);
  SetPages("273", "290");
  ASSERT_EQ(Load(2), 0);
  ASSERT_EQ(Load(3), 0);
  EXPECT_EQ(m_Pages.Table(1), Resource("500"));
  EXPECT_EQ(m_Pages.Table(2), Resource("273"));
  EXPECT_EQ(m_Pages.Table(3), Resource("290"));
  EXPECT_EQ(Load(7), 0);  // an unknown kind changes nothing
  for (int b = 0; b < 256; ++b) {
    BYTE x = static_cast<BYTE>(b);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(m_Pages.Xlate(x, slot), m_Pages.Table(slot)[256 + b]) << slot;
    EXPECT_EQ(m_Pages.Xlate(x, 7), m_Pages.Table(1)[256 + b]);
    EXPECT_EQ(m_Pages.TranslateHostChar(x, 2), m_Pages.Table(2)[b]);
    EXPECT_EQ(m_Pages.TranslateHostChar(x, 3), m_Pages.Table(2)[b]);  // the printer table, not slot 3
    EXPECT_EQ(m_Pages.TranslateHostChar(x, 1), m_Pages.Table(0)[b]);
    EXPECT_EQ(m_Pages.TranslateHostChar(x, 9), m_Pages.Table(0)[b]);
  }
  EXPECT_NE(m_Pages.TranslateHostChar(0x5A, 3), m_Pages.TranslateHostChar(0x5A, 0));  // 273 and 037 differ there
}

TEST_F(CodePagesTest, SwitchAlternatesBetween037And290) {
  SetPages("037", "000");
  ASSERT_EQ(Load(0), 0);
  const BYTE* configured = m_Pages.Table(0);
  Log().texts.clear();
  EXPECT_EQ(Load(10), 0);
  EXPECT_EQ(m_Pages.Table(0), Resource("290"));
  EXPECT_TRUE(Log().texts.empty());
  EXPECT_EQ(Load(0), 0);  // back: the map file is tried again and its absence reported
  EXPECT_EQ(m_Pages.Table(0), configured);
  ASSERT_EQ(Log().texts.size(), 1u);
  EXPECT_NE(Log().texts[0].find("DSPCP037.MAP - ERR 1"), std::string::npos);

  SetPages("290", "000");
  EXPECT_EQ(Load(10), 0);
  EXPECT_EQ(m_Pages.Table(0), Resource("037"));

  SetPages("500", "000");
  const BYTE* before = m_Pages.Table(0);
  EXPECT_EQ(Load(10), kStsCodePageMissing);
  EXPECT_EQ(m_Pages.Table(0), before);
}

TEST_F(CodePagesTest, AMissingResourceKeepsTheSlot) {
  SetPages("037", "500");
  ASSERT_EQ(Load(1), 0);
  const BYTE* before = m_Pages.Table(1);
  SetPages("037", "999");
  EXPECT_EQ(Load(1), kStsCodePageMissing);
  EXPECT_EQ(Load(3), kStsCodePageMissing);
  EXPECT_EQ(m_Pages.Table(1), before);
  EXPECT_EQ(m_Pages.Table(3), nullptr);
}

}  // namespace
}  // namespace brtest

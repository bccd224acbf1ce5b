/*
 * Checks, byte by byte, how ReadConfig turns registry values into the tables the engine uses. A
 * test sets values in the real key, lets TABLES call GetConfigSize and then ReadConfig, and
 * compares the records. The buffers start with a known fill, so bytes that the reader must leave
 * alone are checked as well as those it writes. There are two layouts: the normal one, and a
 * demonstration one chosen by the SelectedLink text, with a longer link record and no session
 * records. GetConfigSize fixes both the layout and the sizes, so it has to come first.
 */
#include <functional>
#include <vector>

#include "config_fixture.h"

namespace {

using cfgtest::ConfigTest;

// Differs from the values the reader normally stores. It also shows partial writes: an untouched
// lower half of a byte reads as 0x0C, and an untouched DWORD as 0xCCCCCCCC.
constexpr BYTE kFill = 0xCC;

// The caller's side of ReadConfig. Index i means LU i in each of the LU, aux and print tables.
struct TABLES {
  std::vector<LU_CONFIG_RECORD> lu = std::vector<LU_CONFIG_RECORD>(CFG_LU_COUNT);
  std::vector<LU_AUX_RECORD> aux = std::vector<LU_AUX_RECORD>(CFG_LU_COUNT);
  std::vector<LU_PRINT_SETTINGS> print = std::vector<LU_PRINT_SETTINGS>(CFG_LU_COUNT);
  std::vector<BYTE> link;
  std::vector<BYTE> sess;
  char driver[16];
  WORD wLinkLen = 0;
  WORD wSessLen = 0;

  // The link and session buffers are filled later, in Read, because their sizes are not known yet.
  TABLES() {
    memset(lu.data(), kFill, lu.size() * sizeof lu[0]);
    memset(aux.data(), kFill, aux.size() * sizeof aux[0]);
    memset(print.data(), kFill, print.size() * sizeof print[0]);
    memset(driver, kFill, sizeof driver);
  }
  // Returns void because ASSERT_EQ leaves the function with a plain return; a failure is reported
  // through GoogleTest.
  void Read() {
    ASSERT_EQ(GetConfigSize(&wLinkLen, &wSessLen), 0u);
    link.assign(wLinkLen, kFill);
    sess.assign(wSessLen, kFill);
    // The demonstration layout has no session records. The data pointer of an empty vector need
    // not be null, so null is passed explicitly.
    ASSERT_EQ(ReadConfig("xPRINTSRV", lu.data(), aux.data(), print.data(), link.data(),
                         sess.empty() ? nullptr : sess.data(), driver),
              0u);
  }
  const BYTE* LuBytes(int i) const { return reinterpret_cast<const BYTE*>(&lu[i]); }
  const BYTE* PrintBytes(int i) const { return reinterpret_cast<const BYTE*>(&print[i]); }
};

// Every byte of a record outside the given written set still holds the fill.
void ExpectUntouched(const BYTE* rec, size_t size, std::vector<std::pair<size_t, size_t>> written, const char* what,
                     int lu) {
  // Each pair is an offset and a length: {31, 6} covers bytes 31 to 36.
  std::vector<bool> mask(size, false);
  for (auto [off, len] : written)
    for (size_t i = off; i < off + len; ++i) mask[i] = true;
  for (size_t i = 0; i < size; ++i)
    if (!mask[i]) {
      // Reports each wrong byte by its offset, which leads straight to the field concerned.
      EXPECT_EQ(rec[i], kFill) << what << " of LU " << lu << " byte " << i;
    }
}

// Leaves bytes 15 to 30, 37 and 39 to 43 to the caller. Byte 38 counts as written although just
// the upper half of it is set.
const std::vector<std::pair<size_t, size_t>> kLuWritten = {{0, 15}, {31, 6}, {38, 1}, {44, 4}};
// The run at 0x94 is 4 + 4 + 768 = 776 bytes long and ends at 0x39C, where the last pair carries
// on. Bytes 0x8F and 0x90 are left out, since this layout does not write them.
const std::vector<std::pair<size_t, size_t>> kPrintWrittenPrinter = {
    {0, 1}, {0x59, 1}, {0x5C, 7}, {0x94, 4 + 4 + 256 * 3}, {0x39C, 2}};

TEST_F(ConfigTest, AnEmptyRegistryGivesDisabledLusAndTheNormalLinkRecord) {
  TABLES t;
  t.Read();
  EXPECT_EQ(t.wLinkLen, 24);
  EXPECT_EQ(t.wSessLen, 2540);
  for (int i = 0; i < CFG_LU_COUNT; ++i) {
    const LU_CONFIG_RECORD& lu = t.lu[i];
    EXPECT_EQ(lu.ucLocalAddr, 0);
    EXPECT_EQ(lu.ucLogonType, 0);
    // A disabled LU is 0xFF here but 0 in its session record below; the two tables use different
    // codes.
    EXPECT_EQ(lu.ucLuType, 0xFF);
    EXPECT_EQ(lu.ucLuNumber, i);
    EXPECT_EQ(lu.ucSessionId, i);
    EXPECT_EQ(lu.ucModel, 2);
    EXPECT_EQ(lu.ucFF, 0xFF);
    EXPECT_STREQ(lu.szCodePage, "CP037");
    EXPECT_EQ(lu.ucCountry, 0x0C);  // country 0 over the untouched low bits
    EXPECT_EQ(lu.dwEndPrintTimeout, 0u);
    ExpectUntouched(t.LuBytes(i), sizeof lu, kLuWritten, "LU record", i);
    EXPECT_EQ(t.aux[i].ucPluNameLen, 0);
    EXPECT_EQ(t.aux[i].ucAux9, 0);
    EXPECT_EQ(t.aux[i].ucLogonTextLen, 0);
    ExpectUntouched(reinterpret_cast<const BYTE*>(&t.aux[i]), sizeof t.aux[i], {{0, 1}, {9, 1}, {18, 1}}, "aux record", i);
    EXPECT_EQ(t.print[i].ucLuNumber, i);
    // A disabled LU gets just its number here; no margin defaults are filled in.
    ExpectUntouched(t.PrintBytes(i), sizeof t.print[i], {{0, 1}}, "print settings", i);
    auto* sess = reinterpret_cast<const SESS_CONFIGURATION_RECORD*>(t.sess.data()) + i;
    EXPECT_EQ(sess->ucLuType, 0);
    EXPECT_EQ(sess->ucLuNumber, i);
    EXPECT_EQ(sess->szPoolName[0], 0);
  }
  // The last four bytes are the number 0x07FA, or 2042, with the low byte first. The name inside
  // the record is DRVAA.DLL while the driver argument receives DRVAB.DLL, so the two must not be
  // made equal.
  const BYTE expectedLink[24] = {5, 0x3C, kFill, kFill, 0x51, 0xFF, 'D', 'R', 'V', 'A', 'A', '.', 'D', 'L', 'L', 0,
                                 kFill, kFill, kFill, kFill, 0xFA, 0x07, 0, 0};
  EXPECT_EQ(memcmp(t.link.data(), expectedLink, 24), 0);
  EXPECT_STREQ(t.driver, "DRVAB.DLL");
  // Nine characters and the NUL take bytes 0 to 9, and nothing is padded after them.
  EXPECT_EQ(static_cast<BYTE>(t.driver[10]), kFill);
  // A reader writes nothing but the one write-back, which an empty registry never triggers.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CFG_REAL_KEY));
}

TEST_F(ConfigTest, SessionNamesArePaddedToEightCharacters) {
  TABLES t;
  t.Read();
  // The name fills all eight bytes with blanks and has no NUL, so the length must be given when it
  // is turned into a string.
  EXPECT_EQ(std::string(t.lu[7].szSessName, 8), "SESS7   ");
  EXPECT_EQ(std::string(t.lu[42].szSessName, 8), "SESS42  ");
  EXPECT_EQ(std::string(t.lu[200].szSessName, 8), "SESS200 ");
}

TEST_F(ConfigTest, AConfiguredPrinterLuFillsEveryField) {
  const std::pair<const char*, const char*> values[] = {
      {"LUType", "Printer"},          {"LUEndPrintTimeout", "30"},   {"LUPrtTopMargin", "3"},
      {"LUPrtBottomMargin", "60"},     {"LUPrtLeftMargin", "5"},       {"LUPrtRightMargin", "120"},
      {"LUPrtMaxLinesPage", "55"},     {"LUEndPrint", "Unbind"},       {"LUPrtNullToSpace", "no"},
      {"LUDSCMaxCharPerLine", "300"},  {"InsertCRLFforSCS", "0"},      {"InsertCRLFforDSC", "2"},
      {"Fonts_Controls", "1"},         {"LUPrintToDisk", "Yes"},        {"OEMPrintCodePage", "850"},
      {"InitializationFile", "C:\\init.prn"}, {"TerminationFile", "C:\\term.prn"}, {"IgnoreHostMargins", "Yes"},
      {"NovelTransparency", "Yes"},    {"LUHostCountry", "Germany (273)"}, {"LUModelNo", "4"},
      {"LogonType", "Field Formatted"}, {"LUOrPoolName", "POOL1"},
  };
  for (auto [name, text] : values) SetReal("LU5", name, text);
  // Has nothing but its type, so that the defaults can be told from the configured values of LU5.
  SetReal("LU6", "LUType", "Printer");

  TABLES t;
  t.Read();
  const LU_CONFIG_RECORD& lu = t.lu[5];
  EXPECT_EQ(lu.ucLocalAddr, 0xFF);
  EXPECT_EQ(lu.ucLuType, 3);
  EXPECT_EQ(lu.ucLogonType, 2);
  EXPECT_EQ(lu.ucModel, 4);
  EXPECT_EQ(lu.dwEndPrintTimeout, 30u);
  // The digits in the brackets of "Germany (273)" become the code page. The country code 6 goes
  // into the upper half of ucCountry.
  EXPECT_STREQ(lu.szCodePage, "CP273");
  EXPECT_EQ(lu.ucCountry >> 4, 6);
  ExpectUntouched(t.LuBytes(5), sizeof lu, kLuWritten, "LU record", 5);

  const LU_PRINT_SETTINGS& p = t.print[5];
  EXPECT_EQ(p.ucLuNumber, 5);
  EXPECT_EQ(p.ucTopMargin, 3);
  EXPECT_EQ(p.ucBottomMargin, 60);
  EXPECT_EQ(p.ucLeftMargin, 5);
  EXPECT_EQ(p.ucRightMargin, 120);
  EXPECT_EQ(p.ucMaxLinesPage, 55);
  // Has no registry value behind it; a printer LU gets this constant.
  EXPECT_EQ(p.ucPageConstant, 0x50);
  EXPECT_EQ(p.ucEndPrintOnUnbind, 1);
  EXPECT_EQ(p.ucNullToSpace, 1);  // anything but "No", even "no"
  EXPECT_EQ(p.dwDscMaxCharPerLine, 300u);
  EXPECT_EQ(p.ucCrLfScs, 0);
  EXPECT_EQ(p.ucCrLfDsc, 2);
  EXPECT_EQ(p.ucFontsControls, 1);
  EXPECT_EQ(p.ucPrintToDisk, 1);
  EXPECT_STREQ(p.szOemPrintCodePage, "850");
  EXPECT_STREQ(p.szInitFile, "C:\\init.prn");
  EXPECT_STREQ(p.szTermFile, "C:\\term.prn");
  EXPECT_EQ(p.ucIgnoreHostMargins, 1);
  EXPECT_EQ(p.ucTransparency, 1);
  EXPECT_EQ(p.ucRes8F, kFill);
  EXPECT_EQ(p.aucPrint99[0], kFill);
  EXPECT_EQ(p.aucRes39E[33], kFill);

  auto* sess = reinterpret_cast<const SESS_CONFIGURATION_RECORD*>(t.sess.data());
  EXPECT_EQ(sess[5].ucLuType, 3);
  // Six bytes are compared, so the NUL after "POOL1" is checked too.
  EXPECT_EQ(memcmp(sess[5].szPoolName, "POOL1", 6), 0);
  // Unlike the session name, the pool name is not padded: the byte after its NUL keeps the fill.
  EXPECT_EQ(static_cast<BYTE>(sess[5].szPoolName[6]), kFill);

  // LU 6: a printer with nothing else set takes every default and gets "0" written back.
  const LU_PRINT_SETTINGS& d = t.print[6];
  EXPECT_EQ(d.ucTopMargin, 1);
  EXPECT_EQ(d.ucBottomMargin, 66);
  EXPECT_EQ(d.ucLeftMargin, 1);
  EXPECT_EQ(d.ucRightMargin, 132);
  EXPECT_EQ(d.ucMaxLinesPage, 0);
  EXPECT_EQ(d.ucEndPrintOnUnbind, 0);
  // A missing value gives 0, although a text other than "No" gives 1. The default is not the same
  // as an unknown text.
  EXPECT_EQ(d.ucNullToSpace, 0);
  EXPECT_EQ(d.dwDscMaxCharPerLine, 132u);
  EXPECT_EQ(d.ucCrLfScs, 1);
  EXPECT_EQ(d.ucCrLfDsc, 1);
  EXPECT_EQ(d.ucFontsControls, 0);
  EXPECT_EQ(d.ucPrintToDisk, 0);
  EXPECT_STREQ(d.szOemPrintCodePage, "");
  EXPECT_EQ(d.ucIgnoreHostMargins, 0);
  EXPECT_EQ(d.ucTransparency, 0);
  ExpectUntouched(t.PrintBytes(6), sizeof d, kPrintWrittenPrinter, "print settings", 6);
  // The write-back happens just for a printer LU that lacks the value: LU5 keeps its "55", and
  // LU7, which is not configured, does not get a key.
  EXPECT_EQ(GetReal("LU6", "LUPrtMaxLinesPage"), "0");
  EXPECT_EQ(GetReal("LU5", "LUPrtMaxLinesPage"), "55");
  EXPECT_EQ(GetReal("LU7", "LUPrtMaxLinesPage"), "<missing>");
}

TEST_F(ConfigTest, TextsAreComparedWithCase) {
  SetReal("LU1", "LUType", "printer");
  SetReal("LU2", "LUType", "Printer");
  SetReal("LU2", "LUPrintToDisk", "yes");
  SetReal("LU2", "LUEndPrint", "unbind");
  SetReal("LU3", "LogonType", "Character Coded");
  SetReal(CFG_CURRENT_VERSION, "SelectedLink", "demolink");
  TABLES t;
  t.Read();
  EXPECT_EQ(t.wLinkLen, 24);  // not the demonstration layout
  // "printer" in small letters is not recognised, so LU1 ends up the same as an LU without any
  // settings.
  EXPECT_EQ(t.lu[1].ucLuType, 0xFF);
  EXPECT_EQ(t.lu[1].ucLocalAddr, 0);
  EXPECT_EQ(t.lu[2].ucLuType, 3);
  EXPECT_EQ(t.print[2].ucPrintToDisk, 0);
  EXPECT_EQ(t.print[2].ucEndPrintOnUnbind, 0);
  // The logon type is read even though LU3 has no LUType and is disabled.
  EXPECT_EQ(t.lu[3].ucLogonType, 1);
}

TEST_F(ConfigTest, HostCountryChoosesCodePageAndCountryCode) {
  // Pins down the parsing on odd texts too. With two bracket pairs the last one counts, so "Two
  // (1) (500)" gives CP500. A missing closing bracket ends at the end of the text, and a text
  // without brackets falls back to CP037. The country comes from the name and not from the number:
  // (500) occurs with 12, 10 and 0, and "No parentheses" gets 3 just as Norway does.
  struct Case {
    const char* text;
    const char* codePage;
    int country;
  } cases[] = {
      {"Germany (273)", "CP273", 6},  {"Canada French (037)", "CP037", 2}, {"Canada Bilingual (037)", "CP037", 1},
      {"Cuba (037)", "CP037", 0},     {"Finland (278)", "CP278", 4},       {"France (297)", "CP297", 5},
      {"International (500)", "CP500", 12}, {"Italy (280)", "CP280", 7},         {"Norway (277)", "CP277", 3},
      {"Netherlands (037)", "CP037", 0}, {"Spain (284)", "CP284", 8},      {"Sweden (278)", "CP278", 4},
      {"Switzerland (500)", "CP500", 10}, {"United Kingdom (285)", "CP285", 11},
      {"United States (037)", "CP037", 0}, {"Portugal (037)", "CP037", 9}, {"Denmark (277)", "CP277", 3},
      {"Latin America (284)", "CP284", 8}, {"Belgium (500)", "CP500", 0},  {"Japan (930)", "CP930", 0},
      {"No parentheses", "CP037", 3},  {"Odd (27", "CP27", 0},              {"Two (1) (500)", "CP500", 0},
      {"Empty ()", "CP)", 0},
  };
  // Case i is stored in LU i, so one read covers the whole list.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    SetReal("LU" + std::to_string(i), "LUHostCountry", cases[i].text);
  TABLES t;
  t.Read();
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_STREQ(t.lu[i].szCodePage, cases[i].codePage) << cases[i].text;
    EXPECT_EQ(t.lu[i].ucCountry >> 4, cases[i].country) << cases[i].text;
    // The country is merged into the byte and does not replace it: for Germany the result is 0x6C.
    EXPECT_EQ(t.lu[i].ucCountry & 0x0F, kFill & 0x0F) << cases[i].text;
  }
}

TEST_F(ConfigTest, ByteFieldsKeepTheLowByteOfTheNumber) {
  // Each byte field read with a number out of 0..255: the field holds it modulo 256.
  struct Case {
    const char* value;
    const char* text;
    int expected;
    // Picks the field to check, so that fields of different tables and widths can share one list.
    std::function<int(const TABLES&)> field;
  };
  // 300 leaves 44 after taking off 256, 322 leaves 66, and -4 becomes 252. "326 lines" is read up
  // to the blank, and 326 leaves 70. The end-print timeout is cut in the same way although its
  // field is a DWORD.
  const Case cases[] = {
      {"LUEndPrintTimeout", "300", 44, [](const TABLES& t) { return static_cast<int>(t.lu[9].dwEndPrintTimeout); }},
      {"LUModelNo", "258", 2, [](const TABLES& t) { return static_cast<int>(t.lu[9].ucModel); }},
      {"LUPrtTopMargin", "-4", 252, [](const TABLES& t) { return static_cast<int>(t.print[9].ucTopMargin); }},
      {"LUPrtBottomMargin", "322", 66, [](const TABLES& t) { return static_cast<int>(t.print[9].ucBottomMargin); }},
      {"LUPrtLeftMargin", "257", 1, [](const TABLES& t) { return static_cast<int>(t.print[9].ucLeftMargin); }},
      {"LUPrtRightMargin", "300", 44, [](const TABLES& t) { return static_cast<int>(t.print[9].ucRightMargin); }},
      {"LUPrtMaxLinesPage", "326 lines", 70, [](const TABLES& t) { return static_cast<int>(t.print[9].ucMaxLinesPage); }},
      {"InsertCRLFforSCS", "513", 1, [](const TABLES& t) { return static_cast<int>(t.print[9].ucCrLfScs); }},
      {"InsertCRLFforDSC", "1026", 2, [](const TABLES& t) { return static_cast<int>(t.print[9].ucCrLfDsc); }},
      {"Fonts_Controls", "65537", 1, [](const TABLES& t) { return static_cast<int>(t.print[9].ucFontsControls); }},
  };
  // The print settings are filled for printer LUs only, so without this those fields would keep
  // the fill.
  SetReal("LU9", "LUType", "Printer");
  for (const Case& c : cases) SetReal("LU9", c.value, c.text);
  TABLES t;
  t.Read();
  for (const Case& c : cases) EXPECT_EQ(c.field(t), c.expected) << c.value << "=" << c.text;
  // The normal layout's DSC line length is a full number.
  SetReal("LU9", "LUDSCMaxCharPerLine", "300");
  TABLES again;
  again.Read();
  EXPECT_EQ(again.print[9].dwDscMaxCharPerLine, 300u);
}

TEST_F(ConfigTest, ValuesLongerThanTheReadBufferCountAsMissing) {
  SetReal("LU4", "LUType", "Printer");
  SetReal("LU4", "InitializationFile", std::string(300, 'x'));
  // The longest text that is accepted: 255 characters and the NUL make 256 bytes. The one with 300
  // is dropped whole, not cut.
  SetReal("LU4", "TerminationFile", std::string(255, 'y'));
  TABLES t;
  t.Read();
  EXPECT_STREQ(t.print[4].szInitFile, "");
  EXPECT_EQ(std::string(t.print[4].szTermFile), std::string(255, 'y'));
}

TEST_F(ConfigTest, TheDemonstrationLayout) {
  SetReal(CFG_CURRENT_VERSION, "SelectedLink", "DemoLink");
  // LU0 has no LUType, yet it comes out as a printer below: in this layout its type is not taken
  // from the registry.
  SetReal("LU0", "LUDSCMaxCharPerLine", "300");
  SetReal("LU0", "LUHostCountry", "France (297)");
  SetReal("LU1", "LUType", "Printer");  // not read in this layout
  TABLES t;
  t.Read();
  EXPECT_EQ(t.wLinkLen, 56);
  EXPECT_EQ(t.wSessLen, 0);
  EXPECT_STREQ(t.driver, "DRVAC.DLL");
  auto* link = reinterpret_cast<const LINK_CONFIGURATION_RECORD_DEMO*>(t.link.data());
  EXPECT_EQ(link->dwLength, 56u);
  EXPECT_EQ(link->dwLinkType, 0x23u);
  EXPECT_EQ(link->dwZero, 0u);
  EXPECT_EQ(link->dwMaxFrame, 2042u);
  for (int i = 16; i < 56; ++i) {
    BYTE b = t.link[i];
    // Bytes 22 to 24 are set to 1 and bytes 30 to 33 to 0. The rest after the four leading DWORDs
    // stays as the caller left it.
    BYTE want = (i >= 22 && i <= 24) ? 1 : ((i >= 30 && i <= 33) ? 0 : kFill);
    EXPECT_EQ(b, want) << i;
  }

  const LU_CONFIG_RECORD& lu0 = t.lu[0];
  EXPECT_EQ(lu0.ucLuType, 3);
  EXPECT_EQ(lu0.ucLocalAddr, 0xFF);
  EXPECT_EQ(lu0.dwEndPrintTimeout, 1u);
  EXPECT_EQ(std::string(lu0.szSessName, 8), "SESS0   ");
  EXPECT_STREQ(lu0.szCodePage, "CP297");
  EXPECT_EQ(lu0.ucCountry >> 4, 5);
  EXPECT_EQ(t.print[0].ucLuNumber, 0);
  // The default right margin is 80 here, against 132 in the normal layout.
  EXPECT_EQ(t.print[0].ucRightMargin, 80);
  EXPECT_EQ(t.print[0].dwDscMaxCharPerLine, 44u);  // a byte in this layout: 300 modulo 256
  // The write-back of the missing value takes place in this layout too, for LU0.
  EXPECT_EQ(GetReal("LU0", "LUPrtMaxLinesPage"), "0");

  // LU0 is the one LU read from the registry. The others get fixed contents, checked here on a
  // low, a middle and a high index.
  for (int i : {1, 100, 253}) {
    const LU_CONFIG_RECORD& lu = t.lu[i];
    // An unused LU has type 0 here, where the normal layout gives 0xFF.
    EXPECT_EQ(lu.ucLuType, 0) << i;
    EXPECT_EQ(lu.ucLocalAddr, 0);
    EXPECT_EQ(lu.ucLogonType, 0);
    EXPECT_EQ(lu.ucModel, 2);
    EXPECT_EQ(lu.ucFF, 0xFF);
    EXPECT_EQ(lu.ucLuNumber, i);
    EXPECT_EQ(lu.ucSessionId, i);
    // Seven characters and a NUL make eight bytes. The text is the same for these LUs and does not
    // carry their number.
    EXPECT_EQ(memcmp(lu.szSessName, "PRT1   ", 8), 0);
    EXPECT_STREQ(lu.szCodePage, "CP037");
    EXPECT_EQ(lu.ucRes37, 0);
    EXPECT_EQ(lu.ucCountry, 0);
    EXPECT_EQ(lu.ucRes39, 0);
    // The timeout is not written for these LUs, so all four of its bytes still hold the fill.
    EXPECT_EQ(lu.dwEndPrintTimeout, 0xCCCCCCCCu);
    const LU_PRINT_SETTINGS& p = t.print[i];
    EXPECT_EQ(p.ucLuNumber, i);
    EXPECT_EQ(p.ucTopMargin, 1);
    EXPECT_EQ(p.ucBottomMargin, 66);
    EXPECT_EQ(p.ucLeftMargin, 1);
    EXPECT_EQ(p.ucRightMargin, 80);
    EXPECT_EQ(p.ucMaxLinesPage, 0);
    EXPECT_EQ(p.ucPageConstant, 0x50);
    EXPECT_EQ(p.ucEndPrintOnUnbind, 1);
    EXPECT_EQ(p.ucNullToSpace, 0);
    EXPECT_EQ(p.ucRes8F, 0);
    EXPECT_EQ(p.ucRes90, 0);
    EXPECT_EQ(p.dwDscMaxCharPerLine, 132u);
    EXPECT_EQ(p.ucCrLfScs, 1);
    EXPECT_EQ(p.ucCrLfDsc, 1);
    EXPECT_EQ(p.ucFontsControls, 0);
    EXPECT_EQ(p.ucPrintToDisk, 0);
    EXPECT_EQ(p.ucIgnoreHostMargins, 0);
    EXPECT_EQ(p.ucTransparency, 0);
    EXPECT_EQ(static_cast<BYTE>(p.szInitFile[0]), kFill);
    EXPECT_EQ(t.aux[i].ucPluNameLen, 0);
    EXPECT_EQ(t.aux[i].ucAux9, 0);
    EXPECT_EQ(t.aux[i].ucLogonTextLen, 0);
    // Differs from the normal set: bytes 37 and 39 are written as well, and the four bytes at 44
    // are not.
    ExpectUntouched(t.LuBytes(i), sizeof lu, {{0, 15}, {31, 9}}, "demo LU record", i);
    // The run at 0x94 is just 8 bytes long, so the text fields behind it keep the fill. Bytes 0x8F
    // and 0x90 are now written.
    ExpectUntouched(t.PrintBytes(i), sizeof p, {{0, 1}, {0x59, 1}, {0x5C, 7}, {0x8F, 2}, {0x94, 8}, {0x39C, 2}},
                    "demo print settings", i);
  }
}

// The caller sizes its buffers from the first call. If ReadConfig looked at SelectedLink again, it
// would write a 56-byte link record into 24 bytes.
TEST_F(ConfigTest, ReadConfigKeepsTheLayoutThatGetConfigSizeReported) {
  WORD linkLen = 0, sessLen = 0;
  ASSERT_EQ(GetConfigSize(&linkLen, &sessLen), 0u);
  ASSERT_EQ(linkLen, 24);
  // Another program switches to the demonstration link between the two calls.
  SetReal(CFG_CURRENT_VERSION, "SelectedLink", "DemoLink");
  TABLES t;
  // The buffers are set up by hand because Read would call GetConfigSize again and so take over
  // the new layout.
  t.link.assign(linkLen, kFill);
  t.sess.assign(sessLen, kFill);
  ASSERT_EQ(ReadConfig("x", t.lu.data(), t.aux.data(), t.print.data(), t.link.data(), t.sess.data(), t.driver), 0u);
  EXPECT_STREQ(t.driver, "DRVAB.DLL");
  // The normal link record starts with 5; the demonstration record would start with its length,
  // 56.
  EXPECT_EQ(t.link[0], 5);
}

}  // namespace

/*
 * Checks the EBCDIC conversion, the bytes RenderScreen makes of a script's screen, and the way
 * typed data finds its way back into named values. Most render tests parse a small script, render
 * its first screen and look for exact byte sequences, so a change of order or attribute in the
 * output shows up here. The last test works the other way round, from an INBOUND to the values,
 * with no record on the wire.
 */
#include "screen_render.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "codes5250.h"
#include "ebcdic.h"

using namespace h5250;
using Bytes = std::vector<uint8_t>;

namespace {

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// A parse error is reported but does not stop the caller, so the scripts given here must define at
// least one screen.
SCRIPT Parse(const char* text) {
  SCRIPT s;
  std::string error;
  EXPECT_TRUE(ParseScript(text, s, error)) << error;
  return s;
}

}  // namespace

TEST(Ebcdic, Code037ByTable) {
  const struct {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"A", {0xC1}}, {"z", {0xA9}}, {"0", {0xF0}}, {" ", {0x40}}, {"!", {0x5A}}, {"[", {0xBA}},
      {"\xC3\xA4", {0x43}},   // a with diaeresis
      {"\xE2\x82\xAC", {0x6F}},  // the euro sign lies outside Latin-1: "?"
  };
  for (const auto& c : cases) EXPECT_EQ(ToEbcdic(c.text), c.bytes) << c.text;
}

// The conversion must lose nothing: no two byte values may share a character, or one of the 256
// would come back changed.
TEST(Ebcdic, EveryByteComesBack) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  EXPECT_EQ(ToEbcdic(FromEbcdic(all.data(), all.size())), all);
}

TEST(Render, SignOnScreenIsAPutGetRecordOfOrders) {
  SCRIPT s = Parse(
      "screen signon\n"
      " text 1 36 \"Sign On\" high\n"
      " text 6 17 \"User\"\n"
      " field user 6 53 10\n"
      " field password 7 53 10 hidden\n"
      " cursor 6 53\n"
      "end\n");
  Bytes r = RenderScreen(s.screens[0], {});
  // Guards the iterator arithmetic below, which reads up to byte 16.
  ASSERT_GE(r.size(), 20u);
  EXPECT_EQ((static_cast<size_t>(r[0]) << 8) | r[1], r.size());
  EXPECT_EQ(Bytes(r.begin() + 2, r.begin() + 10), (Bytes{0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, OP_PUT_GET}));
  EXPECT_EQ(Bytes(r.begin() + 10, r.begin() + 16), (Bytes{ESC, CMD_CLEAR_UNIT, ESC, CMD_WRITE_TO_DISPLAY, 0x00, 0x08}));
  // "Sign On" in high intensity, the attribute in the column before.
  EXPECT_TRUE(Contains(r, {0x11, 1, 35, 0x22, 0xE2, 0x89, 0x87, 0x95, 0x40, 0xD6, 0x95, 0x20}));
  // Without an attribute the address is the text's own column, 17. "Sign On" at column 36 is
  // addressed at 35, since its attribute byte takes that place.
  EXPECT_TRUE(Contains(r, {0x11, 6, 17, 0xE4, 0xA2, 0x85, 0x99}));
  // Start of Field with a field format word, underlined, 10 long; the normal attribute after it.
  EXPECT_TRUE(Contains(r, {0x11, 6, 52, 0x1D, 0x40, 0x00, 0x24, 0x00, 0x0A, 0x11, 6, 63, 0x20}));
  // The hidden field differs from the plain one in its attribute, 0x27 in place of 0x24.
  EXPECT_TRUE(Contains(r, {0x11, 7, 52, 0x1D, 0x40, 0x00, 0x27, 0x00, 0x0A}));
  // The record must end with the cursor order followed by the read command; nothing may come after
  // them.
  EXPECT_EQ(Bytes(r.end() - 7, r.end()), (Bytes{0x13, 6, 53, ESC, CMD_READ_MDT_FIELDS, 0x00, 0x08}));
}

TEST(Render, WideScreensClearToTheAlternateSize) {
  SCRIPT s = Parse("screen l 27x132\n text 27 120 \"the last row of all\"\nend\n");
  Bytes r = RenderScreen(s.screens[0], {});
  EXPECT_EQ(Bytes(r.begin() + 10, r.begin() + 13), (Bytes{ESC, CMD_CLEAR_UNIT_ALTERNATE, 0x00}));
  // Cut at column 132: 13 characters fit.
  Bytes expected = {0x11, 27, 120};
  Bytes text = ToEbcdic("the last row ");
  expected.insert(expected.end(), text.begin(), text.end());
  // The cursor order's 0x13 right behind the text proves that nothing was written past the cut.
  expected.push_back(0x13);
  EXPECT_TRUE(Contains(r, expected));
}

TEST(Render, ValuesFillTextsAndFields) {
  SCRIPT s = Parse(
      "screen m\n text 2 2 \"Hello {user}, {missing}!\"\n field f 3 5 4 output value \"{user}\"\nend\n");
  Bytes r = RenderScreen(s.screens[0], {{"user", "BOB"}});
  // A name with no value becomes nothing, so "{missing}!" leaves only "!".
  Bytes hello = ToEbcdic("Hello BOB, !");
  EXPECT_TRUE(Contains(r, hello));
  // An output field is bypassed and carries the value, cut to its length.
  Bytes field = {0x11, 3, 4, 0x1D, 0x60, 0x00, 0x20, 0x00, 0x04, 0xC2, 0xD6, 0xC2, 0x11, 3, 9, 0x20};
  // "BOB" fills three of the four positions and is not padded. The closing attribute has its own
  // address, column 5 + 4 = 9, so it lands right all the same.
  EXPECT_TRUE(Contains(r, field));
  // Inserted values are not scanned again: {b} gives a literal "{a}". A brace that is never closed
  // stays as it is.
  EXPECT_EQ(Substitute("{a}{b}{", {{"a", "1"}, {"b", "{a}"}}), "1{a}{");
}

TEST(Render, RawBytesGoOutAsTheyAre) {
  SCRIPT s = Parse("screen m\n raw 5 9 FF FF 00\nend\n");
  EXPECT_TRUE(Contains(RenderScreen(s.screens[0], {}), {0x11, 5, 9, 0xFF, 0xFF, 0x00, 0x13}));
}

TEST(Render, TheQueryRecord) {
  // The length 0x11 is 17: 10 bytes of header, ESC and the command, and a structured field of 5.
  EXPECT_EQ(QueryRecord(), (Bytes{0x00, 0x11, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, ESC, 0xF3, 0x00, 0x05,
                                  0xD9, 0x70, 0x00}));
}

TEST(FieldValues, FromAddressesOrFromOneRun) {
  SCRIPT s = Parse(
      "screen m\n field a 2 2 4\n field b 3 2 6 value \"init\"\n field c 4 2 3 output\n field d 5 2 2\nend\n");
  const SCRIPT_SCREEN& m = s.screens[0];
  VALUES values = {{"a", "old"}, {"c", "keep"}};
  // Input fields go back to their initial value, or to empty when they have none, so "old" does
  // not survive.
  ResetFieldValues(m, values);
  EXPECT_EQ(values["a"], "");
  EXPECT_EQ(values["b"], "init");
  EXPECT_EQ(values["c"], "keep");  // output fields are not the client's

  // Fields are matched by address, not by order. The one at 9,9 belongs to no field and is
  // ignored; "toolong" is cut to the two positions of d. Trailing blanks and nulls go, while a
  // null inside the text becomes a blank.
  INBOUND byAddress;
  byAddress.fields = {{3, 2, ToEbcdic("xy    ")}, {2, 2, {0xC1, 0x00, 0xC2, 0x00}}, {9, 9, ToEbcdic("nobody")},
                      {5, 2, ToEbcdic("toolong")}};
  TakeFieldValues(m, byAddress, values);
  EXPECT_EQ(values["a"], "A B");
  EXPECT_EQ(values["b"], "xy");
  EXPECT_EQ(values["d"], "to");

  // A run is dealt out by field length in screen order: four characters to a, six to b, and the
  // single one left to d. The output field c takes none.
  INBOUND run;
  run.run = ToEbcdic("1234abcdefZ");
  TakeFieldValues(m, run, values);
  EXPECT_EQ(values["a"], "1234");
  EXPECT_EQ(values["b"], "abcdef");
  EXPECT_EQ(values["d"], "Z");
  EXPECT_EQ(values["c"], "keep");
}

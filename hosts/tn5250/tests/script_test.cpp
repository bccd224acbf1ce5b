/*
 * Checks the script parser from three sides: the default script loads with its expected screens,
 * one text using many kinds of line lands in the right members, and faulty texts give an exact
 * message with its line number. The AID names that rules use are tested on their own. Since the
 * messages are compared word for word, rewording one in the parser means changing it here as well.
 */
#include "script.h"

#include <gtest/gtest.h>

#include "codes5250.h"

using namespace h5250;

TEST(Script, TheDefaultScriptHasTheFourScreens) {
  SCRIPT script;
  std::string error;
  ASSERT_TRUE(LoadScript(TN5250_DEFAULT_SCRIPT, script, error)) << error;
  ASSERT_EQ(script.screens.size(), 4u);
  EXPECT_EQ(script.screens[0].name, "signon");
  EXPECT_TRUE(script.screens[0].query);
  EXPECT_FALSE(script.screens[0].wide);
  const SCRIPT_SCREEN* list = script.Find("list");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->wide);
  EXPECT_EQ(list->Rows(), 27);
  EXPECT_EQ(list->Columns(), 132);
  int fields = 0;
  // The comparison adds 1 for each field, input or output.
  for (const SCRIPT_ITEM& item : script.screens[0].items) fields += item.kind == SCRIPT_ITEM::FIELD;
  EXPECT_EQ(fields, 3);
}

TEST(Script, ReadsEveryKindOfLine) {
  const char* text =
      "idle 1500\n"
      "screen one 27x132   # a comment\n"
      "  pieces 7\n"
      "  text 2 3 \"say \\\"hi\\\"\" reverse\n"
      "  lines 10 5 3 \"row {n}\"\n"
      "  field f 4 10 5 hidden value \"ab\"\n"
      "  field g 5 10 8 output\n"
      "  raw 6 1 FF 00 c1\n"
      "  cursor 4 10\n"
      "  on pf24 if f = \"x y\" goto one\n"
      "  on any hangup\n"
      "  after stall 25\n"
      "  after huge 5000\n"
      "end\n";
  SCRIPT s;
  std::string error;
  ASSERT_TRUE(ParseScript(text, s, error)) << error;
  EXPECT_EQ(s.idleMilliseconds, 1500);
  const SCRIPT_SCREEN& one = s.screens.at(0);
  EXPECT_TRUE(one.wide);
  EXPECT_EQ(one.pieces, 7);
  // One text, three from the single "lines" line, two fields and one raw item make seven.
  ASSERT_EQ(one.items.size(), 7u);
  EXPECT_EQ(one.items[0].text, "say \"hi\"");
  EXPECT_EQ(one.items[0].attribute, ATTR_REVERSE);
  EXPECT_EQ(one.items[3].text, "row 3");
  EXPECT_EQ(one.items[3].row, 12);
  EXPECT_TRUE(one.items[4].hidden);
  EXPECT_EQ(one.items[4].text, "ab");
  EXPECT_TRUE(one.items[5].output);
  // Hexadecimal digits are read in either case, as "c1" shows.
  EXPECT_EQ(one.items[6].bytes, (std::vector<uint8_t>{0xFF, 0x00, 0xC1}));
  ASSERT_EQ(one.rules.size(), 2u);
  EXPECT_EQ(one.rules[0].aid, 0xBC);
  EXPECT_EQ(one.rules[0].value, "x y");
  EXPECT_EQ(one.rules[0].action.kind, SCRIPT_ACTION::GOTO);
  // -1 stands for any key; it cannot clash with a real AID, which is a byte.
  EXPECT_EQ(one.rules[1].aid, -1);
  ASSERT_EQ(one.after.size(), 2u);
  EXPECT_EQ(one.after[0].amount, 25);
  EXPECT_EQ(one.after[1].kind, SCRIPT_ACTION::HUGE);
}

TEST(Script, NamesTheLineAndTheFault) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "line 0: no screen"},
      {"text 1 1 \"x\"\n", "line 1: \"text\" outside a screen"},
      {"screen a\n", "line 1: screen \"a\" has no end"},
      {"screen a 25x80\nend\n", "line 1: a screen is 24x80 or 27x132"},
      {"screen a\nend\nscreen a\nend\n", "line 3: screen \"a\" is defined twice"},
      {"screen a\n text 25 1 \"x\"\nend\n", "line 2: value 1 must be a number from 1 to 24"},
      {"screen a 27x132\n text 27 133 \"x\"\nend\n", "line 2: value 2 must be a number from 1 to 132"},
      {"screen a\n text 1 1 \"x\n", "line 2: a quote is not closed"},
      {"screen a\n text 1 1 \"x\" high\nend\n", "line 2: an attribute needs the column before the text"},
      {"screen a\n text 1 2 \"x\" bold\nend\n", "line 2: unknown attribute \"bold\""},
      {"screen a\n field f 1 75 10\nend\n", "line 2: runs past the end of the row"},
      {"screen a\n field f 1 1 10\nend\n", "line 2: a field needs the column before it for its attribute"},
      {"screen a\n field f 1 2 3\n field f 2 2 3\nend\n", "line 3: field \"f\" twice"},
      {"screen a\n raw 1 1 GG\nend\n", "line 2: \"GG\" is not a hexadecimal byte"},
      {"screen a\n on pf25 stay\nend\n", "line 2: unknown AID \"pf25\""},
      {"screen a\n on enter jump\nend\n", "line 2: unknown action \"jump\""},
      {"screen a\n on enter if f \"x\" stay\nend\n", "line 2: if takes FIELD = \"VALUE\""},
      {"screen a\n after stall\nend\n", "line 2: \"stall\" takes one number"},
      {"screen a\n on enter goto b\nend\n", "line 0: screen \"a\" goes to \"b\", which does not exist"},
      {"screen a\n lines 20 1 6 \"x\"\nend\n", "line 2: value 3 must be a number from 1 to 5"},
      {"screen a\n cursor 1\nend\n", "line 2: \"cursor\" takes 2 values"},
  };
  for (const auto& c : cases) {
    SCRIPT s;
    std::string error;
    // Non-fatal checks, so one wrong case does not hide the ones after it; the script text is
    // printed to tell them apart.
    EXPECT_FALSE(ParseScript(c.text, s, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// The function keys lie in two separate ranges, pf1 to pf12 from 0x31 and pf13 to pf24 from 0xB1,
// hence the cases at both edges. Unknown names give -2, distinct from the -1 of "any". Case
// matters, and trailing characters spoil a name.
TEST(Script, AidNames) {
  const struct {
    const char* name;
    int aid;
  } cases[] = {{"enter", 0xF1}, {"pf1", 0x31}, {"pf12", 0x3C}, {"pf13", 0xB1}, {"pf24", 0xBC}, {"clear", 0xBD},
               {"help", 0xF3},  {"rollup", 0xF5}, {"rolldown", 0xF4}, {"print", 0xF6}, {"any", -1},
               {"pf0", -2},     {"pf25", -2},     {"pf", -2},          {"pf1x", -2},    {"Enter", -2}};
  for (const auto& c : cases) EXPECT_EQ(AidByName(c.name), c.aid) << c.name;
}

// Writing into the presentation space: the format table after Start of Field orders on both
// screen sizes, field data, data bytes and their display codes, double-byte pairs, repeat,
// erase and transparent data, the format-table controls, windows, and every host place,
// length or count outside the screen refused with nothing changed.
#include <functional>

#include "lumvex.h"
#include "screen_fixture.h"

namespace brtest {
namespace {

// One input field to define and what the format table should then hold. The row and column place
// the attribute; the field's own cells begin one cell later, so an attribute at 2,10 with length
// 10 takes columns 11 to 20.
struct FIELD_DEF {
  BYTE row, column;
  WORD ffw;
  // Sent in this order. The list matters as a sequence, because some kinds keep the first of two:
  // 0x8010 followed by 0x8020 is expected to condense to 0x0110.
  std::vector<WORD> fcws;
  BYTE attribute;
  WORD length;
  // Several FCWs fold into this one word. 0x8005 gives 0x0100 plus its low byte, 0x8400 gives
  // 0x0200 and 0xB1A0 gives 0x0800, so the row 11 field, with its unknown 0x9999 skipped, expects
  // 0x0B05. The continued-field FCWs 0x8601 to 0x8603 leave it at zero.
  WORD control;  // the condensed control word expected
};

// Fields that fit both sizes, then those of each size alone (the last ends on the last cell).
const std::vector<FIELD_DEF> kCommonFields = {
    {2, 10, 0x4000, {0x8005}, 0x20, 10, 0x0105},
    {3, 1, 0x4700, {}, 0x24, 7, 0x0000},                  // signed numeric
    {4, 1, 0x5028, {0x8601}, 0x22, 20, 0x0000},           // continued: first, middle, last
    {4, 30, 0x4000, {0x8602}, 0x22, 20, 0x0000},
    {4, 60, 0x4000, {0x8603}, 0x22, 15, 0x0000},
    {5, 1, 0x4000, {0x8200}, 0x20, 12, 0x1000},
    {6, 1, 0x4000, {0x8220, 0x8240}, 0x20, 12, 0x2000},   // one double-byte kind only
    {7, 1, 0x4000, {0x8280}, 0x20, 12, 0x8000},
    {7, 20, 0x4000, {0x82C0}, 0x20, 12, 0x8000},
    {7, 40, 0x4000, {0x8240}, 0x20, 12, 0x4000},
    {8, 1, 0x4000, {0x8412}, 0x20, 5, 0x0200},
    {8, 10, 0x4000, {0xB140}, 0x20, 5, 0x0400},
    {8, 20, 0x4000, {0xB1A0}, 0x20, 5, 0x0800},
    {8, 30, 0x4000, {0xB140, 0xB1A0}, 0x20, 5, 0x0400},   // one self-check only
    {8, 40, 0x4000, {0x8200, 0xB140}, 0x20, 5, 0x1000},   // no self-check in a double-byte field
    {9, 1, 0x6000, {}, 0x20, 79, 0x0000},                 // bypass, to the end of the row
    {10, 1, 0x4000, {0x8010, 0x8020}, 0x20, 5, 0x0110},   // the first resequence only
    {11, 1, 0x48C7, {0x8005, 0x8400, 0xB1A0, 0x9999}, 0x2C, 30, 0x0B05},  // unknown FCWs skipped
    {12, 70, 0x4000, {}, 0x20, 20, 0x0000},               // over the row's end
};
// The attribute at 25,70 is cell 1989, so ten cells run from 1990 to 1999, the last of a 2000-cell
// screen. One cell more is refused, as OutsideTheScreenNothingIsWritten shows.
const std::vector<FIELD_DEF> kFields24 = {{25, 70, 0x4000, {}, 0x20, 10, 0x0000}};
// The first field starts at 20,101 and its 32 cells end exactly at column 132, so the cell after
// it is the first of row 21. The second covers cells 3686 to 3695, the last of 3696.
const std::vector<FIELD_DEF> kFields27 = {{20, 100, 0x4000, {0x8003}, 0x20, 32, 0x0103},
                                          {28, 122, 0x4000, {}, 0x20, 10, 0x0000}};

// Defines the whole list on one screen and then checks each entry, so a later field that disturbed
// an earlier entry or its cells would show. Every definition must return kFieldOk, which requires
// that no two fields in a list overlap.
TEST_F(ScreenTest, FormatTableAfterFieldDefinitions) {
  struct {
    BYTE model;
    const std::vector<FIELD_DEF>* own;
  } sizes[] = {{6, &kFields24}, {2, &kFields27}};
  for (const auto& size : sizes) {
    Open(size.model);
    std::vector<FIELD_DEF> defs = kCommonFields;
    // The size's own fields go last because the final check takes the last entry to be the field
    // that ends on the last cell.
    defs.insert(defs.end(), size.own->begin(), size.own->end());
    for (const FIELD_DEF& d : defs)
      ASSERT_EQ(Field(d.row, d.column, InputField(d.ffw, d.fcws, d.attribute, d.length)), scr::kFieldOk)
          << int(d.row) << "," << int(d.column);
    const FORMAT_TABLE& t = m_Screen.Fields();
    ASSERT_EQ(t.wCount, defs.size());
    // Of the FFWs in these lists, 0x48C7 on row 11 is the one with the MDT bit 0x0800 set.
    EXPECT_TRUE(m_Screen.MasterModified());
    const WORD* attr = m_Screen.AttrPlane();
    for (size_t i = 0; i < defs.size(); ++i) {
      const FIELD_DEF& d = defs[i];
      // The table counts fields from 1. Number 0 stands for no field, which is also what FieldAt
      // answers for a cell outside them all.
      UINT n = static_cast<UINT>(i + 1);
      DWORD at = At(d.row, d.column);
      EXPECT_EQ(t.wFfw[n], d.ffw) << n;
      EXPECT_EQ(t.wFcw[n], d.control) << n;
      EXPECT_EQ(t.wStart[n], at + 1) << n;
      EXPECT_EQ(m_Screen.GetFieldStart(n), at + 1) << n;
      EXPECT_EQ(t.wLength[n], d.length) << n;
      // An attribute position carries both high bits: 0x4000 for the position itself and 0x8000
      // for lying outside a field. The low byte is the attribute value.
      EXPECT_EQ(attr[at], 0xC000 | d.attribute) << n;
      EXPECT_EQ(m_Screen.HostPlane()[at], d.attribute) << n;
      // Compared whole, not masked: cells within the field must have lost 0x8000 and 0x4000 and
      // hold the bare attribute value.
      for (DWORD k = at + 1; k <= at + d.length; ++k) ASSERT_EQ(attr[k], d.attribute) << n << " cell " << k;
      DWORD after = at + 1 + d.length;
      // The last field of each size has no cell after it. On the smaller screen, after is 1990 +
      // 10 = 2000, which equals Cells(), and reading that attribute word would leave the plane.
      if (after < m_Screen.Cells()) {
        // Masked because the next field's attribute may already stand here. The row 9 field fills
        // columns 2 to 80 on the 80-column screen, so its following cell is 10,1, where the row 10
        // field later puts 0xC020.
        EXPECT_EQ(attr[after] & 0xC000, 0xC000) << n;
      }
      // The last data cell still belongs to the field, while the attribute cell in front of it
      // does not.
      EXPECT_EQ(m_Screen.FieldAt(at + d.length), n) << n;
      EXPECT_EQ(m_Screen.FieldAt(at), 0) << n;
    }
    EXPECT_EQ(t.wStart[defs.size()] + t.wLength[defs.size()], m_Screen.Cells());  // the last ends on the last cell
  }
}

// Each case starts from a newly opened screen, runs before, sends one order followed by the bytes
// in after, and checks the result code, how many of those trailing bytes were used as field data,
// the field count and the planes.
TEST_F(ScreenTest, StartOfFieldCases) {
  // A complete Set Buffer Address order, put behind field data to show that the field stops at the
  // order code and leaves all three bytes unread.
  const std::vector<BYTE> sba = {c5250::kOrderSetBufferAddress, 5, 1};
  struct {
    const char* what;
    std::function<void(ScreenTest&)> before;
    BYTE row, column;
    std::vector<BYTE> order, after;
    WORD result;
    UINT taken;
    WORD count;
    std::function<void(ScreenTest&)> check;
  } cases[] = {
      {"first field of the edge list: FCW 0x8005, length 10", nullptr, 2, 10, InputField(0x4000, {0x8005}, 0x20, 10), {},
       scr::kFieldOk, 0, 1,
       [](ScreenTest& t) {
         EXPECT_EQ(t.m_Screen.Fields().wFcw[1], 0x0105);
         // The attribute is at column 10 and the data at 11 to 20, so the field is ended by an
         // attribute position with no value at column 21.
         EXPECT_EQ(t.m_Screen.AttrPlane()[t.At(2, 21)], 0xC000);
       }},
      {"redefined at an existing attribute position",
       [](ScreenTest& t) {
         t.Field(2, 10, InputField(0x4000, {}, 0x20, 10));
         t.Field(3, 1, InputField(0x4000, {}, 0x20, 5));
       },
       2, 10, InputField(0x4820, {0x8003}, 0x24, 10), {}, scr::kFieldOk, 0, 2,
       [](ScreenTest& t) {
         // Defining a field again at the same attribute position updates its entry in place. The
         // count stays 2 and the second entry keeps its FFW.
         EXPECT_EQ(t.m_Screen.Fields().wFfw[1], 0x4820);
         EXPECT_EQ(t.m_Screen.Fields().wFcw[1], 0x0103);
         EXPECT_EQ(t.m_Screen.Fields().wFfw[2], 0x4000);
       }},
      {"inside an earlier field: not entered, still written",
       [](ScreenTest& t) {
         t.Field(2, 10, InputField(0x4000, {}, 0x20, 10));
         t.Field(3, 1, InputField(0x4000, {}, 0x20, 5));
       },
       2, 15, InputField(0x4000, {}, 0x22, 3), {}, scr::kFieldOverlap, 0, 2,
       [](ScreenTest& t) {
         // The order still writes its attribute into the planes at 2,15, although the table goes
         // on describing the earlier field with its old start and full length.
         EXPECT_EQ(t.m_Screen.AttrPlane()[t.At(2, 15)], 0xC022);
         EXPECT_EQ(t.m_Screen.Fields().wStart[1], t.At(2, 11));
         EXPECT_EQ(t.m_Screen.Fields().wLength[1], 10);
       }},
      {"the 256th field replaces field 255",
       [](ScreenTest& t) {
         // Packs the table full: attributes at cells 0, 2, 4 up to 508, each followed by one data
         // cell. The order under test is at 7,31, which is cell 510, directly after the last of
         // them.
         for (int k = 0; k < 255; ++k) {
           t.m_Screen.SetBufferAddressRaw(2 * k);
           std::vector<BYTE> order = InputField(0x4000, {}, 0x20, 1);
           // SetField takes the order's own length and, through the pointer, the bytes left in the
           // record. Equal values mean that no field data follows.
           UINT bytes = static_cast<UINT>(order.size());
           t.m_Screen.SetField(order.data(), bytes, &bytes);
         }
       },
       7, 31, InputField(0x4100, {}, 0x20, 1), {}, scr::kFieldTableFull, 0, 255,
       [](ScreenTest& t) {
         // Entry 255 moves from cell 509 to cell 511, while entry 254 stays at 507. A full table
         // gives up its last entry and does not grow.
         EXPECT_EQ(t.m_Screen.Fields().wStart[255], t.At(7, 32));
         EXPECT_EQ(t.m_Screen.Fields().wFfw[255], 0x4100);
         EXPECT_EQ(t.m_Screen.Fields().wStart[254], 2 * 253 + 1);
       }},
      {"three data bytes, then an order: the field is closed at its end", nullptr, 2, 10,
       InputField(0x4000, {}, 0x20, 10), {0xC1, 0xC2, 0xC3, sba[0], sba[1], sba[2]}, scr::kFieldOk, 3, 1,
       [](ScreenTest& t) {
         EXPECT_EQ(t.Shown(2).substr(10, 4), "ABC ");
         // Closing the field writes at column 21 but must not move the buffer address, which stays
         // right after the third data byte at column 14.
         EXPECT_EQ(t.m_Screen.GetBufferAddress(), t.At(2, 14));
         EXPECT_EQ(t.m_Screen.HostPlane()[t.At(2, 21)], 0x20);
         EXPECT_EQ(t.m_Screen.AttrPlane()[t.At(2, 21)], 0xC000);
         EXPECT_EQ(t.m_Screen.AttrPlane()[t.At(2, 22)], 0x8020);
       }},
      {"SO ends the data and is left for the interpreter", nullptr, 2, 10, InputField(0x4000, {}, 0x20, 10),
       {0xC1, c5250::kSo, 0xC2}, scr::kFieldOk, 1, 1,
       [](ScreenTest& t) { EXPECT_EQ(t.m_Screen.HostPlane()[t.At(2, 21)], 0x20); }},
      {"nulls, DUP, field mark and an attribute are field data", nullptr, 2, 10, InputField(0x4000, {}, 0x20, 10),
       {0x00, 0x1C, 0x1E, 0x22, 0xC1}, scr::kFieldOk, 5, 1,
       [](ScreenTest& t) {
         // The five bytes land in columns 11 to 15: DUP at 12, the field mark at 13 and the
         // attribute at 14. The attribute byte becomes a position inside the field and does not
         // end its data.
         EXPECT_EQ(t.m_Screen.DisplayPlane()[t.At(2, 12)], 0x8D);
         EXPECT_EQ(t.m_Screen.DisplayPlane()[t.At(2, 13)], 0x8E);
         EXPECT_EQ(t.m_Screen.AttrPlane()[t.At(2, 14)], 0xC022);
         EXPECT_EQ(t.m_Screen.HostPlane()[t.At(2, 21)], 0x00);  // the record ended: not closed
       }},
      {"data longer than the field", nullptr, 2, 10, InputField(0x4000, {}, 0x20, 3), {0xC1, 0xC2, 0xC3, 0xC4, 0x11},
       scr::kFieldOk, 3, 1, [](ScreenTest& t) { EXPECT_EQ(t.m_Screen.HostPlane()[t.At(2, 14)], 0x00); }},
      {"an unknown self-check ends the order after the FFW", nullptr, 2, 10, InputField(0x4000, {0x8005, 0xB1FF}, 0x20, 10),
       {0xC1}, scr::kFieldMalformed, 0, 1,
       [](ScreenTest& t) {
         // What was read before the bad FCW stays in the entry: the FFW and the condensed 0x8005.
         // The length remains 0 and no attribute reaches the screen, so a malformed order leaves a
         // counted but incomplete field.
         EXPECT_EQ(t.m_Screen.Fields().wFfw[1], 0x4000);
         EXPECT_EQ(t.m_Screen.Fields().wFcw[1], 0x0105);
         EXPECT_EQ(t.m_Screen.Fields().wLength[1], 0);
         EXPECT_EQ(t.m_Screen.HostPlane()[t.At(2, 10)], 0x00);
       }},
      {"no attribute after the FFW", nullptr, 2, 10, {c5250::kOrderStartOfField, 0x40, 0x00, 0x10, 0x00, 0x05}, {},
       scr::kFieldMalformed, 0, 1, [](ScreenTest& t) { EXPECT_EQ(t.m_Screen.AttrPlane()[t.At(2, 10)], 0x8000); }},
      {"output only: written, not entered", nullptr, 2, 10, OutputField(0x21, 5), {0xC1}, scr::kFieldOk, 1, 0,
       [](ScreenTest& t) {
         // An output field marks the screen just as an input field does: a position at column 10,
         // five cells without the outside mark, and an ending position at column 16. The format
         // table stays empty.
         EXPECT_EQ(t.m_Screen.AttrPlane()[t.At(2, 10)], 0xC021);
         EXPECT_EQ(t.m_Screen.AttrPlane()[t.At(2, 12)], 0x0021);
         EXPECT_EQ(t.m_Screen.AttrPlane()[t.At(2, 16)], 0xC000);
         EXPECT_FALSE(t.m_Screen.MasterModified());
       }},
      {"the colour configuration stores the attribute less 0x20",
       [](ScreenTest& t) { ConfigOf(t.m_Config.data())->ucColour = 1; }, 2, 10, InputField(0x4000, {}, 0x22, 4), {},
       scr::kFieldOk, 0, 1,
       [](ScreenTest& t) {
         // 0x22 less 0x20 is 0x02 in the attribute plane, both at the position and within the
         // field. The host plane keeps the byte as it was sent.
         EXPECT_EQ(t.m_Screen.AttrPlane()[t.At(2, 10)], 0xC002);
         EXPECT_EQ(t.m_Screen.AttrPlane()[t.At(2, 11)], 0x0002);
         EXPECT_EQ(t.m_Screen.HostPlane()[t.At(2, 10)], 0x22);
       }},
      {"at the home address the attribute is skipped", [](ScreenTest& t) { t.m_Coh.SetHomeSbaFlag(1); }, 1, 1,
       InputField(0x4000, {}, 0x20, 5), {}, scr::kFieldOk, 0, 1,
       [](ScreenTest& t) {
         // With no cell given to the attribute, the field itself starts at cell 0, which holds the
         // value without the position bit. The order uses up the flag, so a following field is
         // placed normally.
         EXPECT_EQ(t.m_Screen.Fields().wStart[1], 0);
         EXPECT_EQ(t.m_Screen.HostPlane()[0], 0x00);
         EXPECT_EQ(t.m_Screen.AttrPlane()[0], 0x0020);
         EXPECT_FALSE(t.m_Coh.GetHomeSbaFlag());
       }},
  };
  for (const auto& c : cases) {
    // The colour case leaves this at 1. Without the reset, the home-address case after it would
    // find 0x0000 in its first cell where it expects 0x0020.
    ConfigOf(m_Config.data())->ucColour = 0;
    Open(6);
    if (c.before) c.before(*this);
    // No case expects 99, so a call that leaves the count unset fails the comparison.
    UINT taken = 99;
    EXPECT_EQ(Field(c.row, c.column, c.order, c.after, &taken), c.result) << c.what;
    EXPECT_EQ(taken, c.taken) << c.what;
    EXPECT_EQ(m_Screen.Fields().wCount, c.count) << c.what;
    if (c.check) {
      SCOPED_TRACE(c.what);
      c.check(*this);
    }
  }
  ConfigOf(m_Config.data())->ucColour = 0;
}

// Every byte is written at cell 3 over the right half of a double-byte character. Shift codes show
// as 0x60 and 0x61 with the glyph mark only while their display is switched on; otherwise they
// show as blanks.
TEST_F(ScreenTest, DataBytesAndTheirDisplayCodes) {
  struct {
    BYTE host;
    int sosiDisplay;
    BYTE shown;
    WORD glyph;
  } cases[] = {
      {0xC1, 0, 'A', 0},    {0x00, 0, 0x20, 0},      {0x1C, 0, 0x8D, 0},      {0x1E, 0, 0x8E, 0},
      {0x0E, 0, 0x20, 0},   {0x0E, 1, 0x60, 0x0080}, {0x0F, 1, 0x61, 0x0080}, {0x0F, 0, 0x20, 0},
      {0x4A, 0, '[', 0},    {0x6A, 0, ']', 0},       {0x40, 1, ' ', 0},
  };
  Open(6);
  m_Screen.SetBufferAddress(1, 1);
  m_Screen.WriteAttribute(0x24, 1);
  for (const auto& c : cases) {
    m_Screen.SetSosiDisplay(c.sosiDisplay);
    // Over the second half of a double-byte character: its marks go.
    m_Screen.SetBufferAddress(1, 3);
    m_Screen.SetDbcsData(1);
    m_Screen.WriteDataByte(0x42);
    m_Screen.WriteDataByte(0xC1);
    // While this mode is on, a byte is held as the first half of a pair. It has to be off before
    // the single byte under test is written.
    m_Screen.SetDbcsData(0);
    ASSERT_EQ(m_Screen.ExtPlane()[3], 0x0006);
    m_Screen.SetBufferAddress(1, 4);
    EXPECT_EQ(m_Screen.WriteDataByte(c.host), scr::kWriteOk);
    EXPECT_EQ(m_Screen.HostPlane()[3], c.host) << int(c.host);
    EXPECT_EQ(m_Screen.DisplayPlane()[3], c.shown) << int(c.host);
    EXPECT_EQ(m_Screen.ExtPlane()[3], c.glyph) << int(c.host);
    EXPECT_EQ(m_Screen.GetBufferAddress(), 4u);
  }
  // The attribute word comes from the cell before, with the cell's own outside mark.
  m_Screen.SetBufferAddress(1, 2);
  m_Screen.WriteDataByte(0xC1);
  // Cell 0 holds 0xC024. The next cell takes the value 0x24 without the position bit 0x4000, and
  // the write after it takes the same word from cell 1 in turn.
  EXPECT_EQ(m_Screen.AttrPlane()[1], 0x8024);
  m_Screen.WriteDataByte(0xC1);
  EXPECT_EQ(m_Screen.AttrPlane()[2], 0x8024);
}

// A run of data bytes across a row's end, over a field attribute and double-byte marks: each
// cell as one byte alone shows it, the attribute before the run carried along with each
// cell's own outside-field mark, the grid-line bits kept.
TEST_F(ScreenTest, DataRunAcrossARowEndOverAFieldAttribute) {
  Open(6);
  m_Screen.SetSosiDisplay(1);
  m_Screen.SetBufferAddress(3, 76);
  m_Screen.WriteAttribute(0x24, 1);
  m_Screen.SetBufferAddress(4, 2);
  m_Screen.WriteAttribute(0x28, 1);
  m_Screen.SetBufferAddress(3, 78);
  m_Screen.SetDbcsData(1);
  m_Screen.WriteDataByte(0x42);
  m_Screen.WriteDataByte(0xC1);
  m_Screen.SetDbcsData(0);
  m_Screen.ExtData()[At(3, 80)] = 0x0050;  // grid lines
  // The run's seventh byte, 0xC2, lands here and must leave 0x0050: the grid bits stay, while
  // 0x0080 and the double-byte marks 0x0006 go.
  m_Screen.ExtData()[At(4, 3)] = 0x00D6;   // grid lines, a glyph and double-byte marks
  m_Screen.AttrData()[At(4, 4)] &= 0x7FFF;  // inside a field
  // Taken once the cells are prepared, since the expected attribute words take each cell's outside
  // mark from this copy.
  const SNAPSHOT before = Snapshot();

  const std::vector<BYTE> run = {0xC1, 0x1C, 0x1E, 0x0E, 0x0F, 0x00, 0xC2, 0xC3, 0x4A};
  m_Screen.SetBufferAddress(3, 77);
  ASSERT_EQ(m_Screen.WriteDataBytes(run.data(), static_cast<UINT>(run.size())), run.size());
  // Nine bytes from 3,77 fill the last four columns of row 3 and the first five of row 4, so the
  // next address is 4,6.
  EXPECT_EQ(m_Screen.GetBufferAddress(), At(4, 6));
  const BYTE shown[] = {'A', 0x8D, 0x8E, 0x60, 0x61, 0x20, 'B', 'C', '['};
  // The fourth byte, SO, lands on grid lines and adds its glyph mark: 0x0050 becomes 0x00D0. The
  // second and third bytes cover the double-byte pair at columns 78 and 79, whose marks vanish.
  const WORD ext[] = {0, 0, 0, 0x00D0, 0x0080, 0, 0x0050, 0, 0};
  for (UINT i = 0; i < run.size(); ++i) {
    DWORD cell = At(3, 77) + i;
    EXPECT_EQ(m_Screen.HostPlane()[cell], run[i]) << i;
    EXPECT_EQ(m_Screen.DisplayPlane()[cell], shown[i]) << i;
    EXPECT_EQ(m_Screen.ExtPlane()[cell], ext[i]) << i;
    // The sixth byte covers the attribute 0x28 at 4,2. Neither its value nor its position bit
    // survives, so 0x24 carries on to the end of the run. At 4,4, where the outside mark was
    // cleared, the word is plain 0x0024.
    EXPECT_EQ(m_Screen.AttrPlane()[cell], 0x0024 | (before.attr[cell] & 0x8000)) << i;
  }
  // Nothing on either side of the run changes.
  SNAPSHOT after = Snapshot();
  for (DWORD cell : {At(3, 76), At(4, 6)}) {
    EXPECT_EQ(after.host[cell], before.host[cell]);
    EXPECT_EQ(after.display[cell], before.display[cell]);
    EXPECT_EQ(after.attr[cell], before.attr[cell]);
    EXPECT_EQ(after.ext[cell], before.ext[cell]);
  }
}

// Runs of every length up to eleven at each of four alignments, with the bytes shown apart in
// every place of a four-byte step: the same planes as the bytes written one at a time.
TEST_F(ScreenTest, DataRunsMatchTheirBytesOneAtATime) {
  const BYTE bytes[] = {0xC1, 0x00, 0x1C, 0xC2, 0x1E, 0x0E, 0xF1, 0x0F, 0x40, 0x3F, 0xFF};
  for (int sosi = 0; sosi < 2; ++sosi)
    for (UINT align = 0; align < 4; ++align)
      for (UINT length = 1; length <= sizeof bytes; ++length) {
        SNAPSHOT planes[2];
        // Pass 0 writes the bytes singly and pass 1 as one run, each on a newly opened screen
        // prepared alike, so a difference can come only from the way of writing.
        for (int bulk = 0; bulk < 2; ++bulk) {
          Open(2);
          m_Screen.SetSosiDisplay(sosi);
          m_Screen.SetBufferAddress(5, 10);
          m_Screen.WriteAttribute(0x22, 1);
          // Old grid, glyph and double-byte bits at columns 20, 23 and on to 38. Runs start at
          // columns 11 to 14, so the longer ones cross columns 20 and 23 and the later cells must
          // stay untouched.
          for (UINT c = 20; c < 40; c += 3) m_Screen.ExtData()[At(5, c)] = 0x00F6;
          m_Screen.SetBufferAddress(5, static_cast<BYTE>(11 + align));
          if (bulk)
            ASSERT_EQ(m_Screen.WriteDataBytes(bytes, length), length);
          else
            for (UINT i = 0; i < length; ++i) m_Screen.WriteDataByte(bytes[i]);
          planes[bulk] = Snapshot();
        }
        EXPECT_TRUE(planes[0] == planes[1]) << "sosi " << sosi << " align " << align << " length " << length;
      }
}

// A run from the first cell leaves that cell's attribute word; one at the last cell writes
// that cell alone, and one past it writes nothing.
TEST_F(ScreenTest, DataRunsAtTheEndsOfTheScreen) {
  for (BYTE model : {6, 2}) {
    Open(model);
    m_Screen.SetBufferAddressRaw(0);
    m_Screen.WriteAttribute(0x26, 1);
    const BYTE run[] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
    m_Screen.SetBufferAddressRaw(0);
    ASSERT_EQ(m_Screen.WriteDataBytes(run, 5), 5u);
    // The first cell has no cell before it to take a word from, so it keeps its own, position bit
    // included, even though its host byte is now 0xC1. Cells 1 to 4 then take the value 0x26 from
    // it.
    EXPECT_EQ(m_Screen.AttrPlane()[0], 0xC026);
    EXPECT_EQ(m_Screen.AttrPlane()[1], 0x8026);
    EXPECT_EQ(m_Screen.AttrPlane()[4], 0x8026);
    EXPECT_EQ(m_Screen.AttrPlane()[5], 0x8000);
    EXPECT_EQ(m_Screen.HostPlane()[0], 0xC1);

    UINT last = m_Screen.Cells() - 1;
    m_Screen.SetBufferAddressRaw(last);
    // WriteDataBytes cuts a run short at the end of the screen and answers how many bytes it
    // wrote, unlike WriteTransparentData, which refuses the whole length. The address then rests
    // one past the last cell, where the next run writes 0 bytes.
    ASSERT_EQ(m_Screen.WriteDataBytes(run, 5), 1u);
    EXPECT_EQ(m_Screen.GetBufferAddress(), m_Screen.Cells());
    EXPECT_EQ(m_Screen.HostPlane()[last], 0xC1);
    EXPECT_EQ(m_Screen.DisplayPlane()[last], 'A');
    EXPECT_EQ(m_Screen.DisplayPlane()[last + 1], 0x20);  // the byte past the cells stays
    SNAPSHOT before = Snapshot();
    EXPECT_EQ(m_Screen.WriteDataBytes(run, 5), 0u);
    EXPECT_TRUE(Snapshot() == before);
  }
}

TEST_F(ScreenTest, DoubleBytePairs) {
  InstallDbcsTables();
  ASSERT_EQ(bLoadDBCSTables("C:\\WINDOWS\\"), 0);
  Open(6);
  // A pair of nulls is stored as 0x4040; the other pairs are stored as they came.
  struct {
    BYTE first, second;
    WORD host;
  } cases[] = {{0x42, 0xC1, 0x42C1}, {0x00, 0x00, 0x4040}, {0x45, 0x41, 0x4541}};
  for (const auto& c : cases) {
    m_Screen.SetBufferAddress(6, 10);
    m_Screen.SetDbcsData(1);
    EXPECT_EQ(m_Screen.WriteDataByte(c.first), scr::kWriteOk);
    EXPECT_EQ(m_Screen.GetBufferAddress(), At(6, 10));  // the first byte waits
    EXPECT_EQ(m_Screen.WriteDataByte(c.second), scr::kWriteOk);
    DWORD a = At(6, 10);
    EXPECT_EQ(m_Screen.GetBufferAddress(), a + 2);
    EXPECT_EQ(m_Screen.HostPlane()[a], c.host >> 8);
    EXPECT_EQ(m_Screen.HostPlane()[a + 1], c.host & 0xFF);
    // The expected display code comes from the same conversion tables. A zero answer means that
    // there is no code for the pair, and 0x8140 is then expected in both display bytes.
    WORD pc = wNHCToDBCS(c.host);
    if (pc == 0) pc = 0x8140;
    EXPECT_EQ(m_Screen.DisplayPlane()[a], pc >> 8) << c.host;
    EXPECT_EQ(m_Screen.DisplayPlane()[a + 1], pc & 0xFF) << c.host;
    EXPECT_EQ(m_Screen.ExtPlane()[a], 0x0005);
    EXPECT_EQ(m_Screen.ExtPlane()[a + 1], 0x0006);
  }
  EXPECT_NE(wNHCToDBCS(0x42C1), 0);  // the tables were there: a real conversion was shown
}

TEST_F(ScreenTest, RepeatEraseAndTransparentData) {
  Open(6);
  const WORD* attr = m_Screen.AttrPlane();
  // Repeat to the buffer address itself writes one cell.
  m_Screen.SetBufferAddress(3, 4);
  m_Screen.WriteAttribute(0x24, 1);
  // The target cell is included. WriteAttribute has left the address at 3,5, so this fills one
  // cell, and the later repeat from 3,6 to 3,9 fills four and ends at 3,10.
  EXPECT_EQ(m_Screen.RepeatToAddress(3, 5, 0xC1), scr::kWriteOk);
  EXPECT_EQ(Shown(3).substr(4, 2), "A ");
  EXPECT_EQ(m_Screen.GetBufferAddress(), At(3, 6));
  EXPECT_EQ(attr[At(3, 5)], 0x8024);  // the word before without its attribute-position bit
  EXPECT_EQ(m_Screen.RepeatToAddress(3, 9, 0x00), scr::kWriteOk);
  EXPECT_EQ(Shown(3).substr(5, 5), "     ");
  EXPECT_EQ(m_Screen.HostPlane()[At(3, 9)], 0x00);
  EXPECT_EQ(attr[At(3, 9)], 0x8024);
  EXPECT_EQ(m_Screen.GetBufferAddress(), At(3, 10));

  // Erase with and without attribute types.
  m_Screen.SetBufferAddress(3, 5);
  m_Screen.WriteDataByte(0xC2);
  m_Screen.SetBufferAddress(3, 5);
  EXPECT_EQ(m_Screen.EraseToAddress(3, 5, 1), scr::kWriteOk);
  EXPECT_EQ(m_Screen.HostPlane()[At(3, 5)], 0x00);
  EXPECT_EQ(attr[At(3, 5)], 0x8024);
  m_Screen.SetBufferAddress(3, 4);
  // Type 2 also clears attribute values, where type 1 left 0x8024 in place. The cell at 3,4 loses
  // 0x24 but keeps its position bit, giving 0xC000, and the cells behind it fall back to 0x8000.
  EXPECT_EQ(m_Screen.EraseToAddress(3, 6, 2), scr::kWriteOk);
  EXPECT_EQ(attr[At(3, 4)], 0xC000);
  EXPECT_EQ(attr[At(3, 5)], 0x8000);
  EXPECT_EQ(m_Screen.GetBufferAddress(), At(3, 7));

  // Transparent data: bytes below 0x40 become attribute positions.
  m_Screen.SetBufferAddress(25, 76);
  const BYTE data[] = {0xC1, 0x22, 0xC2, 0x05, 0xC3};
  // The data starts at cell 1995 and its five bytes end exactly on cell 1999, so they are accepted
  // and the address becomes 2000.
  EXPECT_EQ(m_Screen.WriteTransparentData(data, 5), scr::kWriteOk);
  DWORD a = At(25, 76);
  EXPECT_EQ(m_Screen.GetBufferAddress(), 2000u);
  EXPECT_EQ(memcmp(m_Screen.HostPlane() + a, data, 5), 0);
  EXPECT_EQ(attr[a], 0x8000);
  EXPECT_EQ(attr[a + 1], 0xC022);
  // A cell behind an attribute in transparent data loses the outside mark as well as the position
  // bit. An ordinary data byte would keep its own outside mark.
  EXPECT_EQ(attr[a + 2], 0x0022);
  EXPECT_EQ(attr[a + 3], 0xC005);
  EXPECT_EQ(attr[a + 4], 0x0005);
  EXPECT_EQ(Shown(25).substr(75, 5), "A B C");
}

TEST_F(ScreenTest, FormatTableControls) {
  struct {
    const char* what;
    void (SCREEN::*action)();
    bool mdtAfter[4];
    bool nulled[4];
    bool masterAfter;
  } cases[] = {
      {"reset MDT of all fields", &SCREEN::ResetMdtAllFields, {false, false, false, false}, {}, false},
      {"reset MDT of non-bypass fields", &SCREEN::ResetMdtNonBypassFields, {false, false, true, false}, {}, false},
      {"null modified non-bypass fields", &SCREEN::NullModifiedNonBypassFields, {true, false, true, false},
       {true, false, false, false}, true},
      {"null non-bypass fields", &SCREEN::NullNonBypassFields, {true, false, true, false}, {true, true, false, false},
       true},
  };
  // Together these cover the four combinations of modified and bypass, in fields on rows 2 to 5.
  // The arrays in the cases follow the same order.
  const WORD ffws[4] = {0x4800, 0x4000, 0x6800, 0x6000};  // MDT, none, bypass with MDT, bypass
  for (const auto& c : cases) {
    Open(6);
    for (int n = 0; n < 4; ++n) Field(static_cast<BYTE>(2 + n), 1, InputField(ffws[n], {}, 0x20, 3), {0xC1, 0xC2, 0xC3});
    (m_Screen.*c.action)();
    for (int n = 0; n < 4; ++n) {
      // Nulling a field's data leaves its MDT bit alone: field 1 is still modified after either of
      // the nulling calls.
      EXPECT_EQ((m_Screen.Fields().wFfw[n + 1] & 0x0800) != 0, c.mdtAfter[n]) << c.what << " field " << n + 1;
      EXPECT_EQ(Shown(2 + n).substr(1, 3), c.nulled[n] ? "   " : "ABC") << c.what << " field " << n + 1;
      EXPECT_EQ(m_Screen.HostPlane()[At(2 + n, 2)], c.nulled[n] ? 0x00 : 0xC1) << c.what;
    }
    // The master flag does not simply sum up the fields. Resetting the non-bypass fields clears it
    // although the bypass field 3 keeps its own MDT bit.
    EXPECT_EQ(m_Screen.MasterModified() != 0, c.masterAfter) << c.what;
  }
}

TEST_F(ScreenTest, WindowBorder) {
  Open(6);
  m_Screen.SetBufferAddress(5, 10);
  EXPECT_EQ(m_Screen.DrawWindowBorder(10, 3), scr::kWriteOk);
  // Code page 037: 0x4B is ".", 0x7A ":"; attribute positions show blank.
  EXPECT_EQ(Shown(5).substr(9, 15), " ............. ");
  // For a window of width 10 placed at column 10, the left edge is at column 11, the inside covers
  // 13 to 22 and the right edge is at 24. The bottom edge falls on row 5 + 3 + 1 = 9.
  for (UINT row = 6; row <= 8; ++row) EXPECT_EQ(Shown(row).substr(9, 16), " :            : ") << row;
  EXPECT_EQ(Shown(9).substr(9, 15), " :...........: ");  // bottom-left and bottom-right are ":"
  EXPECT_EQ(m_Screen.AttrPlane()[At(5, 10)], 0xC03A);
  // The position at column 12 switches to the plain 0x20 for the inside of the window, and the one
  // at column 23 brings back the border attribute for the right edge.
  EXPECT_EQ(m_Screen.AttrPlane()[At(6, 12)], 0xC020);
  EXPECT_EQ(m_Screen.AttrPlane()[At(6, 23)], 0xC03A);
  EXPECT_EQ(Shown(10).substr(9, 16), std::string(16, ' '));

  m_Screen.Border().ucAttribute = 0x22;
  m_Screen.Border().chars[scr::kTopLeft] = 0xC1;
  // Changed border settings apply to the next drawing. The top edge has width + 3 characters, so
  // width 1 gives the new corner and three dots, as width 10 gave thirteen.
  m_Screen.SetBufferAddress(12, 1);
  EXPECT_EQ(m_Screen.DrawWindowBorder(1, 0), scr::kWriteOk);
  EXPECT_EQ(Shown(12).substr(0, 6), " A... ");
  m_Screen.SetDefaultWindowBorder();
  EXPECT_EQ(m_Screen.Border().ucAttribute, 0x3A);
  EXPECT_EQ(m_Screen.Border().chars[scr::kTopLeft], 0x4B);
}

// The host's writes tell an HLLAPI client that waits for presentation-space changes.
TEST_F(ScreenTest, HostWritesMarkThePresentationSpaceChanged) {
  const BYTE td[2] = {0xC1, 0xC2};
  struct {
    const char* what;
    std::function<void(SCREEN&)> write;
    // Double-byte pairs and attributes are expected to answer kOk even though they write cells.
    // The refused repeat aims at 1,1, before the address 2,1, and so has nothing to report.
    WORD answer;
  } cases[] = {
      {"data byte", [](SCREEN& s) { s.WriteDataByte(0xC1); }, hn::kPsChanged},
      {"repeat to address", [](SCREEN& s) { s.RepeatToAddress(2, 5, 0xC1); }, hn::kPsChanged},
      {"erase to address", [](SCREEN& s) { s.EraseToAddress(2, 5, 1); }, hn::kPsChanged},
      {"transparent data", [&](SCREEN& s) { s.WriteTransparentData(td, 2); }, hn::kPsChanged},
      {"double-byte pair", [](SCREEN& s) {
         s.SetDbcsData(1);
         s.WriteDataByte(0x42);
         s.WriteDataByte(0xC1);
       }, hn::kOk},
      {"attribute", [](SCREEN& s) { s.WriteAttribute(0x20, 1); }, hn::kOk},
      {"refused repeat", [](SCREEN& s) { s.RepeatToAddress(1, 1, 0xC1); }, hn::kOk},
  };
  for (const auto& c : cases) {
    Open(6);
    EXPECT_EQ(m_Screen.SetHostNotify(hn::kQuery, 0, nullptr, 0, 0), hn::kNotStarted);
    ASSERT_EQ(m_Screen.SetHostNotify(hn::kStart, hn::kTypePs, nullptr, 0, 0), hn::kOk);
    EXPECT_EQ(m_Screen.SetHostNotify(hn::kStart, hn::kTypePs, nullptr, 0, 0), hn::kOk);  // already running
    m_Screen.SetBufferAddress(2, 1);
    c.write(m_Screen);
    // A check reads the change mark without clearing it. The first query gives the same answer and
    // clears it, so the second query returns kOk; changing the order of these three calls would
    // change their answers.
    EXPECT_EQ(m_Screen.SetHostNotify(hn::kCheck, 0, nullptr, 0, 0), c.answer) << c.what;
    EXPECT_EQ(m_Screen.SetHostNotify(hn::kQuery, 0, nullptr, 0, 0), c.answer) << c.what;
    EXPECT_EQ(m_Screen.SetHostNotify(hn::kQuery, 0, nullptr, 0, 0), hn::kOk) << c.what;
  }
}

// Host places, lengths and counts outside the screen: each refused, nothing changed.
TEST_F(ScreenTest, OutsideTheScreenNothingIsWritten) {
  struct {
    const char* what;
    std::function<WORD(ScreenTest&)> call;
    WORD result;
  } cases[] = {
      {"data byte past the last cell",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddressRaw(2000);
         return t.m_Screen.WriteDataByte(0xC1);
       },
       scr::kWriteRefused},
      {"data byte at a place off the screen",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddress(26, 1);
         return t.m_Screen.WriteDataByte(0xC1);
       },
       scr::kWriteRefused},
      {"double-byte pair on the last cell",
       [](ScreenTest& t) {
         // The pair would need cells 1999 and 2000. The first byte is merely held, so the refusal
         // comes with the second, and half a character must not be left on the last cell.
         t.m_Screen.SetBufferAddressRaw(1999);
         t.m_Screen.SetDbcsData(1);
         t.m_Screen.WriteDataByte(0x42);
         return t.m_Screen.WriteDataByte(0xC1);
       },
       scr::kWriteRefused},
      {"attribute off the screen",
       [](ScreenTest& t) {
         // Column 81 is not carried over into the next row, even though counting on from row 1
         // would reach a cell that exists.
         t.m_Screen.SetBufferAddress(1, 81);
         return t.m_Screen.WriteAttribute(0x20, 500);
       },
       scr::kWriteRefused},
      {"attribute whose cells pass the last cell",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddress(25, 70);
         // The attribute takes cell 1989 and its eleven cells would run from 1990 to 2000, one
         // past the end.
         return t.m_Screen.WriteAttribute(0x20, 11);
       },
       scr::kWriteRefused},
      {"field past the last cell", [](ScreenTest& t) { return t.Field(25, 70, InputField(0x4000, {}, 0x20, 11)); },
       scr::kFieldRefused},
      {"output field past the last cell", [](ScreenTest& t) { return t.Field(1, 1, OutputField(0x20, 0xFFFF)); },
       scr::kFieldRefused},
      {"field at a place off the screen",
       [](ScreenTest& t) { return t.Field(0, 0, InputField(0x4000, {}, 0x20, 1), {0xC1}); }, scr::kFieldRefused},
      {"field order longer than the record",
       [](ScreenTest& t) {
         std::vector<BYTE> order = InputField(0x4000, {0x8005}, 0x20, 5);
         // The record is said to hold one byte less than the order needs, which must be noticed
         // before any of the order takes effect.
         UINT bytes = static_cast<UINT>(order.size() - 1);
         return t.m_Screen.SetField(order.data(), static_cast<UINT>(order.size()), &bytes);
       },
       scr::kFieldRefused},
      {"field order without its length",
       [](ScreenTest& t) {
         return t.Field(2, 1, {c5250::kOrderStartOfField, 0x40, 0x00, 0x20}, {});
       },
       scr::kFieldRefused},
      {"field order of neither kind", [](ScreenTest& t) { return t.Field(2, 1, {c5250::kOrderStartOfField, 0x10, 0, 5}); },
       scr::kFieldRefused},
      {"repeat to a row off the screen",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddress(1, 1);
         return t.m_Screen.RepeatToAddress(26, 1, 0xC1);
       },
       scr::kWriteRefused},
      {"repeat to a column off the screen",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddress(1, 1);
         return t.m_Screen.RepeatToAddress(1, 81, 0xC1);
       },
       scr::kWriteRefused},
      {"repeat to an address before the buffer address",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddress(5, 5);
         return t.m_Screen.RepeatToAddress(5, 4, 0xC1);
       },
       scr::kWriteRefused},
      {"repeat from a place off the screen",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddress(30, 1);
         return t.m_Screen.RepeatToAddress(25, 80, 0xC1);
       },
       scr::kWriteRefused},
      {"erase to row 0",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddress(1, 1);
         return t.m_Screen.EraseToAddress(0, 5, 2);
       },
       scr::kWriteRefused},
      {"erase to an address before the buffer address",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddress(5, 5);
         // The comparison is by cell and not by column: 4,80 is cell 319 and lies before 5,5,
         // which is cell 324.
         return t.m_Screen.EraseToAddress(4, 80, 2);
       },
       scr::kWriteRefused},
      {"transparent data past the last cell",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddress(25, 76);
         const BYTE data[6] = {0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1};
         return t.m_Screen.WriteTransparentData(data, 6);
       },
       scr::kWriteRefused},
      {"transparent data of a huge length",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddress(1, 1);
         const BYTE data[1] = {0xC1};
         // The buffer holds a single byte, so the length has to be refused before any data is
         // read.
         return t.m_Screen.WriteTransparentData(data, 0xFFFFFFFF);
       },
       scr::kWriteRefused},
      {"window below the screen",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddress(22, 10);
         // The bottom edge would fall on row 22 + 3 + 1 = 26. In the next case the right edge
         // would fall on column 70 + 14 = 84.
         return t.m_Screen.DrawWindowBorder(10, 3);
       },
       scr::kWriteRefused},
      {"window wider than the screen",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddress(2, 70);
         return t.m_Screen.DrawWindowBorder(10, 3);
       },
       scr::kWriteRefused},
      {"window at a place off the screen",
       [](ScreenTest& t) {
         t.m_Screen.SetBufferAddressRaw(5000);
         return t.m_Screen.DrawWindowBorder(1, 1);
       },
       scr::kWriteRefused},
  };
  for (const auto& c : cases) {
    Open(6);
    // Puts a field, some text and a byte on the very last cell, so that a stray write, clearing or
    // table change shows against something that is not blank.
    Field(2, 10, InputField(0x4000, {}, 0x20, 10), {0xC1, 0xC2});
    m_Screen.SetBufferAddress(25, 80);
    m_Screen.WriteDataByte(0xC3);
    SNAPSHOT before = Snapshot();
    WORD result = c.call(*this);
    // Only the buffer address may differ, because the cases move it themselves. The rest of the
    // snapshot must match exactly.
    before.buffer = m_Screen.GetBufferAddress();  // each call placed it first
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_TRUE(Snapshot() == before) << c.what;
  }
}

}  // namespace
}  // namespace brtest

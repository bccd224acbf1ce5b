// Records a host sends to a display session, built byte by byte: a record builder and the
// screens the interpreter's tests and benchmarks play (a sign-on display, a menu, a subfile
// list with a window, a 27 x 132 list and a screen of extended attributes and grid lines).
#pragma once

#include <string>
#include <vector>

#include "plat/wintypes.h"

namespace hostscreen {

// Code page 037 for the characters the screens use.
inline BYTE Ebcdic(char c) {
  // EBCDIC letters come in three runs with gaps between them, so each run needs its own base: 'i'
  // is 0x89 but 'j' is 0x91, and 's' starts at 0xA2.
  if (c >= 'a' && c <= 'i') return static_cast<BYTE>(0x81 + (c - 'a'));
  if (c >= 'j' && c <= 'r') return static_cast<BYTE>(0x91 + (c - 'j'));
  if (c >= 's' && c <= 'z') return static_cast<BYTE>(0xA2 + (c - 's'));
  if (c >= 'A' && c <= 'I') return static_cast<BYTE>(0xC1 + (c - 'A'));
  if (c >= 'J' && c <= 'R') return static_cast<BYTE>(0xD1 + (c - 'J'));
  if (c >= 'S' && c <= 'Z') return static_cast<BYTE>(0xE2 + (c - 'S'));
  if (c >= '0' && c <= '9') return static_cast<BYTE>(0xF0 + (c - '0'));
  switch (c) {
    case '.': return 0x4B;
    case '(': return 0x4D;
    case '+': return 0x4E;
    case '&': return 0x50;
    case '*': return 0x5C;
    case ')': return 0x5D;
    case '-': return 0x60;
    case '/': return 0x61;
    case ',': return 0x6B;
    case '_': return 0x6D;
    case '>': return 0x6E;
    case '?': return 0x6F;
    case ':': return 0x7A;
    case '\\': return 0xE0;
    case '=': return 0x7E;
    // A space and any character not listed become 0x40, a blank, without an error. Add a case
    // before using a new character in a screen.
    default: return 0x40;
  }
}

// Each call appends its bytes at the end and returns the same object, so the order of a chain is
// the order of the stream. Rows, columns and lengths are not checked.
class RECORD {
 public:
  RECORD& Esc(BYTE command) { return Raw({0x04, command}); }
  RECORD& Wtd(BYTE cc1, BYTE cc2) { return Raw({0x04, 0x11, cc1, cc2}); }
  RECORD& ClearUnit() { return Esc(0x40); }
  // The order byte 0x11 equals the command byte in Wtd; only the 0x04 in front of it marks the
  // command.
  RECORD& Sba(BYTE row, BYTE column) { return Raw({0x11, row, column}); }
  RECORD& Ic(BYTE row, BYTE column) { return Raw({0x13, row, column}); }
  RECORD& Attr(BYTE a) { return Raw({a}); }
  RECORD& Text(const std::string& s) {
    for (char c : s) m_Bytes.push_back(Ebcdic(c));
    return *this;
  }
  // Start of Field: with a field format word (an input field) or an output field (ffw 0).
  RECORD& Field(WORD ffw, BYTE attribute, WORD length, std::vector<WORD> fcws = {}) {
    m_Bytes.push_back(0x1D);
    // With a format word of 0 the control words in fcws are dropped too. Words go out high byte
    // first: Field(0x4000, 0x24, 10) appends 1D 40 00 24 00 0A.
    if (ffw != 0) {
      m_Bytes.push_back(static_cast<BYTE>(ffw >> 8));
      m_Bytes.push_back(static_cast<BYTE>(ffw));
      for (WORD f : fcws) {
        m_Bytes.push_back(static_cast<BYTE>(f >> 8));
        m_Bytes.push_back(static_cast<BYTE>(f));
      }
    }
    return Raw({attribute, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)});
  }
  // A braced list picks this overload over the vector one. Values that are not constants must
  // already be BYTE, or the narrowing fails to compile.
  RECORD& Raw(std::initializer_list<BYTE> bytes) {
    m_Bytes.insert(m_Bytes.end(), bytes);
    return *this;
  }
  RECORD& Raw(const std::vector<BYTE>& bytes) {
    m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  const std::vector<BYTE>& Bytes() const { return m_Bytes; }

 private:
  std::vector<BYTE> m_Bytes;
};

// The 10-byte header of a record of the data's length.
inline std::vector<BYTE> Header(size_t dataLength, BYTE flags = 0x00, BYTE opcode = 0x03) {
  // The length counts the header itself: 100 data bytes give 110, stored as 0x00 0x6E. Only 16
  // bits are kept, so data may be at most 65525 bytes.
  size_t n = dataLength + 10;
  return {static_cast<BYTE>(n >> 8), static_cast<BYTE>(n), 0x12, 0xA0, 0x00, 0x00, 0x04, flags, 0x00, opcode};
}

// The data is the bare stream; the builders below do not call Header, so its 10 bytes are not
// included.
struct SCREEN_RECORD {
  const char* name;
  BYTE model;  // the session's: 6 24 x 80, 2 27 x 132
  std::vector<BYTE> data;
  BYTE flags;
};

inline SCREEN_RECORD SignOn() {
  RECORD r;
  r.ClearUnit().Wtd(0x00, 0x18);
  r.Sba(1, 35).Attr(0x22).Text("Sign On").Attr(0x20);
  r.Sba(2, 48).Attr(0x20).Text("System  . . . . . :   BRENSYS");
  r.Sba(3, 48).Text("Subsystem . . . . :   QINTER");
  r.Sba(4, 48).Text("Display . . . . . :   QPADEV0001");
  r.Sba(6, 17).Text("User  . . . . . . . . . . . . . .").Sba(6, 52).Field(0x4000, 0x24, 10).Attr(0x20);
  r.Sba(7, 17).Text("Password  . . . . . . . . . . . .").Sba(7, 52).Field(0x4000, 0x27, 10).Attr(0x20);
  r.Sba(8, 17).Text("Program/procedure . . . . . . . .").Sba(8, 52).Field(0x4000, 0x24, 10).Attr(0x20);
  r.Sba(9, 17).Text("Menu  . . . . . . . . . . . . . .").Sba(9, 52).Field(0x4000, 0x24, 10).Attr(0x20);
  r.Sba(24, 40).Attr(0x22).Text("(C) COPYRIGHT BRENLOW 2026.").Attr(0x20);
  // The field's attribute takes column 52, so its first input cell is column 53.
  r.Ic(6, 53);
  return {"signon", 6, r.Bytes(), 0x00};
}

inline SCREEN_RECORD Menu() {
  RECORD r;
  r.ClearUnit().Wtd(0x00, 0x18);
  // The 0x07 counts the seven bytes that follow it, so the count must change with the list.
  r.Raw({0x01, 0x07, 0x00, 0x00, 0x00, 0x18, 0xFF, 0xFF, 0x00});  // header: error row 24, key mask
  r.Sba(1, 2).Attr(0x22).Text("MAIN").Attr(0x20).Sba(1, 30).Attr(0x22).Text("AS/400 Main Menu").Attr(0x20);
  const char* items[] = {"User tasks", "Office tasks", "General system tasks", "Files, libraries, and folders",
                         "Programming", "Communications", "Define or change the system", "Problem handling"};
  for (int i = 0; i < 8; ++i) {
    r.Sba(static_cast<BYTE>(5 + i), 7).Text(std::to_string(i + 1) + ". " + items[i]);
  }
  r.Sba(20, 2).Text("Selection or command");
  // The prompt fills columns 2 to 5 and the field attribute column 6. The 73 input cells run from
  // 7 to 79, which leaves column 80 for the closing attribute.
  r.Sba(21, 2).Text("===>").Field(0x4000, 0x20, 73).Attr(0x20);
  r.Sba(23, 2).Attr(0x3A).Text("F3=Exit   F4=Prompt   F9=Retrieve   F12=Cancel").Attr(0x20);
  r.Ic(21, 8);
  return {"menu", 6, r.Bytes(), 0x00};
}

inline SCREEN_RECORD SubfileWindow() {
  RECORD r;
  r.ClearUnit().Wtd(0x00, 0x18);
  r.Sba(1, 25).Attr(0x22).Text("Work with Objects").Attr(0x20);
  r.Sba(3, 2).Text("Opt  Object      Type      Library");
  const char* objects[] = {"ORDERS", "CUSTMAST", "ITEMS", "INVOICE", "SHIPTO", "PRICES"};
  for (int i = 0; i < 6; ++i) {
    r.Sba(static_cast<BYTE>(5 + i), 2).Field(0x4000, 0x24, 2).Attr(0x20);
    r.Text(std::string("  ") + objects[i]).Sba(static_cast<BYTE>(5 + i), 19).Text("*FILE     APPLIB");
  }
  // A window at row 8, column 20: 5 rows deep, 30 columns wide, the cursor kept inside.
  r.Sba(8, 20);
  // Both lengths count themselves: 0x0016 covers the 22 bytes after 0x15, and 13 covers the bytes
  // from itself to the end. Adding or removing a byte means changing both.
  r.Raw({0x15, 0x00, 0x16, 0xD9, 0x51, 0x80, 0x00, 0x00, 5, 30, 13, 0x01, 0x00, 0x00, 0x3A, 0x7E, 0x7E, 0x7E, 0x4F,
         0x4F, 0x7E, 0x7E, 0x7E});
  r.Sba(9, 24).Text("Delete object CUSTMAST?");
  r.Sba(11, 24).Text("Confirm (Y/N)").Field(0x4000, 0x24, 1).Attr(0x20);
  r.Ic(11, 39);
  return {"subfile_window", 6, r.Bytes(), 0x00};
}

inline SCREEN_RECORD WideList() {
  RECORD r;
  // This clear carries a parameter byte, unlike ClearUnit, and comes first because the list goes
  // beyond 80 columns and down to row 27.
  r.Raw({0x04, 0x20, 0x00}).Wtd(0x00, 0x18);
  r.Sba(1, 50).Attr(0x22).Text("Work with Spooled Files").Attr(0x20);
  r.Sba(3, 2).Text("Opt  File        User        Queue       User Data   Sts   Pages  Copies  Form Type   Pty");
  r.Sba(4, 1).Raw({0x02, 4, 132, 0x60});  // a rule across the row
  for (int i = 0; i < 20; ++i) {
    BYTE row = static_cast<BYTE>(5 + i);
    r.Sba(row, 2).Field(0x4000, 0x24, 2).Attr(0x20);
    // The numbers are not padded, so later columns shift with their width: from i = 10 the user
    // name starts one cell further right.
    r.Text("  QPRINT" + std::to_string(i) + "     BRENUSER    PRT01       LIST" + std::to_string(i * 7) +
           "      RDY   " + std::to_string(i + 1) + "      1       *STD        5");
  }
  r.Sba(27, 2).Attr(0x3A).Text("F3=Exit  F10=View 3  F11=View 2  F12=Cancel  F22=Printers  F24=More keys").Attr(0x20);
  r.Ic(5, 3);
  return {"wide_list", 2, r.Bytes(), 0x08};
}

// The 640 grid bytes: a box around rows 2 to 4 of the first 30 columns for kind 0xC6.
inline std::vector<BYTE> GridBytes() {
  // Each byte holds three cells of two bits, so 640 bytes cover 1920 cells, 24 rows of 80. The
  // 0x40 is kept in each byte and the cell bits are added to it.
  std::vector<BYTE> bytes(640, 0x40);
  for (UINT cell = 80; cell < 80 * 4; ++cell) {
    UINT column = cell % 80;
    if (column >= 30) continue;
    // Row 2 is marked across all 30 columns, rows 3 and 4 only in columns 1 and 30.
    bool line = (cell / 80 == 1) || column == 0 || column == 29;
    if (!line) continue;
    // Cell 80, the first of row 2, gives byte 26 and k = 2, so the bit is 0x20 >> 4 = 0x02 and the
    // byte becomes 0x42.
    UINT b = cell / 3, k = cell % 3;
    bytes[b] = static_cast<BYTE>(bytes[b] | (0x20 >> (2 * k)));
  }
  return bytes;
}

inline SCREEN_RECORD ExtendedAttributes() {
  RECORD r;
  r.ClearUnit().Wtd(0x00, 0x18);
  r.Sba(1, 1).Raw({0x27, 0x40, 0xC6, 0x20});           // arm a definition of kind 0xC6
  r.Sba(1, 4).Raw({0x27}).Raw(GridBytes()).Raw({0xC3, 0xF4, 0x40});  // the grid, coloured entry 4
  r.Sba(1, 1).Raw({0x28, 0x2F, 0xC6});                   // draw it
  r.Sba(2, 3).Attr(0x28).Text("Red text").Attr(0x20);
  r.Sba(3, 3).Attr(0x2C).Text("Column separators").Attr(0x20);
  // Shift-out 0x0E and shift-in 0x0F must enclose the pair 0x44 0x5A, or the text after it would
  // still be in double-byte mode.
  r.Sba(5, 3).Raw({0x12, 0x05, 0x81}).Raw({0x0E, 0x44, 0x5A, 0x0F});  // double-byte data
  // The length 0x0004 must match the four bytes of "TRAN"; a larger one would take the next order
  // as data.
  r.Sba(6, 3).Raw({0x10, 0x00, 0x04}).Text("TRAN");                    // transparent data
  // The text fills columns 3 to 10. The second address goes back to its first cell, so the erase
  // ending at row 7, column 10 spans just those eight cells.
  r.Sba(7, 3).Text("erase me").Sba(7, 3).Raw({0x03, 7, 10, 0x02, 0xFF});
  // The only field here with a control word, which goes between the format word and the attribute:
  // 1D 40 00 80 01 24 00 14.
  r.Sba(10, 10).Field(0x4000, 0x24, 20, {0x8001}).Attr(0x20);
  // The target is row 10, column 11, the first input cell of the field above, and not the address
  // set just before.
  r.Sba(10, 40).Raw({0x14, 10, 11});                                  // move cursor
  return {"extended", 6, r.Bytes(), 0x00};
}

inline std::vector<SCREEN_RECORD> AllScreens() {
  // The records are built anew on each call. The wide list alone needs model 2, so a caller must
  // set up the session from each entry's model.
  return {SignOn(), Menu(), SubfileWindow(), WideList(), ExtendedAttributes()};
}

}  // namespace hostscreen

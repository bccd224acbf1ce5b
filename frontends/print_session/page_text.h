// A printed page as text: each line the engine prints is placed by its position in twips,
// its column by the character distance and its row by the line distance in force.
#pragma once

#include <cstdio>
#include <map>
#include <string>

class PAGE_TEXT {
 public:
  // Text of count characters at (x, y) twips, with the page's left margin in twips.
  void Put(unsigned x, unsigned y, unsigned leftMargin, const char* text, unsigned count);
  // The front end's answers to a change of pitch and of line density (characters and lines
  // per inch, 0 for none): the distances in twips it prints with.
  unsigned SetCpi(unsigned cpi);
  unsigned SetLpi(unsigned lpi);
  bool Empty() const { return m_Lines.empty(); }
  // Writes the page's rows (no trailing blank rows) and empties it; false when a write failed.
  bool Write(FILE* out);

 private:
  struct LINE {
    std::string strText;
    unsigned uLineDistance;  // in force when the line was printed
  };
  std::map<unsigned, LINE> m_Lines;  // by y
  unsigned m_uCharDistance = 144;    // 10 characters per inch
  unsigned m_uLineDistance = 240;    // 6 lines per inch
};

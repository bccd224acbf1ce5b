// A print job from a text file: the text in SCS (EBCDIC characters, NL at each line end, FF
// for a form feed), cut into RUs and chains that make one bracket.
//
//   report LU file=PATH [ru=N] [chain=N]
//                                    N bytes an RU (default 256, 1 to 4096); N RUs a chain
//                                    (default 0: the whole job one chain)
#pragma once

#include <string>
#include <vector>

#include "sna_script.h"

namespace snahost {

// Latin-1 text in SCS: '\n' is NL, '\f' FF, '\r' dropped.
std::vector<uint8_t> TextToScs(const std::string& text);

// The data steps of a report line (words[0] is "report"), a relative file name found in the
// folder given; false with an error.
bool ExpandReport(const std::vector<std::string>& words, int nLine, const std::string& folder,
                  std::vector<STEP>& steps, std::string& error);

}  // namespace snahost

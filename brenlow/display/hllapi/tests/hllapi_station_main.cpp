// A display station served to HLLAPI clients in a process of its own (the machine root comes
// from the environment): the server starts with the letter given (0 chooses one), prints
// "ready <letter>" (or "failed"), and runs commands from its input until it ends:
//   text <row> <column> <text>      host text on the screen
//   lock | unlock                   the keyboard
// At the end of the input the server stops and the program ends.
#include <iostream>
#include <sstream>
#include <string>

#include "../../../engine/feapi.h"
#include "../hllapi.h"
#include "hllapi_station.h"

int main(int argc, char** argv) {
  FeProcessAttach(plat::ThisModule());
  hlltest::STATION station;
  char letter = argc > 1 && argv[1][0] != '0' ? argv[1][0] : 0;
  if (!station.Open(6) || HLLAPI::Init(&letter, 1, "037") != 0) {
    std::cout << "failed" << std::endl;
    return 1;
  }
  station.Field(1, 1, 0, 79);
  station.Text(1, 2, "STATION");
  std::cout << "ready " << letter << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "text") {
      UINT row = 0, column = 0;
      in >> row >> column;
      std::string text;
      std::getline(in, text);
      if (!text.empty()) text.erase(0, 1);
      station.Text(row, column, text);
      std::cout << "done" << std::endl;
    } else if (verb == "lock" || verb == "unlock") {
      station.Keys().SetLocked(verb == "lock");
      std::cout << "done" << std::endl;
    }
  }
  HLLAPI::Stop();
  station.Close();
  return 0;
}

// The host's 27 x 132 list screen the TN5250 benchmarks ask for: a title, 22 lines of objects
// and an option field, the screen staying up whatever key comes.
#pragma once

inline constexpr char kListScript[] =
    "screen list 27x132\n"
    " text 1 2 \"Work with Objects\" high\n"
    " lines 3 2 24 \"     OBJ{n}      *FILE     TARVEXLIB   PF          Object number {n} of the list\"\n"
    " field option 27 2 2\n"
    " on any stay\n"
    "end\n";

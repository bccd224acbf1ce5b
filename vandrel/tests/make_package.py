#!/usr/bin/env python3
"""Appends a knowledge package to a copy of the built installer, for running it by hand.

  make_package.py <built Vandrel> <output program> <INI header> [cabinet ...]

The output is the program followed by the margin (48 bytes 0xFD), the header's length and
text, and each cabinet's length and bytes (lengths unsigned 32-bit, little-endian). Its name's
first six characters are the stem the installer names the cabinets by, so a set made with
"kbpack1.cab" naming "kbpack2.cab" belongs in a program called "kbpack...".
"""
import os
import shutil
import struct
import sys


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    program, output, header = argv[1], argv[2], argv[3]
    shutil.copyfile(program, output)
    with open(output, "ab") as out:
        out.write(b"\xfd" * 48)
        data = open(header, "rb").read()
        out.write(struct.pack("<I", len(data)) + data)
        for cab in argv[4:]:
            data = open(cab, "rb").read()
            out.write(struct.pack("<I", len(data)) + data)
    os.chmod(output, 0o755)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

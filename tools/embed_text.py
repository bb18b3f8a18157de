#!/usr/bin/env python3
"""Writes a text file into a C++ source as one NUL-terminated array, so that data kept as text in
the repository (such as the table of waypoint symbols) is built into the program.

  embed_text.py SOURCE OUT.cpp NAME HEADER
"""
import sys


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    source, out, name, header = sys.argv[1:]
    with open(source, "rb") as f:
        data = f.read()
    with open(out, "w") as f:
        f.write("// Made by tools/embed_text.py from %s; not edited by hand.\n" % source.split("/src/")[-1])
        f.write('#include "%s"\n\n' % header)
        f.write("const char %s[] =\n" % name)
        for line in data.splitlines(keepends=True):
            f.write('    "' + "".join(c if 32 <= ord(c) < 127 and c not in '"\\?' else "\\%03o" % ord(c)
                                     for c in line.decode("latin-1")) + '"\n')
        f.write("    ;\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The reader's work on every hostile family (bench/hostile_families.py) grows with the size of the
input alone: counted in bytes and entries visited (count-visits), not timed. For each family, four
times the bulk may take at most 4.6 x the work, a document 250 levels deep at most 2 x the work of
one level deep, and at most 3 x the work of the same document without the hostile construct.

Usage: scaling_test.py COUNT_VISITS BENCH_FOLDER
"""
import os
import subprocess
import sys
import tempfile
import unittest

COUNT = None
SIZE = 64 * 1024  # bytes of bulk in the smaller member; the larger holds four times as much


def visits(data, folder):
    path = os.path.join(folder, "family.gpx")
    with open(path, "wb") as f:
        f.write(data)
    run = subprocess.run([COUNT, path], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        raise AssertionError(run.stderr)
    return int(run.stdout.split()[0])


class HostileFamilies(unittest.TestCase):
    def test_work_grows_with_the_size_alone(self):
        folder = tempfile.mkdtemp()
        units = families.units_for(SIZE)
        for construct, context in families.families():
            with self.subTest(construct=construct, context=context):
                small = {depth: visits(families.document(construct, context, depth, units), folder)
                         for depth in (1, 16, 250)}
                large = visits(families.document(construct, context, 250, 4 * units), folder)
                plain = visits(families.document(construct, context, 250, units, hostile=False), folder)
                self.assertLessEqual(large, 4.6 * small[250], "growth for 4 x the size")
                self.assertLessEqual(small[250], 2 * small[1], "depth 250 against depth 1")
                self.assertLessEqual(small[16], 2 * small[1], "depth 16 against depth 1")
                self.assertLessEqual(small[250], 3 * plain, "against the same file without the construct")


if __name__ == "__main__":
    COUNT = os.path.abspath(sys.argv[1])
    sys.path.insert(0, os.path.abspath(sys.argv[2]))
    import hostile_families as families
    unittest.main(argv=sys.argv[:1], verbosity=1)

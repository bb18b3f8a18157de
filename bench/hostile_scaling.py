#!/usr/bin/env python3
"""The scaling check: every hostile family of hostile_families.py, nested 1, 16 and 250 levels
deep, with 8 MB and 32 MB of bulk, converted by the release program in a dry run (everything but
writing the output, whose fsync on some disks lands on a coarse tick and would swamp the reader's
time), with one thread, so that a file the one-pass search takes and one it leaves to the walk
are compared as one thread reads them; the median of 3 runs each.
A family passes when 4 x the bulk takes at most 4.6 x the time, and at depth 250 it takes at most
2 x its time at depth 1 and at most 3 x the time of the same file without the hostile construct
(all at 32 MB). Prints one row per family and writes the table to OUT.md; exits 1 when one fails.

Each run is timed by measure-run (beside the program), which forks it from a small process.

Usage: hostile_scaling.py ZENDRO_CREATE WORK_FOLDER OUT.md
"""
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_families as families  # noqa: E402

SMALL, LARGE = 8 << 20, 32 << 20


def seconds(program, data, folder, options=()):
    path = os.path.join(folder, "family.gpx")
    with open(path, "wb") as f:
        f.write(data)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    launcher = os.path.join(os.path.dirname(program), "measure-run")
    times = []
    for _ in range(3):
        run = subprocess.run([launcher, "--prime", "0", program, "--dry-run", "--threads", "1", *options, path], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
        times.append(float(run.stderr.decode("latin-1").split()[-3]))
    return statistics.median(times)


def measure(program, folder, construct, context):
    """The family's times at 32 MB for depths 1, 16 and 250, its growth from 8 MB, and its ratios
    of depth 250 to depth 1 and to the plain document."""
    small = families.units_for(SMALL)
    large = families.units_for(LARGE)
    at = {depth: seconds(program, families.document(construct, context, depth, large), folder)
          for depth in (1, 16, 250)}
    growth = at[250] / seconds(program, families.document(construct, context, 250, small), folder)
    plain = seconds(program, families.document(construct, context, 250, large, hostile=False), folder)
    return at, growth, at[250] / at[1], at[250] / plain


def measure_device_text(program, folder, construct):
    """The same for a device-text family: a name of the construct, read with --device-text."""
    options = ("--device-text",)
    at = {depth: seconds(program, families.device_text_document(construct, depth, LARGE), folder, options)
          for depth in (1, 16, 250)}
    growth = at[250] / seconds(program, families.device_text_document(construct, 250, SMALL), folder, options)
    plain = seconds(program, families.device_text_document(construct, 250, LARGE, hostile=False), folder, options)
    return at, growth, at[250] / at[1], at[250] / plain


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    program, folder, out = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    rows, failures = [], 0
    header = ("| family | depth 1 | depth 16 | depth 250 | 8 MB -> 32 MB | 250 / 1 | against plain | |\n"
              "|---|---:|---:|---:|---:|---:|---:|---|")
    print(header)
    every = [(construct, context, measure) for construct, context in families.families()]
    every += [(construct, "a name with --device-text", None) for construct in families.DEVICE_TEXTS]
    for construct, context, reader in every:
        # A family that misses a rule is measured once more, and fails only when it misses again:
        # on a shared machine a single run of 50 ms can come out twice as long.
        for attempt in range(2):
            if reader is None:
                at, growth, depth_ratio, plain_ratio = measure_device_text(program, folder, construct)
            else:
                at, growth, depth_ratio, plain_ratio = reader(program, folder, construct, context)
            ok = growth <= 4.6 and depth_ratio <= 2 and plain_ratio <= 3
            if ok:
                break
        failures += not ok
        row = "| %s in %s | %.3f s | %.3f s | %.3f s | %.2f x | %.2f x | %.2f x | %s |" % (
            construct, context, at[1], at[16], at[250], growth, depth_ratio, plain_ratio, "ok" if ok else "FAILS")
        print(row, flush=True)
        rows.append(row)
    os.remove(os.path.join(folder, "family.gpx"))
    with open(out, "w") as f:
        f.write("# Hostile inputs: how the time grows\n\nMade by `make bench` (bench/hostile_scaling.py); "
                "times at 32 MB of bulk unless the column says otherwise.\n\n" + header + "\n" + "\n".join(rows) + "\n")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

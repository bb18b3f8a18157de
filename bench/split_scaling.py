#!/usr/bin/env python3
"""How --split grows with the points: four layouts of points (one cluster, a line across many
spans, points all over the world, a grid of clusters just farther apart than one file's span), at
N and 4 N points, converted by the release program with --split in a dry run. The work is counted
in instructions (valgrind's callgrind: the same count on any machine, whatever else it runs), the
memory is the peak measured by measure-run, and the time (the median of 3 runs) is shown beside
them. A layout passes when 4 x the points take at most 5 x the instructions (n log n allows about
4.6 x at these sizes) and at most 4.6 x the memory. Prints one row per layout and writes the table
to OUT.md; exits 1 when one fails.

Usage: split_scaling.py ZENDRO_CREATE WORK_FOLDER OUT.md [N]
"""
import os
import random
import statistics
import subprocess
import sys

SPAN_DEGREES_LON = 8388606 / 85116.05  # one file's span, in degrees of longitude at the factor
SPAN_DEGREES_LAT = 8388606 / 111111.11


def layout(name, count, seed=7):
    """count points of the layout as (lat, lon)."""
    r = random.Random(seed)
    if name == "one cluster":
        return [(46 + r.random(), 7 + r.random()) for _ in range(count)]
    if name == "a line":
        return [(10 + r.random() * 0.01, -170 + 340 * i / count) for i in range(count)]
    if name == "the world":
        return [(r.uniform(-89, 89), r.uniform(-179, 179)) for _ in range(count)]
    # Clusters of a tenth of a span, one and a tenth spans apart: each its own file.
    side = int(count ** 0.5 / 20) + 2
    points = []
    for i in range(count):
        cx, cy = r.randrange(min(side, 3)), r.randrange(min(side, 3))
        points.append((-80 + cy * 1.1 * SPAN_DEGREES_LAT + r.random() * 0.1 * SPAN_DEGREES_LAT,
                       -170 + cx * 1.1 * SPAN_DEGREES_LON + r.random() * 0.1 * SPAN_DEGREES_LON))
    return points


def gpx(points):
    return ("<gpx>" + "".join("<wpt lat='%.6f' lon='%.6f'><name>p%d</name></wpt>" % (lat, lon, i)
                              for i, (lat, lon) in enumerate(points)) + "</gpx>").encode()


def instructions(program, path, env, folder):
    out = os.path.join(folder, "callgrind.out")
    run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, program, "--dry-run", "--split",
                          "-q", path], env=env, capture_output=True, text=True, timeout=1200)
    os.remove(out)
    refs = [line for line in run.stderr.splitlines() if "refs:" in line]
    return int(refs[-1].split()[-1].replace(",", ""))


def measured(program, data, folder):
    path = os.path.join(folder, "layout.gpx")
    with open(path, "wb") as f:
        f.write(data)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    launcher = os.path.join(os.path.dirname(program), "measure-run")
    times, peaks = [], []
    for _ in range(3):
        # Memory touched and released first: the next process then takes it at full speed.
        run = subprocess.run([launcher, "--prime", str(1 << 30), program, "--dry-run", "--split", "-q", path], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
        seconds, peak, _ = run.stderr.decode("latin-1").split()[-3:]
        times.append(float(seconds))
        peaks.append(float(peak))
    return statistics.median(times), statistics.median(peaks), instructions(program, path, env, folder)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    program, folder, out = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) == 5 else 20000
    os.makedirs(folder, exist_ok=True)
    header = ("| layout | %d points | %d points | instructions | memory | time | |\n|---|---:|---:|---:|---:|---:|---|"
              % (count, 4 * count))
    print(header)
    rows, failures = [], 0
    for name in ("one cluster", "a line", "the world", "clusters a span apart"):
        small_time, small_peak, small_work = measured(program, gpx(layout(name, count)), folder)
        large_time, large_peak, large_work = measured(program, gpx(layout(name, 4 * count)), folder)
        work_ratio, memory_ratio = large_work / small_work, large_peak / small_peak
        ok = work_ratio <= 5 and memory_ratio <= 4.6
        failures += not ok
        row = "| %s | %.3f s | %.3f s | %.2f x | %.2f x | %.2f x | %s |" % (
            name, small_time, large_time, work_ratio, memory_ratio, large_time / small_time, "ok" if ok else "FAILS")
        print(row, flush=True)
        rows.append(row)
    os.remove(os.path.join(folder, "layout.gpx"))
    with open(out, "w") as f:
        f.write("# --split: how the time grows with the points\n\nMade by `make bench` (bench/split_scaling.py).\n\n" +
                header + "\n" + "\n".join(rows) + "\n")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

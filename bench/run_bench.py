#!/usr/bin/env python3
"""Times the conversion of every benchmark input against the scan limit (the file read
as the program reads its input, then one memchr pass over it; also shown with the file
read into an ordinary buffer, "plain s") and, for the realistic inputs, against GPSBabel
reading the same waypoints (gpsbabel -i gpx -f IN -o csv -F OUT). Prints one row
per input: the median of 5 runs after a warm-up, and our peak memory. The program and the
two scans take turns, one run each per round. Each run writes a
new output, as a first conversion does: the previous one is removed before it, outside the time.
Every command runs under measure-run, which forks it from a small process and reports its wall
time and its own peak resident size (a child forked from this script would count the script's).
Before each timed run, measure-run touches and releases a little more memory than the largest
peak that the round's commands showed in their warm-ups, outside the time, so that every run takes
memory the kernel has just had back: this virtual machine hands free memory that stays idle for
about 2 s back to its host, and taking that again costs about 1 GB/s, which without priming fell on
whichever command needed more memory than the one before it had released.

The peer runs once after its warm-up on inputs over 100 MB, where one run takes minutes.

Usage: run_bench.py ZENDRO_CREATE SCAN_LIMIT MEASURE_RUN INPUTS_FOLDER
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

REALISTIC = ["waypoints-1000.gpx", "waypoints-10000.gpx", "waypoints-100000.gpx", "track-200mb.gpx"]
HOSTILE = ["hostile-deep-nesting.gpx", "hostile-many-children.gpx", "hostile-tag-pieces.gpx",
           "hostile-many-fills.gpx", "hostile-missing-tags.gpx", "hostile-colliding-tags.gpx",
           "hostile-huge-attribute.gpx", "hostile-many-attributes.gpx", "hostile-no-closing-bracket.gpx"]


def run_once(launcher, command, env=None, fresh_output=None, prime=0):
    """Wall time and peak resident memory (bytes) of one run, its exit code and its last output
    line. fresh_output: a file removed before the run (outside the time), so that every run writes
    a new output as a first conversion does, rather than also deleting the previous one. prime:
    bytes that measure-run touches and releases before it starts the clock."""
    if fresh_output and os.path.exists(fresh_output):
        os.remove(fresh_output)
    result = subprocess.run([launcher, "--prime", str(prime)] + command, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    if result.returncode != 0:
        sys.exit("measure-run failed: " + result.stderr.decode("latin-1").strip())
    elapsed, peak, code = result.stderr.decode("latin-1").split()[-3:]
    lines = result.stdout.decode("latin-1").strip().splitlines()
    return float(elapsed), int(peak), int(code), lines[-1] if lines else ""


def priming_for(peak):
    """A quarter and 16 MB more than the peak, but at most half of the memory now available (of
    all memory where the system does not tell, as macOS does not)."""
    pages = os.sysconf_names.get("SC_AVPHYS_PAGES", os.sysconf_names["SC_PHYS_PAGES"])
    available = os.sysconf(pages) * os.sysconf("SC_PAGE_SIZE")
    return min(peak + peak // 4 + (16 << 20), available // 2)


def medians(launcher, commands, runs_wanted=5):
    """commands: (command, env, fresh_output) each. After a warm-up of each (the file in the page
    cache), runs them in turn, one run of each per round, so that a machine that slows down or
    speeds up meanwhile does so for all of them alike, each primed by the largest warm-up peak.
    Gives per command the median time, the largest peak, and the exit code and last output line
    of its first run."""
    peaks = [run_once(launcher, command, env, fresh_output)[1] for command, env, fresh_output in commands]
    runs = [[] for _ in commands]
    prime = priming_for(max(peaks))
    for _ in range(runs_wanted):
        for i, (command, env, fresh_output) in enumerate(commands):
            runs[i].append(run_once(launcher, command, env, fresh_output, prime))
    return [(statistics.median(r[0] for r in each), max(r[1] for r in each), each[0][2], each[0][3])
            for each in runs]


def main():
    program, scan, launcher, folder = sys.argv[1:5]
    peer = shutil.which("gpsbabel")
    config = tempfile.mkdtemp()
    env = dict(os.environ, XDG_CONFIG_HOME=config)
    print("%-32s %8s %9s %9s %9s %9s %9s %10s %9s %8s  %s" % ("input", "MB", "ours s", "scan s", "ours/scan",
                                                               "plain s", "peer s", "peer/ours", "peak MB", "peak/in",
                                                               "outcome"))
    rows = []
    for name in REALISTIC + HOSTILE:
        path = os.path.join(folder, name)
        size = os.path.getsize(path)
        (ours, peak, status, last), (limit, _, _, _), (plain, _, _, _) = medians(launcher, [
            ([program, "--yes", path], env, os.path.splitext(path)[0] + ".zdr"),
            ([scan, path], None, None),
            ([scan, "--plain", path], None, None)])
        peer_time = None
        if peer and name in REALISTIC:
            out = os.path.join(config, "peer.csv")
            # The peer needs minutes for the largest input: fewer runs there.
            command = [peer, "-i", "gpx", "-f", path, "-o", "csv", "-F", out]
            (peer_time, _, _, _), = medians(launcher, [(command, None, out)], runs_wanted=5 if size < 100e6 else 1)
        outcome = last if status in (0, 1) else "exit %d" % status
        print("%-32s %8.1f %9.3f %9.3f %9.2f %9.3f %9s %10s %9.1f %8.2f  %s" % (
            name, size / 1e6, ours, limit, ours / limit if limit else 0, plain,
            "%.3f" % peer_time if peer_time else "-", "%.1f" % (peer_time / ours) if peer_time else "-",
            peak / 1e6, peak / size, outcome[:60]))
        sys.stdout.flush()
        rows.append("| %s | %.1f | %.3f | %.3f | %.2f | %s | %.1f | %.2f |" % (
            name, size / 1e6, ours, limit, ours / limit if limit else 0,
            "%.3f" % peer_time if peer_time else "-", peak / 1e6, peak / size))
    shutil.rmtree(config)
    write_results(rows)


def write_results(rows):
    """The table for users, with the machine it was measured on, as bench/RESULTS.md."""
    cpu = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "RESULTS.md"), "w") as f:
        f.write("# Benchmark results\n\nWritten by `make bench`; not edited by hand. Measured on %s (%d cores), "
                "%s. Medians of 5 runs; times include reading the input and writing the output with its fsync. "
                "The limit reads the file as the program does and passes over it once with memchr.\n\n"
                "| input | MB | ours s | limit s | ours / limit | GPSBabel s | peak MB | peak / input |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|\n" % (cpu, os.cpu_count() or 0, compiler))
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()

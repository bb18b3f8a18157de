#!/usr/bin/env python3
"""Times the conversion of every benchmark input against the job's own limit (the file read as
the program reads its input, one memchr pass over it, and an output of the size the program wrote
written as the program writes it: a temporary file, fsync, rename, fsync of the folder), against
the bare scan (the same without the output) and, for the realistic inputs, against GPSBabel
reading the same waypoints (gpsbabel -i gpx -f IN -o csv -F OUT). Prints one row per input: the
median of 5 runs after a warm-up, and our peak memory. The program and the limits take turns, one
run each per round. Each run writes a new output, as a first conversion does: the previous one is
removed before it, outside the time.

For the realistic inputs, bench-convert converts each in-process 5 times, natively and, given the
Windows build, under Wine: the two builds of the same code side by side. Then the Windows build
converts a generated track file of about 1.5 GB once under Wine, which must fit its address space;
the file is removed afterwards.
Every command runs under measure-run, which forks it from a small process and reports its wall
time and its own peak resident size (a child forked from this script would count the script's).
Before each timed run, measure-run touches and releases a little more memory than the largest
peak that the round's commands showed in their warm-ups, outside the time, so that every run takes
memory the kernel has just had back: this virtual machine hands free memory that stays idle for
about 2 s back to its host, and taking that again costs about 1 GB/s, which without priming fell on
whichever command needed more memory than the one before it had released.

The peer runs once after its warm-up on inputs over 100 MB, where one run takes minutes.

Usage: run_bench.py ZENDRO_CREATE SCAN_LIMIT MEASURE_RUN BENCH_CONVERT INPUTS_FOLDER
                    [BENCH_CONVERT_EXE WINE_RUN WINE_PREFIX]
       run_bench.py --readme   (the README's table again from RESULTS.md)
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


def in_process(command, env=None):
    """bench-convert's median time and peak memory (bytes), or None when it did not write."""
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    fields = result.stdout.decode("latin-1").split()
    if result.returncode != 0 or len(fields) < 3 or fields[2] != "written":
        return None
    return float(fields[0]), float(fields[1])


def windows_path(path):
    """The path as the Windows program sees it under Wine: drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    program, scan, launcher, converter, folder = sys.argv[1:6]
    windows = sys.argv[6:9] if len(sys.argv) >= 9 else None
    peer = shutil.which("gpsbabel")
    config = tempfile.mkdtemp()
    env = dict(os.environ, XDG_CONFIG_HOME=config)
    print("%-32s %8s %9s %9s %9s %9s %9s %9s %10s %9s %8s %8s %8s %8s %9s  %s" % (
        "input", "MB", "ours s", "limit s", "ours/lim", "scan s", "ours/scan", "peer s", "peer/ours", "peak MB",
        "peak/in", "native s", "win s", "win/nat", "ours/read", "outcome"))
    rows = []
    for name in REALISTIC + HOSTILE:
        path = os.path.join(folder, name)
        size = os.path.getsize(path)
        output = os.path.splitext(path)[0] + ".zdr"
        limit_output = os.path.splitext(path)[0] + ".limit.zdr"
        # The limit writes what the program wrote: its size comes from a run before the timed ones.
        if os.path.exists(output):
            os.remove(output)
        run_once(launcher, [program, "--yes", path], env)
        output_size = os.path.getsize(output) if os.path.exists(output) else 0
        written = ["--write", limit_output, str(output_size)] if output_size else []
        (ours, peak, status, last), (limit, _, _, _), (bare, _, _, _), (read, _, _, _) = medians(launcher, [
            ([program, "--yes", path], env, output),
            ([scan] + written + [path], None, limit_output),
            ([scan, path], None, None),
            ([scan, "--read"] + written + [path], None, limit_output)])
        if os.path.exists(limit_output):
            os.remove(limit_output)
        native = win = None
        if name in REALISTIC:
            native = in_process([converter, path, "5"], env)
            if windows:
                win = in_process([windows[1], windows[2], windows[0], windows_path(path), "5"])
        peer_time = None
        if peer and name in REALISTIC:
            out = os.path.join(config, "peer.csv")
            # The peer needs minutes for the largest input: fewer runs there.
            command = [peer, "-i", "gpx", "-f", path, "-o", "csv", "-F", out]
            (peer_time, _, _, _), = medians(launcher, [(command, None, out)], runs_wanted=5 if size < 100e6 else 1)
        outcome = last if status in (0, 1) else "exit %d" % status
        seconds = lambda measured: "%.3f" % measured[0] if measured else "-"
        ratio = "%.2f" % (win[0] / native[0]) if win and native else "-"
        print("%-32s %8.1f %9.3f %9.3f %9.2f %9.3f %9.2f %9s %10s %9.1f %8.2f %8s %8s %8s %9.2f  %s" % (
            name, size / 1e6, ours, limit, ours / limit if limit else 0, bare, ours / bare if bare else 0,
            "%.3f" % peer_time if peer_time else "-", "%.1f" % (peer_time / ours) if peer_time else "-",
            peak / 1e6, peak / size, seconds(native), seconds(win), ratio, ours / read if read else 0, outcome[:60]))
        sys.stdout.flush()
        rows.append("| %s | %.1f | %.3f | %.3f | %.2f | %.2f | %s | %.1f | %.2f | %s | %s | %s | %.3f | %.2f |" % (
            name, size / 1e6, ours, limit, ours / limit if limit else 0, ours / bare if bare else 0,
            "%.3f" % peer_time if peer_time else "-", peak / 1e6, peak / size, seconds(native), seconds(win), ratio,
            read, ours / read if read else 0))
    shutil.rmtree(config)
    big = big_track_under_wine(folder, windows) if windows else None
    write_results(rows, big)
    write_readme_table()


def big_track_under_wine(folder, windows):
    """The Windows build on a generated track file of about 1.5 GB: (MB, seconds, peak MB), or the
    reason it did not convert. The file and its output are removed afterwards."""
    subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "generate_inputs.py"),
                    folder, "--big-track"], check=True)
    path = os.path.join(folder, "track-1500mb.gpx")
    size = os.path.getsize(path)
    try:
        measured = in_process([windows[1], windows[2], windows[0], windows_path(path), "1"])
    finally:
        for leftover in (path, os.path.splitext(path)[0] + ".zdr"):
            if os.path.exists(leftover):
                os.remove(leftover)
    if measured is None:
        print("track-1500mb.gpx under Wine: not converted")
        return "%.0f MB: not converted" % (size / 1e6)
    print("track-1500mb.gpx under Wine: %.1f s, peak %.0f MB" % (measured[0], measured[1] / 1e6))
    return "%.0f MB in %.1f s, at a peak of %.0f MB" % (size / 1e6, measured[0], measured[1] / 1e6)


def write_results(rows, big):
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
                "%s. Medians of 5 runs; times include reading the input and writing the output durably. "
                "The limit is the least any converter must do: map the file as the program does, pass over it "
                "once with memchr, and write an output of the same size the same way (a temporary file, fsync, "
                "rename, fsync of the folder); the scan leaves the output out; the read limit reads the file "
                "into memory instead of mapping it. Native and Windows: the same "
                "conversion in-process, by the native build and by the 32-bit Windows build under Wine.\n\n"
                "| input | MB | ours s | limit s | ours / limit | ours / scan | GPSBabel s | peak MB | peak / input "
                "| native s | Windows s | Windows / native | read limit s | ours / read limit |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n" % (cpu, os.cpu_count() or 0, compiler))
        f.write("\n".join(rows) + "\n")
        if big:
            f.write("\nThe Windows build under Wine, on a generated track file: %s.\n" % big)


def write_readme_table():
    """The realistic inputs' rows of RESULTS.md, in the README between its two bench markers."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "RESULTS.md")) as f:
        results = f.read()
    machine = results.split("Measured on ", 1)[1].split(". Medians", 1)[0]
    rows = []
    for line in results.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) >= 9 and cells[0] in REALISTIC:
            name, mb, ours, limit, ratio, _, peer, _, peak = cells[:9]
            rows.append("| %s | %s MB | %s s | %s s | %s x | %s | %s x |" % (
                name, mb, ours, limit, ratio, peer + " s" if peer != "-" else "-", peak))
    readme = os.path.join(os.path.dirname(here), "README.md")
    with open(readme) as f:
        text = f.read()
    begin, end = "<!-- bench:begin -->", "<!-- bench:end -->"
    if begin not in text or end not in text:
        return
    table = ("%s\nMeasured by `make bench` on %s.\n\n"
             "| input | size | time | limit | time / limit | GPSBabel | peak memory / input |\n"
             "|---|---:|---:|---:|---:|---:|---:|\n%s\n" % (begin, machine, "\n".join(rows)))
    text = text[:text.index(begin)] + table + text[text.index(end):]
    with open(readme, "w") as f:
        f.write(text)


if __name__ == "__main__":
    if sys.argv[1:] == ["--readme"]:
        write_readme_table()  # again from RESULTS.md, without measuring
    else:
        main()

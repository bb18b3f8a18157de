#!/usr/bin/env python3
"""Converts every GPX file of the corpus (and the bundled sample) with the native
program and checks each outcome: a written file must pass zdr-dump's checks and
hold as many points as the success message names; a refused file must end with
one of the program's own messages. Every outcome is compared with
corpus_outcomes.txt, which the Windows end-to-end test compares with too
(outputs are compared with their two date fields zeroed).

Files refused as too large for one file are converted again with --split (their
outcome is the line "NAME --split"); files without waypoints again with
--points for the route and track points they hold; and the written files are
merged with --merge, against converting them one by one.

Usage: corpus_e2e.py ZENDRO_CREATE ZDR_DUMP CORPUS_DIR SAMPLE OUTCOMES
Set ZENDRO_UPDATE_OUTCOMES=1 to rewrite OUTCOMES from this run.
"""
import hashlib
import json
import re
import os
import shutil
import subprocess
import sys
import tempfile
import xml.dom.minidom
import xml.etree.ElementTree as ElementTree
from collections import Counter

REFUSALS = ("Unable to process file: ", "No points processed from file: ",
            "Points too far apart for one file: ", "Too many points for one file: ")


def digest_without_dates(data):
    data = bytearray(data)
    data[36:44] = bytes(8)
    return hashlib.sha256(bytes(data)).hexdigest()


def convert(program, dump, source, work):
    """One conversion in a folder of its own; returns the outcome line and a list of problems."""
    name = os.path.basename(source)
    folder = tempfile.mkdtemp(dir=work)
    gpx = os.path.join(folder, name)
    shutil.copyfile(source, gpx)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    try:
        run = subprocess.run([program, "--yes", name], cwd=folder, env=env, capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return name + " | hang", ["did not finish within 120 s"]
    # Success on standard output, warnings and refusals on standard error.
    out = run.stdout.decode("latin-1").splitlines()
    err = run.stderr.decode("latin-1").splitlines()
    problems = []
    if any(not line.startswith("Created File (") for line in out):
        problems.append("standard output holds more than the success message: %r" % out)
    tags = next((line[len("Tag(s) Not Found: "):] for line in err if line.startswith("Tag(s) Not Found: ")), "")
    output = os.path.join(folder, os.path.splitext(name)[0].split(".")[0] + ".zdr")
    if run.returncode == 0:
        created = [line for line in out if line.startswith("Created File (")]
        if len(created) != 1:
            return name + " | written", ["exit 0 without one success message: %r" % out]
        count = int(created[0].rsplit(" - ", 1)[1].split(" ")[0])
        check = subprocess.run([dump, "--json", output], capture_output=True)
        if check.returncode != 0:
            problems.append("zdr-dump rejects the output: " + check.stderr.decode("latin-1"))
        else:
            points = len(json.loads(check.stdout.decode("latin-1"))["points"])
            if points != count:
                problems.append("the message names %d points, the file holds %d" % (count, points))
        with open(output, "rb") as f:
            digest = digest_without_dates(f.read())
        problems += round_trip(program, dump, output, folder, env)
        problems += round_trip_with_symbols(program, dump, gpx, folder, env)
        problems += selected(program, dump, gpx, output, folder, env)
        problems += with_symbols_and_device_text(program, dump, gpx, output, count, folder, env)
        return "%s | written | %d | tags: %s | %s" % (name, count, tags, digest), problems
    if run.returncode == 1:
        refusal = [line for line in err if line.startswith(REFUSALS)]
        if len(refusal) != 1:
            problems.append("exit 1 without one of the program's messages: %r %r" % (out, run.stderr))
            return name + " | refused", problems
        if os.path.exists(output):
            problems.append("a refused conversion left an output file")
        message = next(m for m in REFUSALS if refusal[0].startswith(m))
        if message == REFUSALS[1]:
            problems += with_route_and_track_points(program, dump, gpx, folder, env)
        return "%s | refused | %s" % (name, message.strip()), problems
    return name + " | crashed", ["exit status %d: %r" % (run.returncode, run.stderr[-2000:])]


SPAN = 8388606  # what one file's map window spans on each axis, in map units


def elements_named(gpx, local):
    """The elements of the file with this local name, namespace aside, in document order; those
    inside an element of the same name are not points of their own."""
    root = ElementTree.parse(gpx).getroot()
    found = []

    def walk(element):
        for child in element:
            if child.tag.rsplit("}", 1)[-1] == local:
                found.append(child)
            else:
                walk(child)
    walk(root)
    return found


def split(program, dump, source, work):
    """A file too large for one: --split writes numbered files that hold every waypoint once, each
    file's within one map window in document order, and says so; the outcome line names the
    files' counts and digests, as the Windows program must give them too."""
    name = os.path.basename(source)
    folder = tempfile.mkdtemp(dir=work)
    gpx = os.path.join(folder, name)
    shutil.copyfile(source, gpx)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    title = name.split(".")[0]
    digests = []
    for attempt in range(2):
        run = subprocess.run([program, "--yes", "--split", name], cwd=folder, env=env, capture_output=True, timeout=120)
        if run.returncode != 0:
            return name + " --split | refused", ["--split does not write it: %r" % run.stderr[-500:]]
        created = run.stdout.decode("utf-8").strip()
        files = re.findall(r"(%s-([0-9]+)\.zdr) - ([0-9]+) Points" % re.escape(title), created)
        if not created.startswith("Created %d Files (" % len(files)) or len(files) < 2:
            return name + " --split | written", ["an unexpected message: %r" % created]
        digests.append([digest_without_dates(open(os.path.join(folder, f[0]), "rb").read()) for f in files])
    problems = [] if digests[0] == digests[1] else ["two runs split it differently"]
    expected = sorted((float(w.get("lat")), float(w.get("lon"))) for w in elements_named(gpx, "wpt"))
    got = []
    for number, (output, index, count) in enumerate(files, 1):
        if int(index) != number:
            problems.append("file %s is not number %d" % (output, number))
        check = subprocess.run([dump, "--json", os.path.join(folder, output)], capture_output=True)
        if check.returncode != 0:
            problems.append("zdr-dump rejects %s: %r" % (output, check.stderr[-300:]))
            continue
        database = json.loads(check.stdout.decode("latin-1"))
        points = database["points"]
        if len(points) != int(count):
            problems.append("%s holds %d points, the message says %s" % (output, len(points), count))
        if not database["name"].endswith("-%d" % number):
            problems.append("the database of %s is named %r" % (output, database["name"]))
        xs, ys = [p["x"] for p in points], [p["y"] for p in points]
        if max(xs) - min(xs) > SPAN or max(ys) - min(ys) > SPAN:
            problems.append("the points of %s lie beyond one map window" % output)
        got += [(p["lat"], p["lon"]) for p in points]
    # A map unit is about 1e-5 degrees: positions match within two.
    got.sort()
    if len(got) != len(expected) or any(abs(a[0] - b[0]) > 2e-5 or abs(a[1] - b[1]) > 2e-5 for a, b in zip(got, expected)):
        problems.append("the files do not hold every waypoint once: %d points for %d waypoints" % (len(got), len(expected)))
    counts = ",".join(f[2] for f in files)
    return "%s --split | written | %d files | %s | %s" % (name, len(files), counts, " ".join(digests[0])), problems


def with_route_and_track_points(program, dump, gpx, folder, env):
    """A file without waypoints: --points rtept gives one point per route point, --points trkpt
    one per track point, in a file zdr-dump passes."""
    problems = []
    with open(gpx, "rb") as f:
        text = f.read()
    try:
        # Elements named exactly so; a prefixed name ("ns2:trkpt") is another element to the program.
        counts = {kind: len(elements_named(gpx, kind)) if re.search(rb"<%s[\s/>]" % kind.encode(), text) else 0
                  for kind in ("rtept", "trkpt")}
    except ElementTree.ParseError:
        return problems  # the program's own reader takes what a strict parser does not
    output = os.path.join(folder, os.path.basename(gpx).split(".")[0] + ".zdr")
    for kind, count in counts.items():
        if count == 0:
            continue
        run = subprocess.run([program, "--yes", "--points", kind, gpx], cwd=folder, env=env, capture_output=True,
                             timeout=120)
        if run.returncode != 0:
            if b"Points too far apart" not in run.stderr and b"has an unreadable or out-of-range position" not in run.stderr:
                problems.append("--points %s does not write it: %r" % (kind, run.stderr[-300:]))
            continue
        check = subprocess.run([dump, "--json", output], capture_output=True)
        if check.returncode != 0:
            problems.append("--points %s: zdr-dump rejects the output" % kind)
        elif len(json.loads(check.stdout.decode("latin-1"))["points"]) != count:
            problems.append("--points %s gives %d points for %d %s elements" % (
                kind, len(json.loads(check.stdout.decode("latin-1"))["points"]), count, kind))
        os.unlink(output)
    return problems


def merged(program, dump, sources, work):
    """--merge of the written files, split where they do not fit one, holds exactly the points of
    converting them one by one, each input's in its order; a merge of two that fit one file is
    their points one after the other."""
    folder = tempfile.mkdtemp(dir=work)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    names = []
    for source in sources:
        names.append("%03d-%s" % (len(names), os.path.basename(source)))
        shutil.copyfile(source, os.path.join(folder, names[-1]))
    one_by_one = []
    for name in names:
        run = subprocess.run([program, "--yes", "-q", name], cwd=folder, env=env, capture_output=True, timeout=120)
        if run.returncode != 0:
            return ["%s does not convert alone: %r" % (name, run.stderr[-300:])]
        one_by_one.append(points_of(dump, os.path.join(folder, name.split(".")[0] + ".zdr")))

    def key(point):
        return (point["x"], point["y"], point["icon"], tuple(point["lines"]))
    problems = []
    run = subprocess.run([program, "--yes", "-q", "--merge", "--split", "-o", "all.zdr", *names], cwd=folder, env=env,
                         capture_output=True, timeout=300)
    if run.returncode != 0:
        return ["--merge --split of %d files is not written: %r" % (len(names), run.stderr[-300:])]
    parts = sorted(f for f in os.listdir(folder) if re.match(r"all(-[0-9]+)?\.zdr$", f))
    got = Counter(key(p) for part in parts for p in points_of(dump, os.path.join(folder, part)))
    expected = Counter(key(p) for points in one_by_one for p in points)
    if got != expected:
        problems.append("--merge --split holds other points than the files one by one (%d against %d)" % (
            sum(got.values()), sum(expected.values())))
    # Two that fit one file together: the first pair of neighbours that does.
    for first, second in zip(range(len(names)), range(1, len(names))):
        run = subprocess.run([program, "--yes", "-q", "--merge", "-o", "pair.zdr", names[first], names[second]], cwd=folder,
                             env=env, capture_output=True, timeout=120)
        if run.returncode == 0:
            if [key(p) for p in points_of(dump, os.path.join(folder, "pair.zdr"))] != \
                    [key(p) for p in one_by_one[first] + one_by_one[second]]:
                problems.append("--merge of %s and %s is not their points in order" % (names[first], names[second]))
            break
        if b"Points too far apart" not in run.stderr and b"Too many points" not in run.stderr:
            problems.append("--merge of %s and %s: %r" % (names[first], names[second], run.stderr[-300:]))
            break
    else:
        problems.append("no two neighbouring files fit one file together")
    return problems


def with_symbols_and_device_text(program, dump, gpx, output, count, folder, env):
    """The same file with --icon-by-sym and --device-text: as many points, a sound file, no character
    reference left in any line, and icons from the symbols the map knows."""
    plain = points_of(dump, output)
    run = subprocess.run([program, "--yes", "--icon-by-sym", "--device-text", gpx], cwd=folder, env=env,
                         capture_output=True, timeout=120)
    if run.returncode != 0:
        return ["with --icon-by-sym --device-text it is not written: %r" % run.stderr[-300:]]
    check = subprocess.run([dump, "--json", output], capture_output=True)
    if check.returncode != 0:
        return ["with --icon-by-sym --device-text zdr-dump rejects it: %r" % check.stderr[-300:]]
    points = json.loads(check.stdout.decode("latin-1"))["points"]
    problems = []
    if len(points) != count:
        problems.append("with --icon-by-sym --device-text it holds %d points, not %d" % (len(points), count))
    if any(re.search(r"&#[0-9]+;|&#x[0-9a-fA-F]+;|&amp;", line) for p in points for line in p["lines"]):
        problems.append("with --device-text a character reference is left in a line")
    if len(points) == len(plain) and any(a["x"] != b["x"] or a["y"] != b["y"] for a, b in zip(plain, points)):
        problems.append("with --icon-by-sym --device-text a point moved")
    problems += device_text_round_trip(program, dump, output, points, folder, env)
    return problems


def device_text_round_trip(program, dump, output, points, folder, env):
    """zdr-dump --gpx of a file written with --device-text, converted again with the round trip's
    options and --device-text, gives its points back: the texts, now in the device's code page,
    return from the GPX's UTF-8."""
    gpx = os.path.join(folder, "device-again.gpx")
    with open(gpx, "wb") as f:
        f.write(subprocess.run([dump, "--gpx", output], capture_output=True).stdout)
    run = subprocess.run([program, "--yes", "--device-text", *ROUND_TRIP, gpx], cwd=folder,
                         env=dict(env, XDG_CONFIG_HOME=os.path.join(folder, "fresh")), capture_output=True, timeout=120)
    if run.returncode != 0:
        return ["its device text's GPX does not convert again: %r" % run.stderr[-300:]]
    again = points_of(dump, os.path.join(folder, "device-again.zdr"))
    return ["device text of point %d: %r came back as %r" % (i, a, b)
            for i, (a, b) in enumerate(zip(points, again)) if a != b][:5]


def selected(program, dump, gpx, output, folder, env):
    """--dedupe keeps the first of the points that share position and texts, in order, and a merge
    of the file with itself keeps no more; --within keeps exactly the points on the north side of
    a latitude between two of them."""
    def key(point):
        return (point["x"], point["y"], tuple(point["lines"]))
    plain = [key(p) for p in points_of(dump, output)]
    seen, unique = set(), []
    for point in plain:
        if point not in seen:
            seen.add(point)
            unique.append(point)
    problems = []
    name = os.path.basename(gpx)
    made = os.path.join(folder, "selected.zdr")
    for arguments in (["--dedupe", name], ["--dedupe", "--merge", name, name]):
        run = subprocess.run([program, "--yes", "-o", made, *arguments], cwd=folder, env=env, capture_output=True,
                             timeout=120)
        if run.returncode != 0:
            problems.append("%s is not written: %r" % (" ".join(arguments[:-1]), run.stderr[-300:]))
        elif [key(p) for p in points_of(dump, made)] != unique:
            problems.append("%s keeps other points than the first of each repeat" % " ".join(arguments[:-1]))
    # A latitude in the widest gap between the points' latitudes (in map units, 1e-5 degrees).
    ys = sorted(set(point[1] for point in plain))
    gaps = [(b - a, a, b) for a, b in zip(ys, ys[1:])]
    if gaps and max(gaps)[0] > 20:
        _, low, high = max(gaps)
        south = (low + high) / 2 / 111111.11
        run = subprocess.run([program, "--yes", "-o", made, "--within", "%.6f,-180,90,180" % south, name], cwd=folder,
                             env=env, capture_output=True, timeout=120)
        expected = [point for point in plain if point[1] > (low + high) / 2]
        if run.returncode != 0:
            problems.append("--within is not written: %r" % run.stderr[-300:])
        elif [key(p) for p in points_of(dump, made)] != expected:
            problems.append("--within %.6f keeps other points than those north of it" % south)
        elif b"Outside the Area: %d of %d" % (len(plain) - len(expected), len(plain)) not in run.stderr:
            problems.append("--within does not say how many it left outside: %r" % run.stderr[-300:])
    return problems


def points_of(dump, path):
    check = subprocess.run([dump, "--json", path], capture_output=True)
    return json.loads(check.stdout.decode("latin-1"))["points"]


# The options that convert zdr-dump --gpx back into the database it came from.
ROUND_TRIP = ["--icon-by-sym", "--category", "<type>", "--name", "<name>", "--info1", "<desc>", "--info2", "<cmt>",
              "--info3", "<src>"]


def round_trip_with_symbols(program, dump, gpx, folder, env):
    """The same round trip of the file converted with --icon-by-sym: every icon comes back."""
    output = os.path.join(folder, "symbols", os.path.basename(gpx).split(".")[0] + ".zdr")
    os.makedirs(os.path.dirname(output), exist_ok=True)
    run = subprocess.run([program, "--yes", "--icon-by-sym", "-o", output, gpx], cwd=folder, env=env,
                         capture_output=True, timeout=120)
    if run.returncode != 0:
        return ["with --icon-by-sym it is not written: %r" % run.stderr[-300:]]
    return ["--icon-by-sym: " + problem for problem in round_trip(program, dump, output, folder, env)]


def round_trip(program, dump, output, folder, env):
    """zdr-dump --gpx of the output, well-formed XML, converted again with the options the README
    gives for it, is the same database byte for byte, but for its dates."""
    again = os.path.join(folder, "again")
    os.makedirs(again, exist_ok=True)
    gpx = os.path.join(again, os.path.basename(output)[:-4] + ".gpx")
    with open(gpx, "wb") as f:
        f.write(subprocess.run([dump, "--gpx", output], capture_output=True).stdout)
    try:
        xml.dom.minidom.parse(gpx)
    except Exception as error:  # noqa: BLE001 (any parser error is the finding)
        return ["zdr-dump --gpx is not well-formed XML: %s" % error]
    run = subprocess.run([program, "--yes", *ROUND_TRIP, gpx], cwd=again,
                         env=dict(env, XDG_CONFIG_HOME=os.path.join(folder, "fresh")), capture_output=True, timeout=120)
    if run.returncode != 0:
        return ["its GPX does not convert again: %r" % run.stderr[-500:]]
    with open(output, "rb") as f:
        first = f.read()
    with open(gpx[:-4] + ".zdr", "rb") as f:
        second = f.read()
    if digest_without_dates(first) == digest_without_dates(second):
        return []
    problems = ["the GPX round trip gives another database"]
    for i, (a, b) in enumerate(zip(points_of(dump, output), points_of(dump, gpx[:-4] + ".zdr"))):
        if a != b:
            problems.append("point %d: %r came back as %r" % (i, a, b))
    return problems[:5]


def unlisted_files(corpus):
    """Files in the corpus folder that its SOURCES.md does not name: the folder holds real files of
    known origin only (a fuzzer run once left hundreds of its own inputs there)."""
    listing = os.path.join(corpus, "SOURCES.md")
    if not os.path.exists(listing):
        return []
    with open(listing, encoding="utf-8") as f:
        named = set(re.findall(r"^\| `([^`]+)`", f.read(), re.M))
    return sorted(name for name in os.listdir(corpus) if name != "SOURCES.md" and name not in named)


def main():
    program, dump, corpus, sample, outcomes_path = sys.argv[1:6]
    sources = sorted(os.path.join(corpus, f) for f in os.listdir(corpus) if f.endswith(".gpx"))
    sources.append(sample)
    failures = 0
    for name in unlisted_files(corpus):
        print("FAIL %s: in the corpus folder but not in its SOURCES.md" % name)
        failures += 1
    lines = []
    with tempfile.TemporaryDirectory() as work:
        written_sources = []
        for source in sources:
            line, problems = convert(program, dump, source, work)
            lines.append(line)
            if " | written | " in line:
                written_sources.append(source)
            if " | refused | Points too far apart" in line or " | refused | Too many points" in line:
                line, more = split(program, dump, source, work)
                lines.append(line)
                problems += more
            for problem in problems:
                print("FAIL %s: %s" % (os.path.basename(source), problem))
                failures += 1
        for problem in merged(program, dump, written_sources, work):
            print("FAIL --merge: %s" % problem)
            failures += 1
    if os.environ.get("ZENDRO_UPDATE_OUTCOMES") == "1":
        with open(outcomes_path, "w") as f:
            f.write("\n".join(lines) + "\n")
        print("wrote", outcomes_path)
    else:
        with open(outcomes_path) as f:
            expected = dict((l.split(" | ")[0], l.rstrip("\n")) for l in f if l.strip())
        for line in lines:
            name = line.split(" | ")[0]
            if expected.get(name) != line:
                print("FAIL %s: outcome changed\n  expected %s\n  got      %s" % (name, expected.get(name), line))
                failures += 1
    files = [l for l in lines if " --split | " not in l]
    written = sum(1 for l in files if " | written | " in l)
    print("%d files: %d written, %d refused by the rules, %d of those split" % (
        len(files), written, len(files) - written, len(lines) - len(files)))
    print("%d passed, %d failed" % (len(lines) - min(failures, len(lines)), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

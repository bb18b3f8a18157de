#!/usr/bin/env python3
"""Writes the benchmark inputs, seeded and reproducible, into a folder.

  generate_inputs.py FOLDER        all inputs (about 600 MB); existing files are kept
  generate_inputs.py FOLDER --big-track   only track-1500mb.gpx (about 1.5 GB), for the Windows program

Realistic: waypoint files of 1,000, 10,000 and 100,000 waypoints with ele, time,
name, cmt, desc, sym and type; a track file of about 200 MB (2,000 waypoints,
2,000,000 track points with ele, time and extensions two levels deep).
Hostile: nesting a million levels deep; one waypoint with 200,000 children; a
waypoint whose child holds 100,000 tag-like pieces that the templates search;
the same pieces, then 100,000 children that fill them; 100,000 distinct missing tags;
131,072 missing tags that share one FNV-1a hash; a 50 MB attribute value; 5,000,000
attributes in one start tag; 100 MB without any '>'.
"""
import os
import random
import sys

WORDS = ("summit hut lake bridge spring chapel ridge saddle meadow forest cairn tower pass river falls "
         "viewpoint shelter trail junction ford parking camp rock cave glacier village mill").split()
SYMBOLS = ["Summit", "Flag, Blue", "Campground", "Parking Area", "Drinking Water", "Scenic Area", "Waypoint"]
HEADER = ('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="zendro bench" '
          'xmlns="http://www.topografix.com/GPX/1/1">\n'
          '  <metadata><name>Benchmark input</name><time>2024-05-01T07:00:00Z</time></metadata>\n')


def waypoint(r, i):
    lat, lon = 46.0 + r.random() * 2.0, 7.0 + r.random() * 3.0
    name = "%s %s %d" % (r.choice(WORDS).title(), r.choice(WORDS), i)
    return ('  <wpt lat="%.6f" lon="%.6f">\n    <ele>%.1f</ele>\n    <time>2024-05-%02dT%02d:%02d:%02dZ</time>\n'
            '    <name>%s</name>\n    <cmt>%s</cmt>\n    <desc>%s</desc>\n    <sym>%s</sym>\n    <type>%s</type>\n'
            '  </wpt>\n') % (lat, lon, 400 + r.random() * 3000, 1 + i % 28, i % 24, i % 60, (i * 7) % 60, name,
                             " ".join(r.choice(WORDS) for _ in range(6)), " ".join(r.choice(WORDS) for _ in range(12)),
                             r.choice(SYMBOLS), r.choice(WORDS).title())


def write_waypoints(path, count, seed):
    r = random.Random(seed)
    with open(path, "w") as f:
        f.write(HEADER)
        for i in range(count):
            f.write(waypoint(r, i))
        f.write("</gpx>\n")


def write_track(path, points=2000000):
    r = random.Random(200)
    with open(path, "w") as f:
        f.write(HEADER)
        for i in range(2000):
            f.write(waypoint(r, i))
        f.write("  <trk>\n    <name>Long ride</name>\n    <trkseg>\n")
        lat, lon = 46.5, 8.0
        chunk = []
        for i in range(points):
            lat += (r.random() - 0.5) * 0.0002
            lon += (r.random() - 0.5) * 0.0002
            chunk.append('<trkpt lat="%.5f" lon="%.5f"><ele>%d</ele><time>2024-05-01T%02d:%02d:%02dZ</time>'
                         '<extensions><p><h>%d</h></p></extensions></trkpt>\n'
                         % (lat, lon, 500 + i % 1000, (i // 3600) % 24, (i // 60) % 60, i % 60, 90 + i % 80))
            if len(chunk) == 10000:
                f.write("".join(chunk))
                chunk = []
        f.write("".join(chunk))
        f.write("    </trkseg>\n  </trk>\n</gpx>\n")


def fnv1a(state, data):
    for byte in data:
        state = ((state ^ byte) * 16777619) & 0xFFFFFFFF
    return state


def colliding_names(prefix, rounds, seed):
    """2**rounds names of prefix + rounds four-byte blocks with one 32-bit FNV-1a hash: a pair of colliding blocks per round (a birthday search from the state the
    rounds before leave), and every choice of one block of each pair."""
    r = random.Random(seed)
    letters = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    state = fnv1a(2166136261, prefix)
    pairs = []
    for _ in range(rounds):
        seen = {}
        while True:
            block = bytes(r.choice(letters) for _ in range(4))
            after = fnv1a(state, block)
            other = seen.setdefault(after, block)
            if other != block:
                pairs.append((other, block))
                state = after
                break
    names = [prefix]
    for pair in pairs:
        names = [name + block for name in names for block in pair]
    return [name.decode() for name in names]


def write_hostile(folder):
    def out(name):
        return open(os.path.join(folder, name), "w")
    with out("hostile-deep-nesting.gpx") as f:
        f.write(HEADER)
        f.write("".join("<n%d>" % i for i in range(1000000)))
        f.write("".join("</n%d>" % i for i in reversed(range(1000000))))
        f.write("</gpx>\n")
    with out("hostile-many-children.gpx") as f:
        f.write(HEADER + '<wpt lat="46.5" lon="8.0"><name>Many</name>\n')
        f.write("".join("<c%d>v</c%d>\n" % (i, i) for i in range(200000)))
        f.write("</wpt>\n</gpx>\n")
    with out("hostile-tag-pieces.gpx") as f:
        # One child holds 100,000 tag-like pieces; the name template takes them in, and every later
        # child then searches the grown template, and the clean-up removes them all.
        f.write(HEADER + '<wpt lat="46.5" lon="8.0"><name>')
        f.write("".join("<p%d>" % i for i in range(100000)))
        f.write("</name>\n")
        f.write("".join("<e%d>x</e%d>" % (i, i) for i in range(2000)))
        f.write("</wpt>\n</gpx>\n")
    with out("hostile-many-fills.gpx") as f:
        # One child brings 100,000 tags into the name template, and 100,000 children then fill
        # them one by one, some with a '<' that runs on into the tag behind.
        f.write(HEADER + '<wpt lat="46.5" lon="8.0"><name><![CDATA[')
        f.write("".join("<f%d>" % i for i in range(100000)))
        f.write("]]></name>\n")
        f.write("".join("<f%d>%s</f%d>" % (i, "&lt;" if i % 10 == 0 else "v", i) for i in range(100000)))
        f.write("<f1><![CDATA[<]]></f1></wpt>\n</gpx>\n")
    with out("hostile-missing-tags.gpx") as f:
        # 100,000 waypoints whose names each bring a distinct tag that nothing fills.
        f.write(HEADER)
        f.write("".join('<wpt lat="46.5" lon="8.0"><name>&lt;x<t%d></name></wpt>\n' % i for i in range(100000)))
        f.write("</gpx>\n")
    with out("hostile-colliding-tags.gpx") as f:
        # The same, with tags chosen so that a fixed hash would put them all in one slot.
        f.write(HEADER)
        f.write("".join('<wpt lat="46.5" lon="8.0"><name>&lt;x<%s></name></wpt>\n' % name
                        for name in colliding_names(b"t", 17, 7)))
        f.write("</gpx>\n")
    with out("hostile-huge-attribute.gpx") as f:
        f.write(HEADER + '<wpt lat="46.5" lon="8.0" note="' + "a" * (50 * 1024 * 1024) + '"><name>Big</name></wpt>\n</gpx>\n')
    with out("hostile-many-attributes.gpx") as f:
        # 5,000,000 attributes in one start tag, with lat and lon behind them all.
        f.write(HEADER + "<wpt")
        f.write(' a="1"' * 5000000)
        f.write(' lat="46.5" lon="8.0"><name>Wide</name></wpt>\n</gpx>\n')
    with out("hostile-no-closing-bracket.gpx") as f:
        block = "<wpt lat=\"1\" lon=\"2\" " * 2000
        for _ in range(100 * 1024 * 1024 // len(block)):
            f.write(block)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    if sys.argv[2:] == ["--big-track"]:
        # About 1.5 GB: what the Windows program must convert within its address space.
        path = os.path.join(folder, "track-1500mb.gpx")
        if not os.path.exists(path):
            write_track(path + ".part", 11100000)
            os.replace(path + ".part", path)
        return
    jobs = [("waypoints-1000.gpx", lambda p: write_waypoints(p, 1000, 1)),
            ("waypoints-10000.gpx", lambda p: write_waypoints(p, 10000, 10)),
            ("waypoints-100000.gpx", lambda p: write_waypoints(p, 100000, 100)),
            ("track-200mb.gpx", write_track)]
    for name, make in jobs:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            make(path + ".part")
            os.replace(path + ".part", path)
    hostile = ["hostile-deep-nesting.gpx", "hostile-many-children.gpx", "hostile-tag-pieces.gpx",
               "hostile-many-fills.gpx", "hostile-missing-tags.gpx", "hostile-colliding-tags.gpx",
               "hostile-huge-attribute.gpx", "hostile-many-attributes.gpx", "hostile-no-closing-bracket.gpx"]
    if not all(os.path.exists(os.path.join(folder, name)) for name in hostile):
        write_hostile(folder)


if __name__ == "__main__":
    main()

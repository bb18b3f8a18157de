#!/usr/bin/env python3
"""The command-line program end to end: options, exit status, messages, the
overwrite question with and without a terminal, the settings files and the
hand-over to the desktop's opener.

Usage: cli_e2e.py ZENDRO_CREATE SAMPLE_GPX
"""
import json
import os
import pty
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import xml.dom.minidom

from stored_settings import stored_value

PROGRAM = SAMPLE = DUMP = None


def warned(path):
    """What standard error says of the sample, whose waypoint 3 of 5 lacks desc: the warning and,
    as a detail line that names the file, how many waypoints lacked the tag."""
    return "Tag(s) Not Found: desc\n%s: desc: 1 of 5 waypoints\n" % path


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.config = os.path.join(self.folder, "config")
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.config)
        self.gpx = os.path.join(self.folder, "trip.gpx")
        shutil.copyfile(SAMPLE, self.gpx)
        self.zdr = os.path.join(self.folder, "trip.zdr")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def run_program(self, *arguments, **extra):
        return subprocess.run([PROGRAM, *arguments], env=extra.pop("env", self.env), capture_output=True,
                              text=extra.pop("text", True), stdin=subprocess.DEVNULL, timeout=60, **extra)

    def stored(self, name):
        return stored_value(os.path.join(self.config, "QuorviaSoft", "gpxtozendro"), name)

    def test_help_version_and_usage_errors(self):
        cases = [(["--help"], 0, "Usage: zendro-create"), (["-h"], 0, "Usage: zendro-create"),
                 (["--bogus"], 2, "unknown option --bogus"), (["--version", "--bogus"], 2, "unknown option --bogus"),
                 ([self.gpx, self.gpx], 2, "would be written to %s" % self.zdr), ([], 2, "no GPX file given"),
                 ([self.folder + "/trip.txt"], 2, "must end in \".gpx\""), (["trip.gpx "], 2, "must end in"),
                 (["--icon", "19", self.gpx], 2, "--icon takes a number from 1 to 18, not 19"),
                 (["--icon", "x", self.gpx], 2, "--icon takes a number from 1 to 18"), (["--name"], 2, "--name needs a value"),
                 (["--yes=1", self.gpx], 2, "--yes takes no value"),
                 ([self.gpx, "other.txt"], 2, "must end in \".gpx\": other.txt"),
                 (["-o", os.path.join(self.folder, "absent"), self.gpx, self.gpx[:-4] + "2.gpx"], 2,
                  "--output must name an existing folder")]
        for arguments, status, text in cases:
            run = self.run_program(*arguments)
            self.assertEqual(status, run.returncode, arguments)
            self.assertIn(text, run.stdout + run.stderr, arguments)
            if status == 2:
                self.assertFalse(os.path.exists(self.zdr), "a usage error converts nothing")
                # The problem and where to read more; the whole help would bury it.
                self.assertEqual("", run.stdout, arguments)
                self.assertTrue(run.stderr.endswith("\nTry 'zendro-create --help'.\n"), run.stderr)
                self.assertEqual(2, len(run.stderr.splitlines()), run.stderr)
        # The name and the version, as GNU tools print them.
        run = self.run_program("--version")
        self.assertEqual(0, run.returncode)
        self.assertRegex(run.stdout, r"^zendro-create [0-9]+\.[0-9]+\.[0-9]+\n$")

    def test_streams_quiet_and_bundled_options(self):
        # What scripts rely on: results on standard output, everything else on standard error;
        # -q leaves the failures only; short options bundle and take attached values as getopt's.
        out = os.path.join(self.folder, "out.zdr")
        run = self.run_program("-qy", "-o" + out, self.gpx)
        self.assertEqual((0, "", ""), (run.returncode, run.stdout, run.stderr))
        self.assertTrue(os.path.exists(out))
        run = self.run_program("-nqo", out, self.gpx)
        self.assertEqual((0, "", ""), (run.returncode, run.stdout, run.stderr), "a dry run, quiet, to out")
        broken = os.path.join(self.folder, "broken.gpx")
        with open(broken, "w") as f:
            f.write("<gpx><metadata></gpx>")
        run = self.run_program("--quiet", "--yes", self.gpx, broken)
        self.assertEqual(1, run.returncode)
        self.assertEqual("", run.stdout)
        self.assertEqual("Unable to process file: %s\n%s:1:6: <metadata> has no end tag </metadata>\n" % (broken, broken),
                         run.stderr, "failures are still told")
        run = self.run_program("-x", self.gpx)
        self.assertEqual((2, "zendro-create: unknown option -x\nTry 'zendro-create --help'.\n"),
                         (run.returncode, run.stderr))
        run = self.run_program("--", "-y")
        self.assertEqual(2, run.returncode, "after --, -y is a file name")
        self.assertIn("must end in", run.stderr)

    def test_converts_and_remembers_the_input(self):
        run = self.run_program(self.gpx)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual("Created File (%s - 5 Points)\n" % self.zdr, run.stdout)
        self.assertEqual(warned(self.gpx), run.stderr, "how many waypoints lacked each missing tag")
        self.assertEqual(1413 + 0, os.path.getsize(self.zdr))
        self.assertEqual(self.gpx.encode(), self.stored("Input"))
        self.assertIsNone(self.stored("Strings"), "only the parameters screen stores templates")

    def dump(self, path):
        check = subprocess.run([DUMP, "--json", path], capture_output=True, text=True)
        self.assertEqual(0, check.returncode, check.stderr)
        return json.loads(check.stdout)

    def test_several_files_each_as_their_own_run(self):
        # One good file, one broken one, one good one: each gets its own messages, the broken one
        # does not stop the third, and the exit status says that one was not written.
        broken = os.path.join(self.folder, "broken.gpx")
        with open(broken, "w") as f:
            f.write("<gpx><metadata></gpx>")
        second = os.path.join(self.folder, "second.gpx")
        shutil.copyfile(SAMPLE, second)
        run = self.run_program("--yes", self.gpx, broken, second)
        self.assertEqual(1, run.returncode, run.stderr)
        self.assertEqual(["Created File (%s - 5 Points)" % self.zdr, "Created File (%s.zdr - 5 Points)" % second[:-4]],
                         run.stdout.splitlines())
        self.assertEqual(warned(self.gpx) + "Unable to process file: " + broken + "\n" + broken +
                         ":1:6: <metadata> has no end tag </metadata>\n" + warned(second), run.stderr)
        self.assertEqual(second.encode(), self.stored("Input"), "the last file read")
        run = self.run_program("--yes", self.gpx, second)
        self.assertEqual(0, run.returncode, run.stderr)

    def test_output_option_for_one_file_and_for_several(self):
        elsewhere = os.path.join(self.folder, "out")
        os.mkdir(elsewhere)
        named = os.path.join(elsewhere, "Alps 2024.zdr")
        run = self.run_program("-o", named, self.gpx)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("Created File (%s - 5 Points)" % named, run.stdout)
        self.assertEqual("Alps 2024", self.dump(named)["title"], "the title comes from the output's path")
        self.assertFalse(os.path.exists(self.zdr))
        second = os.path.join(self.folder, "second.gpx")
        shutil.copyfile(SAMPLE, second)
        run = self.run_program("--output=" + elsewhere, self.gpx, second)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual(["Alps 2024.zdr", "second.zdr", "trip.zdr"], sorted(os.listdir(elsewhere)))
        # Two inputs of one name from different folders would land on one output.
        other = os.path.join(self.folder, "other")
        os.mkdir(other)
        shutil.copyfile(SAMPLE, os.path.join(other, "trip.gpx"))
        run = self.run_program("-o", elsewhere, self.gpx, os.path.join(other, "trip.gpx"))
        self.assertEqual(2, run.returncode)
        self.assertIn("would be written to %s/trip.zdr" % elsewhere, run.stderr)
        # One input into a folder: one that is there, or a name ending in '/'; an extension in
        # any case, as a camera or a card writes it.
        shouting = os.path.join(self.folder, "CARD.GPX")
        shutil.copyfile(SAMPLE, shouting)
        for folder, output in ((other, os.path.join(other, "CARD.zdr")), (other + "/", other + "/CARD.zdr")):
            run = self.run_program("--yes", "-o", folder, shouting)
            self.assertEqual(0, run.returncode, run.stderr)
            self.assertIn("Created File (%s - 5 Points)" % output, run.stdout)
        run = self.run_program("-o", os.path.join(self.folder, "nowhere") + "/", self.gpx)
        self.assertEqual(1, run.returncode)
        self.assertIn("nowhere/trip.zdr: No such file or directory", run.stderr)
        run = self.run_program("-o", other, "-")
        self.assertEqual(2, run.returncode)
        self.assertIn("standard input (-) has no name to name its output in a folder after", run.stderr)

    def test_templates_and_icon_for_one_run_and_saved(self):
        run = self.run_program("--name", "Name: <name> (<ele> m)", "--category", "a|b", "--info1=<cmt>",
                               "--icon", "12", self.gpx)
        self.assertEqual(0, run.returncode, run.stderr)
        first = self.dump(self.zdr)["points"][0]
        self.assertEqual(12, first["icon"])
        self.assertEqual("a b", first["lines"][0], "'|' becomes a blank")
        self.assertRegex(first["lines"][1], r"^Name: Eiffel Tower \([0-9.]+ m\)$")
        self.assertIsNone(self.stored("Strings"), "not stored without --save")
        run = self.run_program("--yes", "--info2", "x" * 450, "--icon", "3", "--save", self.gpx)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual(b"<type>|<name>|<desc>|" + b"x" * 399 + b"|", self.stored("Strings"))
        self.assertEqual(b"3", self.stored("Icon"))

    def test_dry_run_writes_and_asks_nothing(self):
        with open(self.zdr, "wb") as f:
            f.write(b"old")
        run = self.run_program("-n", self.gpx)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual("Would create File (%s - 5 Points)\n" % self.zdr, run.stdout)
        self.assertEqual(warned(self.gpx), run.stderr)
        with open(self.zdr, "rb") as f:
            self.assertEqual(b"old", f.read())
        self.assertIsNone(self.stored("Input"))
        self.assertEqual([], [n for n in os.listdir(self.folder) if n.startswith(".zdr-")])
        # The same refusals as a real run.
        broken = os.path.join(self.folder, "broken.gpx")
        with open(broken, "w") as f:
            f.write("<gpx>\n<metadata>\n</gpx>")
        run = self.run_program("--dry-run", broken)
        self.assertEqual(1, run.returncode)
        self.assertEqual("Unable to process file: %s\n%s:2:1: <metadata> has no end tag </metadata>\n" % (broken, broken),
                         run.stderr)

    def test_any_number_of_threads_gives_the_same_outcome(self):
        # Over 2 MB, so that the text is read in chunks; some points cannot be read, some lie
        # outside the area; the second file is not plain (a declaration), the third is cut short.
        rows = []
        for i in range(20000):
            lat = "x" if i % 997 == 5 else "%d.%04d" % (40 + i % 10, i)
            rows.append('<wpt lat="%s" lon="%d.5"><name>P %d</name><desc><![CDATA[a <b> %d]]></desc>'
                        '<!-- </wpt> --><sym>S</sym></wpt>\n' % (lat, i % 20, i, i))
        body = "<gpx><metadata><name>m</name></metadata>\n" + "".join(rows) + "</gpx>\n"
        texts = {"plain.gpx": body, "declared.gpx": "<!DOCTYPE gpx>" + body,
                 "cut.gpx": body[:len(body) * 2 // 3]}
        for name, text in texts.items():
            with open(os.path.join(self.folder, name), "w") as f:
                f.write(text)
        seen = {}
        for threads in ("1", "2", "7"):
            out = os.path.join(self.folder, "t" + threads) + os.sep
            os.mkdir(out)
            for name in texts:
                run = self.run_program("--threads", threads, "--within", "42,0,60,30", "-o", out,
                                       os.path.join(self.folder, name))
                written = b""
                if os.path.exists(os.path.join(out, name[:-4] + ".zdr")):
                    with open(os.path.join(out, name[:-4] + ".zdr"), "rb") as f:
                        written = f.read()
                # The database's dates are the run's own.
                outcome = (run.returncode, run.stdout.replace(out, ""), run.stderr.replace(out, ""),
                           written[:36] + written[48:])
                self.assertEqual(seen.setdefault(name, outcome), outcome, name + " with threads " + threads)
        self.assertIn("Skipped", seen["plain.gpx"][2])
        self.assertIn("Outside the Area", seen["plain.gpx"][2])

    def test_relative_input_is_stored_as_an_absolute_path(self):
        run = self.run_program("--yes", "./trip.gpx", cwd=self.folder)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("Created File (./trip.zdr - 5 Points)", run.stdout, "messages keep the path as given")
        self.assertEqual(self.gpx.encode(), self.stored("Input"))

    def test_open_that_fails_is_told_and_the_status_stays(self):
        tools = os.path.join(self.folder, "bin")
        os.makedirs(tools)
        opener = "open" if sys.platform == "darwin" else "xdg-open"
        with open(os.path.join(tools, opener), "w") as f:
            f.write("#!/bin/sh\nexit 3\n")
        os.chmod(os.path.join(tools, opener), 0o755)
        run = self.run_program("--yes", "--open", self.gpx, env=dict(self.env, PATH=tools))
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual(warned(self.gpx) + "%s: could not be opened: %s exited with status 3\n" % (self.zdr, opener),
                         run.stderr)
        empty = os.path.join(self.folder, "empty-bin")
        os.makedirs(empty)
        run = self.run_program("--yes", "--open", self.gpx, env=dict(self.env, PATH=empty))
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("%s: could not be opened: %s could not be started: No such file or directory" % (self.zdr, opener),
                      run.stderr)

    def test_icons_by_symbol(self):
        with open(self.gpx, "w") as f:
            f.write("<gpx>" + "".join("<wpt lat='1' lon='%d'>%s</wpt>" % (i, sym) for i, sym in enumerate([
                "<sym>Restaurant</sym>", "<sym> SUMMIT\n</sym>", "<sym>Flag, Blue</sym>", "<sym>Unheard Of</sym>",
                "", "<sym><![CDATA[Lodging]]></sym>",
                # Compared as the device shows them: references decoded, comments left out.
                "<sym>Caf&#233;</sym>", "<sym>Hut<!-- x --></sym>", "<sym>Food &amp;\n  Drink</sym>"])) + "</gpx>")
        user_map = os.path.join(self.folder, "my-icons.txt")
        with open(user_map, "w") as f:
            f.write("# mine\n\nunheard of = 14\n  Flag, Blue=2\nFood & Drink = 7\n")
        cases = [([], [9] * 9),
                 (["--icon-by-sym"], [7, 3, 10, 9, 9, 11, 7, 11, 9]),
                 (["--icon-by-sym", "--icon", "5"], [7, 3, 10, 5, 5, 11, 7, 11, 5]),
                 (["--icon-map", user_map], [9, 9, 2, 14, 9, 9, 9, 9, 7])]
        for options, icons in cases:
            run = self.run_program("--yes", *options, self.gpx)
            self.assertEqual(0, run.returncode, (options, run.stderr))
            self.assertEqual(icons, [p["icon"] for p in self.dump(self.zdr)["points"]], options)
        # The symbol still fills a <sym> template tag.
        run = self.run_program("--yes", "--icon-by-sym", "--category", "<sym>", self.gpx)
        self.assertEqual("Restaurant", self.dump(self.zdr)["points"][0]["lines"][0])
        # The table in use, and a bad line as a usage error naming the file, the line and its text.
        run = self.run_program("--list-icon-map", "--icon-map", user_map)
        self.assertEqual((0, "unheard of = 14\nFlag, Blue = 2\nFood & Drink = 7\n"), (run.returncode, run.stdout))
        run = self.run_program("--list-icon-map")
        self.assertIn("Restaurant = 7\n", run.stdout)
        self.assertIn("Museum = 16\n", run.stdout)
        for bad in ("Museum = 19", "Museum", "= 3", "Museum = x"):
            with open(user_map, "w") as f:
                f.write("Restaurant = 7\n%s\n" % bad)
            run = self.run_program("--icon-map", user_map, self.gpx)
            self.assertEqual(2, run.returncode, bad)
            self.assertIn("%s:2: not a 'symbol = number' line (number 1 to 18): %s" % (user_map, bad), run.stderr)
        # A byte-order mark is no part of the first symbol; a symbol given twice names both lines;
        # every bad line is told, up to ten, each quoted to 80 bytes.
        with open(user_map, "wb") as f:
            f.write(b"\xef\xbb\xbfRestaurant = 7\n")
        run = self.run_program("--list-icon-map", "--icon-map", user_map)
        self.assertEqual((0, "Restaurant = 7\n"), (run.returncode, run.stdout))
        with open(user_map, "w") as f:
            f.write("Restaurant = 7\n# a comment\nrestaurant = 8\n" + "".join("bad %d\n" % i for i in range(12)) +
                    "x" * 50000 + "\n")
        run = self.run_program("--icon-map", user_map, self.gpx)
        self.assertEqual(2, run.returncode)
        lines = run.stderr.splitlines()
        self.assertEqual("zendro-create: %s:3: the symbol 'restaurant' is given on line 1 already" % user_map, lines[0])
        self.assertEqual(10, len(lines) - 1, "ten problems and where to read more")
        self.assertEqual("zendro-create: %s:12: not a 'symbol = number' line (number 1 to 18): bad 8" % user_map, lines[9])
        with open(user_map, "w") as f:
            f.write("y" * 50000 + "\n")
        run = self.run_program("--icon-map", user_map, self.gpx)
        self.assertLess(len(run.stderr), 300, "a long line is quoted short")
        self.assertIn("y" * 80 + "...", run.stderr)
        # Regular files only, as for GPX inputs: nothing blocks, nothing is read without end.
        fifo = os.path.join(self.folder, "map.fifo")
        os.mkfifo(fifo)
        for path in (fifo, "/dev/zero", self.folder):
            run = self.run_program("--icon-map", path, self.gpx)
            self.assertEqual(2, run.returncode, path)
            self.assertIn("%s: " % path, run.stderr)
        self.assertIn("not a regular file", self.run_program("--icon-map", fifo, self.gpx).stderr)

    def test_device_text(self):
        # Each case: the file's declaration, the name child's bytes, the options, the name line's bytes.
        utf8 = "<?xml version='1.0' encoding='UTF-8'?>"
        cases = [
            ("", b"Caf&#233; &amp; Bar", [], b"Caf&#233; &amp; Bar"),
            ("", b"Caf&#233; &amp; Bar", ["--device-text"], b"Caf\xe9 & Bar"),
            ("", b"&#xE9;&#xe9;&#233;&quot;&apos;&gt;&lt;", ["--device-text"], b"\xe9\xe9\xe9\"'><"),
            ("", b"Caf\xc3\xa9", ["--device-text"], b"Caf\xe9"),
            (utf8, b"Caf\xc3\xa9 \xe2\x82\xac", ["--device-text"], b"Caf\xe9 \x80"),
            ("<?xml version='1.0' encoding='ISO-8859-1'?>", b"Caf\xe9", ["--device-text"], b"Caf\xe9"),
            ("<?xml version='1.0' encoding='windows-1252'?>", b"\x80 5", ["--device-text"], b"\x80 5"),
            ("", b"\xc5\x81\xc3\xb3d\xc5\xba", ["--device-text"], b"?\xf3d?"),
            ("", b"\xc5\x81\xc3\xb3d\xc5\xba", ["--device-text", "--codepage", "1250"], b"\xa3\xf3d\x9f"),
            ("", b"a&#124;b|c", ["--device-text"], b"a b c"),
            ("", b"&nbsp;&#0;&#xD800;&unknown;", ["--device-text"], b"&nbsp;&#0;&#xD800;&unknown;"),
            ("", b"\xc3\xa9" * 100, ["--device-text"], b"\xe9" * 79),
            # Cut where a character ends, raw or not.
            ("", b"\xc3\xa9" * 100, [], b"\xc3\xa9" * 39),
            # In a double-byte code page a cut never splits a character: its lead byte would take
            # the next line's separator with it.
            ("", "\u30a2".encode() * 50, ["--device-text", "--codepage", "932"], b"\x83\x41" * 39),
            ("", b"ab" + "\u30a2".encode() * 50, ["--device-text", "--codepage", "932"], b"ab" + b"\x83\x41" * 38),
            # The template's own text goes into the code page too.
            ("", b"x", ["--device-text", "--name", "\u20ac \u00f6 <name>"], b"\x80 \xf6 x"),
            ("", b"<![CDATA[&#233;]]>", ["--device-text"], b"\xe9"),
            # Decoded once the templates are filled: a decoded '<' is no placeholder.
            ("", b"3 &lt; 5 and x&lt;y&gt;z", ["--device-text"], b"3 < 5 and x<y>z"),
            # Line breaks and indentation of a pretty-printed file are one blank each, trimmed.
            ("", b"\n      Hut on the\n\t  ridge  \r\n   ", ["--device-text"], b"Hut on the ridge"),
            ("", b"\n  Hut\n", [], b"\n  Hut\n"),
            # In code page 932 the katakana PO is 83 7C: its second byte would split the lines.
            ("", "\u30a2|\u30dd\u30a4".encode(), ["--device-text", "--codepage", "932"], b"\x83\x41 ?\x83\x43"),
            # A declaration that names an encoding that does not read markup as ASCII: UTF-8.
            ("<?xml version='1.0' encoding='UTF-16'?>", b"Caf\xc3\xa9", ["--device-text"], b"Caf\xe9"),
            ("<?xml version='1.0' encoding='UTF-7'?>", b"Caf\xc3\xa9 +AGE-", ["--device-text"], b"Caf\xe9 +AGE-"),
        ]
        for declaration, name, options, expected in cases:
            with open(self.gpx, "wb") as f:
                f.write(declaration.encode() + b"<gpx><wpt lat='1' lon='1'><name>" + name + b"</name></wpt></gpx>")
            run = self.run_program("--yes", *options, self.gpx)
            self.assertEqual(0, run.returncode, (name, run.stderr))
            line = self.dump(self.zdr)["points"][0]["lines"][1]
            self.assertEqual(expected, line.encode("latin-1"), (declaration, name, options))
        # The choices the parameters screen stores hold without the options.
        store = os.path.join(self.config, "QuorviaSoft", "gpxtozendro")
        os.makedirs(store, exist_ok=True)
        for name, value in (("DeviceText", "1"), ("CodePage", "1250")):
            with open(os.path.join(store, name), "w") as f:
                f.write(value)
        with open(self.gpx, "wb") as f:
            f.write(b"<gpx><wpt lat='1' lon='1'><name>\xc5\x81\xc3\xb3d\xc5\xba &amp;</name></wpt></gpx>")
        run = self.run_program("--yes", self.gpx)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual(b"\xa3\xf3d\x9f &", self.dump(self.zdr)["points"][0]["lines"][1].encode("latin-1"))
        for name in ("DeviceText", "CodePage"):
            os.remove(os.path.join(store, name))
        for options, problem in [(["--device-text", "--codepage", "99999"], "no converter to code page 99999"),
                                 (["--codepage", "x"], "--codepage takes a code page number, not x")]:
            run = self.run_program(*options, self.gpx)
            self.assertEqual(2, run.returncode, options)
            self.assertIn(problem, run.stderr)
        # A code page alone asks for the device's text, as an icon map asks for icons by symbol.
        run = self.run_program("--yes", "--codepage", "1250", self.gpx)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual(b"\xa3\xf3d\x9f &", self.dump(self.zdr)["points"][0]["lines"][1].encode("latin-1"))

    def test_missing_input_is_a_system_error_on_stderr(self):
        missing = os.path.join(self.folder, "absent.gpx")
        run = self.run_program(missing)
        self.assertEqual(1, run.returncode)
        self.assertEqual("", run.stdout)
        self.assertEqual("%s: No such file or directory\n" % missing, run.stderr)
        self.assertIsNone(self.stored("Input"))

    def test_refusals_exit_one_and_say_why_on_stderr(self):
        cases = [("<!-- made by hand -->\n<gpx>\n  <metadata>\n  <wpt lat='1' lon='1'/>\n</gpx>",
                  "Unable to process file: ", ":3:3: <metadata> has no end tag </metadata>"),
                 ("<gpx><trk><trkseg>" + "<trkpt lat='1' lon='1'/>" * 1200 + "</trkseg></trk></gpx>",
                  "No points processed from file: ", ": no wpt elements; it holds 1 trk with 1,200 trkpt")]
        for content, message, reason in cases:
            with open(self.gpx, "w") as f:
                f.write(content)
            run = self.run_program(self.gpx)
            self.assertEqual(1, run.returncode)
            self.assertEqual("", run.stdout, "a refusal is no output for scripts")
            self.assertEqual(message + self.gpx + "\n" + self.gpx + reason + "\n", run.stderr)
            self.assertFalse(os.path.exists(self.zdr))

    def test_overwrite_without_a_terminal_is_no_unless_yes(self):
        with open(self.zdr, "wb") as f:
            f.write(b"old")
        run = self.run_program(self.gpx)
        self.assertEqual(1, run.returncode)
        self.assertIn("Overwrite existing file: %s [y/N] n (no terminal to ask)" % self.zdr, run.stderr)
        self.assertEqual("", run.stdout)
        with open(self.zdr, "rb") as f:
            self.assertEqual(b"old", f.read())
        run = self.run_program("--yes", self.gpx)
        self.assertEqual(0, run.returncode)
        self.assertEqual(1413, os.path.getsize(self.zdr))

    def run_on_terminal(self, arguments, replies, stdout_path=None, seconds=30, term="dumb", env_extra=None):
        """Runs the program on a pseudo-terminal; each reply is typed once its prompt text has shown.
        With stdout_path, standard output goes to that file instead; input and errors stay on the terminal."""
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.folder)
            if stdout_path is not None:
                os.dup2(os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 1)
            os.execve(PROGRAM, [PROGRAM, *arguments], dict(self.env, TERM=term, **(env_extra or {})))
        seen, replies = b"", list(replies)
        deadline = time.time() + seconds
        while time.time() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                seen += chunk
            if replies and replies[0][0] in seen:
                prompt, reply = replies.pop(0)
                os.write(fd, reply + b"\n")
                seen = seen.replace(prompt, b"(answered)", 1)
        if replies:
            os.kill(pid, 9)  # a prompt never showed: the program would wait for ever
        ended = os.waitpid(pid, os.WNOHANG)
        for _ in range(50):
            if ended != (0, 0):
                break
            time.sleep(0.1)
            ended = os.waitpid(pid, os.WNOHANG)
        if ended == (0, 0):
            os.kill(pid, 9)  # it still waits for input that no reply gives
            ended = os.waitpid(pid, 0)
        status = ended[1]
        return os.waitstatus_to_exitcode(status), seen.decode("latin-1")

    def test_prompts_edit_as_a_shell_does(self):
        if b"libedit" not in subprocess.run(["ldd", PROGRAM], capture_output=True).stdout:
            self.skipTest("built without editline")
        # "tri.gpx", four times the left arrow, "p": the line reads "trip.gpx", not "tri.gpx^[[D...".
        status, screen = self.run_on_terminal([], [(b"> ", b"1"), (b"GPX file", b"tri.gpx" + b"\x1b[D" * 4 + b"p")],
                                              term="xterm")
        self.assertEqual(0, status, screen)
        self.assertIn("Created File (%s - 5 Points)" % self.zdr, screen)
        # Tab completes as a shell does: a folder with its '/', a name with blanks as it is, a GPX
        # file with nothing after it, and only GPX files and folders.
        folder = os.path.join(self.folder, "my trips")
        os.mkdir(folder)
        shutil.copyfile(SAMPLE, os.path.join(folder, "alps 2024.gpx"))
        with open(os.path.join(folder, "alps notes.txt"), "w") as f:
            f.write("not a GPX file")
        status, screen = self.run_on_terminal([], [(b"> ", b"1"), (b"GPX file", b"my\tal\t")], term="xterm")
        self.assertEqual(0, status, screen)
        self.assertIn("Created File (%s - 5 Points)" % os.path.join(folder, "alps 2024.zdr"), screen)
        # Esc then Enter goes back; each prompt has its own history, so Up at the file prompt
        # brings back the path typed there, not the menu's "1"; "~/" is the home folder.
        status, screen = self.run_on_terminal([], [(b"> ", b"1"), (b"GPX file", b"\x1b"), (b"> ", b"1"),
                                                   (b"GPX file", b"nowhere"), (b"> ", b"1"), (b"GPX file", b"\x1b[A"),
                                                   (b"> ", b"1"), (b"GPX file", b"~/trip"), (b"[y/N]", b"y")],
                                              term="xterm", env_extra={"HOME": self.folder})
        self.assertEqual(0, status, screen)
        self.assertEqual(2, screen.count("File not found: nowhere.gpx"), screen)
        self.assertIn("Created File (%s - 5 Points)" % self.zdr, screen)
        # A template to edit starts as its text: " m" typed after it keeps "<name>".
        status, screen = self.run_on_terminal([], [(b"> ", b"2"), (b"> ", b"2"), (b"(Enter keeps it", b" m"),
                                                   (b"> ", b"o"), (b"> ", b"x")], term="xterm")
        self.assertEqual(b"<type>|<name> m|<desc>||", self.stored("Strings"))

    def test_the_main_screen_without_a_stored_input_and_standard_input_on_a_terminal(self):
        status, screen = self.run_on_terminal([], [(b"> ", b"1"), (b"GPX file (Enter goes back): ", b""), (b"> ", b"x")])
        self.assertEqual(1, status, screen)
        # Reading GPX text typed on the terminal: said, and ended with Ctrl-D.
        status, screen = self.run_on_terminal(["-o", self.zdr, "-"],
                                              [(b"of its own.", b"<gpx><wpt lat='1' lon='1'/></gpx>\n\x04")])
        self.assertEqual(0, status, screen)
        self.assertIn("Reading GPX text from the terminal: end it with Ctrl-D on a line (answered)", screen)
        self.assertIn("Created File (%s - 1 Points)" % self.zdr, screen)

    def test_screens_on_a_terminal_choose_the_file_and_convert(self):
        # The stored input is proposed; the parameters screen changes the Name template first.
        os.makedirs(os.path.join(self.config, "QuorviaSoft", "gpxtozendro"))
        with open(os.path.join(self.config, "QuorviaSoft", "gpxtozendro", "Input"), "w") as f:
            f.write(self.gpx)
        # Ctrl-U empties the line, which starts as the template's text.
        status, screen = self.run_on_terminal([], [(b"> ", b"2"), (b"> ", b"2"), (b"(Enter keeps it", b"\x15<ele> m"),
                                                   (b"> ", b"o"), (b"> ", b"1"), (b"takes it", b"")])
        self.assertEqual(0, status, screen)
        self.assertIn("Quorvia Zendro Create/Conversion", screen)
        self.assertIn("Specify Sources of Data", screen)
        self.assertIn("Created File (%s - 5 Points)" % self.zdr, screen)
        self.assertEqual(b"<type>|<ele> m|<desc>||", self.stored("Strings"))
        self.assertEqual(b"9", self.stored("Icon"))
        status, screen = self.run_on_terminal([], [(b"> ", b"x")])
        self.assertEqual(1, status, "leaving the main screen writes nothing")

    def answer_on_terminal(self, answer):
        """The overwrite question on a pseudo-terminal, answered with answer."""
        with open(self.zdr, "wb") as f:
            f.write(b"old")
        return self.run_on_terminal([self.gpx], [(b"[y/N]", answer)])

    def test_overwrite_question_on_a_terminal(self):
        status, screen = self.answer_on_terminal(b"n")
        self.assertEqual(1, status, screen)
        with open(self.zdr, "rb") as f:
            self.assertEqual(b"old", f.read())
        status, screen = self.answer_on_terminal(b"y")
        self.assertEqual(0, status, screen)
        self.assertIn("Created File (", screen)
        self.assertEqual(1413, os.path.getsize(self.zdr))

    def test_overwrite_question_reaches_the_terminal_when_the_output_goes_to_a_file(self):
        # Standard output goes to a log; the question is asked on the terminal, where the answer
        # is typed, and the log holds only the result.
        with open(self.zdr, "wb") as f:
            f.write(b"old")
        log = os.path.join(self.folder, "log")
        status, screen = self.run_on_terminal([self.gpx], [(b"[y/N]", b"y")], stdout_path=log, seconds=10)
        self.assertEqual(0, status, screen)
        self.assertIn("Overwrite existing file: %s (answered)" % self.zdr, screen)
        with open(log) as f:
            self.assertEqual(["Created File (%s - 5 Points)" % self.zdr], f.read().splitlines())

    def test_output_path_that_is_a_folder(self):
        os.mkdir(self.zdr)
        run = self.run_program(self.gpx)
        self.assertEqual(1, run.returncode)
        self.assertEqual(warned(self.gpx) + "%s: Is a directory\n" % self.zdr, run.stderr)
        self.assertEqual(["config", "trip.gpx", "trip.zdr"], sorted(os.listdir(self.folder)))

    def test_outputs_that_are_not_regular_files_are_left_alone(self):
        # A FIFO would block the writer, and a device reached through a link would be replaced by
        # a file; a device node of the test's own stands in for /dev/null, which root could replace.
        cases = [("a FIFO", lambda path: os.mkfifo(path))]
        if os.geteuid() == 0:
            device = os.path.join(self.folder, "null-device")
            os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            cases.append(("a link to a device", lambda path: os.symlink(device, path)))
        for what, make in cases:
            make(self.zdr)
            run = self.run_program("--yes", self.gpx)
            self.assertEqual(1, run.returncode, what)
            self.assertEqual(warned(self.gpx) + "%s: not a regular file\n" % self.zdr, run.stderr, what)
            self.assertNotIn("Created File", run.stdout, what)
            self.assertFalse(stat.S_ISREG(os.stat(self.zdr).st_mode), what)
            self.assertEqual([], [n for n in os.listdir(self.folder) if n.startswith(".zdr-")], what)
            os.remove(self.zdr)

    def test_an_output_that_cannot_be_looked_at_counts_as_existing(self):
        # Without a terminal the question's answer is No, so the file must stay. A link that leads
        # round in a circle cannot be looked at even by root; a file without permissions can,
        # so that case runs as another user when the tests run as root.
        os.symlink(self.zdr, self.zdr)
        run = self.run_program(self.gpx)
        self.assertEqual(1, run.returncode)
        self.assertIn("Overwrite existing file: %s [y/N] n" % self.zdr, run.stderr)
        self.assertTrue(os.path.islink(self.zdr))
        os.remove(self.zdr)
        with open(self.zdr, "wb") as f:
            f.write(b"old")
        os.chmod(self.zdr, 0)
        prefix = []
        if os.geteuid() == 0:
            os.chmod(self.folder, 0o777)
            for path in (self.zdr, self.gpx):
                os.chown(path, 65534, 65534)
            prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
        run = subprocess.run(prefix + [PROGRAM, self.gpx], env=self.env, capture_output=True, text=True,
                             stdin=subprocess.DEVNULL, timeout=60)
        self.assertEqual(1, run.returncode, run.stderr)
        self.assertIn("Overwrite existing file: %s [y/N] n" % self.zdr, run.stderr)
        os.chmod(self.zdr, 0o600)
        with open(self.zdr, "rb") as f:
            self.assertEqual(b"old", f.read())

    def test_inputs_and_settings_that_are_not_regular_files_block_nothing(self):
        fifo = os.path.join(self.folder, "pipe.gpx")
        os.mkfifo(fifo)
        device = os.path.join(self.folder, "zero.gpx")
        os.symlink("/dev/zero", device)
        for path in (fifo, device):
            run = self.run_program(path)
            self.assertEqual(1, run.returncode, path)
            self.assertEqual("%s: not a regular file\n" % path, run.stderr)
        # A stored value that is a FIFO reads as missing: the defaults, and no wait at start-up.
        store = os.path.join(self.config, "QuorviaSoft", "gpxtozendro")
        os.makedirs(store, exist_ok=True)
        for name in ("settings", "Strings", "Icon", "Input"):
            os.mkfifo(os.path.join(store, name))
        run = self.run_program("--yes", self.gpx)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual("Created File (%s - 5 Points)\n" % self.zdr, run.stdout)

    def test_too_many_points_are_refused_before_they_are_all_collected(self):
        # One more than the most that one file can hold, with the smallest entries.
        with open(self.gpx, "w") as f:
            f.write("<gpx>" + "<wpt lat='1' lon='1'/>" * 2162590 + "</gpx>")
        run = self.run_program("--yes", self.gpx)
        self.assertEqual(1, run.returncode, run.stderr)
        self.assertEqual("Too many points for one file: %s (more than one file holds; --split writes several)\n" % self.gpx,
                         run.stderr)
        self.assertFalse(os.path.exists(self.zdr))

    def test_an_interrupted_write_leaves_no_temporary_file(self):
        # A large output, and the signal sent as soon as its temporary file shows.
        with open(self.gpx, "w") as f:
            f.write("<gpx>" + "".join("<wpt lat='%d' lon='1'><name>%s</name><desc>%s</desc></wpt>"
                                      % (i % 50, "n" * 70, "d" * 70) for i in range(120000)) + "</gpx>")
        with open(self.zdr, "wb") as f:
            f.write(b"old")
        interrupted = 0
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            process = subprocess.Popen([PROGRAM, "--yes", self.gpx], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.time() + 60
            while process.poll() is None and time.time() < deadline:
                if any(n.startswith(".zdr-") for n in os.listdir(self.folder)):
                    process.send_signal(sig)
                    break
            status = process.wait(timeout=60)
            if status == -sig:
                interrupted += 1
                with open(self.zdr, "rb") as f:
                    self.assertEqual(b"old", f.read(), sig)
            self.assertEqual([], [n for n in os.listdir(self.folder) if n.startswith(".zdr-")], sig)
        self.assertGreater(interrupted, 0, "no signal reached a write under way")

    def test_the_file_size_limit_is_told_and_leaves_nothing(self):
        # (ulimit -f 500; zendro-create ...): the write fails, is told, and its temporary file goes.
        import resource
        with open(self.gpx, "w") as f:
            f.write("<gpx>" + "".join("<wpt lat='%d' lon='1'><name>%s</name></wpt>" % (i % 50, "n" * 70)
                                      for i in range(20000)) + "</gpx>")
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (500 * 512, 500 * 512))
        run = subprocess.run([PROGRAM, "-qy", "-o", "x.zdr", self.gpx], env=self.env, cwd=self.folder, capture_output=True,
                             text=True, stdin=subprocess.DEVNULL, timeout=60, preexec_fn=limit)
        self.assertEqual(1, run.returncode, run.stderr)
        self.assertEqual("x.zdr: File too large\n", run.stderr)
        self.assertEqual(["config", "trip.gpx"], sorted(os.listdir(self.folder)))

    def test_an_output_name_of_255_bytes_can_be_written(self):
        gpx = os.path.join(self.folder, "a" * 251 + ".gpx")
        shutil.copyfile(SAMPLE, gpx)
        run = self.run_program(gpx)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertTrue(os.path.exists(gpx[:-4] + ".zdr"))

    def test_control_bytes_from_outside_reach_the_terminal_as_text(self):
        # A tag in a template (from a script, say), and a path, could otherwise move the cursor,
        # clear the screen or set the window's title; ordinary UTF-8 text stays as it is.
        folder = os.path.join(self.folder, "x\x1b]0;title\x07")
        os.mkdir(folder)
        gpx, zdr = os.path.join(folder, "trip.gpx"), os.path.join(folder, "trip.zdr")
        with open(gpx, "wb") as f:
            f.write(b"<gpx><wpt lat='1' lon='1'><name>n</name></wpt></gpx>")
        tag = b"<\x1b[31mZ\xc3\xbcrich\r\t\x7f\xc2\x9b2J>"
        runs = [subprocess.run([PROGRAM.encode(), b"--name", b"<name>" + tag, path.encode()], env=self.env,
                               capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
                for path in (gpx, os.path.join(folder, "absent.gpx"))]
        shown_folder = os.path.join(self.folder, "x\\x1b]0;title\\x07").encode()
        self.assertEqual(b"Created File (" + shown_folder + b"/trip.zdr - 1 Points)\n", runs[0].stdout)
        self.assertTrue(runs[0].stderr.startswith(b"Tag(s) Not Found: type,\\x1b[31mZ\xc3\xbcrich\\x0d\t\\x7f\\xc2\\x9b2J,desc\n"
                                                  + shown_folder + b"/trip.gpx: type: "), runs[0].stderr)
        self.assertEqual(shown_folder + b"/absent.gpx: No such file or directory\n", runs[1].stderr)
        self.assertTrue(os.path.exists(zdr))

    def without_dates(self, data):
        return data[:36] + bytes(8) + data[44:]

    def test_standard_input_and_output(self):
        self.assertEqual(0, self.run_program("--yes", self.gpx).returncode)
        with open(self.zdr, "rb") as f:
            plain = self.without_dates(f.read())
        # A pipe in, a file out: the bytes of converting the file, the input named as such.
        piped = os.path.join(self.folder, "piped")
        os.mkdir(piped)
        with open(self.gpx, "rb") as given:
            run = subprocess.run([PROGRAM, "-o", os.path.join(piped, "trip.zdr"), "-"], stdin=given, env=self.env,
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual((0, "Created File (%s/trip.zdr - 5 Points)\n" % piped), (run.returncode, run.stdout))
        self.assertEqual(warned("(standard input)"), run.stderr)
        with open(os.path.join(piped, "trip.zdr"), "rb") as f:
            self.assertEqual(plain, self.without_dates(f.read()))
        # A file to a pipe: the database alone on standard output, every message on standard error;
        # the database is named after the input.
        run = subprocess.run("%s -o - %s | cat" % (PROGRAM, self.gpx), shell=True, env=self.env, capture_output=True,
                             timeout=60)
        self.assertEqual(0, run.returncode)
        self.assertEqual(plain, self.without_dates(run.stdout))
        self.assertTrue(run.stderr.endswith(b"Created File ((standard output) - 5 Points)\n"), run.stderr)
        # Standard input is never stored as the last input; an empty one is an empty file.
        self.assertEqual(os.path.abspath(self.gpx).encode(), self.stored("Input"))
        run = subprocess.run([PROGRAM, "-o", os.path.join(piped, "x.zdr"), "-"], stdin=subprocess.DEVNULL, env=self.env,
                             capture_output=True, text=True, timeout=60)
        self.assertEqual((1, "No points processed from file: (standard input)\n(standard input): the file is empty\n"),
                         (run.returncode, run.stderr))
        # Typed on a terminal, up to Ctrl-D (short, as the terminal echoes it); a database is never
        # written to a terminal.
        out = os.path.join(piped, "typed.zdr")
        status, screen = self.run_on_terminal(["-o", out, "-"], [(b"", b"<gpx><wpt lat='1' lon='2'/>\n</gpx>\n\x04")])
        self.assertEqual(0, status, screen)
        self.assertEqual(1, len(json.loads(subprocess.run([DUMP, "--json", out], capture_output=True).stdout)["points"]))
        status, screen = self.run_on_terminal(["-o", "-", self.gpx], [])
        self.assertEqual(2, status)
        self.assertIn("a database is not written to a terminal", screen)

    def test_markup_a_text_brings_in_is_never_reported_missing(self):
        # The name's text holds "<desc>": the waypoint's own desc fills its template, and the tag
        # that arrived inside the name is removed without a word.
        with open(self.gpx, "w") as f:
            f.write("<gpx><wpt lat='1' lon='1'><desc>real</desc><name><![CDATA[<desc> <b>]]></name><type>t</type></wpt>"
                    "<wpt lat='1' lon='2'><name>plain</name><desc>d</desc><type>t</type></wpt></gpx>")
        run = self.run_program("--yes", self.gpx)
        self.assertEqual((0, ""), (run.returncode, run.stderr))

    def test_standard_input_too_large_is_refused_before_it_is_read(self):
        big = os.path.join(self.folder, "big.gpx")
        with open(big, "wb") as f:
            f.truncate(3 << 30)  # sparse: no disk taken
        started = time.time()
        with open(big, "rb") as given:
            run = subprocess.run([PROGRAM, "-o", os.path.join(self.folder, "x.zdr"), "-"], stdin=given, env=self.env,
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual((1, "(standard input): File too large\n"), (run.returncode, run.stderr))
        self.assertLess(time.time() - started, 20, "not read to its limit first")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "x.zdr")))

    def test_usage_errors_of_merge_split_points_and_streams(self):
        other = os.path.join(self.folder, "other.gpx")
        shutil.copyfile(SAMPLE, other)
        out = os.path.join(self.folder, "out.zdr")
        cases = [
            (["-"], "reading standard input (-) needs --output FILE"),
            (["-o", out, "-", "-"], "standard input (-) can be read only once"),
            (["-o", self.folder, "-", self.gpx], "standard input (-) among several files needs --merge"),
            (["--split", "-o", "-", self.gpx], "--split writes several files, and standard output takes one"),
            (["-o", "-", self.gpx, other], "several files to standard output need --merge"),
            (["--open", "-o", "-", self.gpx], "--open needs a file, and standard output is none"),
            (["--merge", self.gpx, other], "--merge needs --output FILE, the one file to write"),
            (["--merge", "-o", self.folder, self.gpx, other], "--merge writes one file, and --output names a folder: "),
            (["--points", "trk", self.gpx], "--points takes wpt, rtept and trkpt, comma-separated, not trk"),
            (["--points", "", self.gpx], "--points takes wpt, rtept and trkpt, comma-separated, not "),
            (["--merge=1", self.gpx], "--merge takes no value"),
        ]
        for arguments, problem in cases:
            run = self.run_program(*arguments)
            self.assertEqual(2, run.returncode, arguments)
            self.assertTrue(run.stderr.startswith("zendro-create: " + problem), (arguments, run.stderr))
            self.assertFalse(os.path.exists(out))

    def test_merge_and_split_through_the_command_line(self):
        # The sample twice, once through standard input: ten points in one file, one message.
        out = os.path.join(self.folder, "both.zdr")
        with open(self.gpx, "rb") as given:
            run = subprocess.run([PROGRAM, "-q", "--merge", "-o", out, self.gpx, "-"], stdin=given, env=self.env,
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual((0, ""), (run.returncode, run.stdout))
        points = json.loads(subprocess.run([DUMP, "--json", out], capture_output=True).stdout)["points"]
        self.assertEqual(10, len(points))
        self.assertEqual(points[:5], points[5:])
        # Across the date line, with --split: two files, named and numbered after the output.
        with open(self.gpx, "w") as f:
            f.write("<gpx><wpt lat='0' lon='179.9'><name>E</name></wpt><wpt lat='0' lon='-179.9'><name>W</name></wpt></gpx>")
        run = self.run_program("--split", "-o", os.path.join(self.folder, "line.zdr"), self.gpx)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual("Created 2 Files (%s/line-1.zdr - 1 Points, %s/line-2.zdr - 1 Points)\n" % (self.folder, self.folder),
                         run.stdout)
        run = self.run_program(self.gpx)
        self.assertEqual(1, run.returncode)
        self.assertIn("Points too far apart for one file: %s (they span 30,624,754 map units; one file holds 8,388,606; "
                      "--split writes several)\n" % self.gpx, run.stderr)

    def test_any_format_gpsbabel_reads_comes_in_through_a_pipe(self):
        if shutil.which("gpsbabel") is None:
            self.skipTest("GPSBabel is not installed")
        kml = os.path.join(self.folder, "places.kml")
        with open(kml, "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://www.opengis.net/kml/2.2"><Document>'
                    '<Placemark><name>Summit</name><Point><coordinates>7.6586,45.9763,4478</coordinates></Point></Placemark>'
                    '<Placemark><name>Hut</name><Point><coordinates>7.6925,45.9833,3260</coordinates></Point></Placemark>'
                    '</Document></kml>\n')
        run = subprocess.run("gpsbabel -i kml -f places.kml -o gpx -F - | %s -q -o places.zdr -" % PROGRAM, shell=True,
                             cwd=self.folder, env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(0, run.returncode, run.stderr)
        dumped = json.loads(subprocess.run([DUMP, "--json", os.path.join(self.folder, "places.zdr")],
                                           capture_output=True).stdout)
        self.assertEqual("Zendro-places", dumped["name"])
        self.assertEqual(2, len(dumped["points"]))
        self.assertTrue(dumped["points"][0]["lines"][1].startswith("Summit"), dumped["points"][0])
        self.assertAlmostEqual(45.9763, dumped["points"][0]["lat"], places=4)

    def test_zdr_dump_reads_a_pipe_and_refuses_what_is_no_database(self):
        # A piped database is checked as a file is; "-" once only.
        run = subprocess.run("%s -q -o - %s | %s --json -" % (PROGRAM, self.gpx, DUMP), shell=True, env=self.env,
                             capture_output=True, timeout=60)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual(5, len(json.loads(run.stdout)["points"]))
        run = subprocess.run([DUMP, "-", "-"], stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
        self.assertEqual(2, run.returncode)
        self.assertIn("standard input (-) can be read only once", run.stderr)
        # A GPX file, a short file and an empty pipe: nothing on standard output, a line on standard error.
        short = os.path.join(self.folder, "short.zdr")
        with open(short, "wb") as f:
            f.write(b"Zendro-x")
        for arguments, stdin, named in (([self.gpx], None, self.gpx), ([short], None, short),
                                        (["--json", "-"], b"", "(standard input)")):
            run = subprocess.run([DUMP, *arguments], input=stdin, capture_output=True, timeout=30)
            self.assertEqual((2, b""), (run.returncode, run.stdout), arguments)
            self.assertEqual(("%s: not a .zdr database\n" % named).encode(), run.stderr)
        # With --codepage, JSON gives each character, not each of its bytes.
        with open(self.gpx, "wb") as f:
            f.write(b"<gpx><wpt lat='1' lon='1'><name>\xe2\x82\xac 5</name></wpt></gpx>")
        self.assertEqual(0, self.run_program("--yes", "--device-text", self.gpx).returncode)
        for options, name in (([], "\u0080 5"), (["--codepage", "1252"], "\u20ac 5")):
            dumped = json.loads(subprocess.run([DUMP, "--json", *options, self.zdr], capture_output=True).stdout)
            self.assertEqual(name, dumped["points"][0]["lines"][1], options)

    def test_zdr_dump_reads_regular_files_only_and_shows_no_control_bytes(self):
        fifo = os.path.join(self.folder, "fifo.zdr")
        os.mkfifo(fifo)
        for path, problem in [(self.folder, "not a regular file"), ("/dev/zero", "not a regular file"),
                              (fifo, "not a regular file"), (os.path.join(self.folder, "absent.zdr"), "No such file")]:
            run = subprocess.run([DUMP, path], capture_output=True, text=True, timeout=30)
            self.assertEqual(2, run.returncode, path)
            self.assertIn("%s: %s" % (path, problem), run.stderr)
        for options in (["--version"], ["-V"]):
            run = subprocess.run([DUMP, *options], capture_output=True, text=True)
            self.assertRegex(run.stdout, r"^zdr-dump [0-9]+\.[0-9]+\.[0-9]+\n$")
        run = subprocess.run([DUMP, "--help"], capture_output=True, text=True)
        self.assertIn("Usage: zdr-dump", run.stdout)
        run = subprocess.run([DUMP, "--bogus"], capture_output=True, text=True)
        self.assertEqual((2, "zdr-dump: unknown option --bogus\nTry 'zdr-dump --help'.\n"), (run.returncode, run.stderr))
        # A database whose texts hold ESC and BEL: the terminal gets them as text. Several files,
        # each headed by its name; a broken one is named once, on standard error.
        run = self.run_program("--yes", "--name", "\x1b]0;x\x07<name>", self.gpx)
        self.assertEqual(0, run.returncode, run.stderr)
        broken = os.path.join(self.folder, "broken.zdr")
        with open(self.zdr, "rb") as f:
            data = bytearray(f.read())
        data[60:64] = b"XXXX"
        with open(broken, "wb") as f:
            f.write(data)
        run = subprocess.run([DUMP, self.zdr, broken], capture_output=True, timeout=30)
        self.assertEqual(1, run.returncode)
        self.assertNotIn(b"\x1b", run.stdout)
        self.assertNotIn(b"\x07", run.stdout)
        self.assertIn(b"\n    name: \\x1b]0;x\\x07Eiffel Tower\n", run.stdout)
        self.assertNotIn(b"\\x0a", run.stdout, "line ends stay line ends")
        self.assertIn(("==> %s <==\n" % self.zdr).encode(), run.stdout)
        self.assertIn(("==> %s <==\n" % broken).encode(), run.stdout)
        self.assertNotIn(b"BROKEN", run.stdout, "broken rules are told on standard error only")
        # --codepage reads the texts in the code page --device-text wrote them in.
        with open(self.gpx, "wb") as f:
            f.write(b"<gpx><wpt lat='1' lon='1'><name>\xc5\x81\xc3\xb3d\xc5\xba</name></wpt></gpx>")
        self.assertEqual(0, self.run_program("--yes", "--device-text", "--codepage", "1250", self.gpx).returncode)
        gpx = subprocess.run([DUMP, "--gpx", "--codepage", "1250", self.zdr], capture_output=True).stdout
        self.assertIn("<name>\u0141\u00f3d\u017a</name>".encode(), gpx)
        refused = subprocess.run([DUMP, "--codepage", "99999", self.zdr], capture_output=True, text=True)
        self.assertEqual(2, refused.returncode)
        # --gpx writes what XML parsers take: U+FFFE and U+FFFF become U+FFFD.
        with open(self.gpx, "wb") as f:
            f.write(b"<gpx><wpt lat='1' lon='1'><name>a\xef\xbf\xbeb\xef\xbf\xbfc</name></wpt></gpx>")
        self.assertEqual(0, self.run_program("--yes", self.gpx).returncode)
        gpx = subprocess.run([DUMP, "--gpx", self.zdr], capture_output=True).stdout
        self.assertIn(b"<name>a\xef\xbf\xbdb\xef\xbf\xbdc</name>", gpx)
        xml.dom.minidom.parseString(gpx)
        self.assertTrue(run.stderr.startswith(("%s: " % broken).encode()), run.stderr)

    def open_with_stand_in_opener(self, *arguments, **extra):
        # A stand-in opener on PATH records its arguments and where it started; whether the file it
        # got exists from there is what a real opener needs.
        tools = os.path.join(self.folder, "bin")
        os.makedirs(tools, exist_ok=True)
        record = os.path.join(self.folder, "opened")
        if os.path.exists(record):
            os.remove(record)
        opener = "open" if sys.platform == "darwin" else "xdg-open"
        with open(os.path.join(tools, opener), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$#" "$1" "$PWD" > "%s.part"\n'
                    '[ -f "$1" ] && echo found >> "%s.part"\nmv "%s.part" "%s"\n' % ((record,) * 4))
        os.chmod(os.path.join(tools, opener), 0o755)
        env = dict(self.env, PATH=tools + os.pathsep + os.environ["PATH"])
        run = self.run_program("--yes", "--open", *arguments, env=env, **extra)
        self.assertEqual(0, run.returncode, run.stderr)
        for _ in range(100):
            if os.path.exists(record):
                break
            time.sleep(0.05)
        with open(record) as f:
            return f.read().splitlines()

    def test_open_hands_the_file_over_as_one_argument(self):
        # The name would run a command in a shell.
        tricky = os.path.join(self.folder, "a b $(touch pwned); x")
        os.mkdir(tricky)
        gpx = os.path.join(tricky, "trip.gpx")
        shutil.copyfile(SAMPLE, gpx)
        self.assertEqual(["1", os.path.join(tricky, "trip.zdr"), tricky, "found"], self.open_with_stand_in_opener(gpx))
        self.assertFalse(os.path.exists(os.path.join(self.folder, "pwned")))
        self.assertFalse(os.path.exists("pwned"))

    def test_open_names_the_file_so_that_the_opener_finds_it(self):
        # The opener starts in the output's folder, so a relative path must be made to hold from
        # there, and a name with a leading '-' must not read as one of its options.
        trips = os.path.join(self.folder, "trips")
        os.mkdir(trips)
        shutil.copyfile(SAMPLE, os.path.join(trips, "-alps.gpx"))
        for cwd, arguments in [(self.folder, [os.path.join("trips", "-alps.gpx")]), (trips, ["--", "-alps.gpx"]),
                               (self.folder, ["./trips/../trips/-alps.gpx"])]:
            opened = self.open_with_stand_in_opener(*arguments, cwd=cwd)
            self.assertEqual("1", opened[0], arguments)
            self.assertEqual("found", opened[-1], (arguments, opened))
            self.assertTrue(opened[1].startswith("/"), opened[1])
            self.assertEqual(os.path.realpath(os.path.join(trips, "-alps.zdr")), os.path.realpath(opened[1]))


if __name__ == "__main__":
    PROGRAM, SAMPLE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    DUMP = os.path.join(os.path.dirname(PROGRAM), "zdr-dump")
    unittest.main(argv=sys.argv[:1], verbosity=2)

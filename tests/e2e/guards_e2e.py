#!/usr/bin/env python3
"""The command line's guards, end to end: no run destroys the input or a file another user
chose, no two runs of one command write one file, and no point is written from a position or an
icon number that cannot be right.

Usage: guards_e2e.py ZENDRO_CREATE ZDR_DUMP SAMPLE_GPX
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from stored_settings import stored_value

PROGRAM = DUMP = SAMPLE = None


class Guards(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.config = os.path.join(self.folder, "config")
        self.store = os.path.join(self.config, "QuorviaSoft", "gpxtozendro")
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.config)
        self.gpx = os.path.join(self.folder, "trip.gpx")
        shutil.copyfile(SAMPLE, self.gpx)
        with open(SAMPLE, "rb") as f:
            self.sample = f.read()

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_program(self, *arguments, cwd=None):
        return subprocess.run([PROGRAM, *arguments], env=self.env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=120, cwd=cwd or self.folder)

    def points(self, path):
        dump = subprocess.run([DUMP, "--json", path], capture_output=True, text=True)
        self.assertEqual(0, dump.returncode, dump.stderr)
        return json.loads(dump.stdout)["points"]

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def assert_untouched(self, path):
        with open(path, "rb") as f:
            self.assertEqual(self.sample, f.read(), path)

    # ---- data that must never be lost ----------------------------------------------------------

    def test_the_input_is_never_the_output(self):
        # Named again, reached through a symbolic link, or a hard link: the same file each time.
        os.symlink("trip.gpx", os.path.join(self.folder, "linked.zdr"))
        os.link(self.gpx, os.path.join(self.folder, "hard.zdr"))
        other = os.path.join(self.folder, "b.gpx")
        shutil.copyfile(SAMPLE, other)
        shutil.copyfile(SAMPLE, os.path.join(self.folder, "t.gpx"))
        os.symlink("b.gpx", os.path.join(self.folder, "b.zdr"))
        os.symlink("trip.gpx", os.path.join(self.folder, "t.zdr"))
        for arguments, shown in [(["-o", "./linked.zdr", "trip.gpx"], "./linked.zdr"),
                                 (["-o", "hard.zdr", "trip.gpx"], "hard.zdr"),
                                 (["b.gpx"], "b.zdr"),
                                 (["-n", "-o", "hard.zdr", "trip.gpx"], "hard.zdr")]:
            run = self.run_program("--yes", *arguments)
            self.assertEqual(1, run.returncode, arguments)
            self.assertIn("%s: is the input file\n" % shown, run.stderr, arguments)
            self.assertNotIn("Overwrite", run.stderr, "refused before any question")
            self.assertNotIn("Created File", run.stdout)
            self.assert_untouched(self.gpx)
            self.assert_untouched(other)
        # An output that is another input of the same command, read before or after it is written.
        for arguments in (["t.gpx", "trip.gpx"], ["trip.gpx", "t.gpx"], ["--split", "t.gpx", "trip.gpx"]):
            run = self.run_program("--yes", *arguments)
            self.assertEqual(1, run.returncode, arguments)
            self.assertIn("t.zdr: is the input file\n", run.stderr, arguments)
            self.assert_untouched(self.gpx)

    def test_a_database_never_replaces_a_gpx_file(self):
        # Named as the input, as another GPX file, in any case: a usage error before anything runs.
        other = self.write("other.gpx", "<gpx/>")
        for output in ("trip.gpx", "other.gpx", "OTHER.GPX", "other.Gpx"):
            for extra in ([], ["-n"], ["--merge", "trip.gpx"]):
                run = self.run_program("--yes", *extra, "-o", output, "trip.gpx")
                self.assertEqual(2, run.returncode, (output, extra))
                self.assertIn("zendro-create: %s: a database would replace a GPX file; name it .zdr\n" % output, run.stderr)
        self.assert_untouched(self.gpx)
        with open(other) as f:
            self.assertEqual("<gpx/>", f.read())

    def test_standard_output_that_is_an_input_is_refused(self):
        # Appended to, written over from its start, or the file standard input reads: the input
        # would hold the database, and the next conversion of it would fail.
        shutil.copyfile(SAMPLE, os.path.join(self.folder, "b.gpx"))
        for command in ("%s -o - trip.gpx >> trip.gpx", "%s -o - trip.gpx 1<>trip.gpx",
                        "%s -o - - < trip.gpx >> trip.gpx", "%s --merge -o - b.gpx trip.gpx >> trip.gpx",
                        "%s -n -o - trip.gpx >> trip.gpx"):
            run = subprocess.run(command % PROGRAM, shell=True, env=self.env, cwd=self.folder, capture_output=True,
                                 text=True, timeout=60)
            self.assertEqual(1, run.returncode, command)
            self.assertEqual("(standard output): is the input file\n", run.stderr, command)
            self.assert_untouched(self.gpx)
        # Standard output elsewhere still takes the database.
        run = subprocess.run("%s -o - trip.gpx > out.zdr" % PROGRAM, shell=True, env=self.env, cwd=self.folder,
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual(5, len(self.points(os.path.join(self.folder, "out.zdr"))))

    def test_numbered_outputs_of_a_split_are_never_one_file(self):
        far = "<gpx><wpt lat='10' lon='-170'><name>A</name></wpt><wpt lat='10' lon='50'><name>B</name></wpt></gpx>"
        self.write("t.gpx", far)
        # Another input's output that a split may write: a usage error that names both.
        shutil.copyfile(SAMPLE, os.path.join(self.folder, "t-1.gpx"))
        run = self.run_program("-y", "--split", "t.gpx", "t-1.gpx")
        self.assertEqual(2, run.returncode)
        self.assertIn("both t.gpx and t-1.gpx would be written to t-1.zdr\n", run.stderr)
        self.assertEqual(0, self.run_program("-y", "t.gpx", "t-1.gpx").returncode - 1, "without --split there is no t-1.zdr of t.gpx")
        os.remove(os.path.join(self.folder, "t-1.zdr"))
        # An existing numbered file that is a link to another input's output.
        self.write("u.gpx", far)
        self.write("u.zdr", "old")
        os.symlink("u.zdr", os.path.join(self.folder, "t-2.zdr"))
        run = self.run_program("-y", "--split", "t.gpx", "u.gpx")
        self.assertEqual(2, run.returncode)
        self.assertIn("both t.gpx and u.gpx would be written to ", run.stderr)
        os.remove(os.path.join(self.folder, "t-2.zdr"))
        # Two numbered files of one split that are one file: nothing written.
        self.write("t-2.zdr", "second")
        os.symlink("t-2.zdr", os.path.join(self.folder, "t-1.zdr"))
        run = self.run_program("-y", "--split", "t.gpx")
        self.assertEqual(1, run.returncode)
        self.assertIn("Not written: t-1.zdr and t-2.zdr are one file\n", run.stderr)
        with open(os.path.join(self.folder, "t-2.zdr")) as f:
            self.assertEqual("second", f.read())
        os.remove(os.path.join(self.folder, "t-1.zdr"))
        os.remove(os.path.join(self.folder, "t-2.zdr"))
        # A link that leads to a numbered file only once an earlier run of the command wrote it.
        os.remove(os.path.join(self.folder, "u.zdr"))
        shutil.copyfile(SAMPLE, os.path.join(self.folder, "u.gpx"))
        os.symlink("t-2.zdr", os.path.join(self.folder, "u.zdr"))
        run = self.run_program("-y", "--split", "t.gpx", "u.gpx")
        self.assertEqual(1, run.returncode)
        self.assertIn("Not written: u.zdr is t-2.zdr, which this command has written already\n", run.stderr)
        self.assertEqual(["B"], [p["lines"][1] for p in self.points(os.path.join(self.folder, "t-2.zdr"))])

    def test_outputs_are_told_apart_by_the_file_they_are(self):
        # A second name of the folder, existing outputs reached through a link, and an -o folder
        # named two ways: each is the usage error that equal texts already are.
        os.symlink(".", os.path.join(self.folder, "self"))
        os.mkdir(os.path.join(self.folder, "out"))
        os.symlink("out", os.path.join(self.folder, "out-link"))
        shutil.copyfile(SAMPLE, os.path.join(self.folder, "out", "trip.gpx"))
        self.write("a.zdr", "old")
        os.symlink("a.zdr", os.path.join(self.folder, "b.zdr"))
        shutil.copyfile(SAMPLE, os.path.join(self.folder, "a.gpx"))
        shutil.copyfile(SAMPLE, os.path.join(self.folder, "b.gpx"))
        for arguments in (["trip.gpx", "self/trip.gpx"], ["a.gpx", "b.gpx"],
                          ["-o", "out-link", "trip.gpx", "out/trip.gpx"], ["trip.gpx", "self/self/./trip.gpx"]):
            run = self.run_program("--yes", *arguments)
            self.assertEqual(2, run.returncode, arguments)
            self.assertIn("would be written to", run.stderr, arguments)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "trip.zdr")))
        # Distinct outputs in one folder still convert, also when there are many of them.
        names = ["w%05d.gpx" % i for i in range(20000)]
        run = self.run_program("-n", *names, "self/w00007.gpx")
        self.assertEqual(2, run.returncode)
        self.assertIn("both w00007.gpx and self/w00007.gpx", run.stderr)

    @unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0, "a link owned by another user needs root")
    def test_a_planted_link_in_a_shared_folder_is_not_followed(self):
        shared = os.path.join(self.folder, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        precious = os.path.join(self.folder, "precious")
        self.write("precious", "keep me")
        shutil.copyfile(SAMPLE, os.path.join(shared, "trip.gpx"))
        link = os.path.join(shared, "trip.zdr")
        os.symlink(precious, link)
        os.lchown(link, 65534, 65534)  # another user's
        run = self.run_program("--yes", "trip.gpx", cwd=shared)
        self.assertEqual(1, run.returncode)
        self.assertIn("trip.zdr: not replaced: a link in a shared folder\n", run.stderr)
        with open(precious) as f:
            self.assertEqual("keep me", f.read())
        # The user's own link there, and another's link in a folder that is not shared, are followed.
        os.lchown(link, os.geteuid(), os.getegid())
        self.assertEqual(0, self.run_program("--yes", "trip.gpx", cwd=shared).returncode)
        self.assertEqual(5, len(self.points(precious)))
        os.chmod(shared, 0o755)
        os.lchown(link, 65534, 65534)
        self.assertEqual(0, self.run_program("--yes", "trip.gpx", cwd=shared).returncode)

    # ---- points that must not be wrong in silence ---------------------------------------------------

    def test_waypoints_without_a_readable_position_are_left_out_and_named(self):
        gpx = self.write("pos.gpx", "<gpx>\n"
                         "<wpt lat=\"+48.5\" lon=\"2.5\"><name>plus</name></wpt>\n"
                         "<wpt lat=\"48,5\" lon=\"2.5\"><name>comma</name></wpt>\n"
                         "  <wpt lat=\"48.5e0\" lon=\"2.5\"><name>exponent</name></wpt>\n"
                         "<wpt lat=\"1\" lon=\"200\"><name>off</name></wpt>\n"
                         "<wpt lat=\"-8.5\" lon=\"-2.5\"><name>minus</name></wpt>\n"
                         "</gpx>\n")
        run = self.run_program("--yes", gpx)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("Waypoint(s) Skipped: 3 with an unreadable or out-of-range position\n", run.stderr)
        self.assertIn("Created File (%s.zdr - 2 Points)" % gpx[:-4], run.stdout)
        self.assertIn('%s:3:10: lat "48,5" is not a decimal number\n' % gpx, run.stderr)
        self.assertIn('%s:4:12: lat "48.5e0" is not a decimal number\n' % gpx, run.stderr)
        self.assertIn('%s:5:18: lon "200" is outside -180 to 180\n' % gpx, run.stderr)
        points = self.points(gpx[:-4] + ".zdr")
        self.assertEqual(["plus", "minus"], [p["lines"][1] for p in points])
        self.assertAlmostEqual(48.5, points[0]["lat"], places=4)
        self.assertAlmostEqual(-8.5, points[1]["lat"], places=4)
        # Every waypoint left out: nothing to write, and the reason says why.
        gpx = self.write("none.gpx", "<gpx><wpt lat='north' lon='1'/><wpt lat='1' lon=''/></gpx>")
        run = self.run_program("--yes", gpx)
        self.assertEqual(1, run.returncode)
        self.assertIn("No points processed from file: %s\n" % gpx, run.stderr)
        self.assertIn("%s: every waypoint has an unreadable or out-of-range position\n" % gpx, run.stderr)
        self.assertFalse(os.path.exists(gpx[:-4] + ".zdr"))

    def test_icon_numbers_that_no_picture_has_are_never_written(self):
        os.makedirs(self.store)
        for stored, icon in [("7\n", 7), ("7\r\n", 7), ("99", 9), ("256", 9), ("x", 9), ("-3", 9), ("18", 18)]:
            with open(os.path.join(self.store, "Icon"), "w") as f:
                f.write(stored)
            with open(os.path.join(self.store, "Strings"), "w") as f:
                f.write("<name>|<name>|||\n")
            run = self.run_program("--yes", "trip.gpx")
            self.assertEqual(0, run.returncode, run.stderr)
            points = self.points(os.path.join(self.folder, "trip.zdr"))
            self.assertEqual({icon}, {p["icon"] for p in points}, repr(stored))
            self.assertEqual(points[0]["lines"][0], points[0]["lines"][1], "the stored templates are kept")
        for arguments, problem in [(["--icon", "4.9"], "--icon takes a number from 1 to 18, not 4.9"),
                                   (["--icon", "0"], "--icon takes a number from 1 to 18"),
                                   (["-o", ""], "-o needs a path, not an empty text"),
                                   (["--output="], "--output needs a path, not an empty text")]:
            run = self.run_program(*arguments, "trip.gpx")
            self.assertEqual(2, run.returncode, arguments)
            self.assertIn(problem, run.stderr, arguments)

    # ---- settings that are kept as asked ---------------------------------------------------------------

    def stored(self, name):
        value = stored_value(self.store, name)
        return value.decode() if value is not None else None

    def test_a_save_that_fails_says_so(self):
        # A store folder that cannot be made (its parent is a file), and one that is read-only.
        blocker = self.write("not-a-folder", "")
        self.env["XDG_CONFIG_HOME"] = blocker
        run = self.run_program("--icon", "4", "--save")
        self.assertEqual(1, run.returncode)
        self.assertIn("%s/QuorviaSoft/gpxtozendro/: Not a directory\n" % blocker, run.stderr)
        view, source = os.environ.get("ZENDRO_READONLY_FOLDER"), os.environ.get("ZENDRO_READONLY_SOURCE")
        if view and source:
            shutil.rmtree(os.path.join(source, "QuorviaSoft"), ignore_errors=True)
            os.makedirs(os.path.join(source, "QuorviaSoft", "gpxtozendro"))
            self.env["XDG_CONFIG_HOME"] = view
            run = self.run_program("--icon", "4", "--save", "trip.gpx")
            self.assertEqual(1, run.returncode)
            self.assertIn("Read-only file system", run.stderr)
            self.assertNotIn("Created File", run.stdout, "nothing is converted after a failed save")
        # A dry run writes nothing, not even the settings it was asked to save.
        self.env["XDG_CONFIG_HOME"] = self.config
        run = self.run_program("-n", "--icon", "4", "--save", "trip.gpx")
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIsNone(self.stored("Icon"))
        self.assertIsNone(self.stored("Input"))

    def test_saves_at_once_do_not_mix(self):
        # Each save stores its templates and its icon number together, whatever runs beside it.
        for round in range(30):
            runs = [subprocess.Popen([PROGRAM, "--icon", str(icon), "--name", "N%d <name>" % icon, "--save"],
                                     env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE) for icon in (3, 14)]
            for run in runs:
                self.assertEqual(0, run.wait(timeout=60), run.stderr.read())
                run.stderr.close()
            icon = self.stored("Icon")
            self.assertEqual("<type>|N%s <name>|<desc>||" % icon, self.stored("Strings"), "round %d" % round)
        self.assertEqual(["settings"], os.listdir(self.store), "no temporary file stays, and no lock")

    def test_killed_saves_leave_nothing_that_lasts(self):
        # Saves killed at any moment: the next one cleans up after them, and the settings are
        # always those of one save whole.
        import random
        import signal
        rng = random.Random(5)
        for round in range(20):
            runs = [subprocess.Popen([PROGRAM, "--icon", str(icon), "--name", "N%d <name>" % icon, "--save"], env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    for icon in (3, 14, 7)]
            time.sleep(rng.random() * 0.01)
            for run in runs:
                run.send_signal(signal.SIGKILL)
                run.wait(timeout=60)
            icon = self.stored("Icon")
            if icon is not None:
                self.assertEqual("<type>|N%s <name>|<desc>||" % icon, self.stored("Strings"), "round %d" % round)
        self.assertEqual(0, self.run_program("--icon", "5", "--save").returncode)
        self.assertEqual(["settings"], os.listdir(self.store))
        self.assertEqual("5", self.stored("Icon"))

    def test_a_dry_run_writes_no_setting_and_no_lock(self):
        run = self.run_program("-n", "--icon", "4", "--save", "trip.gpx")
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertFalse(os.path.exists(self.config), "not even the store's folder")
        # An earlier version's lock file, held by a process that hangs, holds up no run.
        os.makedirs(self.store)
        lock = os.path.join(self.store, ".lock")
        holder = subprocess.Popen([sys.executable, "-c", "import fcntl, sys, time; f = open(sys.argv[1], 'w'); "
                                   "fcntl.flock(f, fcntl.LOCK_EX); print('held', flush=True); time.sleep(60)", lock],
                                  stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual("held\n", holder.stdout.readline())
            started = time.time()
            self.assertEqual(0, self.run_program("--icon", "4", "--save", "trip.gpx").returncode)
            self.assertLess(time.time() - started, 30)
            self.assertEqual("4", self.stored("Icon"))
        finally:
            holder.kill()
            holder.wait()
            holder.stdout.close()


if __name__ == "__main__":
    PROGRAM, DUMP, SAMPLE = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1], verbosity=1)

#!/usr/bin/env python3
"""zendro-create.exe end to end under Wine, on the virtual display of the test run.

The program's message boxes are real: xdotool answers each one, and Wine's relay
trace of MessageBoxA and ShellExecuteA tells which boxes came, with their exact
texts, captions and styles, and what the shell was handed. Every corpus file is
converted and its outcome compared with the native program's (corpus_outcomes.txt):
the same output bytes apart from the two date fields, or the same refusal.

Started without an argument, the program shows its main dialog; the test finds
it by its caption, opens the dialogs with keys and keeps a screenshot of each in
SCREENSHOTS.

Usage: exe_e2e.py WINE_RUN PREFIX EXE CORPUS_DIR SAMPLE OUTCOMES SCREENSHOTS OPEN_STUB
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

WINE_RUN = PREFIX = EXE = CORPUS = SAMPLE = OUTCOMES = SCREENSHOTS = OPEN_STUB = None
KEY = r"HKCU\Software\QuorviaSoft\gpxtozendro"
# A long text is cut short in the trace, its closing quote followed by "...".
CALL = re.compile(r'Call user32\.MessageBoxA\([0-9a-f]+,[0-9a-f]+ "(.*)"(?:\.\.\.)?,[0-9a-f]+ "(.*)",([0-9a-f]+)\)')
SHELL = re.compile(r'Call shell32\.ShellExecuteA\([0-9a-f]+,[0-9a-f]+ "(.*)",[0-9a-f]+ "(.*)",[0-9a-f]+ "(.*)",'
                   r'[0-9a-f]+ "(.*)",([0-9a-f]+)\)')


def unescape(text):
    return re.sub(r'\\(x[0-9a-f]{2}|.)', lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1).startswith("x")
                  else {"n": "\n", "r": "\r", "t": "\t"}.get(m.group(1), m.group(1)), text)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def wine(*arguments, **extra):
    return subprocess.run([WINE_RUN, PREFIX, *arguments], capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, LC_ALL="C.UTF-8"), **extra)


def traced(text):
    """A text as the relay trace shows it, in the program's code page, UTF-8: byte by byte."""
    return text.encode("utf-8").decode("latin-1")


def registry_values():
    query = wine("reg", "query", KEY, errors="replace")
    values = {}
    for line in query.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1] == "REG_SZ":
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


ASSOCIATION = r"HKCR\.zdr"


def associate():
    wine("reg", "add", ASSOCIATION, "/ve", "/d", "ZendroCreate.Database", "/f")
    wine("reg", "add", r"HKCR\ZendroCreate.Database\shell\open\command", "/ve", "/d",
         '"%s" "%%1"' % windows_path(OPEN_STUB), "/f")
    # Folders too (a split's numbered files are handed over as their folder): Wine's own file
    # manager would stay open, and the run with it.
    wine("reg", "delete", r"HKCR\Folder\shell\open\ddeexec", "/f")
    wine("reg", "add", r"HKCR\Folder\shell\open\command", "/ve", "/d", '"%s" "%%1"' % windows_path(OPEN_STUB), "/f")


def end_program(process):
    """Ends a run for good: killing the launcher alone would leave the Windows process and its windows."""
    process.kill()
    process.wait()
    subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=PREFIX), capture_output=True)
    subprocess.run(["wineserver", "-w"], env=dict(os.environ, WINEPREFIX=PREFIX), capture_output=True)


def visible_window(pattern):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], capture_output=True,
                           text=True).stdout.split()
    return found[-1] if found else None


def screenshot(window, name):
    """The window as it stands on the virtual display, kept as SCREENSHOTS/name.png."""
    for _ in range(10):
        geometry = dict(line.split("=") for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout.split())
        if "WIDTH" in geometry:
            break
        time.sleep(0.1)  # a window just made may not be mapped yet
    else:
        print("no geometry for", window, name, file=sys.stderr)
        return
    os.makedirs(SCREENSHOTS, exist_ok=True)
    subprocess.run(["import", "-window", "root", "-crop", "%sx%s+%s+%s" % (geometry["WIDTH"], geometry["HEIGHT"],
                    geometry["X"], geometry["Y"]), os.path.join(SCREENSHOTS, name + ".png")], capture_output=True)


class Run:
    """One start of the program: the boxes it showed, the shell call it made, its exit status.

    steps: (window caption pattern, screenshot name, key, caption pattern expected next) for the
    dialogs before the conversion; the key is sent again while what should follow does not show.
    A step without a key ends the run there, once its screenshot is taken.
    """

    def __init__(self, command_line, answers=(), steps=(), stdin=None, stdout=None, stdout_mode="wb", questions="Return",
                 box_shots=()):
        if steps or answers or questions != "Return":
            # A key sent again to a box of an earlier run that was only slow waits in the Wine
            # session and would answer this run's first box, or reach its dialog: where that
            # matters, a session of its own.
            for flag in ("-k", "-w"):
                subprocess.run(["wineserver", flag], env=dict(os.environ, WINEPREFIX=PREFIX), capture_output=True)
        log = tempfile.NamedTemporaryFile(delete=False)
        log.close()
        # A UTF-8 locale, so that Wine hands paths in any script to the program as they are.
        env = dict(os.environ, WINEDEBUG="+relay", LC_ALL="C.UTF-8")
        arguments = (command_line if isinstance(command_line, list)
                     else [command_line] if command_line is not None else [])
        # stdin and stdout: paths of files the program reads and writes as its standard streams.
        with open(log.name, "wb") as err, \
                open(stdin if stdin else os.devnull, "rb") as given, open(stdout if stdout else os.devnull, stdout_mode) as taken:
            process = subprocess.Popen([WINE_RUN, PREFIX, EXE, *arguments], env=env, stdin=given, stdout=taken, stderr=err)
        answers = list(answers)
        shot = set()
        self._take_steps(list(steps), process)
        deadline = time.time() + 90
        while process.poll() is None and time.time() < deadline:
            text = self._read(log.name)
            calls, returns = text.count("Call user32.MessageBoxA"), text.count("Ret  user32.MessageBoxA")
            # A key that reaches a box before its modal loop runs is lost: send again until it returns.
            if calls > returns:
                window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", r"^Zendro Create$|^Z:|^\(standard "],
                                        capture_output=True, text=True).stdout.split()
                if window:
                    # The boxes named in box_shots, in order, kept as screenshots before they are answered.
                    if returns < len(box_shots) and box_shots[returns] and returns not in shot:
                        time.sleep(0.5)
                        screenshot(window[-1], box_shots[returns])
                        shot.add(returns)
                    # Past the answers given, a question that offers a way on gets the key for
                    # questions; the overwrite question gets Return (Yes).
                    calls = CALL.findall(text)
                    question = (returns < len(calls) and int(calls[returns][2], 16) & 0xF == 4 and
                                not calls[returns][0].startswith("Overwrite existing file"))
                    key = answers[returns] if returns < len(answers) else questions if question else "Return"
                    subprocess.run(["xdotool", "key", "--window", window[-1], key], capture_output=True)
                    self._wait_for_return(log.name, returns + 1, process)
                    continue
            time.sleep(0.05)
        if process.poll() is None:
            end_program(process)
            raise AssertionError("the program did not end within 90 s")
        text = self._read(log.name)
        os.unlink(log.name)
        self.status = process.returncode
        self.boxes = [(unescape(t), unescape(c), int(s, 16)) for t, c, s in CALL.findall(text)]
        # What each box says first, without what it tells below (counts, places, the system's words).
        self.heads = [box[0].split("\n\n")[0] for box in self.boxes]
        self.shell = [tuple(unescape(p) for p in m[:4]) + (int(m[4], 16),) for m in SHELL.findall(text)]

    @staticmethod
    def _take_steps(steps, process):
        for caption, name, key, following in steps:
            window = None
            for _ in range(200):
                window = visible_window(caption)
                if window or process.poll() is not None:
                    break
                # A box before the window (a file that is no GPX file, say) is read and closed.
                box = visible_window("^Zendro Create$")
                if box and caption != "^Zendro Create$":
                    subprocess.run(["xdotool", "key", "--window", box, "Return"], capture_output=True)
                time.sleep(0.05)
            if window is None:
                raise AssertionError("no window captioned %s" % caption)
            time.sleep(1.0)  # drawn and ready for keys
            screenshot(window, name)
            if key is None:
                end_program(process)
                return
            keys = key.split()
            # A lone key that got lost is sent again; a sequence is not, lest it go further than meant.
            for _ in range(5 if len(keys) == 1 else 1):
                for k in keys:
                    # "pause": a second for the window to act on what came before (the arrows'
                    # change reaches the edit a moment after the key).
                    if k == "pause":
                        time.sleep(1)
                        continue
                    if k == "shot":
                        screenshot(window, name + "_keys")
                        continue
                    subprocess.run(["xdotool", "key", "--window", window, k], capture_output=True)
                    time.sleep(0.3)
                # "!pattern": until no window of that caption shows (a dialog closed over its owner).
                for _ in range(30):
                    shown = (visible_window(following[1:]) is None) if following.startswith("!") else visible_window(following)
                    if shown or process.poll() is not None:
                        break
                    time.sleep(0.05)
                else:
                    continue
                break

    @staticmethod
    def _read(path):
        with open(path, "rb") as f:
            return f.read().decode("latin-1")

    def _wait_for_return(self, path, returns, process):
        for _ in range(8):
            if self._read(path).count("Ret  user32.MessageBoxA") >= returns or process.poll() is not None:
                return
            time.sleep(0.05)


def digest_without_dates(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data[36:44] = bytes(8)
    return hashlib.sha256(bytes(data)).hexdigest()


class WindowsProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The prefix traces only the calls these tests read (see wine-run.sh).
        with open(OUTCOMES) as f:
            cls.outcomes = dict((l.split(" | ")[0], l.rstrip("\n").split(" | ")) for l in f if l.strip())
        # What a Windows desktop with a map application has: a program for .zdr files, here one
        # that ends at once, so that the shell's "open" succeeds.
        associate()

    def setUp(self):
        wine("reg", "delete", KEY, "/f")
        self.folder = tempfile.mkdtemp()
        self.gpx = os.path.join(self.folder, "sample.gpx")
        shutil.copyfile(SAMPLE, self.gpx)
        self.zdr = os.path.join(self.folder, "sample.zdr")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_converts_a_path_and_hands_the_file_to_the_shell(self):
        run = Run(windows_path(self.gpx))
        self.assertEqual(0, run.status)
        # A warning with its counts, as the terminal's detail line gives them, and the success.
        self.assertEqual([("Tag(s) Not Found: desc\n\nIn %s:\ndesc: 1 of 5 waypoints" % windows_path(self.gpx),
                           "Zendro Create", 0x30),
                          ("Created File (%s - 5 Points)" % windows_path(self.zdr), "Zendro Create", 0x40)], run.boxes)
        self.assertEqual([("open", windows_path(self.zdr), "", windows_path(self.folder) + "\\", 1)], run.shell)
        self.assertEqual({"Input": windows_path(self.gpx)}, registry_values())
        self.assertEqual(self.outcomes["sample.gpx"][4], digest_without_dates(self.zdr),
                         "the same bytes as the native program's output")

    def test_overwrite_question(self):
        with open(self.zdr, "wb") as f:
            f.write(b"old")
        run = Run(windows_path(self.gpx), answers=["Return", "n"])
        self.assertEqual(("Overwrite existing file: %s?" % windows_path(self.zdr), "Zendro Create", 0x24), run.boxes[1])
        self.assertEqual(2, len(run.boxes))
        self.assertEqual([], run.shell)
        with open(self.zdr, "rb") as f:
            self.assertEqual(b"old", f.read())
        run = Run(windows_path(self.gpx), answers=["Return", "Return", "Return"])
        self.assertEqual(3, len(run.boxes))
        self.assertEqual(1, len(run.shell))
        self.assertEqual(self.outcomes["sample.gpx"][4], digest_without_dates(self.zdr))

    def test_stored_templates_and_icon_are_used(self):
        wine("reg", "add", KEY, "/v", "Strings", "/t", "REG_SZ", "/d", "<name>|<ele>|||", "/f")
        wine("reg", "add", KEY, "/v", "Icon", "/t", "REG_SZ", "/d", "12", "/f")
        run = Run(windows_path(self.gpx))
        self.assertEqual(["Created File (%s - 5 Points)" % windows_path(self.zdr)], [b[0] for b in run.boxes])
        with open(self.zdr, "rb") as f:
            data = f.read()
        first_entry = data[389:389 + 26 + 19]
        self.assertEqual(12, first_entry[25])
        self.assertEqual(b"Eiffel Tower|35|||\0", first_entry[26:])
        self.assertEqual("<name>|<ele>|||", registry_values()["Strings"])

    def test_the_input_is_never_the_output(self):
        # The output name is a link to the input: replacing it would destroy the input.
        os.symlink("sample.gpx", self.zdr)
        run = Run(windows_path(self.gpx), answers=["Return", "Return", "Return"])
        self.assertEqual([("Not written: %s\n\nThe file is the input file." % windows_path(self.zdr), "Zendro Create", 0x10)],
                         run.boxes[1:])
        self.assertEqual([], run.shell)
        with open(SAMPLE, "rb") as f, open(self.gpx, "rb") as g:
            self.assertEqual(f.read(), g.read())

    def test_no_output_of_a_command_is_one_of_its_inputs_or_another_output(self):
        with open(SAMPLE, "rb") as f:
            sample = f.read()
        # Standard output appended to the input file.
        run = Run(["-o", "-", windows_path(self.gpx)], stdout=self.gpx, stdout_mode="ab")
        self.assertEqual([("Not written: (standard output)\n\nThe file is the input file.", "Zendro Create", 0x10)],
                         run.boxes)
        # A database in place of a GPX file.
        other = os.path.join(self.folder, "other.GPX")
        shutil.copyfile(SAMPLE, other)
        run = Run(["-o", windows_path(other), windows_path(self.gpx)])
        self.assertEqual((2, [("%s: a database would replace a GPX file; name it .zdr" % windows_path(other),
                               "Zendro Create", 0x10)]), (run.status, run.boxes))
        # A split's numbered output that another input writes.
        shutil.copyfile(SAMPLE, os.path.join(self.folder, "sample-1.gpx"))
        run = Run(["--split", windows_path(self.gpx), windows_path(os.path.join(self.folder, "sample-1.gpx"))])
        self.assertEqual(2, run.status)
        self.assertEqual([("Both %s and %s would be written to %s" % (
            windows_path(self.gpx), windows_path(os.path.join(self.folder, "sample-1.gpx")),
            windows_path(os.path.join(self.folder, "sample-1.zdr"))), "Zendro Create", 0x10)], run.boxes)
        for path in (self.gpx, other):
            with open(path, "rb") as f:
                self.assertEqual(sample, f.read(), path)
        # Standard input too large for any file, refused before it is read.
        big = os.path.join(self.folder, "big.gpx")
        with open(big, "wb") as f:
            f.truncate(3 << 30)
        run = Run(["-o", windows_path(os.path.join(self.folder, "x.zdr")), "-"], stdin=big)
        self.assertEqual([("Could not read (standard input)", "Zendro Create", 0x10)], [(run.heads[0],) + run.boxes[0][1:]])
        self.assertNotEqual("", run.boxes[0][0].split("\n\n")[1], "the system's words, or the code it has none for")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "x.zdr")))
        os.remove(big)
        self.assertEqual(["other.GPX", "sample-1.gpx", "sample.gpx"], sorted(os.listdir(self.folder)))

    def test_no_point_gets_a_position_or_an_icon_that_cannot_be_right(self):
        # A stored icon number without a picture loads as the default, the templates kept; a
        # waypoint whose lat is no decimal number is left out, and the box says so.
        wine("reg", "add", KEY, "/v", "Strings", "/t", "REG_SZ", "/d", "<name>|<name>|||", "/f")
        wine("reg", "add", KEY, "/v", "Icon", "/t", "REG_SZ", "/d", "99", "/f")
        with open(self.gpx, "w") as f:
            f.write("<gpx><wpt lat='48,5' lon='2'><name>comma</name></wpt>"
                    "<wpt lat='+48.5' lon='2'><name>plus</name></wpt></gpx>")
        run = Run(windows_path(self.gpx))
        self.assertEqual(["Waypoint(s) Skipped: 1 with an unreadable or out-of-range position\n\nIn %s:\n"
                          "Line 1, column 15: lat \"48,5\" is not a decimal number" % windows_path(self.gpx),
                          "Created File (%s - 1 Points)" % windows_path(self.zdr)], [b[0] for b in run.boxes])
        with open(self.zdr, "rb") as f:
            data = f.read()
        first_entry = data[389:389 + 26 + 13]
        self.assertEqual(9, first_entry[25])
        self.assertEqual(b"plus|plus|||\0", first_entry[26:])

    def test_missing_input_shows_the_system_text(self):
        missing = windows_path(os.path.join(self.folder, "absent.gpx"))
        run = Run(missing, box_shots=["box_error_missing_input"])
        self.assertEqual(0, run.status)
        self.assertEqual(1, len(run.boxes))
        # The file named in the text, the system's own words and what to do, under an error's icon.
        text, caption, style = run.boxes[0]
        self.assertEqual(("Could not read " + missing, "Zendro Create", 0x10), (run.heads[0], caption, style))
        self.assertEqual(3, len(text.split("\n\n")), text)
        self.assertEqual("Check the file's name and folder.", text.split("\n\n")[2])
        self.assertEqual({}, registry_values())

    def test_a_refusal_says_where_the_file_breaks(self):
        broken = os.path.join(self.folder, "broken.gpx")
        with open(broken, "w") as f:
            f.write("<!-- made by hand -->\r\n<gpx>\r\n  <metadata>\r\n  <wpt lat='1' lon='1'/>\r\n</gpx>\r\n")
        path = windows_path(broken)
        run = Run(path)
        self.assertEqual([("Unable to process file: %s\n\nLine 3, column 3: <metadata> has no end tag </metadata>" % path,
                           "Zendro Create", 0x10)], run.boxes)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "broken.zdr")))

    def test_dropped_files_are_converted_as_explorer_hands_them_over(self):
        # Explorer quotes a path with a blank, Windows names ignore case, and several dropped
        # files come as several arguments: each is a run of its own, with its own messages.
        trips = os.path.join(self.folder, "My Trips")
        os.mkdir(trips)
        blank, upper = os.path.join(trips, "alps trip.gpx"), os.path.join(trips, "TRIP.GPX")
        for path in (blank, upper):
            shutil.copyfile(SAMPLE, path)
        run = Run([windows_path(blank), windows_path(upper)], box_shots=["box_summary_dropped_files"])
        self.assertEqual(0, run.status)
        outputs = [os.path.join(trips, "alps trip.zdr"), os.path.join(trips, "TRIP.zdr")]
        # One box for them all, each file with what its run told (as far as the trace shows it).
        summary = ("2 files: 2 converted\n\n%s\n    Tag(s) Not Found: desc (desc: 1 of 5 waypoints)\n"
                   "    Created File (%s - 5 Points)\n\n%s\n    Tag(s) Not Found: desc (desc: 1 of 5 waypoints)\n"
                   "    Created File (%s - 5 Points)" % (windows_path(blank), windows_path(outputs[0]),
                                                         windows_path(upper), windows_path(outputs[1])))
        self.assertEqual([("Zendro Create", 0x30)], [box[1:] for box in run.boxes])
        self.assertGreater(len(run.boxes[0][0]), 200)
        self.assertTrue(summary.startswith(run.boxes[0][0]), run.boxes[0][0])
        self.assertEqual([windows_path(o) for o in outputs], [call[1] for call in run.shell])
        for output in outputs:
            self.assertEqual(1413, os.path.getsize(output), "the sample's points, under another name")

    def test_paths_in_any_script_from_the_command_line_and_the_open_dialog(self):
        for name in ("\u6771\u4eac", "\u0391\u03b8\u03ae\u03bd\u03b1"):  # Tokyo and Athens
            folder = os.path.join(self.folder, name)
            os.mkdir(folder)
            gpx, zdr = os.path.join(folder, "trip.gpx"), os.path.join(folder, "trip.zdr")
            shutil.copyfile(SAMPLE, gpx)
            run = Run(windows_path(gpx))
            self.assertEqual(traced("Created File (%s - 5 Points)" % windows_path(zdr)), run.boxes[-1][0])
            self.assertEqual(1413, os.path.getsize(zdr))
            os.remove(zdr)
            # The open-file dialog starts from the stored input, now that path; Return takes it.
            run = Run(None, steps=[("^Quorvia Zendro Create/Conversion$", "main_dialog", "space", "^Open$"),
                                   ("^Open$", "open_file_dialog_%s" % ("japanese" if ord(name[0]) > 0x3000 else "greek"),
                                    "Return", "^Zendro Create$")])
            self.assertEqual(traced("Created File (%s - 5 Points)" % windows_path(zdr)), run.boxes[-1][0])
            self.assertTrue(os.path.exists(zdr))

    def test_templates_typed_in_the_dialog_are_utf8_as_the_file_texts_are(self):
        # "H\u00f6he <ele>" typed into the Name edit, the second from the top.
        typed = "H odiaeresis h e space less e l e greater"
        self.through_the_dialog("parameters_dialog_typed", "Tab End shift+Home BackSpace %s pause Return" % typed,
                                lambda: "<ele>" in registry_values().get("Strings", ""))
        run = Run(windows_path(self.gpx))
        self.assertEqual("Created File (%s - 5 Points)" % windows_path(self.zdr), run.boxes[-1][0])
        with open(self.zdr, "rb") as f:
            self.assertIn("|H\u00f6he 35|".encode("utf-8"), f.read(), "UTF-8, as the file's own texts")

    def long_path(self, length):
        """A copy of the sample whose Windows path has length characters."""
        folder = self.folder
        while len(windows_path(folder)) + 1 + 100 + 1 + len("trip.gpx") < length:
            folder = os.path.join(folder, "d" * 100)
        rest = length - len(windows_path(folder)) - 1 - 1 - len("trip.gpx")
        folder = os.path.join(folder, "e" * rest)
        os.makedirs(folder)
        gpx = os.path.join(folder, "trip.gpx")
        self.assertEqual(length, len(windows_path(gpx)))
        shutil.copyfile(SAMPLE, gpx)
        return gpx

    def test_long_paths_from_the_command_line_and_the_open_dialog(self):
        for length in (258, 270):
            gpx = self.long_path(length)
            zdr = gpx[:-4] + ".zdr"
            # Wine's trace cuts long texts short, so the boxes are judged by their captions and the
            # file itself: no system error, and the output written.
            run = Run(windows_path(gpx))
            self.assertEqual(0, run.status)
            self.assertEqual({"Zendro Create"}, {b[1] for b in run.boxes}, length)
            self.assertEqual(1413, os.path.getsize(zdr), length)
            # The warning and the success, and no box about a hand-over that failed.
            self.assertEqual([0x30, 0x40], [b[2] for b in run.boxes], length)
            os.remove(zdr)
            if length > 260:
                break  # Wine's own open-file dialog takes no proposed path past 260 characters
            run = Run(None, steps=[("^Quorvia Zendro Create/Conversion$", "main_dialog", "space", "^Open$"),
                                   ("^Open$", "open_file_dialog_long", "Return", "^Zendro Create$")])
            self.assertEqual({"Zendro Create"}, {b[1] for b in run.boxes}, length)
            self.assertEqual(1413, os.path.getsize(zdr), length)
            shutil.rmtree(os.path.join(self.folder, "d" * 100), ignore_errors=True)
            for entry in os.listdir(self.folder):
                if entry.startswith("e"):
                    shutil.rmtree(os.path.join(self.folder, entry))

    def test_the_icon_arrows_raise_up_and_wrap(self):
        # Five Tabs from the first template reach the icon number; Up and Down are the arrows' keys.
        for stored, keys, expected in [("9", "Up", "10"), ("18", "Up", "1"), ("1", "Down", "18"), ("10", "Down pause Down", "8")]:
            def store(stored=stored):
                wine("reg", "add", KEY, "/v", "Icon", "/t", "REG_SZ", "/d", stored, "/f")
                wine("reg", "add", KEY, "/v", "Strings", "/t", "REG_SZ", "/d", "<name>||||", "/f")
            self.through_the_dialog("parameters_dialog_icon_%s" % expected, "Tab Tab Tab Tab Tab %s pause Return" % keys,
                                    lambda: registry_values().get("Icon") == expected, store)
            self.assertEqual(expected, registry_values().get("Icon"), (stored, keys))

    def test_the_options_of_icons_and_texts_on_the_command_line_and_in_the_dialog(self):
        with open(self.gpx, "wb") as f:
            f.write(b"<gpx><wpt lat='1' lon='1'><name>Caf&#233; &amp; Bar</name><sym>Restaurant</sym></wpt></gpx>")
        def name_and_icon():
            with open(self.zdr, "rb") as f:
                data = f.read()
            return data[389 + 25], data[389 + 26:].split(b"|")[1]
        run = Run([windows_path(self.gpx), "--device-text", "--icon-by-sym"])
        self.assertEqual("Created File (%s - 1 Points)" % windows_path(self.zdr), run.boxes[-1][0])
        self.assertEqual((7, b"Caf\xe9 & Bar"), name_and_icon())
        run = Run([windows_path(self.gpx), "--bogus"])
        self.assertEqual([("Unknown option --bogus", "Zendro Create", 0x10)], run.boxes)
        # (Both boxes and the code page are stored and read back in the dialog tests in-process.)
        # The check boxes by their Alt letters, and Enter for OK wherever the focus is.
        self.through_the_dialog("parameters_dialog_choices", "alt+y alt+p alt+k pause Return",
                                lambda: registry_values().get("IconBySymbol") == "1")
        values = registry_values()
        self.assertEqual(("1", "0", "1252", "1", "wpt,trkpt"),
                         tuple(values.get(k) for k in ("IconBySymbol", "DeviceText", "CodePage", "Split", "Points")))
        wine("reg", "add", KEY, "/v", "Split", "/t", "REG_SZ", "/d", "0", "/f")
        wine("reg", "add", KEY, "/v", "Points", "/t", "REG_SZ", "/d", "wpt", "/f")
        wine("reg", "add", KEY, "/v", "DeviceText", "/t", "REG_SZ", "/d", "1", "/f")
        wine("reg", "add", KEY, "/v", "CodePage", "/t", "REG_SZ", "/d", "1250", "/f")
        Run(None, steps=[("^Quorvia Zendro Create/Conversion$", "main_dialog", "Tab space", "^Specify Sources of Data$"),
                         ("^Specify Sources of Data$", "parameters_dialog_choices_stored", None, None)])
        os.remove(self.zdr)
        run = Run(windows_path(self.gpx))
        self.assertEqual((7, b"Caf\xe9 & Bar"), name_and_icon(), "the stored choices hold, in code page 1250")

    def through_the_dialog(self, screenshot_name, keys, done, prepare=lambda: None):
        """The parameters dialog opened from the main dialog and answered with keys. Keys sent to a
        window under Wine now and then get lost on a busy machine: the round is tried again, up to
        three times, until done() says the dialog did what the keys ask."""
        for _ in range(3):
            prepare()
            Run(None, steps=[("^Quorvia Zendro Create/Conversion$", "main_dialog", "Tab space", "^Specify Sources of Data$"),
                             ("^Specify Sources of Data$", screenshot_name, keys, "!^Specify Sources of Data$"),
                             ("^Quorvia Zendro Create/Conversion$", "main_dialog", None, None)])
            if done():
                return

    def test_the_command_lines_options_mean_the_same(self):
        gpx = windows_path(self.gpx)
        run = Run(["-n", gpx])
        self.assertEqual("Would create File (%s - 5 Points)" % windows_path(self.zdr), run.boxes[-1][0])
        self.assertFalse(os.path.exists(self.zdr))
        with open(self.zdr, "wb") as f:
            f.write(b"old")
        run = Run(["-qy", "--name", "N <name>", "--icon", "4", gpx])
        self.assertEqual(([], []), (run.boxes, [c[1] for c in run.shell if c[1] != windows_path(self.zdr)]))
        with open(self.zdr, "rb") as f:
            data = f.read()
        self.assertEqual((4, b"N Eiffel Tower"), (data[389 + 25], data[389 + 26:].split(b"|")[1]))
        self.assertNotIn("Strings", registry_values(), "a run's own templates are not stored")
        Run(["--icon", "5", "--save"])
        self.assertEqual("5", registry_values().get("Icon"))
        run = Run(["--version"])
        self.assertEqual([("Zendro Create 1.0.0", "Zendro Create", 0x40)], run.boxes)
        run = Run(["--help"])  # a box too long for the trace to show whole
        self.assertEqual(0, run.status)

    def test_boxes_say_what_the_command_line_says(self):
        # A track file: what it holds, as a second paragraph.
        track = os.path.join(self.folder, "ride.gpx")
        with open(track, "w") as f:
            f.write("<gpx><trk><trkseg>" + "<trkpt lat='1' lon='1'/>" * 3 + "</trkseg></trk></gpx>")
        # A track file: the question the command line's --points answers; No ends the run.
        run = Run(windows_path(track), questions="n", box_shots=["box_question_track_points"])
        self.assertEqual([("%s has no waypoints but 1 track with 3 track points.\n\nConvert the track points?"
                           % windows_path(track), "Zendro Create", 0x24)], run.boxes)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "ride.zdr")))
        # Yes takes them, named as track points.
        run = Run(windows_path(track))
        self.assertEqual(["Tag(s) Not Found: type,name,desc",
                          "Created File (%s - 3 Points)" % windows_path(os.path.join(self.folder, "ride.zdr"))],
                         run.heads[1:])
        # A file too far apart for one database: Yes writes the numbered files.
        world = os.path.join(self.folder, "world.gpx")
        with open(world, "w") as f:
            f.write("<gpx><wpt lat='0' lon='-170'/><wpt lat='0' lon='170'/></gpx>")
        run = Run(windows_path(world), box_shots=["box_warning_missing_tags", "box_question_split", "box_created_split"])
        self.assertTrue(run.heads[1].startswith("The points of %s are too far apart for one database" % windows_path(world)),
                        run.heads)
        self.assertEqual("Write 2 files (world-1.zdr, world-2.zdr)?", run.boxes[1][0].split("\n\n")[1])
        self.assertTrue(run.heads[2].startswith("Created 2 Files ("), run.heads)
        # Split when needed, chosen in the dialog and stored: no question.
        wine("reg", "add", KEY, "/v", "Split", "/t", "REG_SZ", "/d", "1", "/f")
        run = Run(["-y", windows_path(world)])
        self.assertEqual([], [b for b in run.boxes if b[2] & 0xF == 4], "no question")
        self.assertTrue(run.heads[-1].startswith("Created 2 Files ("), run.heads)
        # No program for .zdr files: the file is written, and the success box says so, once.
        wine("reg", "delete", ASSOCIATION, "/f")
        try:
            run = Run(windows_path(self.gpx))
        finally:
            associate()
        self.assertEqual(("Created File (%s - 5 Points)\n\nNo program on this computer opens .zdr files."
                          % windows_path(self.zdr), "Zendro Create", 0x40), run.boxes[1])
        self.assertEqual((2, []), (len(run.boxes), run.shell))
        self.assertTrue(os.path.exists(self.zdr))

    def test_other_command_lines_show_the_main_dialog(self):
        run = Run(None, steps=[("^Quorvia Zendro Create/Conversion$", "main_dialog", None, None)])
        self.assertEqual([], run.boxes)
        # A file that is no GPX file is named before the dialog opens.
        for command_line in [windows_path(self.folder + "/sample.gpx.txt"), windows_path(self.gpx) + " "]:
            run = Run(command_line, steps=[("^Quorvia Zendro Create/Conversion$", "main_dialog", None, None)])
            self.assertEqual([("Not a GPX file: %s\n\nOnly files whose names end in .gpx are converted." % command_line,
                               "Zendro Create", 0x30)], run.boxes, command_line)
        self.assertFalse(os.path.exists(self.zdr))

    def test_main_dialog_and_open_file_dialog_choose_the_file(self):
        # Enter on the main dialog is "Select Input File"; the open-file dialog starts from the
        # stored input, and Return takes it.
        wine("reg", "add", KEY, "/v", "Input", "/t", "REG_SZ", "/d", windows_path(self.gpx), "/f")
        run = Run(None, steps=[("^Quorvia Zendro Create/Conversion$", "main_dialog", "Return", "^Open$"),
                               ("^Open$", "open_file_dialog", "Return", "^Zendro Create$")])
        self.assertEqual(0, run.status)
        self.assertEqual(["Tag(s) Not Found: desc", "Created File (%s - 5 Points)" % windows_path(self.zdr)], run.heads)
        self.assertEqual(self.outcomes["sample.gpx"][4], digest_without_dates(self.zdr))
        self.assertEqual(1, len(run.shell))

    def test_parameters_dialog_opens_from_the_main_dialog(self):
        Run(None, steps=[("^Quorvia Zendro Create/Conversion$", "main_dialog", "Tab space", "^Specify Sources of Data$"),
                         ("^Specify Sources of Data$", "parameters_dialog", None, None)])
        self.assertTrue(os.path.exists(os.path.join(SCREENSHOTS, "parameters_dialog.png")))
        self.assertFalse(os.path.exists(self.zdr))

    def test_dialogs_with_themed_controls(self):
        # The manifest asks for the common controls that draw with the system's theme; Wine's own
        # theme stands in for the one a Windows desktop has.
        theme = r"HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager"
        settings = [("DllName", r"C:\windows\resources\themes\light\light.msstyles"), ("ColorName", "Blue"),
                    ("SizeName", "NormalSize"), ("ThemeActive", "1")]
        for name, value in settings:
            wine("reg", "add", theme, "/v", name, "/t", "REG_SZ", "/d", value, "/f")
        try:
            Run(None, steps=[("^Quorvia Zendro Create/Conversion$", "main_dialog_themed", "Tab space",
                              "^Specify Sources of Data$"),
                             ("^Specify Sources of Data$", "parameters_dialog_themed", None, None)])
        finally:
            wine("reg", "add", theme, "/v", "ThemeActive", "/t", "REG_SZ", "/d", "0", "/f")
        for name in ("main_dialog_themed", "parameters_dialog_themed"):
            self.assertTrue(os.path.exists(os.path.join(SCREENSHOTS, name + ".png")), name)

    def test_split_files_are_the_native_programs(self):
        """The corpus's files too far apart for one file, with --split: the same numbered files, byte
        for byte apart from the dates, and their folder handed to the shell, once."""
        splits = [key for key in self.outcomes if key.endswith(" --split")]
        self.assertTrue(splits)
        for key in splits:
            with self.subTest(key):
                name = key.split(" ")[0]
                title = name.split(".")[0]
                shutil.copyfile(os.path.join(CORPUS, name), os.path.join(self.folder, name))
                run = Run(["--split", windows_path(os.path.join(self.folder, name))])
                expected = self.outcomes[key]
                counts, digests = expected[3].split(","), expected[4].split(" ")
                files = [os.path.join(self.folder, "%s-%d.zdr" % (title, k + 1)) for k in range(len(counts))]
                listed = ", ".join("%s - %s Points" % (windows_path(f), c) for f, c in zip(files, counts))
                self.assertEqual("Created %d Files (%s)" % (len(files), listed), run.boxes[-1][0])
                self.assertEqual(digests, [digest_without_dates(f) for f in files])
                self.assertEqual([windows_path(self.folder)], [call[1].rstrip("\\") for call in run.shell])

    def test_route_points_merged_inputs_and_standard_streams(self):
        route = os.path.join(self.folder, "route.gpx")
        shutil.copyfile(os.path.join(CORPUS, "gpsbabel__route.gpx"), route)
        run = Run(["--points", "rtept", windows_path(route)])
        self.assertEqual("Created File (%s - 14 Points)" % windows_path(os.path.join(self.folder, "route.zdr")),
                         run.boxes[-1][0])
        run = Run(["--points", "rte"])
        self.assertEqual([("--points takes wpt, rtept and trkpt, comma-separated, not rte", "Zendro Create", 0x10)],
                         run.boxes)
        # Two inputs into one file: the sample's points twice, as the native program writes them.
        again = os.path.join(self.folder, "again.gpx")
        shutil.copyfile(SAMPLE, again)
        both = os.path.join(self.folder, "both.zdr")
        run = Run(["--merge", "-o", windows_path(both), windows_path(self.gpx), windows_path(again)])
        self.assertEqual(["Tag(s) Not Found: desc", "Tag(s) Not Found: desc",
                          "Created File (%s - 10 Points)" % windows_path(both)], run.heads)
        self.assertEqual([windows_path(both)], [call[1] for call in run.shell])
        # Standard input to a file, and a file to standard output: the bytes of a plain conversion.
        piped = os.path.join(self.folder, "piped", "sample.zdr")
        os.mkdir(os.path.dirname(piped))
        run = Run(["-o", windows_path(piped), "-"], stdin=self.gpx)
        self.assertEqual("Created File (%s - 5 Points)" % windows_path(piped), run.boxes[-1][0])
        self.assertEqual(self.outcomes["sample.gpx"][4], digest_without_dates(piped))
        taken = os.path.join(self.folder, "taken.zdr")
        run = Run(["-o", "-", windows_path(self.gpx)], stdout=taken)
        self.assertEqual("Created File ((standard output) - 5 Points)", run.boxes[-1][0])
        self.assertEqual(self.outcomes["sample.gpx"][4], digest_without_dates(taken))
        self.assertEqual([], run.shell)
        run = Run(["-"])
        self.assertEqual([("Reading standard input (-) needs --output FILE", "Zendro Create", 0x10)], run.boxes)

    def test_track_names_thinning_areas_repeats_and_titles(self):
        track = os.path.join(self.folder, "ride.gpx")
        with open(track, "w") as f:
            f.write("<gpx><trk><name>Morning hike</name><trkseg>" +
                    "".join("<trkpt lat='46.%d' lon='7'/>" % k for k in range(1, 6)) + "</trkseg></trk></gpx>")
        ride = os.path.join(self.folder, "ride.zdr")
        run = Run(["--points", "trkpt", "--every", "2", "--name", "<@trk:name> <@number>", "--title", "Alps",
                   windows_path(track)])
        self.assertEqual(["Thinned Out: 2 of 5 track points (--every 2)", "Tag(s) Not Found: type,desc",
                          "Created File (%s - 3 Points)" % windows_path(ride)], run.heads)
        with open(ride, "rb") as f:
            data = f.read()
        self.assertEqual(b"Zendro-Alps", data[:32].rstrip(b"\0"))
        self.assertEqual(b"Morning hike 1", data[389 + 26:].split(b"|")[1])
        # The sample twice, within a box around Paris's centre: the repeats and what lies outside left out.
        again = os.path.join(self.folder, "again.gpx")
        shutil.copyfile(SAMPLE, again)
        both = os.path.join(self.folder, "both.zdr")
        run = Run(["-q", "--merge", "--dedupe", "--within", "48.85,2.3,48.87,2.36", "-o", windows_path(both),
                   windows_path(self.gpx), windows_path(again)])
        self.assertEqual([], run.boxes)
        run = Run(["--merge", "--dedupe", "--within", "48.85,2.3,48.87,2.36", "-y", "--category", "x",
                   "-o", windows_path(both), windows_path(self.gpx), windows_path(again)])
        outside = "Outside the Area: 3 of 5 waypoints (--within 48.85,2.3,48.87,2.36)"
        self.assertEqual([outside, outside, "Duplicates Left Out: 2 of 2 waypoints (--dedupe)",
                          "Created File (%s - 2 Points)" % windows_path(both)], run.heads)
        run = Run(["--near", "46,7"])
        self.assertEqual([("--near takes LAT,LON,KM: degrees and a distance above 0 in kilometres, not 46,7",
                           "Zendro Create", 0x10)], run.boxes)

    def test_every_corpus_file_as_the_native_program_converts_it(self):
        for name in sorted(f for f in os.listdir(CORPUS) if f.endswith(".gpx")):
            with self.subTest(name):
                shutil.copyfile(os.path.join(CORPUS, name), os.path.join(self.folder, name))
                # Where the command line refuses a file with a way on, Windows asks: No keeps to the refusal.
                run = Run(windows_path(os.path.join(self.folder, name)), questions="n")
                expected = self.outcomes[name]
                texts = run.heads
                tags = next((t[len("Tag(s) Not Found: "):] for t in texts if t.startswith("Tag(s) Not Found: ")), "")
                if expected[1] == "written":
                    output = os.path.join(self.folder, name.split(".")[0] + ".zdr")
                    self.assertEqual("tags: " + tags, expected[3])
                    self.assertTrue(texts[-1].startswith("Created File ("), texts)
                    self.assertTrue(texts[-1].endswith(" - %s Points)" % expected[2]), texts)
                    self.assertEqual(expected[4], digest_without_dates(output))
                else:
                    # Skipped waypoints and missing tags are told before a refusal that comes after the walk.
                    self.assertTrue(all(t.startswith(("Tag(s) Not Found: ", "Waypoint(s) Skipped: ")) for t in texts[:-1]),
                                    texts)
                    question = {"Points too far apart for one file:": "The points of ",
                                "No points processed from file:": ""}.get(expected[2])
                    if run.boxes[-1][2] == 0x24 and question is not None:
                        self.assertTrue(texts[-1].startswith(question + windows_path(os.path.join(self.folder, name))),
                                        texts)
                    else:
                        self.assertTrue(texts[-1].startswith(expected[2] + " "), texts)


if __name__ == "__main__":
    WINE_RUN, PREFIX, EXE, CORPUS, SAMPLE, OUTCOMES, SCREENSHOTS, OPEN_STUB = (os.path.abspath(a) for a in sys.argv[1:9])
    unittest.main(argv=sys.argv[:1], verbosity=2)

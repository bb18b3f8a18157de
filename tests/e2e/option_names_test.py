#!/usr/bin/env python3
"""The manual page and the bash, zsh and fish completions name exactly the options of the
program's table, as its --help lists them: none missing, none that the program does not take.
Both manual pages lay out in 80 columns without a warning from man.

Usage: option_names_test.py ZENDRO_CREATE SOURCE_DIR
"""
import os
import re
import subprocess
import sys

PROGRAM, SOURCE = sys.argv[1], sys.argv[2]


def table_options():
    help_text = subprocess.run([PROGRAM, "--help"], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in help_text.splitlines():
        match = re.match(r"  (?:(-\w), )?\s*(--[\w-]+)", line)
        if match:
            names.update(n for n in match.groups() if n)
    return names


def read(*parts):
    with open(os.path.join(SOURCE, *parts)) as f:
        return f.read()


def manual_options():
    page = read("man", "zendro-create.1")
    options = page.split(".SH OPTIONS", 1)[1].split(".SH ", 1)[0]
    names = set()
    for tag in re.findall(r"^\.TP\n(.*)$", options, re.M):
        names.update(re.sub(r"\\-", "-", n) for n in re.findall(r"\\fB((?:\\-)+[\w\\-]+)", tag.replace(r"\fR", "")))
        names.update(re.sub(r"\\-", "-", n) for n in re.findall(r"^\.B ((?:\\-)+[\w\\-]+)", tag))
    return {n for n in names if n != "-"}


def bash_options():
    script = read("completion", "zendro-create.bash")
    listed = re.search(r'compgen -W "(--[^"]*)"', script).group(1)
    return set(listed.split())


def zsh_options():
    script = read("completion", "_zendro-create")
    names = set(re.findall(r"(?<![\w-])(--[\w-]+)(?=[=\[+}])", script))
    names.update(re.findall(r"\{(-\w)[+,]", script))
    return names


def fish_options():
    script = read("completion", "zendro-create.fish")
    names = {"--" + n for n in re.findall(r" -l ([\w-]+)", script)}
    names.update("-" + n for n in re.findall(r" -s (\w)", script))
    return names


def main():
    expected = table_options()
    passed = failed = 0
    for name, found in (("manual page", manual_options()), ("bash completion", bash_options()),
                        ("zsh completion", zsh_options()), ("fish completion", fish_options())):
        if found == expected:
            passed += 1
        else:
            failed += 1
            print("FAIL: %s: missing %s, not the program's %s" % (name, sorted(expected - found), sorted(found - expected)))
    for page in ("zendro-create.1", "zdr-dump.1"):
        shown = subprocess.run(["man", "-l", os.path.join(SOURCE, "man", page)], capture_output=True, text=True,
                               env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
        if shown.returncode == 0 and not shown.stderr.strip():
            passed += 1
        else:
            failed += 1
            print("FAIL: %s at 80 columns: %s" % (page, shown.stderr.strip()))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

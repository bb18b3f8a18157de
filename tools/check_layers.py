#!/usr/bin/env python3
"""Checks that the folders of src/ depend only downward, and that no files include each other.

The order is src/layers.txt's, which the build's include roots follow too: a file may include
files of its own folder and of the folders its folder's line names. Prints every include that
breaks the order and every cycle of files, and exits 1 when there is one.
"""
import os
import re
import sys



def read_layers(src):
    """Each folder of src/layers.txt, with the folders it sees."""
    sees = {}
    with open(os.path.join(src, "layers.txt")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                folder, _, seen = line.partition(":")
                sees[folder.strip()] = seen.split()
    return sees


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path, sees):
    """The layer a path below src/ belongs to, or None."""
    for name in sorted(sees, key=len, reverse=True):
        if path == name or path.startswith(name + "/"):
            return name
    return None


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    sees = read_layers(src)
    graph = {}
    problems = []
    for root, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp", ".in")):
                continue
            path = os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")
            own = folder_of(path, sees)
            if own is None:
                problems.append("%s: in no layer" % path)
                continue
            with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
                includes = INCLUDE.findall(f.read())
            graph[path] = []
            for target in includes:
                other = folder_of(target, sees)
                if other is None:
                    continue  # a system or generated header
                graph[path].append(target)
                if other != own and other not in sees[own]:
                    problems.append("%s includes %s: %s is not below %s" % (path, target, other, own))
    # Cycles of files, found by a depth-first walk that never revisits a finished file.
    state = {}
    for start in sorted(graph):
        if state.get(start):
            continue
        stack = [(start, iter(graph.get(start, [])))]
        state[start] = "open"
        trail = [start]
        while stack:
            node, children = stack[-1]
            child = next(children, None)
            if child is None:
                state[node] = "done"
                stack.pop()
                trail.pop()
                continue
            if state.get(child) == "open":
                cycle = trail[trail.index(child):] + [child]
                problems.append("cycle: " + " -> ".join(cycle))
            elif child in graph and not state.get(child):
                state[child] = "open"
                trail.append(child)
                stack.append((child, iter(graph[child])))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("%d files, every include downward, no cycles" % len(graph))
    return 0


if __name__ == "__main__":
    sys.exit(main())

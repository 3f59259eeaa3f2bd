#!/usr/bin/env python3
"""Fails when a library reaches a layer above its own, or when libraries form a cycle.

The layers, lowest first: base, platform, script, report, pages, engine, pdf, app. A file may include headers of its
own folder and of the folders below it; a library may link libraries of its own folder and of the folders below it,
and the library graph must have no cycle. Two inputs: the include lines of the sources, and the link graph that the
build wrote at configure time (library, its folder, the libraries it links).

usage: check_layers.py SOURCE_DIR LINK_GRAPH_FILE
"""
import os
import re
import sys

LAYERS = ["base", "platform", "script", "report", "pages", "engine", "pdf", "app"]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')


def include_faults(root):
    faults = []
    for layer in LAYERS:
        top = os.path.join(root, layer)
        for folder, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) in RANK and RANK[m.group(1)] > RANK[layer]:
                            faults.append("%s:%d: %s includes %s, a layer above it"
                                          % (os.path.relpath(path, root), number, layer, m.group(1)))
    return faults


def link_faults(graph_file):
    folder_of, links = {}, {}
    with open(graph_file, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2:
                continue
            folder_of[parts[0]] = parts[1]
            links[parts[0]] = parts[2:]
    faults = []
    for lib, deps in sorted(links.items()):
        for dep in deps:
            if dep not in folder_of:
                continue  # a system library
            a, b = folder_of[lib], folder_of[dep]
            if a in RANK and b in RANK and RANK[b] > RANK[a]:
                faults.append("%s (%s) links %s (%s), a layer above it" % (lib, a, dep, b))
    state = {}

    def visit(lib, path):
        state[lib] = 1
        for dep in links.get(lib, []):
            if dep not in folder_of:
                continue
            if state.get(dep) == 1:
                faults.append("cycle: " + " -> ".join(path[path.index(dep):] + [dep]))
            elif dep not in state:
                visit(dep, path + [dep])
        state[lib] = 2

    for lib in sorted(links):
        if lib not in state:
            visit(lib, [lib])
    return faults


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    faults = include_faults(sys.argv[1]) + link_faults(sys.argv[2])
    for fault in faults:
        print(fault)
    if not faults:
        print("layers: every library uses only its own layer and those below; no cycle")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

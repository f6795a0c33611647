#!/usr/bin/env python3
"""Refuses quoted includes whose relative path leaves the including file's layer.

Files include each other by rooted paths ("lib/dispatch.hpp"), which each
layer's include root limits to what the layer may see. Two spellings pass by
that limit, and are refused here:
- a quoted relative path ("../lib/dispatch.hpp"), looked up next to the
  including file first, that leaves the file's own layer directory;
- a rooted path whose ".." climbs out of its first folder
  ("framework/../lib/dispatch.hpp", quoted or in angle brackets): the include
  root holds each visible layer as a link to its source folder, and ".." after
  a link leads to the folder holding every layer.
Prints one line per such include and exits 1 if there is any.

usage: relative_includes.py LAYER_DIR...
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*("([^"]+)"|<([^>]+)>)')
SOURCES = (".cpp", ".hpp", ".h", ".cc")


def leaves(layer: str, file: str, target: str) -> bool:
    resolved = os.path.normpath(os.path.join(os.path.dirname(file), target))
    return os.path.commonpath([layer, resolved]) != layer


def climbs_out(target: str) -> bool:
    """A rooted path whose ".." leaves its first folder."""
    first = target.split("/", 1)[0]
    if first in (".", ".."):
        return False  # relative only: no include root holds such a folder
    resolved = os.path.normpath(target)
    return resolved != first and not resolved.startswith(first + "/")


def main(layers: list[str]) -> int:
    found = []
    for layer in map(os.path.abspath, layers):
        for folder, _, names in os.walk(layer):
            for name in sorted(n for n in names if n.endswith(SOURCES)):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or ".." not in m.group(1):
                            continue  # only ".." can leave
                        quoted, target = m.group(2) is not None, m.group(2) or m.group(3)
                        if (quoted and leaves(layer, path, target)) or climbs_out(target):
                            found.append(f"{path}:{number}: #include {m.group(1)} leaves {layer}/")
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

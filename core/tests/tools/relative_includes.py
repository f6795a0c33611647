#!/usr/bin/env python3
"""Refuses quoted includes whose relative path leaves the including file's layer.

Files include each other by rooted paths ("lib/dispatch.hpp"), which each
layer's include root limits to what the layer may see. A relative path
("../lib/dispatch.hpp") is looked up next to the including file first and so
passes by that limit: one that leaves the file's own layer directory is
refused here. Prints one line per such include and exits 1 if there is any.

usage: relative_includes.py LAYER_DIR...
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = (".cpp", ".hpp", ".h", ".cc")


def leaves(layer: str, file: str, target: str) -> bool:
    resolved = os.path.normpath(os.path.join(os.path.dirname(file), target))
    return os.path.commonpath([layer, resolved]) != layer


def main(layers: list[str]) -> int:
    found = []
    for layer in map(os.path.abspath, layers):
        for folder, _, names in os.walk(layer):
            for name in sorted(n for n in names if n.endswith(SOURCES)):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        # A rooted include read as relative stays inside: only ".." can leave.
                        if m and leaves(layer, path, m.group(1)):
                            found.append(f"{path}:{number}: #include \"{m.group(1)}\" leaves {layer}/")
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

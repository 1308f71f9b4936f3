#!/usr/bin/env python3
"""Lists every symbol a layer of the engine takes from a layer above it, and fails on any.

The layers call downward only. Their order is the one `src/CMakeLists.txt` links them in
(ZR_LAYERS), lowest first. Each layer's objects are read with `nm`: a symbol a layer uses but
does not define itself is an upward call when no layer below it (or the layer itself) defines
it and one above does. Inline functions and templates are defined weakly wherever they are
used, so they never count against a layer that has its own copy.

Usage: check-layers.py --order "platform;foundation;..." LAYER=ARCHIVE_OR_OBJECT_DIR ...
"""
import argparse
import collections
import os
import subprocess
import sys


def objects_of(path):
    if os.path.isdir(path):
        found = []
        for root, _, files in os.walk(path):
            found += [os.path.join(root, f) for f in files if f.endswith(".o")]
        return sorted(found)
    return [path]


def read_symbols(paths):
    """(defined, used) symbol sets of the objects or archives given."""
    defined, used = set(), set()
    if not paths:
        return defined, used
    out = subprocess.run(["nm", "-P", "-A"] + paths, capture_output=True, text=True, check=True)
    for line in out.stdout.splitlines():
        # "archive[member]: symbol type value size" or "object: symbol type ..."
        head, _, rest = line.partition(": ")
        fields = rest.split()
        if len(fields) < 2:
            continue
        symbol, kind = fields[0], fields[1]
        if kind == "U":
            used.add(symbol)
        elif kind in "TDBRVWGSiu":
            defined.add(symbol)
    return defined, used


def demangle(symbols):
    if not symbols:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(symbols), capture_output=True, text=True)
    return out.stdout.splitlines() if out.returncode == 0 else symbols


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--order", required=True, help="layers lowest first, ';' between")
    parser.add_argument("layers", nargs="+", help="LAYER=ARCHIVE or LAYER=OBJECT_FOLDER")
    args = parser.parse_args()

    order = [l for l in args.order.split(";") if l]
    rank = {layer: i for i, layer in enumerate(order)}
    paths = {}
    for item in args.layers:
        layer, _, path = item.partition("=")
        if layer not in rank:
            sys.exit(f"check-layers: '{layer}' is not in the layer order")
        if not os.path.exists(path):
            sys.exit(f"check-layers: '{path}' of layer '{layer}' does not exist")
        paths[layer] = objects_of(path)

    defined_by = collections.defaultdict(set)
    used_by = {}
    for layer, files in paths.items():
        defined, used = read_symbols(files)
        for symbol in defined:
            defined_by[symbol].add(layer)
        used_by[layer] = used

    upward = collections.defaultdict(list)
    for layer, used in used_by.items():
        for symbol in used:
            owners = defined_by.get(symbol)
            if not owners or min(rank[o] for o in owners) <= rank[layer]:
                continue
            lowest = min(owners, key=lambda o: rank[o])
            upward[(layer, lowest)].append(symbol)

    total = 0
    for (layer, above) in sorted(upward, key=lambda k: (rank[k[0]], rank[k[1]])):
        symbols = sorted(upward[(layer, above)])
        total += len(symbols)
        print(f"{layer} -> {above}: {len(symbols)}")
        for name in demangle(symbols):
            print(f"    {name}")
    if total:
        print(f"check-layers: {total} symbols taken from a layer above "
              f"(order: {' < '.join(order)})")
        return 1
    print(f"check-layers: no layer takes a symbol from a layer above ({len(paths)} layers)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

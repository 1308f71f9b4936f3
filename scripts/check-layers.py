#!/usr/bin/env python3
"""Lists every symbol a layer of the engine takes from a layer above it, and fails on any that is
not in the baseline.

The layers call downward only. Their order is written once, in src/README.md (the indented line
"platform < foundation < ..."), lowest first; --order gives another one. Each layer's objects are
read with `nm`: a symbol a layer uses but does not define itself is an upward call when no layer
below it (or the layer itself) defines it and one above does. Inline functions and templates are
defined weakly wherever they are used, so they never count against a layer that has its own copy.

The baseline (--baseline) lists the upward symbols that remain until their layers are moved, one
"layer -> above: symbol" a line (the symbol demangled, as printed here). The check fails on any
upward symbol the baseline does not hold, and names the baseline's lines that no longer occur, so
that the list only shrinks. --write-baseline writes the current list instead of checking.

Usage:
  check-layers.py [--readme src/README.md | --order "platform;foundation;..."]
                  [--baseline FILE] [--write-baseline FILE]
                  (--objects LIST_FILE | LAYER=ARCHIVE_OR_OBJECT_DIR ...)
LIST_FILE holds "LAYER=object;object;..." lines (the build writes build/layer-objects.txt with the
objects of each layer, whatever its object layout: unity groups or one object a source).
"""
import argparse
import collections
import os
import re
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
    return out.stdout.splitlines() if out.returncode == 0 else list(symbols)


def order_from_readme(path):
    """The layers of the first indented "a < b < c" line of the README."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            if re.match(r"^\s+\w+(\s+<\s+\w+)+\s*$", line):
                return [w for w in re.split(r"\s*<\s*", line.strip()) if w]
    sys.exit(f"check-layers: no 'platform < foundation < ...' line in '{path}'")


def read_baseline(path):
    entries = set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if not re.match(r"^\w+ -> \w+: .+$", line):
                sys.exit(f"check-layers: {path}:{number}: not 'layer -> above: symbol': {line}")
            entries.add(line)
    return entries


def layer_paths(args, rank):
    items = []
    if args.objects:
        with open(args.objects, encoding="utf-8") as f:
            items += [line.strip() for line in f if line.strip()]
    items += args.layers
    if not items:
        sys.exit("check-layers: no layer objects given")
    paths = {}
    for item in items:
        layer, _, value = item.partition("=")
        if layer not in rank:
            sys.exit(f"check-layers: '{layer}' is not in the layer order")
        files = []
        for path in [p for p in value.split(";") if p]:
            if not os.path.exists(path):
                sys.exit(f"check-layers: '{path}' of layer '{layer}' does not exist (build first)")
            files += objects_of(path)
        paths[layer] = files
    return paths


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--order", help="layers lowest first, ';' between")
    parser.add_argument("--readme", help="the README whose 'a < b < ...' line gives the order")
    parser.add_argument("--baseline", help="upward symbols that may remain for now")
    parser.add_argument("--write-baseline", help="write the upward symbols found to this file")
    parser.add_argument("--objects", help="file of LAYER=object;object;... lines")
    parser.add_argument("layers", nargs="*", help="LAYER=ARCHIVE or LAYER=OBJECT_FOLDER")
    args = parser.parse_args()

    if args.order:
        order = [l for l in args.order.split(";") if l]
    else:
        readme = args.readme or os.path.join(os.path.dirname(__file__), "..", "src", "README.md")
        order = order_from_readme(readme)
    rank = {layer: i for i, layer in enumerate(order)}
    paths = layer_paths(args, rank)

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

    found = []
    for (layer, above) in sorted(upward, key=lambda k: (rank[k[0]], rank[k[1]])):
        for name in sorted(demangle(sorted(upward[(layer, above)]))):
            found.append(f"{layer} -> {above}: {name}")
    chain = " < ".join(order)

    if args.write_baseline:
        with open(args.write_baseline, "w", encoding="utf-8") as f:
            f.write("# Symbols a layer still takes from a layer above it (scripts/check-layers.py).\n"
                    "# The check fails on any other; remove a line when its call is gone.\n")
            f.writelines(line + "\n" for line in found)
        print(f"check-layers: wrote {len(found)} upward symbols to {args.write_baseline}")
        return 0

    baseline = read_baseline(args.baseline) if args.baseline else set()
    new = [line for line in found if line not in baseline]
    gone = sorted(baseline - set(found))

    pairs = collections.Counter(line.split(":", 1)[0] for line in found)
    for pair, count in pairs.items():
        print(f"{pair}: {count}")
    # Type information is named only where UndefinedBehaviorSanitizer checks dynamic types: a build
    # without it never shows those lines, which is no sign that their calls are gone.
    sanitized = any(s.startswith("__ubsan_handle_dynamic_type_cache_miss")
                    for used in used_by.values() for s in used)
    gone_now = [line for line in gone if sanitized or ": typeinfo for " not in line]
    if gone_now:
        print(f"check-layers: {len(gone_now)} baseline lines no longer occur; remove them from "
              f"{args.baseline}:")
        for line in gone_now:
            print(f"    {line}")
    if new:
        print(f"check-layers: {len(new)} symbols taken from a layer above"
              f"{' and not in the baseline' if args.baseline else ''} (order: {chain}):")
        for line in new:
            print(f"    {line}")
        return 1
    if found:
        print(f"check-layers: {len(found)} upward symbols, all in the baseline (order: {chain})")
    else:
        print(f"check-layers: no layer takes a symbol from a layer above ({len(paths)} layers)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

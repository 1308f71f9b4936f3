#!/usr/bin/env python3
"""Lists every symbol a layer of the engine takes from a layer above it, and every header of a layer
above it that a layer's file includes, and fails on any that is not in its baseline.

The layers call downward only. Their order is written once, in src/README.md (the indented line
"platform < foundation < ..."), lowest first; --order gives another one. Each layer's objects are
read with `nm`: a symbol a layer uses but does not define itself is an upward call when no layer
below it (or the layer itself) defines it and one above does. Inline functions and templates are
defined weakly wherever they are used, so they never count against a layer that has its own copy.
Includes (--sources, the src folder): a file of src/<layer>/ that includes "<other>/..." of a layer
above it ties the two layers into one circle of the include graph even where no symbol shows it
(a type's layout, an inline function, a constant).

The baseline (--baseline) lists the upward symbols that remain until their layers are moved, one
"layer -> above: symbol" a line (the symbol demangled, as printed here); the include baseline
(--include-baseline) the upward includes, one "layer -> above: file includes header" a line. The
check fails on any upward symbol or include its baseline does not hold, and names the baselines'
lines that no longer occur, so that the lists only shrink. --write-baseline and
--write-include-baseline write the current lists instead of checking.

Usage:
  check-layers.py [--readme src/README.md | --order "platform;foundation;..."]
                  [--baseline FILE] [--write-baseline FILE]
                  [--sources SRC_DIR [--include-baseline FILE] [--write-include-baseline FILE]]
                  [--objects LIST_FILE | LAYER=ARCHIVE_OR_OBJECT_DIR ...]
LIST_FILE holds "LAYER=object;object;..." lines (the build writes build/layer-objects.txt with each
layer's archive). Without objects only the includes are checked.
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


def read_baseline(path, pattern=r"^\w+ -> \w+: .+$", form="layer -> above: symbol"):
    entries = set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if not re.match(pattern, line):
                sys.exit(f"check-layers: {path}:{number}: not '{form}': {line}")
            entries.add(line)
    return entries


INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")


def upward_includes(sources, order, rank):
    """"layer -> above: file includes header" for every include of a higher layer's header."""
    found = []
    for layer in order:
        folder = os.path.join(sources, layer)
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(root, name)
                shown = os.path.relpath(path, sources)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for line in f:
                        match = INCLUDE_LINE.match(line)
                        if not match:
                            continue
                        header = match.group(1)
                        target = header.split("/", 1)[0]
                        if "/" not in header or target not in rank or rank[target] <= rank[layer]:
                            continue
                        if not os.path.exists(os.path.join(sources, header)):
                            continue
                        found.append((rank[layer], rank[target],
                                      f"{layer} -> {target}: {shown} includes {header}"))
    return [line for _, _, line in sorted(found)]


def compare(found, baseline, baseline_path, what, gone_filter=lambda line: True):
    """Prints the lines gone from the baseline and the new ones; the count of new ones."""
    new = [line for line in found if line not in baseline]
    gone = [line for line in sorted(baseline - set(found)) if gone_filter(line)]
    if gone:
        print(f"check-layers: {len(gone)} baseline lines of {what} no longer occur; remove them "
              f"from {baseline_path}:")
        for line in gone:
            print(f"    {line}")
    return new


def check_includes(args, order, rank):
    found = upward_includes(args.sources, order, rank)
    if args.write_include_baseline:
        with open(args.write_include_baseline, "w", encoding="utf-8") as f:
            f.write("# Headers of a layer above that a layer's file still includes "
                    "(scripts/check-layers.py).\n"
                    "# The check fails on any other; remove a line when its include is gone.\n")
            f.writelines(line + "\n" for line in found)
        print(f"check-layers: wrote {len(found)} upward includes to {args.write_include_baseline}")
        return 0
    baseline = set()
    if args.include_baseline:
        baseline = read_baseline(args.include_baseline, r"^\w+ -> \w+: \S+ includes \S+$",
                                 "layer -> above: file includes header")
    pairs = collections.Counter(line.split(":", 1)[0] for line in found)
    for pair, count in pairs.items():
        print(f"{pair}: {count} includes")
    new = compare(found, baseline, args.include_baseline, "includes")
    if new:
        print(f"check-layers: {len(new)} includes of a layer above"
              f"{' not in the baseline' if args.include_baseline else ''} "
              f"(order: {' < '.join(order)}):")
        for line in new:
            print(f"    {line}")
        return 1
    if found:
        print(f"check-layers: {len(found)} upward includes, all in the baseline")
    else:
        print("check-layers: no layer includes a header of a layer above")
    return 0


def layer_paths(args, rank):
    items = []
    if args.objects:
        with open(args.objects, encoding="utf-8") as f:
            items += [line.strip() for line in f if line.strip()]
    items += args.layers
    if not items:
        sys.exit("check-layers: no layer objects given (and no --sources)")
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
    parser.add_argument("--sources", help="the src folder, whose includes are checked")
    parser.add_argument("--include-baseline", help="upward includes that may remain for now")
    parser.add_argument("--write-include-baseline", help="write the upward includes found here")
    parser.add_argument("layers", nargs="*", help="LAYER=ARCHIVE or LAYER=OBJECT_FOLDER")
    args = parser.parse_args()

    if args.order:
        order = [l for l in args.order.split(";") if l]
    else:
        readme = args.readme or os.path.join(os.path.dirname(__file__), "..", "src", "README.md")
        order = order_from_readme(readme)
    rank = {layer: i for i, layer in enumerate(order)}
    failed = 0
    if args.sources:
        failed = check_includes(args, order, rank)
        if not args.objects and not args.layers:
            return failed
    return check_symbols(args, order, rank) or failed


def check_symbols(args, order, rank):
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

    pairs = collections.Counter(line.split(":", 1)[0] for line in found)
    for pair, count in pairs.items():
        print(f"{pair}: {count}")
    # Type information is named only where UndefinedBehaviorSanitizer checks dynamic types: a build
    # without it never shows those lines, which is no sign that their calls are gone.
    sanitized = any(s.startswith("__ubsan_handle_dynamic_type_cache_miss")
                    for used in used_by.values() for s in used)
    new = compare(found, baseline, args.baseline, "symbols",
                  lambda line: sanitized or ": typeinfo for " not in line)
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

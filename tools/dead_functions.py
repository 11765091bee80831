#!/usr/bin/env python3
"""Lists the functions a build defines that nothing references.

Usage: tools/dead_functions.py BUILD_DIR [FOLDER ...]

Reads BUILD_DIR/compile_commands.json for the object of every source, then nm: a function with
external linkage defined in an object of one of the FOLDERs (every source folder when none is
given) is a candidate when no object references its symbol, neither another one (an undefined
symbol) nor its own (a relocation; calls inside one file leave one). Since the optimiser inlines
calls away, a candidate whose bare name still stands in a source file other than its own header
and source is marked "named elsewhere". A function referenced only by the tests' objects is listed
apart ("tests only"). Virtual functions reach the list only when no vtable names them.
"""
import collections
import json
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


def nm(obj, *flags):
    out = subprocess.run(["nm", *flags, obj], capture_output=True, text=True, check=False).stdout
    return out.splitlines()


def relocated_symbols(obj):
    out = subprocess.run(["readelf", "-rW", obj], capture_output=True, text=True, check=False).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        # offset info type value name+addend
        if len(parts) >= 5 and re.fullmatch(r"[0-9a-f]+", parts[0]):
            names.add(parts[4].split("+")[0])
    return names


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                         check=True).stdout.splitlines()
    return dict(zip(names, out))


def bare_name(demangled):
    head = demangled.split("(")[0]
    head = re.sub(r"<[^<>]*>", "", head)
    return head.split("::")[-1].strip()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = pathlib.Path(sys.argv[1]).resolve()
    folders = [f.rstrip("/") + "/" for f in sys.argv[2:]]
    entries = json.loads((build / "compile_commands.json").read_text())
    objects = {}
    for e in entries:
        src = pathlib.Path(e["file"]).resolve()
        try:
            rel = src.relative_to(ROOT).as_posix()
        except ValueError:
            continue
        output = e.get("output") or re.search(r"\s-o\s+(\S+)", e["command"]).group(1)
        obj = (pathlib.Path(e["directory"]) / output).resolve()
        if obj.exists():
            objects[rel] = obj

    defined = {}  # mangled -> source
    used_by_code = set()
    used_by_tests = set()
    for rel, obj in objects.items():
        is_test = rel.startswith(("tests/", "fuzz/", "bench/"))
        mine = not is_test and (not folders or rel.startswith(tuple(folders)))
        for line in nm(obj):
            parts = line.split()
            if len(parts) == 3 and parts[1] == "T" and mine:
                defined[parts[2]] = rel
            elif len(parts) == 2 and parts[0] in ("U", "w"):
                (used_by_tests if is_test else used_by_code).add(parts[1])
        own = relocated_symbols(obj)
        (used_by_tests if is_test else used_by_code).update(own)

    sources = {p.as_posix(): p.read_text(errors="replace")
               for p in (ROOT / ".").rglob("*") if p.suffix in (".cpp", ".h") and p.is_file()
               and not p.relative_to(ROOT).as_posix().startswith("build")}
    names = demangle(sorted(set(defined) | used_by_code | used_by_tests))
    # A constructor or destructor has several symbols (complete, base, deleting) of one name.
    code_names = {names.get(m, m) for m in used_by_code}
    test_names = {names.get(m, m) for m in used_by_tests}
    rows = collections.defaultdict(set)
    for mangled, rel in defined.items():
        pretty = names.get(mangled, mangled)
        if pretty in code_names or mangled.startswith("_GLOBAL_") or mangled == "main":
            continue
        bare = bare_name(pretty)
        stem = pathlib.Path(rel).with_suffix("").as_posix()
        word = re.compile(r"\b" + re.escape(bare) + r"\b")
        elsewhere = [p for p, text in sources.items()
                     if not p.startswith(str(ROOT / stem) + ".") and not p.startswith(str(ROOT / "tests"))
                     and word.search(text)]
        tag = "tests only" if pretty in test_names else "unreferenced"
        if elsewhere:
            tag += ", named elsewhere: " + " ".join(
                pathlib.Path(p).relative_to(ROOT).as_posix() for p in elsewhere[:3])
        rows[rel].add(f"  {pretty}  [{tag}]")
    for rel in sorted(rows):
        print(rel)
        print("\n".join(sorted(rows[rel])))


if __name__ == "__main__":
    main()

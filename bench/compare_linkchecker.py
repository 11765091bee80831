#!/usr/bin/env python3
"""Compares read_site's verdict on documentation folders with linkchecker's.

    compare_linkchecker.py --read-site PATH [--csv-folder DIR] FOLDER...

Each FOLDER (one with an index.html, such as /usr/share/doc/python3.11/html) is read by
read_site --list --orphans --no-external and checked by linkchecker from its index.html as a
file:// address (its CSV output is kept in --csv-folder, and reused from there when it is
already present). For each folder one row is printed: the broken internal targets each found,
and how many of read_site's orphans linkchecker reached from the start page (files the pages use:
there should be none). The targets that only one of them calls broken are listed below the table.

Nothing here is needed by CI: without linkchecker or a folder, the folder is skipped with a
note. The exit status is 1 when a folder's broken targets differ or a used file is an orphan.
"""
import argparse
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse


def native(url):
    """The file a file:// address names, without its query and fragment."""
    path = urllib.parse.urlsplit(url).path
    return os.path.normpath(urllib.parse.unquote(path))


def unescaped(field):
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\" and i + 1 < len(field):
            out.append({"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}.get(field[i + 1], field[i + 1]))
            i += 2
        else:
            out.append(field[i])
            i += 1
    return "".join(out)


def linkchecker_results(folder, csv_path):
    """(broken targets, files reached) of linkchecker's check of the folder."""
    if not os.path.exists(csv_path):
        # linkchecker run as root drops to nobody: the output folder must be writable by it.
        os.chmod(os.path.dirname(csv_path), 0o777)
        subprocess.run(["linkchecker", "--no-status", "-t", "4", "-v", "-o", "none",
                        "-F", "csv/utf-8/" + csv_path,
                        "file://" + os.path.join(folder, "index.html")],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    broken, reached = set(), set()
    with open(csv_path, encoding="utf-8") as f:
        rows = csv.reader((line for line in f if not line.startswith("#")), delimiter=";")
        header = next(rows, None)
        if header is None:
            return broken, reached
        valid, url = header.index("valid"), header.index("url")
        for row in rows:
            if len(row) <= max(valid, url) or not row[url].startswith("file:"):
                continue
            (reached if row[valid] == "True" else broken).add(native(row[url]))
    return broken, reached


def read_site_results(read_site, folder):
    """(broken targets, orphans) of read_site's read of the folder."""
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    run = subprocess.run([read_site, "--list", "--orphans", "--no-external", folder],
                         capture_output=True, text=True, env=env, check=False)
    if run.returncode != 0:
        sys.exit("read_site failed on %s:\n%s" % (folder, run.stderr))
    broken, orphans = set(), set()
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "orphan":
            orphans.add(os.path.normpath(unescaped(fields[1])))
        elif len(fields) == 3 and fields[2] == "missing":
            broken.add(os.path.normpath(unescaped(fields[1])))
    return broken, orphans


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--read-site", required=True)
    parser.add_argument("--csv-folder")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    if shutil.which("linkchecker") is None:
        print("linkchecker is not installed: nothing to compare")
        return 0
    csv_folder = args.csv_folder or tempfile.mkdtemp(prefix="linkchecker.")
    os.makedirs(csv_folder, exist_ok=True)
    status = 0
    rows, differences = [], []
    for folder in args.folders:
        folder = os.path.realpath(folder)
        if not os.path.isfile(os.path.join(folder, "index.html")):
            print("skipped %s: no index.html (the package is not installed)" % folder)
            continue
        name = folder.strip("/").replace("/", "_")
        lc_broken, lc_reached = linkchecker_results(folder, os.path.join(csv_folder, name + ".csv"))
        ours, orphans = read_site_results(args.read_site, folder)
        used_orphans = sorted(orphans & lc_reached)
        rows.append((folder, len(ours), len(lc_broken), len(used_orphans), len(orphans)))
        for path in sorted(ours - lc_broken):
            differences.append("%s: only read_site: %s" % (folder, path))
        for path in sorted(lc_broken - ours):
            differences.append("%s: only linkchecker: %s" % (folder, path))
        for path in used_orphans:
            differences.append("%s: used file reported as an orphan: %s" % (folder, path))
        if ours != lc_broken or used_orphans:
            status = 1
    print("| site | broken (read_site) | broken (linkchecker) | orphans used by pages | orphans |")
    print("|---|---|---|---|---|")
    for row in rows:
        print("| %s | %d | %d | %d | %d |" % row)
    for line in differences:
        print(line)
    return status


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes a synthetic site folder for the read_site benchmark.

    make_site.py [--pages N] FOLDER

N pages (default 10000) in folders of 100, each linking to its folder's index, the next and
previous pages, a page in another folder, two shared images and, for one page in fifty, a
missing page and a missing image. The output is the same for the same N.
"""
import argparse
import os
import random


def page_name(i):
    return "f%03d/p%05d.html" % (i // 100, i)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, default=10000)
    parser.add_argument("folder")
    args = parser.parse_args()
    n = max(1, args.pages)
    rng = random.Random(1)
    os.makedirs(os.path.join(args.folder, "img"), exist_ok=True)
    gif = b"GIF89a\x10\x00\x10\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x10\x00\x10\x00\x00\x02\x02D\x01\x00;"
    for k in range(20):
        with open(os.path.join(args.folder, "img", "i%02d.gif" % k), "wb") as f:
            f.write(gif)
    folders = (n + 99) // 100
    with open(os.path.join(args.folder, "index.html"), "w") as f:
        f.write("<html><head><title>Home</title></head><body>\n")
        for d in range(folders):
            f.write('<a href="f%03d/index.html">folder %d</a>\n' % (d, d))
        f.write("</body></html>\n")
    for d in range(folders):
        os.makedirs(os.path.join(args.folder, "f%03d" % d), exist_ok=True)
        with open(os.path.join(args.folder, "f%03d" % d, "index.html"), "w") as f:
            f.write("<html><head><title>Folder %d</title></head><body>\n" % d)
            for i in range(d * 100, min(n, d * 100 + 100)):
                f.write('<a href="p%05d.html">page %d</a>\n' % (i, i))
            f.write('<a href="../index.html">home</a></body></html>\n')
    for i in range(n):
        links = ["index.html", "../index.html"]
        if i + 1 < n:
            links.append("../" + page_name(i + 1))
        if i > 0:
            links.append("../" + page_name(i - 1))
        links.append("../" + page_name(rng.randrange(n)))
        images = ["../img/i%02d.gif" % rng.randrange(20), "../img/i%02d.gif" % rng.randrange(20)]
        if i % 50 == 7:
            links.append("missing%05d.html" % i)
            images.append("../img/none%05d.gif" % i)
        with open(os.path.join(args.folder, page_name(i)), "w") as f:
            f.write("<html><head><title>Page %d</title></head><body>\n" % i)
            f.write("<p>" + ("Some text of the page. " * 20) + "</p>\n")
            for link in links:
                f.write('<a href="%s">a link</a>\n' % link)
            for image in images:
                f.write('<img src="%s" alt="">\n' % image)
            f.write('<a href="mailto:someone@example.invalid">mail</a>\n')
            f.write("</body></html>\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes a synthetic site folder for the read_site benchmark.

    make_site.py [--pages N] [--site-url URL] [--external-server URL] [--refused URL]...
                 [--unresolvable HOST] [--broken-list FILE] FOLDER

N pages (default 10000) in folders of 100, each linking to its folder's index, the next and
previous pages, a page in another folder, two shared images and, for one page in fifty, a
missing page and a missing image.

--site-url URL is the address the folder is served under: one page in ten then also links to
a page of the site by its absolute URL on that server, one page in a hundred to a missing
one, and one page in fifty to a page of the site by its absolute URL with a query
("?ref=q<N>"), which a server answers with the page itself. A folder read takes those for files of the folder only when it knows the site's Internet
site root (read_site --site-root URL).

One page in a hundred also links outside the site, in turn: to a page --external-server serves
("/ok/..." answers 200), to a page it lacks ("/missing/..." answers 404), to one it closes the
connection on ("/reset/..."), to a --refused server (one URL per page, the servers in turn), to
a name under --unresolvable HOST that does not resolve, and to the external server over
https://, which it does not speak. A kind whose option is missing is left out.

--broken-list FILE gets every broken link seeded, one a line as read_site --list prints them
with the site's own addresses made relative to the site: the referring page, a tab, the target,
a tab, what read_site reports (404 for a missing file of the site, as a server answers; a
folder read says "missing").

The output is the same for the same arguments.
"""
import argparse
import os
import random


def page_name(i):
    return "f%03d/p%05d.html" % (i // 100, i)


def external_links(i, args):
    """The external link of page i, if it has one: (URL, what read_site reports or None)."""
    if i % 100 != 29:
        return None
    kind = (i // 100) % 6
    server = args.external_server.rstrip("/") if args.external_server else None
    if kind == 0 and server:
        return server + "/ok/%05d.html" % i, None
    if kind == 1 and server:
        return server + "/missing/%05d.html" % i, "404"
    if kind == 2 and server:
        return server + "/reset/%05d.html" % i, "reset"
    if kind == 3 and args.refused:
        refused = args.refused[(i // 600) % len(args.refused)].rstrip("/")
        return refused + "/%05d.html" % i, "refused"
    if kind == 4 and args.unresolvable:
        return "http://%s/%05d.html" % (args.unresolvable, i), "DNS"
    if kind == 5 and server and server.startswith("http://"):
        return "https://" + server[len("http://"):] + "/tls/%05d.html" % i, "TLS"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, default=10000)
    parser.add_argument("--site-url")
    parser.add_argument("--external-server")
    parser.add_argument("--refused", action="append", default=[])
    parser.add_argument("--unresolvable")
    parser.add_argument("--broken-list")
    parser.add_argument("folder")
    args = parser.parse_args()
    n = max(1, args.pages)
    rng = random.Random(1)
    # The links the options add draw from their own generator, so the rest of the site is the
    # same with and without them.
    extra_rng = random.Random(2)
    query_rng = random.Random(3)
    broken = []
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
        page = page_name(i)
        folder = page.split("/")[0]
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
            broken.append((page, "%s/missing%05d.html" % (folder, i), "404"))
            broken.append((page, "img/none%05d.gif" % i, "404"))
        if args.site_url:
            site = args.site_url.rstrip("/")
            if i % 10 == 3:
                links.append("%s/%s" % (site, page_name(extra_rng.randrange(n))))
            if i % 100 == 43:
                links.append("%s/%s/absent%05d.html" % (site, folder, i))
                broken.append((page, "%s/absent%05d.html" % (folder, i), "404"))
            if i % 50 == 21:
                links.append("%s/%s?ref=q%d" % (site, page_name(query_rng.randrange(n)), i))
        external = external_links(i, args)
        if external:
            links.append(external[0])
            if external[1]:
                broken.append((page, external[0], external[1]))
        with open(os.path.join(args.folder, page), "w") as f:
            f.write("<html><head><title>Page %d</title></head><body>\n" % i)
            f.write("<p>" + ("Some text of the page. " * 20) + "</p>\n")
            for link in links:
                f.write('<a href="%s">a link</a>\n' % link)
            for image in images:
                f.write('<img src="%s" alt="">\n' % image)
            f.write('<a href="mailto:someone@example.invalid">mail</a>\n')
            f.write("</body></html>\n")
    if args.broken_list:
        with open(args.broken_list, "w") as f:
            for line in sorted(broken):
                f.write("\t".join(line) + "\n")


if __name__ == "__main__":
    main()

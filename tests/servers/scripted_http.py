#!/usr/bin/python3
"""A scripted HTTP server for the reader's tests, on 127.0.0.1.

Usage: scripted_http.py CONFIG_FILE
CONFIG_FILE (JSON, mode 0600 since it holds passwords) has:
  port      the port to listen on
  log       a file that gets one line per accepted connection ("ACCEPT"), per connection
            ended ("CLOSE", once its handler is done) and per request
            ("REQ <method> <target> auth=<Authorization or -> proxy=<Proxy-Authorization or ->")
  realms    {realm: [user, password]}: /auth/<realm>/... asks for these credentials
  proxy     [user, password] or null: requests in absolute form ("GET http://...") are answered
            as a proxy would, asking for these credentials with 407
  robots    the text of /robots.txt, or null for none
  trickle_robots_ms  (optional) /robots.txt is sent as /trickle/MS sends its body
The server ends when its parent process is gone.

Paths:
  /page/NAME          200 text/html
  /links?u=A&u=B      200 text/html with one anchor per u, in order
  /big/N              200 text/plain, N bytes
  /status/N           status N
  /redirect/N         302 to /redirect/N-1, /redirect/0 is 200
  /loop               302 to itself
  /location?to=X      302 with Location X (X is URL-decoded once from the query)
  /moved?to=X         the same with 301
  /NAME.map           302 to /page/mapped (a server-side image map)
  /echo...            200 text/plain: the request line, headers and body as received
  /auth/REALM/...     401 unless the realm's credentials come with the request
  /slow/MS            200 after MS milliseconds
  /hang               reads the request and never answers
  /drip               Content-Length 100, 10 bytes, then nothing
  /trickle/MS         Content-Length 1000000, then one body byte every MS milliseconds
  /trickle-head/MS    the status line and headers, one byte every MS milliseconds, never ending
  /trickle-page/MS    the same as /trickle/MS as text/html: a page that never ends in time
  /deep/...           200 text/html linking a folder of 100 "a" below itself, at any depth
  /flood/N            200 text/html with N anchors to /page/flooded
  /close-mid-body     Content-Length 1000, 100 bytes, then the connection closes
  /cut-page           the same as text/html: a page whose reading fails while it is scanned
  /robots.txt         200 text/plain with the config's "robots" text, when it has one
  /no-type            200 without Content-Type
  /huge-headers       10 MB of headers
  /long-body          Content-Length 10 and 1 MB of body
  /garbage            an answer that is not HTTP
  /nothing            the connection closes without an answer
  /lastmod            200 with a fixed Last-Modified

Other test servers build on this one: they import it, derive their handler from BaseHandler
and call serve() with it.
"""
import base64
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CONFIG = {}
LOG_LOCK = threading.Lock()


def log(line):
    with LOG_LOCK:
        with open(CONFIG["log"], "a", encoding="utf-8") as f:
            f.write(line + "\n")


def basic(user, password):
    return "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()


class BaseHandler(BaseHTTPRequestHandler):
    """What every scripted server's handler shares: quiet, HTTP/1.1, answers with a body."""
    protocol_version = "HTTP/1.1"  # keeps HTTP/1.0 connections that ask for it
    server_version = "ScriptedTest/1.0"
    sys_version = ""

    def log_message(self, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(length) if length else b""

    def do_POST(self):
        self.do_GET()

    def send_body(self, status, body, content_type="text/html", extra=()):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        if status in (204, 304):
            body = b""
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        # These answers have no body, whatever Content-Length says.
        if self.command != "HEAD" and status not in (204, 304):
            self.wfile.write(body)

    def trickle(self, data, pause):
        try:
            for i in range(len(data)):
                self.wfile.write(data[i:i + 1])
                self.wfile.flush()
                time.sleep(pause)
        except OSError:
            pass
        self.close_connection = True


class Handler(BaseHandler):
    def do_GET(self):
        body = self.read_body()
        auth = self.headers.get("Authorization", "-")
        proxy_auth = self.headers.get("Proxy-Authorization", "-")
        log(f"REQ {self.command} {self.path} auth={auth} proxy={proxy_auth}")

        if self.path.startswith("http://"):
            want = CONFIG.get("proxy")
            if want and proxy_auth != basic(want[0], want[1]):
                self.send_body(407, "proxy credentials needed",
                               extra=[("Proxy-Authenticate", 'Basic realm="proxy"')])
                return
            self.send_body(200, "proxied " + self.path)
            return

        parsed = urllib.parse.urlsplit(self.path)
        path = parsed.path
        query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        parts = path.split("/")
        if path == "/robots.txt" and CONFIG.get("trickle_robots_ms"):
            path = f"/trickle/{CONFIG['trickle_robots_ms']}"
            parts = path.split("/")

        if path.startswith("/page/"):
            self.send_body(200, f"<html><body>{parts[2]}</body></html>")
        elif path == "/links":
            anchors = "".join(f'<a href="{u}">x</a>' for u in query.get("u", []))
            self.send_body(200, f"<html><body>{anchors}</body></html>")
        elif path.startswith("/big/"):
            n = int(parts[2])
            data = bytes((i * 7 + 3) % 251 for i in range(n))
            self.send_body(200, data, "text/plain")
        elif path.startswith("/status/"):
            n = int(parts[2])
            self.send_body(n, f"status {n}")
        elif path.startswith("/redirect/"):
            n = int(parts[2])
            if n == 0:
                self.send_body(200, "<html>end of the chain</html>")
            else:
                self.send_body(302, "", extra=[("Location", f"/redirect/{n - 1}")])
        elif path == "/loop":
            self.send_body(302, "", extra=[("Location", "/loop")])
        elif path in ("/location", "/moved"):
            # The raw query carries the location, so escapes in it stay as the test wrote them.
            raw = parsed.query[3:] if parsed.query.startswith("to=") else ""
            target = urllib.parse.unquote(raw)
            self.send_body(302 if path == "/location" else 301, "",
                           extra=[("Location", target)])
        elif path.endswith(".map"):
            self.send_body(302, "", extra=[("Location", "/page/mapped")])
        elif path.startswith("/echo"):
            text = self.requestline + "\n" + str(self.headers) + body.decode("latin-1")
            self.send_body(200, text, "text/plain")
        elif path.startswith("/auth/"):
            realm = parts[2]
            want = CONFIG.get("realms", {}).get(realm)
            if want and auth == basic(want[0], want[1]):
                self.send_body(200, f"<html>welcome to {realm}</html>")
            else:
                self.send_body(401, "who are you",
                               extra=[("WWW-Authenticate", f'Basic realm="{realm}"')])
        elif path.startswith("/slow/"):
            time.sleep(int(parts[2]) / 1000.0)
            self.send_body(200, "<html>slow</html>")
        elif path == "/hang":
            time.sleep(3600)
        elif path == "/drip":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            time.sleep(3600)
        elif path.startswith("/trickle/") or path.startswith("/trickle-page/"):
            # Each byte comes well within an idle time-out; only a deadline ends the answer.
            pause = int(parts[2]) / 1000.0
            page = path.startswith("/trickle-page/")
            head = b"<html><body>" if page else b"User-agent: *\nDisallow: /private/\n"
            self.send_response(200)
            self.send_header("Content-Type", "text/html" if page else "text/plain")
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.trickle(head + (b"t" if page else b"#") * (1000000 - len(head)), pause)
        elif path.startswith("/deep/"):
            self.send_body(200, '<html><a href="' + "a" * 100 + '/">deeper</a></html>')
        elif path.startswith("/flood/"):
            anchor = b'<a href="/page/flooded">x</a>\n'
            self.send_body(200, b"<html><body>" + anchor * int(parts[2]) + b"</body></html>")
        elif path.startswith("/trickle-head/"):
            pause = int(parts[2]) / 1000.0
            self.trickle(b"HTTP/1.0 200 OK\r\nX-Filler: " + b"z" * 1000000, pause)
        elif path in ("/close-mid-body", "/cut-page"):
            html = path == "/cut-page"
            self.send_response(200)
            self.send_header("Content-Type", "text/html" if html else "text/plain")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"<html><body>" + b"y" * 88 if html else b"y" * 100)
            self.wfile.flush()
            self.close_connection = True
        elif path == "/robots.txt" and CONFIG.get("robots") is not None:
            self.send_body(200, CONFIG["robots"], "text/plain")
        elif path == "/no-type":
            self.send_body(200, "<html>untyped</html>", content_type=None)
        elif path == "/huge-headers":
            self.send_response(200)
            filler = "z" * 1000
            try:
                for i in range(10000):
                    self.send_header(f"X-Filler-{i}", filler)
                    if i % 100 == 0:
                        self.flush_headers()
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"ok")
            except OSError:
                pass
            self.close_connection = True
        elif path == "/long-body":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "10")
            self.end_headers()
            try:
                self.wfile.write(b"0123456789" + b"!" * (1024 * 1024))
            except OSError:
                pass
            self.close_connection = True
        elif path == "/garbage":
            self.wfile.write(b"this is not http at all\r\n\r\n")
            self.close_connection = True
        elif path == "/nothing":
            self.close_connection = True
        elif path == "/lastmod":
            self.send_body(200, "<html>dated</html>",
                           extra=[("Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT")])
        else:
            self.send_body(404, "not here")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def get_request(self):
        conn, addr = super().get_request()
        log("ACCEPT")
        return conn, addr

    def shutdown_request(self, request):
        super().shutdown_request(request)
        log("CLOSE")


def watch_parent(parent):
    while True:
        if os.getppid() != parent:
            os._exit(0)
        time.sleep(0.5)


def serve(handler):
    """Reads the config file named on the command line and serves with handler until the
    parent process is gone."""
    with open(sys.argv[1], encoding="utf-8") as f:
        CONFIG.update(json.load(f))
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
    server = Server(("127.0.0.1", CONFIG["port"]), handler)
    server.serve_forever(poll_interval=0.2)


if __name__ == "__main__":
    serve(Handler)

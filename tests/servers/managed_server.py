#!/usr/bin/python3
"""A scripted managed-site document server for the tests, on 127.0.0.1.

Usage: managed_server.py CONFIG_FILE
CONFIG_FILE (JSON, mode 0600 since it holds a password) has:
  port       the port to listen on
  log        a file that gets one line per request, "REQ <method> <target> auth=<yes|no|bad>",
             among the lines of connections scripted_http.py writes
  user, password   the credentials Login.asp accepts (HTTP Basic)
  refuse_login     (optional) true: Login.asp refuses every login with 401
  settings   the text Settings.asp answers for a logged-in request, or null for none (404)
  links      [[id, href], ...]: the anchors of the contributor page, each with its id
  forms      [[id, action], ...]: forms of the contributor page sent by POST, each with its id
  upload_redirect  (optional) where a POST to Upload.asp is sent on (302), as after a publish
The server ends when its parent process is gone. It is scripted_http.py's server with other
paths.

Paths:
  /Login.asp                 200 with the right credentials, else 401
  /Settings.asp              200 with the settings text (right credentials only), else 404
  /Contributor/Default.asp   200 text/html: the contributor page with the configured anchors
  /Upload.asp                POST with upload_redirect set: 302 to it
  /Update.asp, /Upload.asp, /DirInfo.asp, /Form.asp
                             200 text/html: the server's answer page of an action
  anything else              404
"""
import html
import urllib.parse

from scripted_http import CONFIG, BaseHandler, basic, log, serve


class Handler(BaseHandler):
    server_version = "ManagedTest/1.0"

    def credentials(self):
        given = self.headers.get("Authorization")
        if not given:
            return "no"
        want = basic(CONFIG["user"], CONFIG["password"])
        return "yes" if given == want and not CONFIG.get("refuse_login") else "bad"

    def do_GET(self):
        self.read_body()
        auth = self.credentials()
        log(f"REQ {self.command} {self.path} auth={auth}")
        path = urllib.parse.urlsplit(self.path).path
        if path == "/Login.asp":
            if auth == "yes":
                self.send_body(200, "<html>welcome</html>")
            else:
                self.send_body(401, "login refused",
                               extra=[("WWW-Authenticate", 'Basic realm="VELM LOGIN"')])
        elif path == "/Settings.asp":
            if auth == "yes" and CONFIG.get("settings") is not None:
                self.send_body(200, CONFIG["settings"], "text/plain")
            else:
                self.send_body(404, "no settings")
        elif path == "/Contributor/Default.asp":
            anchors = "".join(
                f'<p><a id="{html.escape(i)}" href="{html.escape(h)}">{html.escape(i)}</a></p>'
                for i, h in CONFIG.get("links", []))
            forms = "".join(
                f'<form id="{html.escape(i)}" method="post" action="{html.escape(a)}">'
                '<input name="file" value="x"></form>'
                for i, a in CONFIG.get("forms", []))
            self.send_body(200, "<html><body><h1>Contributor</h1>"
                           f"{anchors}{forms}</body></html>")
        elif path == "/Upload.asp" and self.command == "POST" and CONFIG.get("upload_redirect"):
            self.send_body(302, "", extra=[("Location", CONFIG["upload_redirect"])])
        elif path in ("/Update.asp", "/Upload.asp", "/DirInfo.asp", "/Form.asp"):
            self.send_body(200, f"<html><body>{html.escape(path)} done</body></html>")
        else:
            self.send_body(404, "not here")


if __name__ == "__main__":
    serve(Handler)

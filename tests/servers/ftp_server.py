#!/usr/bin/python3
"""FTP server for the reader's tests: an anonymous account (read-only) and one password account
(read and write), both rooted at the given folder, on 127.0.0.1 and the given port.

The server ends when its parent process is gone. The password is read from a file (mode 0600) so that it never appears on a command line.
Usage: ftp_server.py [OPTIONS] PORT ROOT USER PASSWORD_FILE [LOGIN_FOLDER]
LOGIN_FOLDER (for example "/site") is the folder the password account finds itself in after
logging in, as on servers that place a user below the root.
Options, for the tests of failures and of TLS:
  --tls=CERT_FILE,KEY_FILE  offers AUTH TLS with that certificate (plain logins still work)
  --refuse-login            refuses every login
  --drop-after=BYTES        drops the control and data connections once an upload has sent
                            that many bytes
"""
import logging
import os
import sys
import threading
import time

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


def watch_parent(parent):
    while True:
        if os.getppid() != parent:
            os._exit(0)
        time.sleep(0.5)


def main():
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
    options = {}
    args = []
    for arg in sys.argv[1:]:
        if arg.startswith("--"):
            key, _, value = arg[2:].partition("=")
            options[key] = value
        else:
            args.append(arg)
    port = int(args[0])
    root = os.path.realpath(args[1])
    user = args[2]
    with open(args[3], encoding="utf-8") as f:
        password = f.read().strip("\n")
    login_folder = args[4] if len(args) > 4 else ""

    class Authorizer(DummyAuthorizer):
        def validate_authentication(self, username, password, handler):
            if "refuse-login" in options:
                raise AuthenticationFailed("login refused")
            super().validate_authentication(username, password, handler)

    authorizer = Authorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    authorizer.add_anonymous(root, perm="elr")

    base = FTPHandler
    if "tls" in options:
        from pyftpdlib.handlers import TLS_FTPHandler

        base = TLS_FTPHandler
        base.certfile, base.keyfile = options["tls"].split(",")
        base.tls_control_required = False
        base.tls_data_required = False

    drop_after = int(options.get("drop-after", "0"))

    class DataHandler(base.dtp_handler):
        # pyftpdlib closes a data connection that is readable before its transfer command has
        # come; a TLS client makes it readable with its handshake, right after EPSV.
        def readable(self):
            if not self.receive and not self._initialized:
                return getattr(self, "_ssl_want_read", False)
            return super().readable()

        # The event, not handle_read: the TLS handler does its handshake in the event.
        def handle_read_event(self):
            super().handle_read_event()
            if drop_after and self.receive and self.tot_bytes_received >= drop_after:
                self.cmd_channel.close()

    class Handler(base):
        dtp_handler = DataHandler

        def on_login(self, username):
            if login_folder and username == user:
                self.fs.cwd = login_folder

    Handler.authorizer = authorizer
    Handler.banner = "test server ready"
    Handler.auth_failed_timeout = 0.05
    Handler.passive_ports = None
    Handler.permit_foreign_addresses = False
    logging.basicConfig(level=logging.ERROR)
    server = FTPServer(("127.0.0.1", port), Handler)
    server.max_cons = 64
    server.serve_forever(timeout=0.05)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""FTP server for the reader's tests: an anonymous account (read-only) and one password account
(read and write), both rooted at the given folder, on 127.0.0.1 and the given port.

The server ends when its parent process is gone. The password is read from a file (mode 0600) so that it never appears on a command line.
Usage: ftp_server.py PORT ROOT USER PASSWORD_FILE [LOGIN_FOLDER]
LOGIN_FOLDER (for example "/site") is the folder the password account finds itself in after
logging in, as on servers that place a user below the root.
"""
import logging
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def watch_parent(parent):
    while True:
        if os.getppid() != parent:
            os._exit(0)
        time.sleep(0.5)


def main():
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
    port = int(sys.argv[1])
    root = os.path.realpath(sys.argv[2])
    user = sys.argv[3]
    with open(sys.argv[4], encoding="utf-8") as f:
        password = f.read().strip("\n")
    login_folder = sys.argv[5] if len(sys.argv) > 5 else ""
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    authorizer.add_anonymous(root, perm="elr")

    class Handler(FTPHandler):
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

#!/usr/bin/python3
"""An HTTP server that answers every request with one status, for the server check's tests.

Usage: status_server.py PORT STATUS WITH_SERVER_HEADER(0|1) LOG
LOG gets the request line of every request. The server ends when its parent process is gone.
"""
import os
import socket
import sys
import threading
import time


def serve(conn, status, with_server, log):
    try:
        conn.settimeout(5)
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(4096)
            if not chunk:
                return
            data += chunk
        with open(log, "a") as f:
            f.write(data.split(b"\r\n", 1)[0].decode("latin-1") + "\n")
        head = "HTTP/1.0 %d Status\r\nContent-Length: 2\r\n" % status
        if with_server:
            head += "Server: status-server\r\n"
        conn.sendall((head + "\r\nok").encode("latin-1"))
    finally:
        conn.close()


def main():
    port, status, with_server, log = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4]
    parent = os.getppid()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    listener.settimeout(0.2)
    while os.getppid() == parent:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(conn, status, with_server, log), daemon=True).start()


if __name__ == "__main__":
    main()

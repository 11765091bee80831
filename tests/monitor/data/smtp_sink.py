#!/usr/bin/python3
"""An SMTP server for the monitor's tests, on 127.0.0.1.

Usage: smtp_sink.py PORT FOLDER
Every message received is written to FOLDER as NNN.eml: "X-Envelope-From: <addr>", one
"X-Envelope-To: <addr>" line per recipient, "X-Helo: <name>", then the data as received (after
the server has undone the dot-stuffing). The server ends when its parent process is gone.
"""
import os
import sys
import time

from aiosmtpd.controller import Controller


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.folder, "%03d.eml" % self.count)
        head = "X-Envelope-From: <%s>\r\n" % envelope.mail_from
        for rcpt in envelope.rcpt_tos:
            head += "X-Envelope-To: <%s>\r\n" % rcpt
        head += "X-Helo: %s\r\n" % (session.host_name or "")
        data = envelope.original_content or envelope.content
        if isinstance(data, str):
            data = data.encode("utf-8")
        tmp = path + ".part"
        with open(tmp, "wb") as f:
            f.write(head.encode("utf-8") + data)
        os.rename(tmp, path)
        return "250 OK"


def main():
    port = int(sys.argv[1])
    folder = sys.argv[2]
    parent = os.getppid()
    controller = Controller(Sink(folder), hostname="127.0.0.1", port=port)
    controller.start()
    try:
        while os.getppid() == parent:
            time.sleep(0.2)
    finally:
        controller.stop()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A TCP proxy on loopback that puts a network's round trip between a client and a server.

    delay_proxy.py --listen PORT --to HOST:PORT [--rtt-ms 20] [--port-file FILE]
                   [--count-file FILE]

Every byte takes half the round trip to cross in each direction, so a request and its answer
take one round trip more than without the proxy, and opening a connection takes one round trip
too (the client's first bytes leave only after it). Bytes keep their order; the proxy never
holds back a connection for another. --listen 0 picks a free port, written to --port-file.
--count-file gets "accepted N most_open M" after every accept: the connections accepted so far
and the most that were open at once.
"""
import argparse
import asyncio
import os
import time


async def pipe(reader, writer, delay, on_end=None):
    """Copies reader to writer, each chunk delivered delay seconds after it arrived; on_end is
    called when the reader ends."""
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                break
            writer.write(data)
            await writer.drain()
        try:
            writer.write_eof()
        except (OSError, RuntimeError):
            pass

    sender = asyncio.ensure_future(deliver())
    try:
        while True:
            data = await reader.read(65536)
            queue.put_nowait((time.monotonic() + delay, data or None))
            if not data:
                break
    except (ConnectionError, OSError):
        queue.put_nowait((time.monotonic() + delay, None))
    if on_end:
        on_end()
    try:
        await sender
    except (ConnectionError, OSError):
        pass


async def serve(args):
    host, port = args.to.rsplit(":", 1)
    half = args.rtt_ms / 2000.0
    counts = {"open": 0, "most": 0, "accepted": 0}

    def note_accept():
        counts["open"] += 1
        counts["accepted"] += 1
        counts["most"] = max(counts["most"], counts["open"])
        if args.count_file:
            with open(args.count_file + ".tmp", "w") as f:
                f.write("accepted %d most_open %d\n" % (counts["accepted"], counts["most"]))
            os.replace(args.count_file + ".tmp", args.count_file)

    async def handle(client_reader, client_writer):
        # A connection counts as open from its accept until its client closes it (not until the
        # delayed copies drain).
        note_accept()
        ended = []

        def client_ended():
            if not ended:
                ended.append(True)
                counts["open"] -= 1

        try:
            await relay(client_reader, client_writer, client_ended)
        finally:
            client_ended()

    async def relay(client_reader, client_writer, client_ended):
        try:
            server_reader, server_writer = await asyncio.open_connection(host, int(port))
        except OSError:
            client_writer.close()
            return
        # The handshake's round trip.
        await asyncio.sleep(2 * half)
        await asyncio.gather(
            pipe(client_reader, server_writer, half, client_ended),
            pipe(server_reader, client_writer, half),
            return_exceptions=True,
        )
        for w in (client_writer, server_writer):
            try:
                w.close()
            except OSError:
                pass

    server = await asyncio.start_server(handle, "127.0.0.1", args.listen, backlog=1024)
    chosen = server.sockets[0].getsockname()[1]
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write("%d\n" % chosen)
        os.replace(args.port_file + ".tmp", args.port_file)
    async with server:
        await server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen", type=int, default=0)
    parser.add_argument("--to", required=True)
    parser.add_argument("--rtt-ms", type=float, default=20.0)
    parser.add_argument("--port-file")
    parser.add_argument("--count-file")
    args = parser.parse_args()
    try:
        asyncio.run(serve(args))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

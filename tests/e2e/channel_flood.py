#!/usr/bin/env python3
"""Opens COUNT silent connections to the local socket PATH and holds them until ended.

Writes "opened N refused M" and then "closed K" (the connections the other end has closed) to
STATUS each time that changes. Raises its own descriptor limit to the hard one first.
Usage: channel_flood.py PATH COUNT STATUS
"""
import os
import resource
import selectors
import signal
import socket
import sys


def write_status(path, text):
    with open(path + ".new", "w") as out:
        out.write(text + "\n")
    os.replace(path + ".new", path)


def main():
    path, count, status = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    selector = selectors.DefaultSelector()
    opened = refused = 0
    for _ in range(count):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
        except OSError:
            refused += 1
            s.close()
            continue
        opened += 1
        selector.register(s, selectors.EVENT_READ)
    head = f"opened {opened} refused {refused}"
    closed = 0
    write_status(status, f"{head}\nclosed {closed}")
    while True:
        for key, _ in selector.select(timeout=1.0):
            s = key.fileobj
            try:
                data = s.recv(64)
            except OSError:
                data = b""
            if not data:
                selector.unregister(s)
                s.close()
                closed += 1
        write_status(status, f"{head}\nclosed {closed}")


if __name__ == "__main__":
    main()

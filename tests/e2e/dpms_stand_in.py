#!/usr/bin/env python3
"""An X display with power saving (DPMS), where the test's X server has none: a proxy in front of
that server on a display number of its own, which passes every byte through but gives clients a
DPMS extension whose power level is read from a file ("on", "standby", "suspend" or "off").

None of Debian's X servers that run on these machines has DPMS (Xvfb, Xephyr, TigerVNC's Xvnc,
Xorg with the dummy driver). The proxy says "present" to QueryExtension("DPMS") with an opcode no
extension of the server uses, and puts in place of each DPMS request one of the core protocol
with the same kind of answer (GetInputFocus where a reply is due, NoOperation where none is), so
that the server counts the requests as the client does; the server's reply to the stand-in is
then written over with the DPMS one. The extensions that pass file descriptors beside the
bytes (MIT-SHM, DRI3, Present), which a proxy of bytes cannot carry, are said to be absent, and
clients do without them; nothing else is touched. Speaks the little-endian byte order only (as
every client on x86 does).

usage: dpms_stand_in.py DISPLAY LEVEL_FILE
  Prints the proxy's display number (":N") once it listens, then serves until it is ended.
"""
import os
import socket
import struct
import sys
import threading

OPCODE = 254              # free on Xvfb: its extensions take 128 upwards, in order
QUERY_EXTENSION = 98
GET_INPUT_FOCUS = 43
NO_OPERATION = 127
# DPMS requests with a reply: GetVersion, Capable, GetTimeouts, Info.
WITH_REPLY = {0, 1, 2, 7}
LEVELS = {"on": 0, "standby": 1, "suspend": 2, "off": 3}
HIDDEN = {b"MIT-SHM", b"DRI3", b"Present", b"DRI2"}


def read(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def pad(n):
    return (n + 3) & ~3


def level(path):
    try:
        with open(path) as f:
            return LEVELS.get(f.read().strip(), 0)
    except OSError:
        return 0


def dpms_reply(minor, sequence, path):
    body = bytearray(32)
    body[0] = 1
    struct.pack_into("<HI", body, 2, sequence, 0)
    if minor == 0:       # GetVersion: 1.1
        struct.pack_into("<HH", body, 8, 1, 1)
    elif minor == 1:     # Capable
        body[8] = 1
    elif minor == 7:     # Info: the level, power saving enabled
        struct.pack_into("<HB", body, 8, level(path), 1)
    return bytes(body)   # GetTimeouts: all zero


def serve(client, display, path):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.connect("\0/tmp/.X11-unix/X" + display)
    pending = {}  # sequence -> ("query",) or ("dpms", minor)
    lock = threading.Lock()

    # Either side's end ends both directions: the other thread's read returns then.
    def end_both():
        for s in (server, client):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def upstream():
        try:
            setup = read(client, 12)
            if setup[0:1] != b"l":
                raise EOFError
            names, data = struct.unpack_from("<HH", setup, 6)
            server.sendall(setup + read(client, pad(names) + pad(data)))
            sequence = 0
            while True:
                head = read(client, 4)
                length = struct.unpack_from("<H", head, 2)[0]
                extra = b""
                if length == 0:  # BIG-REQUESTS
                    extra = read(client, 4)
                    length = struct.unpack("<I", extra)[0] - 1
                rest = read(client, length * 4 - 4)
                request = head + extra + rest
                sequence = (sequence + 1) & 0xFFFF
                if head[0] == QUERY_EXTENSION:
                    size = struct.unpack_from("<H", rest, 0)[0]
                    name = rest[4:4 + size]
                    if name == b"DPMS":
                        with lock:
                            pending[sequence] = ("query",)
                    elif name in HIDDEN:
                        with lock:
                            pending[sequence] = ("hidden",)
                elif head[0] == OPCODE:
                    minor = head[1]
                    if minor in WITH_REPLY:
                        with lock:
                            pending[sequence] = ("dpms", minor)
                        request = bytes([GET_INPUT_FOCUS, 0, 1, 0])
                    else:
                        request = bytes([NO_OPERATION, 0, 1, 0])
                server.sendall(request)
        except (EOFError, OSError):
            pass
        finally:
            end_both()

    def downstream():
        try:
            head = read(server, 8)
            client.sendall(head + read(server, struct.unpack_from("<H", head, 6)[0] * 4))
            while True:
                packet = bytearray(read(server, 32))
                kind = packet[0] & 0x7F
                if kind == 1 or kind == 35:  # a reply, or a generic event: longer
                    packet += read(server, struct.unpack_from("<I", packet, 4)[0] * 4)
                if kind == 1:
                    sequence = struct.unpack_from("<H", packet, 2)[0]
                    with lock:
                        what = pending.pop(sequence, None)
                    if what == ("query",):
                        packet[8:12] = bytes([1, OPCODE, 0, 0])
                    elif what == ("hidden",):
                        packet[8:12] = bytes(4)
                    elif what is not None:
                        packet = bytearray(dpms_reply(what[1], sequence, path))
                client.sendall(bytes(packet))
        except (EOFError, OSError):
            pass
        finally:
            end_both()

    for work in (upstream, downstream):
        threading.Thread(target=work, daemon=True).start()


def main():
    display = sys.argv[1].lstrip(":").split(".")[0]
    path = sys.argv[2]
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    for number in range(300, 1000):
        try:
            listener.bind("\0/tmp/.X11-unix/X%d" % number)
            break
        except OSError:
            continue
    else:
        sys.exit("no free display number")
    listener.listen(16)
    print(":%d" % number, flush=True)
    while True:
        client, _ = listener.accept()
        serve(client, display, path)


if __name__ == "__main__":
    main()

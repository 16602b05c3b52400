#!/usr/bin/env python3
"""Plays the window program's side of kuvra-pane's channel, to drive the real helper alone.

Usage: pane_driver.py SOCKET OUT PROGRAM [ARG...]
Listens on the local socket SOCKET, starts PROGRAM with the channel's address in its
environment, forwards every line of its own standard input to it and appends every line the
helper sends to OUT. When its input ends (or on SIGTERM) it tells the helper to quit, waits for
it a few seconds and kills it if it is still there: the helper never outlives the driver.
"""
import os
import select
import signal
import socket
import subprocess
import sys

sock_path, out_path, program = sys.argv[1], sys.argv[2], sys.argv[3:]
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sock_path)
os.chmod(sock_path, 0o666)  # the helper may run as another user than the driver
server.listen(1)
env = dict(os.environ, KUVRA_PANE_CHANNEL=sock_path)
helper = subprocess.Popen(program, env=env)


class Stop(Exception):
    pass


def stop(*_):
    raise Stop()


signal.signal(signal.SIGTERM, stop)
signal.signal(signal.SIGINT, stop)
status = 1
try:
    server.settimeout(60)
    channel, _ = server.accept()
    server.close()
    out = open(out_path, "ab", buffering=0)
    stdin = sys.stdin.buffer.raw
    inputs = [stdin, channel]
    while stdin in inputs:
        ready, _, _ = select.select(inputs, [], [], 0.5)
        if helper.poll() is not None:
            break
        for source in ready:
            data = os.read(source.fileno(), 65536) if source is stdin else source.recv(65536)
            if not data:
                inputs.remove(source)
            elif source is stdin:
                channel.sendall(data)
            else:
                out.write(data)
    try:
        channel.sendall(b"quit\n")
    except OSError:
        pass
    channel.close()
    status = helper.wait(timeout=10)
except (Stop, socket.timeout, subprocess.TimeoutExpired):
    pass
finally:
    if helper.poll() is None:
        helper.kill()
        helper.wait()
    try:
        os.unlink(sock_path)
    except OSError:
        pass
sys.exit(status)

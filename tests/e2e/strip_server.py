#!/usr/bin/env python3
"""A web server on loopback for the strip pane's end-to-end test.

Usage: strip_server.py PORT_FILE LOG_FILE CHART_PICTURE_URL [CERT KEY]
With CERT and KEY it speaks https only, and notes "connection" for every connection taken, before
the handshake. Serves /007/gear.shtml, a page that tries every door out of the strip (dialogs, the file
chooser, permissions, a download, a picture under the chart scheme) and reports each outcome
with a request to /report?WHAT; /page.shtml, a page of one colour (#3CB371); /gone.shtml and
/failing.shtml, a red error page answered 404 and 500; /plain.txt (text/plain) and /picture.png
(image/png, red), which are no web pages; /slow.shtml, the page of one colour after 3 s; every request path is appended to LOG_FILE. It listens on
127.0.0.1 on a free port, written to PORT_FILE, until it is ended (SIGTERM).
"""
import http.server
import os
import signal
import time
import sys

port_file, log_file, chart_picture = sys.argv[1], sys.argv[2], sys.argv[3]
tls = sys.argv[4:6]

PAGE = """<!DOCTYPE html><html><body style="margin:0;background:#FFFFFF">
<input type=file id=chooser style="position:absolute;left:0;top:0;width:300px;height:150px">
<img src="%s" width=150 height=150 style="position:absolute;left:320px;top:0">
<script>
function report(what) { fetch('/report?' + encodeURIComponent(what)); }
report('loaded');
alert('Kuvra: alert');
report('alert returned');
report('confirm ' + confirm('Kuvra: confirm'));
report('prompt ' + prompt('Kuvra: password'));
navigator.geolocation.getCurrentPosition(
    function () { report('geolocation granted'); },
    function (e) { report('geolocation error ' + e.code); });
Notification.requestPermission().then(function (p) { report('notification ' + p); });
navigator.mediaDevices.getUserMedia({audio: true, video: true}).then(
    function () { report('media granted'); }, function (e) { report('media ' + e.name); });
var chooser = document.getElementById('chooser');
chooser.addEventListener('click', function () { report('chooser clicked'); });
chooser.addEventListener('change', function () { report('chooser changed'); });
var a = document.createElement('a');
a.href = '/download.bin';
a.download = 'download.bin';
document.body.appendChild(a);
a.click();
</script></body></html>
""" % chart_picture


# A page of one colour, and a server's error page of another, for the strip's pixels.
PLAIN_PAGE = b"""<!DOCTYPE html><html><body style="margin:0;background:#3CB371">
<div style="height:2000px"></div></body></html>
"""
ERROR_PAGE = b"""<!DOCTYPE html><html><body style="margin:0;background:#FF0000">
<h1 style="font-size:80px">404 Not Found</h1></body></html>
"""


def png(width, height, rgb):
    """A PNG of one colour."""
    import struct
    import zlib

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


RED_PICTURE = png(600, 60, (255, 0, 0))


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        note(self.path)
        if self.path == "/007/gear.shtml":
            self.answer(200, "text/html", PAGE.encode())
        elif self.path == "/download.bin":
            self.answer(200, "application/octet-stream", b"kuvra download\n",
                        {"Content-Disposition": "attachment; filename=download.bin"})
        elif self.path == "/page.shtml":
            self.answer(200, "text/html; charset=utf-8", PLAIN_PAGE)
        elif self.path == "/slow.shtml":
            time.sleep(3)
            self.answer(200, "text/html", PLAIN_PAGE)
        elif self.path == "/gone.shtml":
            # A server's error page: a loud body that must never reach the strip.
            self.answer(404, "text/html", ERROR_PAGE)
        elif self.path == "/failing.shtml":
            self.answer(500, "text/html", ERROR_PAGE)
        elif self.path == "/plain.txt":
            self.answer(200, "text/plain", b"KUVRA PLAIN TEXT " * 40)
        elif self.path == "/picture.png":
            self.answer(200, "image/png", RED_PICTURE)
        elif self.path.startswith("/report?"):
            self.answer(204, "text/plain", b"")
        else:
            self.answer(404, "text/plain", b"not here\n")

    def answer(self, status, kind, body, headers=None):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def note(line):
    with open(log_file, "a") as log:
        log.write(line + "\n")


class TlsServer(http.server.HTTPServer):
    def get_request(self):
        sock, address = self.socket.accept()
        note("connection")
        # A refused certificate ends here: the handshake fails and no request is read.
        return context.wrap_socket(sock, server_side=True), address


if tls:
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(tls[0], tls[1])
    server = TlsServer(("127.0.0.1", 0), Handler)
else:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
try:
    server.serve_forever()
finally:
    server.server_close()

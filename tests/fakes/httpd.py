#!/usr/bin/env python3
"""A small scriptable HTTP(S) server for the network tests.

Python standard library only. Listens on 127.0.0.1 (or --host, another
loopback address) on a free port and prints
"PORT <n>" as its first line on standard output. With --tls CERT KEY it speaks
HTTPS. Routes (any method):

  /echo              JSON: method, path, query, headers (ordered pairs), body
                     (text) and body_b64
  /status/N          answers with status N
  /delay/S           waits S seconds (a float), then answers "done"
  /big/N             N bytes, streamed, with Content-Length
  /chunks/N/S        N chunks of "chunk-i\\n", S seconds apart, chunked encoding
  /gzip              a gzip-encoded text (Content-Encoding: gzip)
  /badgzip           Content-Encoding: gzip with bytes that are not gzip
  /setcookie         several Set-Cookie fields; ?c=VALUE (repeatable) sends those
  /redirect?to=URL   302 (or ?code=N) to URL
  /announce-big      announces a huge Content-Length, sends a little, closes
  /drop              announces 100000 bytes, sends 1000, closes the connection
  /image/W/H         a W x H PNG of one colour; ?color=RRGGBB, ?delay=S waits S
                     seconds first, ?chunked=1 sends it chunked without a length
  /page              an HTML page; ?title=T (put in its <title> as given),
                     ?delay=S waits S seconds first
  /bigchunked/N      N bytes, chunked encoding, no Content-Length
  /stats             JSON: requests seen, in flight now, most in flight at once,
                     and "paths": requests per path and query (/stats excluded)
  /stats/reset       clears those counters
"""

import argparse
import base64
import gzip
import json
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

GZIP_TEXT = b"This answer was compressed with gzip. " * 20


def png_bytes(width, height, rgb):
    """A PNG of one colour (8-bit RGB, no interlace)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    row = b"\x00" + bytes(rgb) * width
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = 0
        self.inflight = 0
        self.max_inflight = 0
        self.paths = {}

    def enter(self, path):
        with self.lock:
            self.requests += 1
            if not path.startswith("/stats"):
                self.paths[path] = self.paths.get(path, 0) + 1
            self.inflight += 1
            self.max_inflight = max(self.max_inflight, self.inflight)

    def leave(self):
        with self.lock:
            self.inflight -= 1

    def snapshot(self):
        with self.lock:
            return {"requests": self.requests, "inflight": self.inflight,
                    "max_inflight": self.max_inflight, "paths": dict(self.paths)}

    def reset(self):
        with self.lock:
            self.requests = 0
            self.max_inflight = self.inflight
            self.paths = {}


STATS = Stats()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeHTTPD/1.0"
    tls_context = None
    verbose = False

    def setup(self):
        if self.tls_context is not None:
            self.request.settimeout(10)
            try:
                self.request = self.tls_context.wrap_socket(self.request, server_side=True)
            except (ssl.SSLError, OSError):
                # The client refused our certificate, or went away.
                self.request.close()
                raise
        super().setup()

    def log_message(self, fmt, *args):
        if self.verbose:
            sys.stderr.write("httpd: " + (fmt % args) + "\n")

    # -- helpers -------------------------------------------------------------

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send(self, status, body=b"", headers=(), content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, obj, status=200):
        self.send(status, json.dumps(obj).encode(), content_type="application/json")

    # -- dispatch ------------------------------------------------------------

    def handle_any(self):
        STATS.enter(self.path)
        try:
            self.route()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True
        finally:
            STATS.leave()

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = do_OPTIONS = handle_any

    def route(self):
        parsed = urllib.parse.urlsplit(self.path)
        parts = [p for p in parsed.path.split("/") if p]
        query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        body = self.read_body()
        head = parts[0] if parts else ""

        if head == "echo":
            self.send_json({
                "method": self.command,
                "path": parsed.path,
                "query": parsed.query,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("utf-8", "replace"),
                "body_b64": base64.b64encode(body).decode(),
            })
        elif head == "status" and len(parts) > 1:
            code = int(parts[1])
            self.send(code, ("status %d" % code).encode())
        elif head == "delay" and len(parts) > 1:
            deadline = time.monotonic() + float(parts[1])
            while time.monotonic() < deadline:
                time.sleep(min(0.05, max(0.0, deadline - time.monotonic())))
            self.send(200, b"done")
        elif head == "big" and len(parts) > 1:
            self.stream_bytes(int(parts[1]))
        elif head == "chunks" and len(parts) > 2:
            self.send_chunks(int(parts[1]), float(parts[2]))
        elif head == "gzip":
            self.send(200, gzip.compress(GZIP_TEXT), headers=[("Content-Encoding", "gzip")])
        elif head == "badgzip":
            self.send(200, b"\x1f\x8b\x08\x00 this is not really gzip data at all",
                      headers=[("Content-Encoding", "gzip")])
        elif head == "setcookie":
            values = query.get("c") or [
                "sid=abc123; Path=/; HttpOnly",
                "lang=en; Max-Age=3600",
                "theme=dark; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Secure",
            ]
            self.send(200, b"cookies", headers=[("Set-Cookie", v) for v in values])
        elif head == "redirect":
            target = (query.get("to") or ["/echo"])[0]
            code = int((query.get("code") or ["302"])[0])
            self.send(code, b"moved", headers=[("Location", target)])
        elif head == "announce-big":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(10 ** 12))
            self.end_headers()
            self.wfile.write(b"x" * 1024)
            self.wfile.flush()
            self.close_connection = True
        elif head == "drop":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"y" * 1000)
            self.wfile.flush()
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        elif head == "image" and len(parts) > 2:
            colour = (query.get("color") or ["ff0000"])[0]
            rgb = bytes.fromhex(colour) if len(colour) == 6 else b"\xff\x00\x00"
            delay = float((query.get("delay") or ["0"])[0])
            if delay > 0:
                time.sleep(delay)
            data = png_bytes(int(parts[1]), int(parts[2]), rgb)
            if (query.get("chunked") or ["0"])[0] == "1":
                self.send_chunked(data, "image/png")
            else:
                self.send(200, data, content_type="image/png")
        elif head == "page":
            title = (query.get("title") or [""])[0]
            delay = float((query.get("delay") or ["0"])[0])
            if delay > 0:
                time.sleep(delay)
            body = "<html><head><title>%s</title></head><body>page</body></html>" % title
            self.send(200, body.encode("utf-8"), content_type="text/html")
        elif head == "bigchunked" and len(parts) > 1:
            self.send_chunked_stream(int(parts[1]))
        elif head == "stats":
            if len(parts) > 1 and parts[1] == "reset":
                STATS.reset()
            self.send_json(STATS.snapshot())
        else:
            self.send(404, b"not found")

    def stream_bytes(self, n):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(n))
        self.end_headers()
        block = bytes(range(256)) * 256  # 64 KiB
        left = n
        while left > 0:
            piece = block[:min(left, len(block))]
            self.wfile.write(piece)
            left -= len(piece)

    def send_chunked(self, data, content_type):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        half = len(data) // 2
        for piece in (data[:half], data[half:]):
            if piece:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
        self.wfile.write(b"0\r\n\r\n")

    def send_chunked_stream(self, n):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        block = bytes(range(256)) * 64  # 16 KiB
        left = n
        while left > 0:
            piece = block[:min(left, len(block))]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            left -= len(piece)
        self.wfile.write(b"0\r\n\r\n")

    def send_chunks(self, count, pause):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for i in range(count):
            data = ("chunk-%d\n" % i).encode()
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
            self.wfile.flush()
            if pause > 0 and i + 1 < count:
                time.sleep(pause)
        self.wfile.write(b"0\r\n\r\n")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that go away mid-answer or refuse our certificate are normal here.
        if Handler.verbose:
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--host", default="127.0.0.1", help="a loopback address to listen on")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    if args.tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls[0], args.tls[1])
        Handler.tls_context = ctx
    Handler.verbose = args.verbose

    if not args.host.startswith("127."):
        parser.error("--host must be a 127.x.x.x address")
    server = Server((args.host, args.port), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

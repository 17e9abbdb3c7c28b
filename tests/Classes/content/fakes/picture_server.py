#!/usr/bin/env python3
"""A picture server for the loader tests, on Python's standard library only.

    python3 picture_server.py --dir FOLDER

Listens on 127.0.0.1 (a free port), prints "PORT <n>", then one line per
request: "REQ <path> cookie=<Cookie> referer=<Referer> ua=<User-Agent>".

  /files/NAME         the file FOLDER/NAME
  /slow/SECONDS/NAME  the same after a pause
  /held/NAME          the same once a file NAME.go is in FOLDER (a minute at most),
                      for tests that must act before the picture arrives
  /truncated/NAME     the first half of the file, announced as the whole
  /html/NAME          an HTML page in place of a picture
  /missing/NAME       404 with a picture as its body
  /redirect/PORT/HOST/PATH  302 to http://HOST:PORT/PATH
Serves until SIGTERM.
"""
import argparse
import os
import signal
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = "."
LOCK = threading.Lock()


def file_bytes(name):
    path = os.path.join(FOLDER, os.path.basename(urllib.parse.unquote(name)))
    with open(path, "rb") as f:
        return f.read()


def content_type(name):
    if name.endswith(".png"):
        return "image/png"
    if name.endswith(".gif"):
        return "image/gif"
    return "image/jpeg"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, ctype, length=None):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        with LOCK:
            print("REQ %s cookie=%s referer=%s ua=%s" % (
                self.path, self.headers.get("Cookie", ""), self.headers.get("Referer", ""),
                self.headers.get("User-Agent", "")), flush=True)
        parts = self.path.split("?")[0].split("/")
        kind = parts[1] if len(parts) > 1 else ""
        try:
            if kind == "files":
                self.send(200, file_bytes(parts[2]), content_type(parts[2]))
            elif kind == "slow":
                time.sleep(float(parts[2]))
                self.send(200, file_bytes(parts[3]), content_type(parts[3]))
            elif kind == "held":
                gate = os.path.join(FOLDER, os.path.basename(urllib.parse.unquote(parts[2])) + ".go")
                deadline = time.monotonic() + 60
                while not os.path.exists(gate) and time.monotonic() < deadline:
                    time.sleep(0.02)
                self.send(200, file_bytes(parts[2]), content_type(parts[2]))
            elif kind == "truncated":
                data = file_bytes(parts[2])
                self.send(200, data[: len(data) // 2], content_type(parts[2]))
            elif kind == "html":
                self.send(200, b"<html><body>Not a picture</body></html>", "text/html")
            elif kind == "redirect":
                # /redirect/PORT/HOST/rest: 302 to http://HOST:PORT/rest
                self.send_response(302)
                query = self.path.split("?", 1)[1] if "?" in self.path else ""
                self.send_header("Location", "http://%s:%s/%s%s" % (
                    parts[3], parts[2], "/".join(parts[4:]), "?" + query if query else ""))
                self.send_header("Content-Length", "0")
                self.send_header("Connection", "close")
                self.end_headers()
            elif kind == "missing":
                self.send(404, file_bytes(parts[2]), content_type(parts[2]))
            else:
                self.send(404, b"no such path", "text/plain")
        except (OSError, IndexError, ValueError):
            try:
                self.send(404, b"no such file", "text/plain")
            except OSError:
                pass


def main():
    global FOLDER
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    args = parser.parse_args()
    FOLDER = args.dir
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *a: (server.server_close(), sys.exit(0)))
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""fake_display.py: a private X display for a test.

Starts Xvfb (1280 x 1024 x 24, no TCP) on a display number it finds free and,
once the server accepts clients, prints the display as the other fakes print
their port: "PORT <6000 + display number>" (X11's own numbering of its ports;
display 0 is port 6000). SIGTERM ends the server; so does this process's end.
"""
import ctypes
import os
import signal
import subprocess
import sys

PR_SET_PDEATHSIG = 1


def die_with_parent():
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def main():
    reading, writing = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(writing), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              pass_fds=(writing,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              preexec_fn=die_with_parent)
    os.close(writing)
    # The server writes its number and a line end when it is ready.
    got = b""
    while not got.endswith(b"\n"):
        chunk = os.read(reading, 64)
        if not chunk:
            break
        got += chunk
    os.close(reading)
    number = got.decode().strip()
    if not number:
        server.kill()
        print("fake_display: Xvfb did not start", file=sys.stderr)
        return 1

    def stop(*_):
        server.terminate()
        server.wait()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    print(f"PORT {6000 + int(number)}", flush=True)
    server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())

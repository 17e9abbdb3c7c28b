#!/usr/bin/env python3
"""The bundled demo: the demo forum and the demo directory, started the way
./scripts/run starts them, for the program and for the tests.

    demo.py [--verbose]

Makes a certificate authority for this run only and has it sign a
certificate for 127.0.0.1; the authority's key is deleted at once, so it
vouches for nothing else. Starts fake_forum.py with demo_forum.json (plain
HTTP) and fake_directory.py with directory_data/demo.json over TLS with that
certificate, each on free local ports, and prints:

    PORT <forum> <primary> <backup> <log>
    FORUM http://127.0.0.1:<forum>/forum/
    ENV ZB_DIRECTORY_PRIMARY=https://127.0.0.1:<primary>
    ENV ZB_DIRECTORY_BACKUP=https://127.0.0.1:<backup>
    ENV ZB_DIRECTORY_LOG=https://127.0.0.1:<log>
    ENV ZB_DIRECTORY_APP_KEY=demo
    ENV ZB_DIRECTORY_CA_FILE=<a folder of this run>/ca.pem
    READY

The ENV lines are the environment that points the program at the demo
directory and has it trust the authority for the directory's calls only.
Serves until SIGTERM or SIGINT, or until the process that started it ends;
then stops both fakes and removes the folder.
"""

import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
APP_KEY = "demo"
PR_SET_PDEATHSIG = 1


def die_with_parent():
    """In a child: SIGTERM when this process ends, however it ends."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass


def start(args):
    """A fake started with `args`: (process, the numbers of its PORT line)."""
    child = subprocess.Popen([sys.executable, "-u"] + args, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                             preexec_fn=die_with_parent)
    line = child.stdout.readline().decode("ascii", "replace").split()
    if len(line) < 2 or line[0] != "PORT":
        child.kill()
        raise RuntimeError("%s did not start" % os.path.basename(args[0]))
    # Whatever it prints later is read and dropped, so that it never blocks.
    threading.Thread(target=lambda: child.stdout.read(), daemon=True).start()
    return child, [int(n) for n in line[1:]]


def main():
    parser = argparse.ArgumentParser(description="The bundled demo forum and demo directory.")
    parser.add_argument("--verbose", action="store_true", help="the fakes log their requests on standard error")
    args = parser.parse_args()
    verbose = ["--verbose"] if args.verbose else []

    stop = threading.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stop.set())

    parent = os.getppid()
    folder = tempfile.mkdtemp(prefix="zubrik-demo-")
    children = []
    try:
        subprocess.run(["bash", os.path.join(HERE, "tls", "make-ca.sh"), folder], check=True,
                       stdout=subprocess.DEVNULL)
        os.remove(os.path.join(folder, "ca.key"))
        forum, (forum_port,) = start([os.path.join(HERE, "fake_forum.py"),
                                      "--data", os.path.join(HERE, "demo_forum.json")] + verbose)
        children.append(forum)
        forum_url = "http://127.0.0.1:%d/forum/" % forum_port
        directory, ports = start([os.path.join(HERE, "fake_directory.py"),
                                  "--data", os.path.join(HERE, "directory_data", "demo.json"),
                                  "--demo-forum", forum_url, "--app-key", APP_KEY,
                                  "--tls", os.path.join(folder, "server.pem"), os.path.join(folder, "server.key")]
                                 + verbose)
        children.append(directory)
        hosts = ["https://127.0.0.1:%d" % p for p in ports]
        lines = ["PORT %d %s" % (forum_port, " ".join(str(p) for p in ports)),
                 "FORUM " + forum_url,
                 "ENV ZB_DIRECTORY_PRIMARY=" + hosts[0],
                 "ENV ZB_DIRECTORY_BACKUP=" + hosts[1],
                 "ENV ZB_DIRECTORY_LOG=" + hosts[2],
                 "ENV ZB_DIRECTORY_APP_KEY=" + APP_KEY,
                 "ENV ZB_DIRECTORY_CA_FILE=" + os.path.join(folder, "ca.pem"),
                 "READY"]
        try:
            os.write(1, ("\n".join(lines) + "\n").encode("utf-8"))
        except OSError:
            pass  # started without a standard output
        while not stop.wait(0.2):
            if os.getppid() != parent:
                return 0  # whoever started the demo is gone
            if any(child.poll() is not None for child in children):
                sys.stderr.write("demo: a fake ended on its own\n")
                return 1
        return 0
    finally:
        for child in children:
            if child.poll() is None:
                child.terminate()
        for child in children:
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

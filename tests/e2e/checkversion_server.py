#!/usr/bin/env python3
"""CheckVersion against a server on 127.0.0.1 (no network): the up-to-date
and update reports, replies that print nothing, a reply too long for the
buffer (error 23), a server that answers too late (time limit) and one that
does not exist (connection failed).

Usage: checkversion_server.py VORN
"""
import http.server
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

REPLY = {"body": b""}
PATH = "/vorn-distribution/current_dev_version"


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path != PATH:
            self.send_error(404)
            return
        if REPLY["body"] == b"SLOW":
            time.sleep(3)
            body = b"1\tlate\n"
        else:
            body = REPLY["body"]
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def run(vorn, home, command):
    with open(os.path.join(home, "cv.nex"), "w") as f:
        f.write(command + "\n")
    proc = subprocess.run([vorn, "-n", "cv.nex"], cwd=home, env=dict(os.environ, HOME=home),
                          capture_output=True, timeout=60)
    out = proc.stdout.decode("utf-8", "replace")
    start = out.find('Processing of file "~/cv.nex" begins...')
    end = out.find('Processing of input file "~/cv.nex"')
    return out[start:end].split("\n", 1)[1] if start >= 0 and end > start else out


def main():
    vorn = os.path.abspath(sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    address = f"http://127.0.0.1:{server.server_address[1]}"
    # A port with nothing listening.
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    closed = f"http://127.0.0.1:{s.getsockname()[1]}"
    s.close()
    proc = subprocess.run([vorn, "-V"], capture_output=True, text=True)
    version = proc.stdout + proc.stderr
    running = version.strip().split(" ", 1)[1].split(" for ")[0].strip()  # "1.0 (build N)"
    build = int(running.split("(build ")[1].rstrip(")"))
    status = lambda latest: ("\nVORN version status:\n   Version currently running: " + running
                             + "\n   Most recent available version: " + latest + "\n")
    cases = [
        (f"{build}\t1.0 (build {build})\n\n".encode(), f"server={address}",
         status(f"1.0 (build {build})") + "       You're up to date!\n\n"),
        (f"{build + 1}\t1.1 (build {build + 1})\n".encode(), f"server={address}",
         status(f"1.1 (build {build + 1})") + "       Please consider updating to obtain the latest bug fixes\n"
         "       and features (https://vorn.example/)\n\n"),
        (b"no tab here\n", f"server={address}", "\n"),
        (b"x12\tsomething\n", f"server={address}", "\n"),
        (b"9" * 300, f"server={address}",
         "\nNote: Attempt to get current version info from server was not successful (network connection failed\n"
         "      with error code = 23)\n\n"),
        (b"SLOW", f"server={address} timelimit=1",
         "\nNote: Attempt to get current version info from server was not successful (the time limit of 1\n"
         "      seconds was exceeded; repeat CheckVersion with a larger 'timelimit' to wait longer for the\n"
         "      server)\n\n"),
        (b"", f"server={closed}",
         "\nNote: Attempt to get current version info from server was not successful (no network connection\n"
         "      available, or connection failed)\n\n"),
    ]
    failures = 0
    home = tempfile.mkdtemp(prefix="vorn-cv-")
    try:
        for body, options, expected in cases:
            REPLY["body"] = body
            got = run(vorn, home, f"set warnreset=no; checkversion {options};")
            if got != expected:
                failures += 1
                print(f"FAIL: reply {body[:40]!r} with {options}\n--- expected\n{expected!r}\n--- got\n{got!r}")
    finally:
        shutil.rmtree(home, ignore_errors=True)
        server.shutdown()
    print(f"{failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

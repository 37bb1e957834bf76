"""Stand-in for uvicorn in a fake service folder.

Each start appends one JSON record (arguments, working folder, data folder,
secret, pid, group) to runs.jsonl in the working folder, then behaves as the
whitespace-separated modes in stub-control say: the n-th start takes the
n-th mode, the last one repeating.

  exit:<code>:<seconds>[:rmvenv]   wait, then end with <code>; rmvenv first
                                   removes venv/bin/python (relaunches fail)
  listen                           listen on 127.0.0.1:8000 and hang
  listen-exit:<code>:<seconds>     listen, then end with <code>
  fork                             listen, start a child that hangs too
                                   (its pid goes to child.pid), and hang
  hang                             hang without listening
"""
import json
import os
import socket
import sys
import threading
import time

here = os.getcwd()
runs = os.path.join(here, "runs.jsonl")
count = 0
if os.path.exists(runs):
    with open(runs) as f:
        count = sum(1 for _ in f)
modes = ["listen"]
if os.path.exists(os.path.join(here, "stub-control")):
    with open(os.path.join(here, "stub-control")) as f:
        modes = f.read().split() or modes
mode = modes[min(count, len(modes) - 1)].split(":")

with open(runs, "a") as f:
    f.write(json.dumps({
        "argv": sys.orig_argv,
        "cwd": os.getcwd(),
        "data_dir": os.environ.get("QUILLASTRO_DATA_DIR"),
        "secret": os.environ.get("QUILLASTRO_SERVICE_SECRET"),
        "pid": os.getpid(),
        "pgid": os.getpgid(0),
    }) + "\n")
sys.stderr.write("stub-started\n")
sys.stderr.flush()


def listen():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 8000))
    s.listen(16)

    # Accept and drop every connection, so repeated probes never fill the
    # backlog (a full backlog makes the next connect hang).
    def drain():
        while True:
            conn, _ = s.accept()
            conn.close()

    threading.Thread(target=drain, daemon=True).start()
    return s


kind = mode[0]
if kind == "exit":
    if len(mode) > 3 and mode[3] == "rmvenv":
        os.remove(os.path.join(here, "venv", "bin", "python"))
    time.sleep(float(mode[2]))
    sys.exit(int(mode[1]))
if kind == "listen-exit":
    sock = listen()
    time.sleep(float(mode[2]))
    sys.exit(int(mode[1]))
if kind in ("listen", "fork"):
    sock = listen()
    if kind == "fork":
        pid = os.fork()
        if pid == 0:
            while True:
                time.sleep(60)
        # Written whole, then renamed: a reader never sees it half-done.
        with open(os.path.join(here, "child.pid.tmp"), "w") as f:
            f.write(str(pid))
        os.rename(os.path.join(here, "child.pid.tmp"), os.path.join(here, "child.pid"))
while True:
    time.sleep(60)

#!/usr/bin/python3
"""parley-server at its open-file limit: CPU and resident memory.

Starts the given parley-server with RLIMIT_NOFILE set to LIMIT, opens more
idle chat connections than it has descriptors for (they never log in; the
login timeout is set far away), then closes them all, and prints the
server's CPU use and RSS at the limit and after. With PENDING, each
connection first sends that many bytes of a frame it never finishes, which
the server holds until the connection closes or its pre-login total is
reached (then the oldest such connections are closed). The connections come
from distinct 127.1.x.y source addresses, ten each, within the server's
per-address share of connections that have not logged in.

    bench/parley_server_fd_limit.py build/release/tools/parley-server [LIMIT] [EXTRA] [PENDING]
"""
import os
import resource
import socket
import subprocess
import sys
import time


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def hwm_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def cpu_share(pid, seconds):
    before = cpu_seconds(pid)
    time.sleep(seconds)
    return (cpu_seconds(pid) - before) / seconds * 100


def main():
    server = sys.argv[1]
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 15000
    extra = int(sys.argv[3]) if len(sys.argv) > 3 else 500
    pending = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    # A frame header announcing the most a frame before login may carry
    # (8192 bytes, header included), then part of it.
    partial = bytes([1, 0, 0, 0x1f, 0xfb]) + b"x" * pending if pending else b""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    def child_limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))

    args = [server, "--port", "0", "--no-web"]
    helptext = subprocess.run([server, "--help"], capture_output=True, text=True).stdout
    if "--login-timeout" in helptext:  # idle connections stay for the measurement
        args += ["--login-timeout", "3600"]
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True, preexec_fn=child_limit)
    line = proc.stdout.readline()
    port = int(line.strip().rsplit(":", 1)[1])
    time.sleep(0.5)
    print(f"started: RSS {rss_mib(proc.pid):.1f} MiB, CPU {cpu_share(proc.pid, 2):.1f}%")

    conns = []
    for i in range(limit + extra):
        s = socket.socket()
        s.bind((f"127.1.{i // 10 // 250}.{i // 10 % 250 + 1}", 0))
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        conns.append(s)
    time.sleep(1)
    for s in conns:
        try:
            s.send(partial)  # as much as fits; nothing when there is none
        except OSError:
            pass
    time.sleep(3)
    print(f"{len(conns)} idle connections, limit {limit}: peak RSS {hwm_mib(proc.pid):.1f} MiB, RSS {rss_mib(proc.pid):.1f} MiB, "
          f"CPU {cpu_share(proc.pid, 5):.1f}% over 5 s")

    for s in conns:
        s.close()
    conns.clear()
    time.sleep(3)
    print(f"all closed: RSS {rss_mib(proc.pid):.1f} MiB, CPU {cpu_share(proc.pid, 5):.1f}% over 5 s")
    proc.terminate()
    proc.wait(10)


if __name__ == "__main__":
    main()

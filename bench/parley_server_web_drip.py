#!/usr/bin/python3
"""parley-server's account web server while slow clients drip their headers.

Starts the given parley-server, opens DRIPPERS connections from 127.0.0.2 and
up that each send one header byte a second (and reconnect when the server
cuts them off), and meanwhile sends login requests one after another from
127.0.0.1, each with a 5 s timeout. Prints how many were answered, how many
were not, and the slowest answer.

    bench/parley_server_web_drip.py build/release/tools/parley-server [SECONDS] [DRIPPERS]
"""
import socket
import subprocess
import sys
import threading
import time

HEADER = b"POST /mps/loginreq HTTP/1.1\r\nHost: 127.0.0.1\r\n" + b"X-Slow: " + b"x" * 4000


def dripper(source, port, until, cut_off):
    while time.monotonic() < until:
        s = socket.socket()
        s.bind((source, 0))
        s.connect(("127.0.0.1", port))
        try:
            for byte in HEADER:
                if time.monotonic() >= until:
                    break
                s.send(bytes([byte]))
                time.sleep(1)
        except OSError:
            cut_off[0] += 1
        s.close()


def login(port):
    body = b"acctname=Alice&passwd=wonderland"
    req = (b"POST /mps/loginreq HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
           + str(len(body)).encode() + b"\r\n\r\n" + body)
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(req)
        got = b""
        while True:
            chunk = s.recv(4096)
            if not chunk:
                break
            got += chunk
    return got.startswith(b"HTTP/1.1 200") and b"TKT=" in got


def main():
    server = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30
    drippers = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    proc = subprocess.Popen([server, "--port", "0", "--account", "Alice:wonderland"],
                            stdout=subprocess.PIPE, text=True)
    proc.stdout.readline()
    port = int(proc.stdout.readline().strip().rsplit(":", 1)[1])
    until = time.monotonic() + seconds
    cut_off = [0]
    threads = [threading.Thread(target=dripper, args=(f"127.0.0.{2 + i}", port, until, cut_off))
               for i in range(drippers)]
    for t in threads:
        t.start()
    time.sleep(1)
    served = failed = 0
    slowest = 0.0
    while time.monotonic() < until - 1:
        start = time.monotonic()
        try:
            ok = login(port)
        except OSError:
            ok = False
        slowest = max(slowest, time.monotonic() - start)
        served += ok
        failed += not ok
    for t in threads:
        t.join()
    print(f"{drippers} drippers for {seconds:.0f} s: {served} logins answered, {failed} not, "
          f"slowest {slowest * 1000:.1f} ms; drippers cut off {cut_off[0]} times")
    proc.terminate()
    proc.wait(10)


if __name__ == "__main__":
    main()

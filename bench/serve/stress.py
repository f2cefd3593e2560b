#!/usr/bin/env python3
"""Hostile clients against 'vorhost serve' while the page's own requests are timed.

    bench/serve/stress.py VORHOST [--model FILE.step] [--clients 40] [--seconds 10]
                          [--statements 200000]

Starts 'VORHOST serve --port 0' on a set-up of its own with a model (without --model, one of a
few thousand parts made by make_sample_assembly beside VORHOST), runs statements until the
session's download is some MB, then times the page's requests (the state, a preselection, a
statement) for a few seconds in each of these phases:

  quiet         nobody else
  bad-lengths   N clients that reconnect and send heads whose Content-Length is no number
                (+1, 1e1, 20 digits) or POSTs without one
  session       N clients that ask for the session's download (the largest) and never read
  model         N clients that ask for the model's geometry, read nothing, and go after a
                second, over and over

and prints each phase's p50, p99 and slowest, and the server's resident memory after it and
at its peak. Passes when every phase's p99 is under --p99-ms (50) and the peak under --rss-mib
(256). Not a test: it takes a minute or two.
"""

import argparse
import http.client
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

SET_UP = """load VORSampleImmCommands
type PLMCoreReference core 0
object Product
object Bolt desc PLMCoreReference impl
path ToBolt Product/Bolt
editor Design default Select
"""


def memory_mib(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))] if ordered else float("nan")


def connect(port, receive_buffer=None):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if receive_buffer:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    sock.settimeout(5)
    sock.connect(("127.0.0.1", port))
    return sock


def bad_lengths(port, stop, counts):
    """Reconnects, sends a head whose body has no length the server may wait for, reads the
    answer."""
    heads = [
        "POST /api/run HTTP/1.1\r\nHost: 127.0.0.1:{p}\r\nContent-Length: +1\r\n\r\n",
        "POST /api/run HTTP/1.1\r\nHost: 127.0.0.1:{p}\r\nContent-Length: 1e1\r\n\r\n",
        "POST /api/run HTTP/1.1\r\nHost: 127.0.0.1:{p}\r\nContent-Length: 18446744073709551617\r\n\r\nx",
        "POST /api/run HTTP/1.1\r\nHost: 127.0.0.1:{p}\r\n\r\necho unbounded",
    ]
    i = 0
    while not stop.is_set():
        try:
            sock = connect(port)
            sock.sendall(heads[i % len(heads)].format(p=port).encode())
            sock.recv(256)
            sock.close()
            counts["bad"] = counts.get("bad", 0) + 1
        except OSError:
            counts["bad-failed"] = counts.get("bad-failed", 0) + 1
            time.sleep(0.05)
        i += 1


def non_reader(port, path, stop, hold_s):
    """Asks for path and reads nothing; goes after hold_s (0: stays until the server ends it)."""
    while not stop.is_set():
        try:
            sock = connect(port, receive_buffer=4096)
            sock.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
        except OSError:
            time.sleep(0.1)
            continue
        started = time.time()
        while not stop.is_set() and (hold_s == 0 or time.time() - started < hold_s):
            time.sleep(0.05)
        sock.close()


def page(port, seconds, samples):
    """The page's requests, one after another on one connection, timed."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    headers = {"Host": f"127.0.0.1:{port}", "Content-Type": "text/plain",
               "Sec-Fetch-Site": "same-origin"}
    requests = [("GET", "/api/state", None), ("GET", "/api/preselect?path=ToBolt", None),
                ("POST", "/api/run", "echo page")]
    end = time.time() + seconds
    i = 0
    failed = 0
    while time.time() < end:
        method, path, body = requests[i % len(requests)]
        started = time.perf_counter()
        try:
            connection.request(method, path, body, headers)
            response = connection.getresponse()
            response.read()
            if response.status != 200:
                failed += 1
        except (OSError, http.client.HTTPException):
            failed += 1
            connection.close()
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        samples.append((time.perf_counter() - started) * 1000.0)
        i += 1
        time.sleep(0.01)
    connection.close()
    return failed


def download_size(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    connection.request("GET", path, headers={"Host": f"127.0.0.1:{port}",
                                             "Accept-Encoding": "identity"})
    response = connection.getresponse()
    size = len(response.read())
    connection.close()
    return response.status, size


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("vorhost")
    parser.add_argument("--model")
    parser.add_argument("--clients", type=int, default=40)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--statements", type=int, default=200_000)
    parser.add_argument("--p99-ms", type=float, default=50.0)
    parser.add_argument("--rss-mib", type=float, default=256.0)
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="vorhost-stress-")
    script = os.path.join(folder, "set-up.vor")
    with open(script, "w") as out:
        out.write(SET_UP)
    model = args.model
    if not model:
        model = os.path.join(folder, "parts.step")
        maker = os.path.join(os.path.dirname(os.path.abspath(args.vorhost)), "make_sample_assembly")
        subprocess.run([maker, "--parts", "4000", "--products", "4000", "--shape", "cylinder",
                        model], check=True, stdout=subprocess.DEVNULL)
    server = subprocess.Popen([args.vorhost, "serve", "--port", "0", "--no-cache", model, script],
                              stdout=subprocess.PIPE, text=True)
    first = server.stdout.readline()
    found = re.search(r"http://127\.0\.0\.1:(\d+)/", first)
    if not found:
        print(f"stress: vorhost serve did not start: {first.strip()}", file=sys.stderr)
        server.kill()
        return 2
    port = int(found.group(1))

    # A session of some size: its download is the largest answer.
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    headers = {"Host": f"127.0.0.1:{port}", "Content-Type": "text/plain"}
    batch = 500
    for sent in range(0, args.statements, batch):
        connection.request("POST", "/api/run",
                           "\n".join(f"echo statement {sent + i} of a long session, padded "
                                     "to look like what a person's picks leave" for i in
                                     range(batch)), headers)
        connection.getresponse().read()
    connection.request("GET", "/api/state", headers=headers)
    state = connection.getresponse().read().decode()
    connection.close()
    url = re.search(r'"url":"([^"]+)"', state).group(1)
    status, session_bytes = download_size(port, "/api/session")
    status, model_bytes = download_size(port, url)
    print(f"stress: the session's download {session_bytes / 2**20:.1f} MiB, the model's "
          f"{model_bytes / 2**20:.1f} MiB; {args.clients} clients a phase, {args.seconds:.0f} s "
          "each", flush=True)

    phases = [
        ("quiet", None),
        ("bad-lengths", lambda stop, counts: bad_lengths(port, stop, counts)),
        ("session", lambda stop, counts: non_reader(port, "/api/session", stop, 0)),
        ("model", lambda stop, counts: non_reader(port, url, stop, 1.0)),
    ]
    ok = True
    for name, client in phases:
        stop = threading.Event()
        counts = {}
        threads = [threading.Thread(target=client, args=(stop, counts), daemon=True)
                   for _ in range(args.clients if client else 0)]
        for thread in threads:
            thread.start()
        time.sleep(1.0 if client else 0)
        samples = []
        failed = page(port, args.seconds, samples)
        rss = memory_mib(server.pid, "VmRSS")
        stop.set()
        for thread in threads:
            thread.join(timeout=10)
        p50, p99 = percentile(samples, 0.5), percentile(samples, 0.99)
        print(f"stress: {name:<12} page p50 {p50:7.2f} ms  p99 {p99:7.2f} ms  slowest "
              f"{max(samples):8.2f} ms  ({len(samples)} requests, {failed} failed)  "
              f"resident {rss:6.1f} MiB" +
              (f"  ({counts.get('bad', 0)} refused heads)" if "bad" in counts else ""),
              flush=True)
        ok = ok and p99 < args.p99_ms and failed == 0
    peak = memory_mib(server.pid, "VmHWM")
    server.terminate()
    server.wait(timeout=60)
    print(f"stress: the server's peak resident memory {peak:.1f} MiB (bound {args.rss_mib} MiB)")
    ok = ok and peak < args.rss_mib
    print("stress: " + ("within the bounds" if ok else "BEYOND THE BOUNDS"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Soak for 'vorhost serve': many statements through /api/run while event streams follow (one
reads every record, one never reads), and the server's memory read from /proc as it goes.

    bench/serve/soak.py VORHOST [--statements N] [--batch B] [--bound-mib M]

Starts 'VORHOST serve --port 0' on a set-up of its own, sends N statements (default 10^6) in
requests of B statements, a mix of picks, selections, echoes and large echoes, and prints the
resident memory at each tenth. Passes when the memory after the first tenth grew by no more than
the bound (default 128 MiB) by the end; prints the figures either way. Not a test: it takes
minutes.
"""

import argparse
import http.client
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

SET_UP = """load VORSampleImmCommands
type PLMCoreReference core 0
type PLMCoreInstance core 1
object Product
object Bolt desc PLMCoreReference impl
object Nut desc PLMCoreReference impl
path ToBolt Product/Bolt
path ToNut Product/Nut
editor Design default Select
"""


def resident_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def follow(port, stop, counts, read):
    """An event stream: reads (and counts) every record, or opens and never reads."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    connection.request("GET", "/api/events", headers={"Host": f"127.0.0.1:{port}"})
    response = connection.getresponse()
    while not stop.is_set():
        if not read:
            time.sleep(0.2)
            continue
        line = response.fp.readline()
        if not line:
            counts["ended"] = counts.get("ended", 0) + 1
            break
        if line.startswith(b"data: "):
            counts["records"] = counts.get("records", 0) + 1
        elif line.startswith(b"event: lost"):
            counts["lost"] = counts.get("lost", 0) + 1
    connection.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("vorhost")
    parser.add_argument("--statements", type=int, default=1_000_000)
    parser.add_argument("--batch", type=int, default=100)
    parser.add_argument("--bound-mib", type=float, default=128.0)
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="vorhost-soak-")
    script = os.path.join(folder, "set-up.vor")
    with open(script, "w") as out:
        out.write(SET_UP)
    server = subprocess.Popen([args.vorhost, "serve", "--port", "0", script],
                              stdout=subprocess.PIPE, text=True)
    first = server.stdout.readline()
    found = re.search(r"http://127\.0\.0\.1:(\d+)/", first)
    if not found:
        print(f"soak: vorhost serve did not start: {first.strip()}", file=sys.stderr)
        server.kill()
        return 2
    port = int(found.group(1))
    headers = {"Host": f"127.0.0.1:{port}", "Content-Type": "text/plain"}

    stop = threading.Event()
    counts = {}
    streams = [threading.Thread(target=follow, args=(port, stop, counts, read), daemon=True)
               for read in (True, False)]
    for stream in streams:
        stream.start()

    # One request's statements: every kind the page sends, and a large echo now and then.
    kinds = ["pick ToBolt", "pick ToNut", "select ToBolt ToNut", "echo soak", "select clear"]
    large = "echo " + "x" * 60000
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    sent = 0
    tenth = max(1, args.statements // 10)
    figures = []
    failures = 0
    started = time.time()
    while sent < args.statements:
        count = min(args.batch, args.statements - sent)
        lines = [kinds[(sent + i) % len(kinds)] for i in range(count)]
        if (sent // args.batch) % 50 == 0:
            lines[-1] = large
        connection.request("POST", "/api/run", "\n".join(lines), headers)
        response = connection.getresponse()
        answer = response.read()
        if response.status != 200 and not failures:
            print(f"soak: a request failed with {response.status}: {answer[:300]!r}",
                  file=sys.stderr)
        if response.status != 200:
            failures += 1
        before = sent
        sent += count
        if sent // tenth != before // tenth or sent == args.statements:
            figures.append((sent, resident_mib(server.pid), time.time() - started))
            print(f"soak: {sent:>9,} statements  {figures[-1][1]:8.1f} MiB  "
                  f"{figures[-1][2]:7.1f} s", flush=True)
    connection.close()
    stop.set()
    server.terminate()
    server.wait(timeout=30)

    growth = figures[-1][1] - figures[0][1]
    print(f"soak: {args.statements:,} statements in {figures[-1][2]:.0f} s, {failures} requests "
          f"failed; resident {figures[0][1]:.1f} MiB after the first tenth, "
          f"{figures[-1][1]:.1f} MiB at the end (grew {growth:.1f} MiB, bound {args.bound_mib} "
          f"MiB); the reading stream saw {counts.get('records', 0):,} records, "
          f"{counts.get('lost', 0)} lost")
    ok = failures == 0 and growth <= args.bound_mib
    print("soak: " + ("within the bound" if ok else "BEYOND THE BOUND or requests failed"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

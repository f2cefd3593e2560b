#!/usr/bin/env python3
"""Throughput of 'vorhost serve' /api/run beside many commands alive, against a fresh server.

    bench/serve/alive_throughput.py VORHOST [--alive N] [--clients 1,8,32] [--seconds S]
                                    [--rounds R] [--statements TEXT]

Starts two servers, each 'VORHOST serve --port 0' on a script of its own: one with N selection
commands alive (default 10^4), one with none. For each number of clients, in rounds that
alternate between the two servers, the clients send one state-changing statement a request
('switch Design': the current editor again, which changes nothing but is journalled with its
expectations; or the statements given, '\\n' between them) for S seconds; prints the requests per second of each and their ratio (median of
the rounds). Not a test: it takes a minute.
"""

import argparse
import http.client
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SET_UP = """load VORSampleImmCommands
editor Design default Select
"""


def start_server(vorhost, script_text, folder, name):
    script = os.path.join(folder, name + ".vor")
    with open(script, "w") as f:
        f.write(script_text)
    process = subprocess.Popen([vorhost, "serve", "--port", "0", script], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    for line in process.stdout:
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if found:
            port = int(found.group(1))
            break
    else:
        sys.exit(f"alive_throughput: {name} did not start")
    # The session starts once it listens: wait until a statement answers.
    deadline = time.time() + 600
    while time.time() < deadline:
        try:
            if post(port, "echo ready") == 200:
                return process, port
        except OSError:
            pass
        time.sleep(0.2)
    sys.exit(f"alive_throughput: {name} did not answer")


def post(port, body, connection=None):
    own = connection is None
    if own:
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
    connection.request("POST", "/api/run", body,
                       {"Host": f"127.0.0.1:{port}", "Content-Type": "text/plain"})
    response = connection.getresponse()
    response.read()
    if own:
        connection.close()
    return response.status


def throughput(port, clients, seconds, statements):
    counts = [0] * clients
    stop = time.time() + seconds

    def client(i):
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
        while time.time() < stop:
            if post(port, statements, connection) != 200:
                raise SystemExit("alive_throughput: a request failed")
            counts[i] += 1
        connection.close()

    threads = [threading.Thread(target=client, args=(i,)) for i in range(clients)]
    began = time.time()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return sum(counts) / (time.time() - began)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vorhost")
    parser.add_argument("--alive", type=int, default=10000)
    parser.add_argument("--clients", default="1,8,32")
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--statements", default="switch Design")
    args = parser.parse_args()
    statements = args.statements.replace("\\n", "\n")
    with tempfile.TemporaryDirectory() as folder:
        alive_script = SET_UP + "start VORSampleSelectionCommand\n" * args.alive
        fresh, fresh_port = start_server(args.vorhost, SET_UP, folder, "fresh")
        alive, alive_port = start_server(args.vorhost, alive_script, folder, "alive")
        try:
            print(f"{'clients':>8} {'fresh req/s':>12} {f'{args.alive} alive req/s':>18} {'ratio':>6}")
            for clients in [int(c) for c in args.clients.split(",")]:
                ratios, fresh_rates, alive_rates = [], [], []
                for _ in range(args.rounds):
                    f = throughput(fresh_port, clients, args.seconds, statements)
                    a = throughput(alive_port, clients, args.seconds, statements)
                    fresh_rates.append(f)
                    alive_rates.append(a)
                    ratios.append(a / f)
                print(f"{clients:>8} {statistics.median(fresh_rates):>12.0f} "
                      f"{statistics.median(alive_rates):>18.0f} {statistics.median(ratios):>6.2f}")
        finally:
            for process in (fresh, alive):
                process.terminate()
                process.wait()


if __name__ == "__main__":
    main()

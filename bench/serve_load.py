#!/usr/bin/env python3
"""Many concurrent API requests against `ardelink serve` and delayed
loopback registries; checks every answer and reports the server's memory
and descriptors before and after.

usage: serve_load.py TOOL DATA_DIR [REQUESTS] [DELAY_MS] [ROUNDS]

Every request is GET /api/v1/lookup for an address of its own: even ones
JPNIC holds (one exchange), odd ones nobody holds (the whole chain). A
request passes when it gets 200 with the right record for its address, or
503 with a JSON error. The first round warms the server's threads and
allocator; the resident memory and the open descriptors are read after
each round, once the server is idle again.
"""

import json
import os
import socket
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "browser"))

from loopback_registries import LoopbackRegistries, jpnic_banner  # noqa: E402
from serve_process import ServeProcess  # noqa: E402

FIXTURE = "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin"
HOLDER = "社団法人 日本ネットワークインフォメーションセンター"


def address_of(i):
    # Even: inside JPNIC's 192.41.192.0/24; odd: held by nobody.
    return "192.41.192.%d" % (i % 250 + 1) if i % 2 == 0 else "198.51.100.%d" % (i % 250 + 1)


def get(port, path, limit=120):
    with socket.create_connection(("127.0.0.1", port), timeout=limit) as sock:
        sock.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
                      % path).encode())
        data = b""
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1])
    return status, body


def check(i, status, body):
    if status == 503:
        return "503" if isinstance(json.loads(body).get("error"), str) else "bad 503"
    if status != 200:
        return "status %d" % status
    record = json.loads(body)
    if record["address"] != address_of(i):
        return "wrong address"
    if i % 2 == 0:
        ok = record["status"] == "OK" and record["organization"] == HOLDER
    else:
        ok = record["status"] == "NotFound" and record["organization"] == ""
    return "record" if ok else "wrong record: %r" % record


def burst(port, count):
    results = [None] * count
    start = threading.Barrier(count)

    def one(i):
        try:
            start.wait(timeout=60)
            status, body = get(port, "/api/v1/lookup?address=" + address_of(i))
            results[i] = check(i, status, body)
        except Exception as e:  # noqa: BLE001 - counted as a failure
            results[i] = "error: %s" % e

    threads = [threading.Thread(target=one, args=(i,)) for i in range(count)]
    t0 = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results, time.monotonic() - t0


def usage_of(pid):
    with open("/proc/%d/status" % pid) as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return (int(fields["VmRSS"].split()[0]), len(os.listdir("/proc/%d/fd" % pid)),
            int(fields["Threads"]))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    tool, data_dir = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    delay = (int(sys.argv[4]) if len(sys.argv) > 4 else 50) / 1000.0
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 4
    with open(os.path.join(data_dir, FIXTURE), "rb") as f:
        real = f.read()
    no_match = jpnic_banner(real) + b"No match!!\r\n"
    registries = LoopbackRegistries(
        lambda q: real if q.startswith("192.41.192.") else no_match, delay)
    serve = ServeProcess(tool, registries.arguments(), "/dev/null")
    failures = 0
    try:
        time.sleep(0.5)
        rss, fds, threads = usage_of(serve.process.pid)
        print("start:   rss %d KiB, %d descriptors, %d threads" % (rss, fds, threads))
        for r in range(rounds):
            results, seconds = burst(serve.port, count)
            time.sleep(2)
            tally = {}
            for result in results:
                tally[result] = tally.get(result, 0) + 1
            bad = sum(n for k, n in tally.items() if k not in ("record", "503"))
            failures += bad
            rss, fds, threads = usage_of(serve.process.pid)
            print("round %d: %d requests in %.1f s: %d records, %d 503, %d wrong; "
                  "after: rss %d KiB, %d descriptors, %d threads"
                  % (r + 1, count, seconds, tally.get("record", 0), tally.get("503", 0), bad,
                     rss, fds, threads))
            for k, n in tally.items():
                if k not in ("record", "503"):
                    print("  %d x %s" % (n, k))
    finally:
        status = serve.stop()
        registries.stop()
    print("server exit status after SIGTERM: %r; registry queries: %d"
          % (status, registries.total_queries()))
    return 0 if failures == 0 and status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())

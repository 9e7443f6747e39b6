"""The seven registries of the chain as loopback fake WHOIS servers for the
Python checks of `ardelink serve` (the browser test, the load measurement).

JPNIC is on 127.0.0.2 up to RADB on 127.0.0.8, each on an ephemeral port.
Every server reads one query line, waits `delay` seconds, sends the reply its
answer function gives and closes. Every loop is bounded by the stop flag and
socket timeouts.
"""

import socket
import threading
import time

REGISTRIES = ("jpnic", "krnic", "apnic", "arin", "ripe", "lacnic", "radb")

NOTHING_HERE = {
    "jpnic": None,  # set from the banner of a real reply
    "krnic": b"% No entries found for this query.\r\n",
    "apnic": b"% No entries found for this query.\r\n",
    "arin": b"No match found for the query.\r\n",
    "ripe": b"% No entries found for this query.\r\n",
    "lacnic": b"% No entries found for this query.\r\n",
    "radb": b"%  No entries found for the selected source(s).\r\n",
}


class FakeRegistry:
    def __init__(self, host, answer, delay=0.0):
        self.answer = answer
        self.delay = delay
        self.queries = 0
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._sock.bind((host, 0))
        self._sock.listen(1024)
        self._sock.settimeout(0.2)
        self.host = host
        self.port = self._sock.getsockname()[1]
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stop.is_set():
            try:
                conn, _ = self._sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            threading.Thread(target=self._answer, args=(conn,), daemon=True).start()

    def _answer(self, conn):
        with conn:
            conn.settimeout(10)
            data = b""
            try:
                while b"\n" not in data and len(data) < 4096:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                query = data.split(b"\n")[0].rstrip(b"\r").decode("ascii", "replace")
                with self._lock:
                    self.queries += 1
                if self.delay > 0:
                    time.sleep(self.delay)
                conn.sendall(self.answer(query))
            except OSError:
                pass

    def stop(self):
        self._stop.set()
        self._sock.close()
        self._thread.join(timeout=5)


class LoopbackRegistries:
    """JPNIC answers through `jpnic_answer(query)`; the others hold nothing."""

    def __init__(self, jpnic_answer, delay=0.0):
        self.servers = {}
        for i, name in enumerate(REGISTRIES):
            answer = jpnic_answer if name == "jpnic" else (lambda q, r=NOTHING_HERE[name]: r)
            self.servers[name] = FakeRegistry("127.0.0.%d" % (i + 2), answer, delay)

    def arguments(self):
        # Documentation addresses are sent to these registries too.
        args = ["--ask-special"]
        for name, server in self.servers.items():
            args += ["--server", "%s=%s:%d" % (name, server.host, server.port)]
        return args

    def total_queries(self):
        return sum(s.queries for s in self.servers.values())

    def stop(self):
        for server in self.servers.values():
            server.stop()


def jpnic_banner(reply_bytes):
    """The banner lines that open every JPNIC reply (ASCII)."""
    return reply_bytes[: reply_bytes.index(b"Network Information")]

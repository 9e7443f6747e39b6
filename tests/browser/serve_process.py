"""`ardelink serve` as a child process on a free loopback port."""

import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time


class ServeProcess:
    def __init__(self, tool, arguments, stderr_path):
        self._stderr = open(stderr_path, "wb")
        # The answer cache of the run, not the user's.
        self._home = tempfile.mkdtemp(prefix="ardelink-serve-home-")
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(self._home, "xdg"),
                   HOME=os.path.join(self._home, "home"))
        self.process = subprocess.Popen(
            [tool, "serve", "--listen", "127.0.0.1:0"] + arguments,
            stdout=subprocess.PIPE, stderr=self._stderr, stdin=subprocess.DEVNULL, env=env)
        line = b""
        deadline = time.monotonic() + 30
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.2)
            if ready:
                byte = os.read(self.process.stdout.fileno(), 1)
                if not byte:
                    break
                line += byte
        match = re.search(rb"http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            self.stop()
            raise RuntimeError("the server did not say where it listens: %r" % line)
        self.port = int(match.group(1))
        self.url = "http://127.0.0.1:%d" % self.port

    def stop(self, limit=30):
        """SIGTERM, then the exit status (None when it had to be killed)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            status = None
        self._stderr.close()
        shutil.rmtree(self._home, ignore_errors=True)
        return status

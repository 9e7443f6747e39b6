"""lookup_many: input order, answers as soon as they are ready, the speed-up
of parallel jobs on C++ threads, and the GIL released while lookups wait."""

import itertools
import os
import threading
import time

import pytest

import _fake_registries
import ardelink
from conftest import held

# The full bar is measured by hand (ARDELINK_PYTHON_BAR=1): 200 addresses,
# 50 ms a reply, jobs=16 at most a tenth of jobs=1. CI runs a smaller batch
# with room for a loaded machine.
FULL_BAR = os.environ.get("ARDELINK_PYTHON_BAR") == "1"


@pytest.fixture
def slow_registries():
    fakes = _fake_registries.Registries(delay_ms=50)
    yield fakes
    fakes.stop()


def test_answers_come_in_input_order(slow_registries):
    kinds = ["lacnic", "jpnic", "ripe", "nobody", "krnic", "arin", "apnic", "arin_contact"]
    addresses = [held(k) for k in kinds] * 3
    servers = {"jpnic": "127.0.0.2", "krnic": "127.0.0.3", "apnic": "127.0.0.4", "arin": "127.0.0.5",
               "ripe": "127.0.0.6", "lacnic": "127.0.0.7", "radb": ""}
    answers = list(ardelink.lookup_many(addresses, jobs=8, servers=slow_registries.servers,
                                        timeout=1.0))
    assert [a.address for a in answers] == addresses
    for a, kind in zip(answers, kinds * 3):
        expected = "" if kind == "nobody" else servers[kind.split("_")[0]]
        assert a.whois_server == expected, a


def test_an_answer_comes_as_soon_as_it_and_those_before_it_are_done(registries):
    # RADB, the last asked for an address nobody holds, answers late.
    registries.answer("radb", "send", b"%  No entries found for the selected source(s).\n",
                      delay_ms=1500)
    start = time.monotonic()
    answers = ardelink.lookup_many([held("jpnic"), held("nobody")], jobs=2,
                                   servers=registries.servers, timeout=3.0)
    first = next(answers)
    first_at = time.monotonic() - start
    second = next(answers)
    assert (first.status, second.status) == ("OK", "NotFound")
    assert first_at < 1.0 <= time.monotonic() - start


def test_input_is_read_as_the_lookups_go(servers):
    pulled = []

    def addresses():
        for n in itertools.count():
            pulled.append(n)
            yield f"192.41.192.{n % 256}"

    answers = ardelink.lookup_many(addresses(), jobs=2, servers=servers, timeout=1.0)
    assert [next(answers).status for _ in range(3)] == ["OK"] * 3
    assert len(pulled) <= 3 + 2 * 4 + 1
    answers.close()  # leaving early waits only for the lookups under way


def _timed_batch(servers, addresses, jobs):
    start = time.monotonic()
    answers = list(ardelink.lookup_many(addresses, jobs=jobs, per_server=jobs,
                                        servers=servers, timeout=5.0))
    elapsed = time.monotonic() - start
    assert [a.status for a in answers] == ["OK"] * len(addresses)
    return elapsed


def test_parallel_jobs_speed_a_batch_up(slow_registries):
    count, bar = (200, 10) if FULL_BAR else (48, 4)
    addresses = [f"192.41.192.{n}" for n in range(count)]
    serial = _timed_batch(slow_registries.servers, addresses, jobs=1)
    parallel = _timed_batch(slow_registries.servers, addresses, jobs=16)
    print(f"{count} addresses, 50 ms a reply: jobs=1 {serial:.3f} s, jobs=16 {parallel:.3f} s, "
          f"ratio 1/{serial / parallel:.1f}")
    assert serial >= count * 0.05
    assert parallel * bar <= serial


class Counter:
    """A pure-Python thread that counts while it can run."""

    def __init__(self):
        self.count = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run)

    def _run(self):
        while not self._stop.is_set():
            self.count += 1

    def __enter__(self):
        self._thread.start()
        while self.count == 0:
            time.sleep(0.001)
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(10)


@pytest.fixture
def very_slow_registries():
    fakes = _fake_registries.Registries(delay_ms=600)
    yield fakes
    fakes.stop()


@pytest.mark.parametrize("way", ["lookup", "lookup_many", "Who"])
def test_python_threads_run_while_a_lookup_waits(very_slow_registries, way):
    servers = very_slow_registries.servers
    with Counter() as counter:
        before = counter.count
        if way == "lookup":
            status = ardelink.lookup(held("jpnic"), servers=servers, timeout=5.0).status
        elif way == "lookup_many":
            status = next(ardelink.lookup_many([held("jpnic")], servers=servers, timeout=5.0)).status
        else:
            status = ardelink.Who(servers=servers, timeout=5.0).get_ip_info(held("jpnic"))
        during = counter.count - before
    assert status == "OK"
    # Held, the GIL would let the counter run only between bytecodes of this
    # thread: a handful of counts in 0.6 s, not thousands.
    assert during > 10000


def test_a_signal_is_handled_while_the_batch_waits(very_slow_registries):
    import signal
    seen = []
    previous = signal.signal(signal.SIGALRM, lambda *_: seen.append(time.monotonic()))
    try:
        start = time.monotonic()
        signal.setitimer(signal.ITIMER_REAL, 0.1)
        answer = next(ardelink.lookup_many([held("jpnic")], servers=very_slow_registries.servers,
                                           timeout=5.0))
        returned = time.monotonic()
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert answer.status == "OK"
    # The handler ran while the lookup (0.6 s) was still under way, not after.
    assert returned - start >= 0.6
    assert seen and seen[0] < returned


def test_an_address_given_again_is_asked_once_and_per_server_past_the_bound_is_taken(registries):
    ardelink.lookup(held("ripe"), servers=registries.servers, timeout=1.0)
    once = registries.exchange_count()
    addresses = [held("ripe"), held("ripe"), f" {held('ripe')} ", held("ripe")]
    # 256 is still taken: it counts as the library's bound, 64.
    answers = list(ardelink.lookup_many(addresses, jobs=4, per_server=256,
                                        servers=registries.servers, timeout=1.0))
    assert [a.address for a in answers] == addresses
    assert [a.status for a in answers] == ["OK"] * 4
    assert len({a.as_dict()["organization"] for a in answers}) == 1
    assert registries.exchange_count() == 2 * once


def test_a_closed_batch_takes_nothing_more(servers):
    from ardelink import _ardelink
    options = _ardelink.Options([], 1.0, 1, False, False)
    batch = _ardelink.Batch(options, 1, 4, None, 0)
    batch.close()
    with pytest.raises(RuntimeError):
        batch.submit(held("jpnic"))
    with pytest.raises(RuntimeError):
        batch.next()

"""Ctrl-C during a lookup: KeyboardInterrupt within a second, however long
the lookup would still wait; the lookups left running end on their own."""

import os
import signal
import threading
import time

import pytest

import ardelink
from conftest import held

# Far longer than the test may take: only the interrupt ends the wait.
LONG = 60.0


def interrupted_soon(call):
    """Sends SIGINT to the process while `call` runs; returns how long after
    it the call raised KeyboardInterrupt."""
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.3, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
    finally:
        timer.cancel()
        timer.join()
    assert sent, "the call ended before the interrupt"
    return time.monotonic() - sent[0]


@pytest.fixture
def silent_jpnic(registries):
    """JPNIC, the first registry asked, accepts and never answers what it
    does not hold: until the registries stop."""
    registries.answer("jpnic", "silent")
    return registries.servers


def test_lookup_raises_at_once(silent_jpnic):
    assert interrupted_soon(lambda: ardelink.lookup(
        held("nobody"), servers=silent_jpnic, timeout=LONG, attempts=1)) < 1.0


def test_lookup_many_raises_at_once_and_leaves_its_lookups(silent_jpnic):
    addresses = [held("nobody"), "198.51.100.9", "203.0.113.9"]
    answers = ardelink.lookup_many(addresses, jobs=2, servers=silent_jpnic, timeout=LONG,
                                   attempts=1)
    # Leaving the loop this way does not wait for the lookups under way.
    assert interrupted_soon(lambda: next(answers)) < 1.0
    with pytest.raises(StopIteration):
        next(answers)


def test_an_interrupt_while_the_input_is_read_leaves_the_lookups_too(silent_jpnic):
    def addresses():
        yield held("nobody")
        yield "198.51.100.9"
        threading.Event().wait(LONG)  # the input is slow: the interrupt comes here

    answers = ardelink.lookup_many(addresses(), jobs=2, servers=silent_jpnic, timeout=LONG,
                                   attempts=1)
    assert interrupted_soon(lambda: next(answers)) < 1.0


def test_leaving_lookup_many_early_waits_until_an_interrupt(silent_jpnic):
    # JPNIC answers for its own block at once, and never for the other.
    answers = ardelink.lookup_many([held("jpnic"), held("nobody")], jobs=2, servers=silent_jpnic,
                                   timeout=LONG, attempts=1)
    assert next(answers).status == "OK"
    assert interrupted_soon(answers.close) < 1.0


def test_who_raises_at_once_and_its_next_call_waits_for_the_one_left(registries):
    registries.answer("jpnic", "silent")
    # The lookup left running ends when its JPNIC wait does.
    who = ardelink.Who(servers=registries.servers, timeout=2.0, attempts=1)
    assert interrupted_soon(lambda: who.get_ip_info(held("nobody"))) < 1.0
    start = time.monotonic()
    assert who.get_ip_info(held("jpnic")) == "OK"
    assert time.monotonic() - start >= 1.0
    assert (who.organization, who.whois_server) == (
        "社団法人 日本ネットワークインフォメーションセンター", "127.0.0.2")


def test_a_wait_for_the_lookup_left_is_interrupted_too(registries):
    registries.answer("jpnic", "silent")
    who = ardelink.Who(servers=registries.servers, timeout=LONG, attempts=1)
    assert interrupted_soon(lambda: who.get_ip_info(held("nobody"))) < 1.0
    assert interrupted_soon(lambda: who.organization) < 1.0

"""Loopback fake registries for the tests: those of the chain on 127.0.0.2
and up (JPNIC first), holding the real captures of tests/data."""

import functools

import pytest

import ardelink
import _fake_registries

# Short waits: a failed exchange costs about this long.
SHORT = 0.5


@pytest.fixture(autouse=True)
def _special_addresses_asked(monkeypatch):
    """The tests hold documentation addresses, which the package answers
    itself: they are sent to the fake registries unless a test says
    ask_special=False."""
    for name in ("lookup", "lookup_many"):
        monkeypatch.setattr(ardelink, name,
                            functools.partial(getattr(ardelink, name), ask_special=True))


@pytest.fixture
def registries():
    fakes = _fake_registries.Registries()
    yield fakes
    fakes.stop()


@pytest.fixture
def servers(registries):
    return registries.servers


# One address inside each held answer's range, by the way its lookup ends.
HELD = {
    "jpnic": "192.41.192.7",
    "krnic": "211.222.66.130",
    "apnic": "210.107.73.7",
    "arin": "204.115.2.7",
    "arin_contact": "198.51.100.7",
    "ripe": "62.97.102.115",
    "lacnic": "200.44.33.7",
    "nobody": "192.0.2.7",
}


def held(kind: str) -> str:
    """An address answered by the registry `kind` ('arin_contact': ARIN
    through its contact), or by nobody ('nobody')."""
    return HELD[kind]

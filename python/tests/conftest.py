"""Loopback fake registries for the tests: the seven of the chain on
127.0.0.2 to 127.0.0.8, each holding the real captures of tests/data."""

import pytest

import _fake_registries

# Short waits: a failed exchange costs about this long.
SHORT = 0.5


@pytest.fixture
def registries():
    fakes = _fake_registries.Registries()
    yield fakes
    fakes.stop()


@pytest.fixture
def servers(registries):
    return registries.servers


def held(kind: str) -> str:
    """One address of a held block: 'jpnic', 'krnic', 'apnic', 'arin',
    'arin_contact', 'ripe', 'lacnic', or 'nobody'."""
    names = ["jpnic", "krnic", "apnic", "arin", "arin_contact", "ripe", "lacnic", "nobody"]
    return _fake_registries.held_blocks()[names.index(kind)] + "7"

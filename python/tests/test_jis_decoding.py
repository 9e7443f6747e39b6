"""JPNIC's ISO-2022-JP answers read as Python's own iso2022_jp codec reads
them: the real captures, and made-up lines that designate in every way."""

import os
import pathlib

import pytest

import ardelink
from conftest import SHORT, held

CAPTURES = pathlib.Path(os.environ["ARDELINK_SOURCE_DIR"]) / "tests" / "data" / "real"


def escaped_captures():
    return sorted(str(p.relative_to(CAPTURES)) for p in CAPTURES.rglob("*")
                  if p.is_file() and b"\x1b" in p.read_bytes())


# Lines as a standard ISO-2022-JP encoder may write them, beyond what the
# registry's own encoder does.
MADE_UP_LINES = [
    b"\x1b(BTest\x1b$B0!\x1b(B",                  # ASCII designated first
    b"a\x1b$B%M\x1b$B%C%H\x1b(Bb",                # two-byte designated again
    b"\x1b$@%M%C%H\x1b(B (JIS C 6226)",          # the older two-byte set
    b"\x1b$B%M\x1b(Jnet\x1b(B",                   # JIS Roman, in its ASCII part
    b"\x1b(B\x1b(B plain \x1b$B\x1b(B",           # designations with nothing between
    "組織名 ネットワーク".encode("iso2022_jp"),
]


def transcript_of(answer_bytes, registries):
    registries.answer("jpnic", "send", answer_bytes)
    answer = ardelink.lookup(held("nobody"), servers=registries.servers, timeout=SHORT,
                             all_log=True)
    return answer.whois_logs


@pytest.mark.parametrize("name", escaped_captures())
def test_a_real_capture(registries, name):
    data = (CAPTURES / name).read_bytes()
    expected = data.decode("iso2022_jp")
    assert "\x1b" not in expected
    logs = transcript_of(data, registries)
    assert "\n".join(expected.split("\r\n")) + "\n" in logs


def test_the_captures_are_there():
    assert len(escaped_captures()) >= 2


def test_made_up_lines(registries):
    logs = transcript_of(b"\r\n".join(MADE_UP_LINES) + b"\r\n", registries)
    expected = [line.decode("iso2022_jp") for line in MADE_UP_LINES]
    assert expected[0] == "Test亜"
    assert "\n".join(expected) + "\n" in logs

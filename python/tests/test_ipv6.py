"""IPv6 addresses through lookup and lookup_many: what is sent, what an
Answer shows, and a kept IPv6 range answering the addresses inside it."""

import pytest

import ardelink
from conftest import SHORT

DOC_FIRST = "2001:db8::"
DOC_LAST = "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"


@pytest.mark.parametrize("given,sent,family", [
    ("2001:DB8:0:0:0:0:0:1", "2001:db8::1", 6),
    ("2001:db8::0:1", "2001:db8::1", 6),
    ("\t2001:db8:0:1::a ", "2001:db8:0:1::a", 6),
    ("::ffff:192.0.2.9", "192.0.2.9", 4),
])
def test_every_form_is_asked_canonically_and_kept_as_given(registries, given, sent, family):
    a = ardelink.lookup(given, servers=registries.servers, timeout=SHORT)
    assert (a.address, a.status, a.family, a.prefix) == (given, "NotFound", family, "")
    for name in ("jpnic", "krnic", "apnic", "arin", "ripe", "lacnic", "radb"):
        # RIPE is asked without the personal objects it counts.
        assert registries.queries(name) == [("--no-personal " if name == "ripe" else "") + sent]


@pytest.mark.parametrize("given", ["fe80::1%eth0", "2001:db8::/32", "2001:db8::1::", "::ffff:1.2.3"])
def test_zone_ids_prefixes_and_broken_forms_are_no_address(registries, given):
    a = ardelink.lookup(given, servers=registries.servers, timeout=SHORT)
    assert (a.status, a.family, a.prefix) == ("Invalid Address", None, "")
    assert registries.exchange_count() == 0


def test_a_kept_ipv6_range_answers_every_address_inside_it(registries, tmp_path):
    path = str(tmp_path / "answers.sqlite")
    registries.keep(path, "2001:db8::1", DOC_FIRST, DOC_LAST, "Documentation")
    cache = ardelink.AnswerCache(path)
    inside = ["2001:db8:1234::5", "2001:DB8:FFFF:FFFF::1", "2001:db8::"]
    answers = list(ardelink.lookup_many(inside + ["2001:db9::1"], jobs=2,
                                        servers=registries.servers, timeout=SHORT, cache=cache))
    assert [a.address for a in answers] == inside + ["2001:db9::1"]
    for a in answers[:3]:
        assert (a.status, a.cached, a.organization) == ("OK", True, "Documentation")
        assert (a.range_start, a.range_end) == (DOC_FIRST, DOC_LAST)
        assert a.ip_range == f"{DOC_FIRST} ～ {DOC_LAST}"
        assert (a.prefix, a.family) == ("2001:db8::/32", 6)
    assert (answers[3].status, answers[3].cached, answers[3].family) == ("NotFound", False, 6)
    # Only the address outside the range went to the registries.
    assert registries.queries("jpnic") == ["2001:db9::1"]
    one = ardelink.lookup("2001:db8:0:0:1::", servers=registries.servers, timeout=SHORT,
                          cache=cache)
    assert (one.cached, one.prefix, one.family) == (True, "2001:db8::/32", 6)

"""Special-purpose addresses are answered by the package with their block
and sent nowhere, unless ask_special=True."""

import ardelink
import pytest

from conftest import SHORT

SPECIAL = [
    ("10.0.0.5", "Private-Use", "10.0.0.0", "10.255.255.255", "10.0.0.0/8", 4),
    ("100.64.0.7", "Shared Address Space", "100.64.0.0", "100.127.255.255", "100.64.0.0/10", 4),
    ("192.0.2.7", "Documentation (TEST-NET-1)", "192.0.2.0", "192.0.2.255", "192.0.2.0/24", 4),
    ("::1", "Loopback Address", "::1", "::1", "::1/128", 6),
    ("64:ff9b::1", "IPv4-IPv6 Translat.", "64:ff9b::", "64:ff9b::ffff:ffff", "64:ff9b::/96", 6),
]


@pytest.mark.parametrize("address,name,start,end,prefix,family", SPECIAL)
def test_a_special_address_is_answered_with_its_block(registries, address, name, start, end,
                                                      prefix, family):
    a = ardelink.lookup(address, servers=registries.servers, timeout=SHORT, ask_special=False)
    assert (a.status, a.organization, a.organization_en) == ("Special-Purpose", name, name)
    assert (a.range_start, a.range_end, a.prefix, a.family) == (start, end, prefix, family)
    assert a.ip_range == f"{start} \uff5e {end}"
    assert (a.country, a.country_code, a.whois_server, a.cached) == ("", "", "", False)
    assert not a.ok
    assert registries.exchange_count() == 0


def test_a_batch_sends_only_the_ordinary_ones(registries, tmp_path):
    cache = ardelink.AnswerCache(str(tmp_path / "answers.sqlite"))
    addresses = ["192.168.1.10", "192.41.192.7", "fe80::1"]
    answers = list(ardelink.lookup_many(addresses, jobs=2, servers=registries.servers,
                                        timeout=SHORT, cache=cache, ask_special=False))
    assert [a.status for a in answers] == ["Special-Purpose", "OK", "Special-Purpose"]
    assert registries.exchange_count() == 1
    assert registries.queries("jpnic") == ["192.41.192.7"]


def test_ask_special_sends_them(registries):
    a = ardelink.lookup("192.0.2.7", servers=registries.servers, timeout=SHORT, ask_special=True)
    assert a.status == "NotFound"
    assert registries.exchange_count() > 0
    with pytest.raises(TypeError):
        ardelink.lookup("192.0.2.7", servers=registries.servers, ask_special="yes")
